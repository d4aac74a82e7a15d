// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace ft {

// The folder of the running executable, ending in "/".
QString AppPath();

// True when files can be created in folder (probed by creating and removing
// one, so read-only mounts and access lists count as they really are).
bool isFolderWritable(const QString& folder);

// The per-user folder for the program's files: $XDG_CONFIG_HOME/flowtally/,
// or ~/.config/flowtally/ when that variable is unset or not absolute.
QString userDataFolder();

// Where settings.ini and bandwidth.log live: appPath itself when it is a
// portable copy's folder and writable, else userDataFolder(), created as
// needed. When the per-user folder has no settings.ini yet and appPath has
// one, it is copied there first (the original is left as it is). Always ends
// in "/".
QString dataFolderFor(const QString& appPath);

// DataFolderFor(AppPath()).
QString dataFolder();

// The data folder of the program that sits in folder, for a companion tool
// installed or copied beside it (the report): folder itself when it holds a
// portable copy of the program ("flowtally" beside its tray component) that
// keeps its files there, else userDataFolder(). Unlike DataFolderFor it
// creates and copies nothing, and a tool copied on its own to some other
// folder reads the user's files rather than looking beside itself.
QString CompanionDataFolderFor(const QString& folder);

} // namespace ft
