// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppRecorder.h"
#include "InterfaceKind.h"
#include "NetworkRows.h"

#include "Error.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ft {

class Clock;
class ErrorReporter;
class IniFile;
class PlanMonitor;
class TrafficService;
class UsageLedger;
struct TrafficTick;

// Records the counted traffic per interface: owns the usage ledger
// (usage.db beside the settings file) and the data plan's monitor over it.
// Every counted update of the service is filed in the ledger; the ledger is
// written whenever the service saves the periods (once a minute and at the
// end). The plan reads the saved rows after each write and adds the bytes
// not yet written with every speed sample. It has no window: the
// Usage window, the overlay, the notifier and the metrics listen to it.
//
// The ledger goes its own way: a ledger that cannot be written or is damaged
// is reported once and never touches the periods, which the service keeps
// and saves regardless.
//
// The ledger is written first in every save, with the periods the same save
// then gives settings.ini and the save's number (see SaveMark): a kill
// between the two leaves the ledger one save ahead, and the next start takes
// the periods from it (levelSettingsWithLedger). Bytes that cannot be
// written wait in memory and in the recovery file beside the ledger, which
// the next start adds back while the ledger has not moved on. At the end a
// failing ledger is retried for a few seconds without asking anyone.
class UsageRecorder : public QObject
{
    Q_OBJECT

public:
    // Starts listening to the service at once, so no counted update is
    // missed; build it right after the service, before the service starts.
    // ledger, when given, is the one levelSettingsWithLedger() read (already
    // open), so that the start opens the ledger once.
    UsageRecorder(TrafficService& service, IniFile& iniFile, const Clock& clock, ErrorReporter& reporter,
                  QObject* parent = nullptr);
    UsageRecorder(TrafficService& service, IniFile& iniFile, const Clock& clock, ErrorReporter& reporter,
                  std::unique_ptr<UsageLedger> ledger, QObject* parent = nullptr);
    ~UsageRecorder() override;

    // Makes the ledger when there is none yet and computes the plan's first
    // figures (and gives the alerts already due): called once whoever
    // listens to the plan is connected.
    void start();

    // Records each application's traffic beside the interfaces' from now on,
    // read from source and named by namer (see AppRecorder).
    void recordApplications(std::unique_ptr<AppTrafficSource> source, AppRecorder::Namer namer);
    // Where applications are read from whenever the settings let them be
    // recorded: starts recording now unless the settings say no.
    using AppSourceFactory = std::function<std::unique_ptr<AppTrafficSource>()>;
    void setApplicationSource(AppSourceFactory makeSource, AppRecorder::Namer namer);
    // Follows the settings' switch for applications ([APPLICATIONS] Record):
    // switched off, what was read up to now is filed and nothing after it;
    // switched on, recording starts (given a source). Runs at every save, and
    // at once when the settings dialog changes the switch.
    void followApplicationsSetting();
    bool recordsApplications() const { return m_applications != nullptr; }

    const AppRecorder* applications() const { return m_applications.get(); }

    // Files each interface's bytes under the network the lookup names for it
    // at each counted update, from now on (see NetworkRows).
    using NetworkLookup = std::function<NetworkRows::Who(const QString& interfaceName)>;
    void recordNetworks(NetworkLookup lookup) { m_networkOf = std::move(lookup); }
    bool recordsNetworks() const { return static_cast<bool>(m_networkOf); }
    // The network of each interface counted so far, as the lookup names it
    // now (loopback left out).
    QList<NetworkRows::Who> currentNetworks() const;
    // The bytes filed under each network since the start, by key: its name,
    // received and sent.
    struct NetworkTotal
    {
        QString name;
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };
    const QHash<QString, NetworkTotal>& networkTotals() const { return m_networkTotals; }

    const QString& ledgerPath() const;
    const UsageLedger& ledger() const { return *m_ledger; }
    PlanMonitor& planMonitor() const { return *m_planMonitor; }

    // Writes what was recorded so far (before the Usage window reads the
    // file, so it shows the traffic up to now) and recomputes the plan. A
    // failure is reported; the bytes wait for the next save.
    void save();

    // The failure of the ledger's last save at the end (none when it was
    // written), logged, for the report at the end.
    const std::optional<Failure>& endFailure() const { return m_endFailure; }

signals:
    // A reading of the applications was filed (every few seconds).
    void applicationsRead();

private:
    void record(const TrafficTick& tick);
    void writeLedger(std::uint64_t number);
    void reportProblem();
    void writeLedgerAtEnd(std::uint64_t number);
    bool writeOnce(std::uint64_t number);
    void takeApplications();
    void adoptRecovery();

    TrafficService& m_service;
    IniFile& m_iniFile;
    ErrorReporter& m_reporter;
    std::unique_ptr<UsageLedger> m_ledger;
    std::unique_ptr<PlanMonitor> m_planMonitor;
    // The kind of each interface name seen, so an update asks sysfs once
    // per name rather than four times a second per busy interface.
    QHash<QString, InterfaceKind> m_interfaceKinds;
    std::unique_ptr<AppRecorder> m_applications;
    // The recovery file holds bytes not yet in the ledger.
    bool m_recoveryHeld = false;
    // Why the last recovery file could not be written (empty when it was).
    QString m_recoveryFailure;
    std::optional<Failure> m_endFailure;
    bool m_endTried = false;
    NetworkLookup m_networkOf;
    QHash<QString, NetworkTotal> m_networkTotals;
    AppSourceFactory m_makeAppSource;
    AppRecorder::Namer m_appNamer;
};

// Brings settings.ini level with the usage ledger beside it, before the
// settings are read: when the ledger (or its recovery file) holds a later
// save made over the settings.ini now on disk (a kill came between the two
// writes, or settings.ini could not be written at the end), the periods of
// that save are written to settings.ini. Failures are logged; the start
// goes on with the files as they are. Returns the ledger it read, for the
// UsageRecorder to go on with.
std::unique_ptr<UsageLedger> levelSettingsWithLedger(const QString& settingsPath, ErrorReporter& reporter);

} // namespace ft
