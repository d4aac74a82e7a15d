// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppRecorder.h"
#include "InterfaceKind.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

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
class UsageRecorder : public QObject
{
    Q_OBJECT

public:
    // Starts listening to the service at once, so no counted update is
    // missed; build it right after the service, before the service starts.
    UsageRecorder(TrafficService& service, IniFile& iniFile, const Clock& clock, ErrorReporter& reporter,
                  QObject* parent = nullptr);
    ~UsageRecorder() override;

    // Computes the plan's first figures (and gives the alerts already due):
    // called once whoever listens to the plan is connected.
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

    const QString& ledgerPath() const;
    const UsageLedger& ledger() const { return *m_ledger; }
    PlanMonitor& planMonitor() const { return *m_planMonitor; }

    // Writes what was recorded so far (before the Usage window reads the
    // file, so it shows the traffic up to now) and recomputes the plan. A
    // failure is reported; the bytes wait for the next save.
    void save();

signals:
    // A reading of the applications was filed (every few seconds).
    void applicationsRead();

private:
    void record(const TrafficTick& tick);

    IniFile& m_iniFile;
    ErrorReporter& m_reporter;
    std::unique_ptr<UsageLedger> m_ledger;
    std::unique_ptr<PlanMonitor> m_planMonitor;
    // The kind of each interface name seen, so an update asks sysfs once
    // per name rather than four times a second per busy interface.
    QHash<QString, InterfaceKind> m_interfaceKinds;
    std::unique_ptr<AppRecorder> m_applications;
    AppSourceFactory m_makeAppSource;
    AppRecorder::Namer m_appNamer;
};

} // namespace ft
