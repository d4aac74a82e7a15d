// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppPaths.h"
#include "Autostart.h"
#include "Clock.h"
#include "CounterSource.h"
#include "ErrorBoundary.h"
#include "ErrorLog.h"
#include "IfTableSource.h"
#include "IniFile.h"
#include "InstallLayout.h"
#include "MainWindow.h"
#include "MessageBoxPrompt.h"
#include "MeteredNetworks.h"
#include "MetricsServer.h"
#include "NetworkWatcher.h"
#include "PlanMonitor.h"
#include "PlanNotifier.h"
#include "ProductInfo.h"
#include "ProtocolStats.h"
#include "QuitSignals.h"
#include "SafeFile.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "Startup.h"
#include "TrafficService.h"
#include "Translations.h"
#include "UsageLedger.h"
#include "UsageRecorder.h"
#include "UsageWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace {

// How long the box naming what the last saves could not write waits for OK.
constexpr int kEndNoticeMs = 60000;

} // namespace

// Flowtally takes no command-line options: arguments are accepted and ignored,
// save the two questions of a terminal user, answered before anything starts.
int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    switch (ft::ReadCommandLine(arguments)) {
    case ft::CommandLineRequest::Help:
        std::fputs(qPrintable(ft::CommandLineHelp()), stdout);
        return 0;
    case ft::CommandLineRequest::Version:
        std::printf("flowtally %s\n", qPrintable(ft::ProductInfo::Version));
        return 0;
    case ft::CommandLineRequest::Run:
        break;
    }
    QApplication app(argc, argv);
    // Lets the desktop match the windows to the installed desktop entry and
    // its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(FT_APP_ID));
    // The program lives in the tray: closing its last visible window (the
    // main window hides itself) must not end it. It ends by its Exit item,
    // a quit signal or the end of the session.
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows speak the desktop's language where a translation exists.
    ft::Translations translations;
    translations.install(QLocale::system());
    // Installed first, so a SIGTERM during start-up already ends the program
    // the orderly way once the event loop runs.
    ft::QuitSignals quitSignals;
    // A quit signal can also arrive while a start-up message box runs its own
    // event loop, before the main window exists: it is kept until the window
    // is there to take the orderly way out.
    bool quitPending = false;
    const QMetaObject::Connection earlyQuit = QObject::connect(&quitSignals, &ft::QuitSignals::quitRequested,
                                                               &app, [&quitPending] { quitPending = true; });

    // One copy per data folder: a second start shows the running copy's
    // window instead of counting the same traffic into the same file.
    const QString dataFolder = ft::dataFolder();
    ft::SingleInstance instance(dataFolder);
    if (!instance.acquire()) {
        if (instance.activateRunningCopy()) {
            return 0;
        }
        std::fprintf(stderr, "flowtally: %s\n", qPrintable(instance.lastError()));
        return 1;
    }
    bool showPending = false;
    const QMetaObject::Connection earlyShow = QObject::connect(
        &instance, &ft::SingleInstance::activationRequested, &app, [&showPending] { showPending = true; });
    // New copies of files whose writing was cut short by a kill or a power cut.
    ft::removeLeftoverScratchFiles(dataFolder);
    ft::removeLeftoverScratchFiles(ft::autostartFolder());

    ft::SystemClock clock;
    ft::MessageBoxPrompt prompt;
    ft::ErrorLog log(ft::dataFolder(), clock);
    ft::ErrorReporter reporter(log, prompt);

    // A kill between the two writes of a save (the usage ledger first, then
    // settings.ini) left the ledger a save ahead: settings.ini takes that
    // save's periods before it is read. The ledger read for it is the
    // recorder's: the start opens it once.
    std::unique_ptr<ft::UsageLedger> ledger =
        ft::levelSettingsWithLedger(ft::dataFolder() + QStringLiteral("settings.ini"), reporter);
    ft::AppSettings settings;
    ft::TrafficHistory history;
    ft::initialiseSettings(settings, history, clock, reporter);
    ft::IniFile iniFile(settings.SettingsPath);
    // Before anything writes it: a program started for the very first time
    // shows its window whatever the settings say.
    const bool firstStart = !QFileInfo::exists(settings.SettingsPath);

    // The counting starts before any window or tray icon exists, so nothing
    // that goes wrong with them can keep traffic from being counted.
    ft::TrafficService service({settings, history, iniFile, clock, reporter, ft::makeLinuxCounterSource()});
    // The ledger and the data plan listen from the first counted update on;
    // the plan's alerts go to the desktop's notifications from its first
    // figures on.
    ft::UsageRecorder recorder(service, iniFile, clock, reporter, std::move(ledger));
    // Which application used the traffic, unless the settings say no record
    // of applications may be kept (they are followed from then on).
    // flowtally-counterd's exact counters when its service runs, the
    // connections' payload otherwise.
    recorder.setApplicationSource(
        [] {
            return std::make_unique<ft::PreferredAppTrafficSource>(ft::makeCounterAppTrafficSource(),
                                                                   ft::makeLinuxAppTrafficSource());
        },
        ft::AppRecorder::systemNamer());
    // Which network each interface is on: NetworkManager's connections over
    // the system bus, else the default gateway's hardware address. Without
    // either the traffic is filed under "unknown"; nothing is shown.
    ft::NetworkWatcher networks;
    recorder.recordNetworks([&networks](const QString& interfaceName) {
        const ft::Network network = networks.networkOf(interfaceName);
        return ft::NetworkRows::Who{network.key, ft::displayName(network), network.type, network.uuid,
                                    network.ssid};
    });
    ft::PlanNotifier planNotifier;
    QObject::connect(&recorder.planMonitor(), &ft::PlanMonitor::alert, &planNotifier,
                     &ft::PlanNotifier::notify);
    // The plan's last alert on a metered connection offers to disconnect it.
    ft::MeteredNetworks metered(networks, recorder.planMonitor(), planNotifier, iniFile, reporter);
    // A ledger not made yet is made, and the plan's first figures read its
    // saved days, once the event loop runs: after the tray icon has been
    // handed to the panel. Whoever shows the figures listens for them.
    QTimer::singleShot(0, &recorder, &ft::UsageRecorder::start);
    service.start();
    // SIGUSR1 asks for the minute's save now; whatever keeps files along with
    // the periods listens to the service's save.
    QObject::connect(&quitSignals, &ft::QuitSignals::saveRequested, &service, &ft::TrafficService::saveNow);

    std::optional<ft::frmMain> window;
    ft::ErrorBoundary boundary(reporter);
    boundary.step([&] {
        if (!window) {
            window.emplace(ft::MainWindowParts{settings, service, recorder, iniFile, clock, prompt, reporter,
                                               [] { return ft::makeLinuxIfTableSource(); },
                                               [] { return ft::makeLinuxProtocolStatsSource(); },
                                               ft::trayPluginFolder()});
        }
        const ft::StartWindows start =
            ft::chooseStartWindows(settings, firstStart, window->trayHostPresent());
        if (start.main) {
            window->show();
        }
        if (start.desktop) {
            window->showDesktop(true);
        }
    });
    if (!window) {
        service.shutDown();
        return 1;
    }

    // A metered connection that no plan counts is named in the tray tip.
    window->setTrayTipNote(metered.tipNote());
    QObject::connect(&metered, &ft::MeteredNetworks::tipNoteChanged, &*window, &ft::frmMain::setTrayTipNote);
    // The offer of a plan for a metered connection opens the Data Plan page.
    QObject::connect(&metered, &ft::MeteredNetworks::planRequested, &*window, [&window] {
        window->mnuMenu_Click(ft::frmMain::MenuUsageHistory);
        if (ft::UsageWindow* usage = window->usageWindow())
            usage->showPlanPage();
    });

    // Metrics for Prometheus, when the settings file asks for them. A bad
    // address or a port in use is logged and shown in a box that asks
    // nothing, so the counting never waits on it. The metrics start once the
    // main window stands: a box shown before the window and its tray icon
    // existed left the icon's exported menu unreleased at the end (seen by
    // the leak checker).
    std::unique_ptr<QMessageBox> metricsNotice;
    const std::unique_ptr<ft::MetricsServer> metrics = ft::startMetrics(
        ft::SettingsStore(iniFile).metricsListen(), service, [&](const ft::Failure& failure) {
            reporter.log(failure);
            metricsNotice =
                std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Fout Melding"),
                                              ft::ErrorReporter::boxText(failure), QMessageBox::Ok);
            metricsNotice->setModal(false);
            metricsNotice->show();
        });

    // The data plan's figures, served beside the traffic when a plan is
    // followed. The connection ends with this object, before the server goes.
    QObject metricsPlanLink;
    if (metrics) {
        const ft::PlanMonitor& planMonitor = recorder.planMonitor();
        metrics->setPlanStatus(planMonitor.status());
        QObject::connect(
            &planMonitor, &ft::PlanMonitor::statusChanged, &metricsPlanLink,
            [&metrics](const std::optional<ft::PlanStatus>& status) { metrics->setPlanStatus(status); });
        // Each application's bytes, when they are recorded at all.
        if (const ft::AppRecorder* applications = recorder.applications()) {
            const auto publish = [&metrics, applications] {
                auto all = std::make_shared<std::vector<ft::AppBytes>>();
                for (const auto& [key, bytes] : applications->totals())
                    all->push_back({key, bytes.first, bytes.second});
                metrics->setApplications(std::move(all));
            };
            publish();
            QObject::connect(&recorder, &ft::UsageRecorder::applicationsRead, &metricsPlanLink, publish);
        }
        // Each network's bytes, labelled by its name, only when the user
        // asked for it: the names stay in the user's files otherwise.
        if (ft::SettingsStore(iniFile).metricsNetworks()) {
            const auto publishNetworks = [&metrics, &recorder] {
                // One series per name: two networks of one name add up.
                std::map<QString, std::pair<std::uint64_t, std::uint64_t>> byName;
                for (const ft::UsageRecorder::NetworkTotal& total : recorder.networkTotals()) {
                    auto& bytes = byName[total.name];
                    bytes.first += total.received;
                    bytes.second += total.sent;
                }
                auto all = std::make_shared<std::vector<ft::NetworkBytes>>();
                for (const auto& [name, bytes] : byName)
                    all->push_back({name, bytes.first, bytes.second});
                metrics->setNetworks(std::move(all));
            };
            publishNetworks();
            QObject::connect(&service, &ft::TrafficService::updated, &metricsPlanLink,
                             [&service, publishNetworks] {
                                 if (service.view()->speedSampled)
                                     publishNetworks();
                             });
        }
    }

    // Once the window has closed the others and removed its icon, the
    // counting ends: the periods are saved one last time and the ledger with
    // them, before the session manager (at logout) may end the process.
    QObject::connect(&*window, &ft::frmMain::shutDown, &service, &ft::TrafficService::shutDown);
    // What the last saves could not write (they are retried for a few
    // seconds, and the ledger's bytes kept in its recovery file) is logged
    // and shown in a box that waits for OK, a second quit signal or a
    // minute; the exit status is then 3. The box is shown while the event
    // loop still runs and the loop ends when the box goes: a box opened
    // once the loop has been told to quit would return at once, unseen.
    int endStatus = 0;
    std::unique_ptr<QMessageBox> endNotice;
    QObject::connect(&*window, &ft::frmMain::shutDown, &app, [&] {
        QStringList texts;
        for (const auto* failure : {&recorder.endFailure(), &service.endFailure()}) {
            if (*failure) {
                texts.append(ft::ErrorReporter::boxText(**failure));
            }
        }
        if (texts.isEmpty() || service.hurried()) {
            endStatus = texts.isEmpty() ? 0 : 3;
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            return;
        }
        endStatus = 3;
        endNotice = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Fout Melding"),
                                                  texts.join(QStringLiteral("\n\n")), QMessageBox::Ok);
        QObject::connect(&*endNotice, &QDialog::finished, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        QTimer::singleShot(kEndNoticeMs, &*endNotice, [&endNotice] { endNotice->done(QMessageBox::Ok); });
        endNotice->show();
        endNotice->raise();
        endNotice->activateWindow();
    });
    // SIGTERM, SIGINT and SIGHUP, and the end of the desktop session, take the
    // same way out as Exit: history saved, icon removed, exit status 0. A
    // second one while the last saves are retried or their failure is shown
    // ends the program at once, with what could be written.
    QObject::disconnect(earlyQuit);
    QObject::connect(&quitSignals, &ft::QuitSignals::quitRequested, &*window, [&] {
        if (!window->isQuitting()) {
            window->exitProgram();
            return;
        }
        service.hurry();
        if (endNotice) {
            endNotice->done(QMessageBox::Ok);
        }
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &*window,
                     [&window](QSessionManager&) { window->exitProgram(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &*window, [&window] {
        if (!window->isQuitting()) {
            window->exitProgram();
        }
    });
    QObject::disconnect(earlyShow);
    const auto showWindow = [&window] {
        window->cTray_DblClick();
        window->raise();
        window->activateWindow();
    };
    QObject::connect(&instance, &ft::SingleInstance::activationRequested, &*window, showWindow);
    if (showPending) {
        showWindow();
    }
    if (quitPending) {
        window->exitProgram();
    }
    const int status = QApplication::exec();
    // Whatever ended the event loop, what was counted is saved.
    service.shutDown();
    if (status != 0) {
        return status;
    }
    return endStatus != 0 || recorder.endFailure() || service.endFailure() ? 3 : 0;
}
