// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace ft {

// The program runs in one of two layouts:
//  - a portable copy (the build folder, or a copy of it anywhere): the tray
//    icon component sits in "nwsystray" beside the executable;
//  - an installed copy (cmake --install, the Debian package): the executable
//    is in bin/ and the component in the program's private library folder,
//    found from the executable's folder by a fixed relative path, so a copy
//    installed under any prefix or staging folder finds it without absolute
//    paths or LD_LIBRARY_PATH.

// The private library folder of an installed copy, relative to the folder of
// the executable (for example "../lib/flowtally/nwsystray").
QString installedTrayPluginPath();

// True when appPath (the executable's folder) belongs to an installed copy:
// no component folder beside it, but the private library folder exists.
bool isInstalledCopy(const QString& appPath);

// The folder to load the tray icon component from: the private library
// folder for an installed copy, else "nwsystray" beside the executable.
QString trayPluginFolderFor(const QString& appPath);

// trayPluginFolderFor(AppPath()).
QString trayPluginFolder();

} // namespace ft
