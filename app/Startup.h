// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Settings.h"

#include <QString>
#include <QStringList>

namespace ft {

class Clock;
class ErrorReporter;

// The first steps of start-up, inside one error boundary: fixes
// settings.SettingsPath to DataFolder() + "settings.ini" and loads both
// records from it. Cancel on a failure leaves the records as far as they got.
void initialiseSettings(AppSettings& settings, TrafficHistory& history, const Clock& clock,
                        ErrorReporter& reporter);

// The windows start-up shows.
struct StartWindows
{
    bool main = true;     // "Bandwidth Information"
    bool desktop = false; // the desktop overlay
};

// "Show Desktop on start" opens the overlay. "Show Bandwidth on start"
// decides whether the main window is shown, except that it is always shown
// on the very first start (firstStart: there was no settings file yet)
// and when no tray is running (trayHost false): a program that starts
// with nothing on the screen and no icon to bring it back would look as if
// it had not started at all.
StartWindows chooseStartWindows(const AppSettings& settings, bool firstStart, bool trayHost);

// What the command line asks of the program. Only the two questions a user
// types into a terminal are answered, before anything starts (no display is
// needed for them); every other argument is ignored, as the program takes no
// options, so a desktop launcher that passes file names or "%U" still just
// starts it.
enum class CommandLineRequest
{
    Run,
    Help,    // --help, -h
    Version, // --version
};
CommandLineRequest ReadCommandLine(const QStringList& arguments);

// The text printed for --help: what the program is, that it takes no
// options, and where it keeps its files.
QString CommandLineHelp();

} // namespace ft
