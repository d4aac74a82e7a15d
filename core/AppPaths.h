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
QString DataFolder();

} // namespace ft
