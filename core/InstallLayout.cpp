// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InstallLayout.h"

#include "AppPaths.h"

#include <QDir>
#include <QFileInfo>

#ifndef FT_INSTALLED_PLUGIN_DIR
#error "FT_INSTALLED_PLUGIN_DIR must name the installed component folder relative to the executable's folder"
#endif

namespace ft {

namespace {

QString besideFolder(const QString& appPath)
{
    return QDir(appPath).filePath(QStringLiteral("nwsystray"));
}

QString installedFolder(const QString& appPath)
{
    // With appPath "/opt/a/bin" and a configured "../lib/p", joining gives "/opt/a/bin/../lib/p"
    // and cleanPath folds it to "/opt/a/lib/p".
    return QDir::cleanPath(QDir(appPath).filePath(installedTrayPluginPath()));
}

} // namespace

QString installedTrayPluginPath()
{
    return QStringLiteral(FT_INSTALLED_PLUGIN_DIR);
}

bool isInstalledCopy(const QString& appPath)
{
    // QDir takes an empty path as the current directory, so without this test the answer would
    // depend on where the program was started.
    if (appPath.isEmpty()) {
        return false;
    }
    // The folder beside the executable wins when both exist. When neither does, the result is
    // false and trayPluginFolderFor names the absent folder beside it.
    return !QFileInfo(besideFolder(appPath)).isDir() && QFileInfo(installedFolder(appPath)).isDir();
}

QString trayPluginFolderFor(const QString& appPath)
{
    return isInstalledCopy(appPath) ? installedFolder(appPath) : besideFolder(appPath);
}

QString trayPluginFolder()
{
    return trayPluginFolderFor(AppPath());
}

} // namespace ft
