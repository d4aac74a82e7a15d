// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LedgerReader.h"

#include <string>
#include <vector>

namespace ft::report {

// The interfaces the program counts into its periods.
struct CountedSetting
{
    Counted counted = Counted::AllButLoopback;
    std::vector<std::string> chosen;
};

// The setting in the settings.ini beside the ledger (usage.db and
// settings.ini share their folder), read as the program reads it; the
// default when there is no such file or it says nothing that can be read.
CountedSetting countedBeside(const std::string& ledger);

// The folder of the running executable, ending in "/"; empty when unknown.
std::string executableFolder();

// The folder of the program's files for a companion tool in folder (the
// executable's): folder itself when it holds a portable copy of the program
// ("flowtally" beside its tray component) that keeps its files there, else
// the per-user folder, $XDG_CONFIG_HOME/flowtally/ (~/.config/flowtally/
// when that is unset or not absolute). Ends in "/". Creates nothing.
std::string companionDataFolderFor(const std::string& folder);

} // namespace ft::report
