// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The traffic service as the program runs it, without any window: it counts
// the interfaces of the network namespace it is started in and saves the
// history to the settings file named on its command line every minute and
// when a quit signal (SIGTERM) arrives. Prints "counting" once its first
// reading is taken. Used by the namespace tests that stop the process.
#include "Clock.h"
#include "CounterSource.h"
#include "ErrorBoundary.h"
#include "ErrorLog.h"
#include "IniFile.h"
#include "Prompt.h"
#include "QuitSignals.h"
#include "Settings.h"
#include "TrafficService.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// Nobody answers: every failure is logged and cancelled.
class CancelPrompt final : public ft::Prompt
{
public:
    bool askRetryCancel(const QString&, const QString& text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return false;
    }
    bool askYesNo(const QString&, const QString&) override { return false; }
    void inform(const QString&, const QString&) override {}
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: traffic_probe <settings.ini>\n");
        return 2;
    }
    ft::QuitSignals quitSignals;
    ft::SystemClock clock;
    CancelPrompt prompt;
    ft::AppSettings settings;
    settings.SettingsPath = QString::fromLocal8Bit(argv[1]);
    settings.Interface = 1;
    ft::ErrorLog log(QFileInfo(settings.SettingsPath).absolutePath() + u'/', clock);
    ft::ErrorReporter reporter(log, prompt);
    ft::TrafficHistory history;
    history.DateToday = clock.now();
    history.DateMonth = static_cast<std::int16_t>(history.DateToday.date().month());
    history.DateTotal = history.DateToday;
    ft::IniFile ini(settings.SettingsPath);

    ft::TrafficService service({settings, history, ini, clock, reporter, ft::makeLinuxCounterSource()});
    QObject::connect(&quitSignals, &ft::QuitSignals::quitRequested, &service,
                     [&service] { service.shutDown(); });
    QObject::connect(&service, &ft::TrafficService::stopped, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    service.start();
    std::printf("counting\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
