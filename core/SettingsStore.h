// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PlanSettings.h"
#include "Settings.h"

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace ft {

class Clock;
class ErrorReporter;
class IniFile;

// The kind of value a key holds, which decides its text form in the file.
enum class SettingType
{
    Integer, // a 16-bit whole number (GENERAL, ICONS)
    Month,   // a month number 1 to 12; a fraction is rounded half to even
    Date,    // a stored date (see ValueForms.h)
    Bytes,   // a byte count (see ValueForms.h)
};

// Where a key's default comes from when the file does not have it.
enum class SettingDefault
{
    Value,        // the row's own value
    StartOfToday, // midnight that began today
    ThisMonth,    // the present month's number
    LastMonth,    // the number of the month before
    Now,          // the present moment, to the second
};

// One key of settings.ini: its place, its type, its default and the record
// field that holds it in memory (exactly one of the four field pointers).
struct SettingKey
{
    const char* section;
    const char* key;
    SettingType type;
    // Keys are written in the order of the table and read in the order of
    // this rank (Interface is read before Value, but written after it).
    int readRank;
    std::int16_t value = 0; // the default of a key with SettingDefault::Value
    SettingDefault rule = SettingDefault::Value;
    std::int16_t AppSettings::*setting = nullptr;
    std::int16_t TrafficHistory::*month = nullptr;
    double TrafficHistory::*bytes = nullptr;
    QDateTime TrafficHistory::*date = nullptr;
};

// The one owner of the keys of settings.ini. Every key is spelled once, in
// keys(); loading the settings, saving the history and the settings dialog
// all go through it.
class SettingsStore
{
public:
    static constexpr const char* General = "GENERAL";
    static constexpr const char* Icons = "ICONS";
    static constexpr const char* History = "HYSTORY";
    // A key of this program's own in HYSTORY, written with every history
    // save: its dates are in the fixed form. A file without it came from
    // elsewhere (by hand, another machine, an older program) and may hold
    // dates in the short form of the locale, which is then read first.
    static constexpr const char* FormKey = "DateForm";
    static constexpr const char* FormValue = "M/d/yyyy";
    // The address the metrics for Prometheus are served on, such as
    // 127.0.0.1:9477. Absent or empty: no metrics are served.
    static constexpr const char* Metrics = "METRICS";
    static constexpr const char* MetricsListenKey = "Listen";
    // The desktop overlay's place on the screen (its top left corner, in
    // device-independent pixels), kept in a section of its own.
    static constexpr const char* DesktopSection = "DESKTOP";
    static constexpr const char* DesktopLeftKey = "Left";
    static constexpr const char* DesktopTopKey = "Top";

    // Every key, in the order they are written: GENERAL Launch, Desktop,
    // Bandwidth, OnTop, Value, Interface; ICONS Icon; HYSTORY DateToday,
    // SentToday, RecvToday, DateMonth, SentMonth, RecvMonth, DateLast,
    // SentLast, RecvLast, DateTotal, SentTotal, RecvTotal.
    static std::span<const SettingKey> keys();

    explicit SettingsStore(IniFile& ini) : m_ini(ini) {}

    // Fills both records key by key. An absent file or key gives the key's
    // default. A value that cannot be converted is reported: Retry reads
    // the key from the file again, Cancel gives that key its default and
    // the other keys are still read.
    void load(AppSettings& settings, TrafficHistory& history, const Clock& clock,
              ErrorReporter& reporter) const;

    // Writes the section HYSTORY (the twelve keys and the form key) in one
    // replacement of the file. Throws ft::Failure when it cannot be written.
    void saveHistory(const TrafficHistory& history);

    // Writes the sections GENERAL and ICONS. Returns false when either could
    // not be written.
    bool saveSettings(const AppSettings& settings);

    // The text of [METRICS] Listen as it stands in the file (empty when
    // absent). The settings dialog never writes it; it is kept as it is.
    QString metricsListen() const;
    // Where the desktop overlay was last put, when the file holds both
    // numbers; a missing or damaged place gives none (the overlay then
    // opens where new windows open).
    std::optional<QPoint> desktopPlace() const;
    // Writes the overlay's place in one replacement of the file. Returns
    // false when it could not be written (the file is then untouched).
    bool saveDesktopPlace(QPoint place);

    // The key/value pairs of one section as they are written.
    static QList<std::pair<QString, QString>> sectionValues(const char* section, const AppSettings& settings,
                                                            const TrafficHistory& history);

    // The data plan, section PLAN. A key that is absent takes its default;
    // a value that cannot be read takes its default too and is described in
    // problems (one line per key), so a broken line never stops the rest.
    static constexpr const char* Plan = "PLAN";
    // The alerts given in the current billing period, section PLANALERTS.
    static constexpr const char* PlanAlerts = "PLANALERTS";
    PlanSettings loadPlan(QStringList* problems = nullptr) const;
    // Writes the section PLAN in one replacement of the file. Returns false
    // with why set when it could not be written; the old file is untouched.
    bool savePlan(const PlanSettings& plan, QString* why = nullptr);
    PlanAlertMemory loadPlanAlerts() const;

    // The interfaces counted into the periods, section COUNTING: the key
    // Interfaces (all-but-loopback, all, hardware or chosen) and, for chosen,
    // Chosen (names separated by spaces). Read like the plan: an absent or
    // unreadable value takes the default, described in problems.
    static constexpr const char* Counting = "COUNTING";
    CountingSettings loadCounting(QStringList* problems = nullptr) const;
    // Writes the section COUNTING in one replacement of the file.
    bool saveCounting(const CountingSettings& counting, QString* why = nullptr);
    bool savePlanAlerts(const PlanAlertMemory& memory, QString* why = nullptr);

    // Whether a record of the applications that use the network is kept,
    // section APPLICATIONS, key Record: on unless it says 0.
    static constexpr const char* Applications = "APPLICATIONS";
    bool loadApplicationsRecorded() const;
    bool saveApplicationsRecorded(bool recorded, QString* why = nullptr);

private:
    IniFile& m_ini;
};

} // namespace ft
