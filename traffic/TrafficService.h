// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ErrorBoundary.h"
#include "Settings.h"
#include "SpeedSampler.h"
#include "TrafficCounter.h"

#include <QObject>

#include <algorithm>

#include <cstdint>
#include <memory>
#include <optional>

class QTimer;

namespace ft {

class Clock;
class CounterSource;
class IniFile;
class Prompt;

// What one traffic update produced, for the windows, the tray and anything
// else that shows traffic. A view never changes once published; the next
// update publishes a new one.
struct TrafficView
{
    TrafficHistory history; // the four periods after the update
    double recvDelta = 0;   // bytes the update added
    double sentDelta = 0;
    bool recvActive = false;
    bool sentActive = false;
    std::int32_t interfaceType = 0; // of the interface the "Interface" setting names; 0 for none
    // The "Interface" setting names no interface (reported by the service).
    std::optional<Failure> interfaceFailure;
    bool readFailed = false; // the counters could not be read this time
    // The newest speed estimate, and whether this update took it (every
    // fourth update does; the graph then has a new sample).
    SpeedSampler::Tick speed{QStringLiteral("0"), QStringLiteral("0"), 0, 0};
    bool speedSampled = false;
    std::uint64_t number = 0; // updates so far, this one included
};

// Counts the traffic, whatever windows, tray icon or tray host there are:
// it owns the counter source, the counting, the speed sampler, and the
// history with its periodic save. Four times a second it runs one update;
// every fourth update also takes a speed sample and every 240th (once a
// minute) saves the history, so the program wakes no more often than the
// updates need. Windows only read the views it publishes and act through
// its commands (reset a period, save, shut down).
class TrafficService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kUpdateInterval = 250; // ms
    static constexpr int kUpdatesPerSample = 4; // one speed sample a second
    static constexpr int kUpdatesPerSave = 240; // one history save a minute
    // How long the end's saves are retried without asking anyone, and the
    // pause between two tries.
    static constexpr int kEndRetryMs = 3000;
    static constexpr int kEndRetryPauseMs = 250;

    struct Parts
    {
        AppSettings& settings;
        TrafficHistory& history;
        IniFile& iniFile;
        const Clock& clock;
        ErrorReporter& reporter;
        std::unique_ptr<CounterSource> source;
    };

    explicit TrafficService(Parts parts, QObject* parent = nullptr);
    ~TrafficService() override;

    // Runs the first update (which takes the first reading and rolls stored
    // periods over) and starts the timer. Once started, only shutDown()
    // stops the counting.
    void start();
    bool isRunning() const;

    // One update: counts the reading taken by the previous update, takes the
    // next one, adds the bytes to the periods and publishes a view. Every
    // fourth update then takes a speed sample, every 240th saves the
    // history. The timer calls it; tests call it directly.
    void update();

    // Commands.
    // Writes the periods to the settings file. A failure is reported once
    // until a save succeeds again; the periods stay in memory. Returns true
    // when the file was written.
    bool saveHistory();
    // A save asked for from outside (SIGUSR1): the minute's save, now, with
    // everything that saves along with it; the next one comes a full minute
    // later. Does nothing once the counting has stopped, as the last save is
    // behind it then.
    void saveNow();
    // The Reset buttons: asks first; on Yes resets the period (1 Today,
    // 2 Month, 3 Last, 4 Total), writes the periods at once (a crash after
    // Yes must not bring the old figures back), publishes a view with it and
    // returns true.
    bool resetPeriod(int period, Prompt& prompt);
    // The end of the program: takes and counts one last reading, so the
    // traffic up to this moment is kept, stops the counting and saves the
    // history one last time, reporting a failure even when the same one was
    // reported before. Runs once; emits stopped().
    void shutDown();

    // Every history save has a number, one more than the highest number
    // used before (in settings.ini or in the usage ledger); settings.ini
    // keeps it with the periods (key SaveNumber), the ledger with its rows.
    // The number settings.ini has on disk now:
    std::uint64_t settingsSaveNumber() const { return m_settingsNumber; }
    // A new number, for a save of the ledger alone (the Usage window's).
    std::uint64_t takeSaveNumber() { return ++m_lastNumber; }
    // A number found elsewhere (the ledger's): later saves go past it.
    void raiseSaveNumber(std::uint64_t number) { m_lastNumber = std::max(m_lastNumber, number); }

    // True once shutDown() has begun: the saves that follow are the last.
    bool stopping() const { return m_stopped; }
    // A second quit request while the end's saves are retried: they stop
    // retrying, and what cannot be written goes where it can at once.
    void hurry();
    bool hurried() const { return m_hurried; }
    // Waits up to ms milliseconds before the end's next try, handling
    // events so a second quit request is heard; returns false once hurried.
    bool pauseBeforeRetry(int ms);
    // The failure of the last settings save at the end (none when it was
    // written), for the report at the end.
    const std::optional<Failure>& endFailure() const { return m_endFailure; }

    // The view of the latest update (an empty one before the first).
    std::shared_ptr<const TrafficView> view() const { return m_view; }
    // The speed series, for the graph.
    const SpeedSampler& sampler() const { return m_sampler; }
    const TrafficHistory& history() const { return m_history; }

signals:
    // An update counted: its bytes, per interface too, and its time. Emitted
    // before the view is published, once per counted update, whether any
    // window exists or not (the usage ledger listens).
    void counted(const ft::TrafficTick& tick);
    // A history save with this number is about to write settings.ini: what
    // keeps its own files along with the periods (the usage ledger) writes
    // them now, before settings.ini, marked with the same number.
    void savingHistory(std::uint64_t number);
    // A history save ran (once a minute and at the end), whatever its result;
    // what keeps its own files saves them now too.
    void historySaved();
    // A new view is published.
    void updated();
    // shutDown() ran: the history is saved and nothing counts any more.
    void stopped();
    // hurry() was called.
    void hurryRequested();

private:
    void publish(const TrafficTick& tick, bool speedSampled);

    AppSettings& m_settings;
    TrafficHistory& m_history;
    IniFile& m_iniFile;
    const Clock& m_clock;
    ErrorReporter& m_reporter;
    std::unique_ptr<CounterSource> m_source;
    TrafficCounter m_counter;
    SpeedSampler m_sampler;
    QTimer* m_timer = nullptr;
    std::shared_ptr<const TrafficView> m_view;
    SpeedSampler::Tick m_lastSpeed{QStringLiteral("0"), QStringLiteral("0"), 0, 0};
    std::uint64_t m_updates = 0;
    int m_sinceSample = 0;
    int m_sinceSave = 0;
    RepeatFilter m_updateFilter;
    RepeatFilter m_interfaceFilter;
    RepeatFilter m_historyFilter;
    bool m_inUpdate = false;
    bool m_stopped = false;
    bool m_hurried = false;
    std::uint64_t m_settingsNumber = 0;
    std::uint64_t m_lastNumber = 0;
    std::optional<Failure> m_endFailure;
};

} // namespace ft
