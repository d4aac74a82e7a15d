// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Settings.h"

namespace ft {

class Clock;
class ErrorReporter;

// Fills both records from the settings file at settings.SettingsPath, key by
// key, in the order of the keys of SettingsStore. An absent file or key gives
// the key's default. A value that cannot be
// converted is reported: Retry reads the key from the file again, Cancel
// gives that key its default and the other keys are still read, so a later
// history save never writes zeros over the stored periods.
void LoadSettings(AppSettings& settings, TrafficHistory& history, const Clock& clock,
                  ErrorReporter& reporter);

} // namespace ft
