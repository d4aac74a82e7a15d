// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LoadSettings.h"

#include "IniFile.h"
#include "SettingsStore.h"

namespace ft {

void LoadSettings(AppSettings& settings, TrafficHistory& history, const Clock& clock, ErrorReporter& reporter)
{
    IniFile ini(settings.SettingsPath);
    SettingsStore(ini).load(settings, history, clock, reporter);
}

} // namespace ft
