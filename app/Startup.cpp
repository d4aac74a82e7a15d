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

} // namespace ft
