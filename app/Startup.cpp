#include "Startup.h"

#include "AppPaths.h"
#include "ErrorBoundary.h"
#include "LoadSettings.h"

namespace ft {

void InitialiseSettings(AppSettings& settings, TrafficHistory& history, const Clock& clock,
                        ErrorReporter& reporter)
{
    ErrorBoundary boundary(reporter);
    boundary.step([&] { settings.SettingsPath = DataFolder() + QStringLiteral("settings.ini"); });
    boundary.step([&] { LoadSettings(settings, history, clock, reporter); });
}

StartWindows ChooseStartWindows(const AppSettings& settings, bool blnFirstStart, bool trayHost)
{
    StartWindows windows;
    windows.main = blnFirstStart || !trayHost || settings.Bandwidth != 0;
    windows.desktop = settings.Desktop != 0;
    return windows;
}

} // namespace ft
