#pragma once

#include "Settings.h"

namespace ft {

class Clock;
class ErrorReporter;

// The first steps of start-up, inside one error boundary: fixes
// settings.SettingsPath to DataFolder() + "settings.ini" and loads both
// records from it. Cancel on a failure leaves the records as far as they got.
void InitialiseSettings(AppSettings& settings, TrafficHistory& history, const Clock& clock,
                        ErrorReporter& reporter);

// The windows start-up shows.
struct StartWindows
{
    bool main = true;     // "Bandwidth Information"
    bool desktop = false; // the desktop overlay
};

// "Show Desktop on start" opens the overlay. "Show Bandwidth on start"
// decides whether the main window is shown, except that it is always shown
// on the very first start (blnFirstStart: there was no settings file yet)
// and when no tray is running (trayHost false): a program that starts
// with nothing on the screen and no icon to bring it back would look as if
// it had not started at all.
StartWindows ChooseStartWindows(const AppSettings& settings, bool blnFirstStart, bool trayHost);

} // namespace ft
