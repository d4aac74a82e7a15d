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

} // namespace ft
