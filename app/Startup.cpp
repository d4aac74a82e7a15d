// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Startup.h"

#include "AppPaths.h"
#include "ErrorBoundary.h"
#include "LoadSettings.h"

namespace ft {

// Fills both records in place. The path step must come first: LoadSettings is handed no file name,
// only the settings record that carries it.
void initialiseSettings(AppSettings& settings, TrafficHistory& history, const Clock& clock,
                        ErrorReporter& reporter)
{
    ErrorBoundary boundary(reporter);
    // The name is appended with no separator, so the folder text has to end in a slash already.
    boundary.step([&] { settings.SettingsPath = dataFolder() + QStringLiteral("settings.ini"); });
    boundary.step([&] { LoadSettings(settings, history, clock, reporter); });
}

StartWindows chooseStartWindows(const AppSettings& settings, bool firstStart, bool trayHost)
{
    StartWindows windows;
    // Any one of the three is enough. With firstStart false, trayHost true and Bandwidth 0 the
    // window stays hidden; trayHost false alone shows it.
    windows.main = firstStart || !trayHost || settings.Bandwidth != 0;
    windows.desktop = settings.Desktop != 0;
    return windows;
}

// Runs before main creates the QApplication, so it must not rely on one. An empty list skips the
// loop and yields Run.
CommandLineRequest ReadCommandLine(const QStringList& arguments)
{
    // The first argument is the program itself. Whichever question comes
    // first is answered, as other programs do with "--version --help".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Ends the search, so "flowtally -- --help" starts the program.
        if (argument == QLatin1String("--")) {
            break;
        }
        // Whole, case-sensitive matches only: "--Help" or "--help=x" is passed over.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            return CommandLineRequest::Help;
        }
        if (argument == QLatin1String("--version")) {
            return CommandLineRequest::Version;
        }
    }
    return CommandLineRequest::Run;
}

QString CommandLineHelp()
{
    // main prints this with fputs, which adds no newline, so the last line needs its own.
    return QStringLiteral(
        "Usage: flowtally [--help | --version]\n"
        "Counts the network traffic of this computer and shows it in a window, a tray icon\n"
        "and an optional desktop overlay. It takes no options; other arguments are ignored.\n"
        "\n"
        "  -h, --help     this text\n"
        "  --version      the version\n"
        "\n"
        "Files (in the program's folder for a portable copy that can write there,\n"
        "else in $XDG_CONFIG_HOME/flowtally/, by default ~/.config/flowtally/):\n"
        "  settings.ini   settings and the traffic of today, this month, last month and total\n"
        "  usage.db       the usage ledger, per interface and hour (see flowtally-report)\n"
        "  bandwidth.log  the error log\n"
        "\n"
        "SIGTERM, SIGINT and SIGHUP end the program as its Exit item does.\n"
        "See flowtally(1) for the windows, the settings and the metrics.\n");
}

} // namespace ft
