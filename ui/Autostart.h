// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace ft {

// Starting the program when the user logs in, through an XDG autostart
// entry: a file <value name>.desktop in the user's autostart folder.

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
QString autostartFolder();

// The Exec= value that starts exactly program with no arguments: the path
// quoted and escaped so that spaces, quotes, '%', '$', '`' and backslashes
// are taken literally by every launcher that follows the Desktop Entry rules.
QString desktopExecValue(const QString& program);

// How a session's list of startup programs shows the entry. Without a
// display name the entry is named by its file name.
struct RunEntryLook
{
    QString displayName;
    QString icon; // an icon theme name or an absolute path
    QString comment;
};

// Creates or replaces the entry strValueName that starts strData.
// Returns false when the name is not a plain file name or the file cannot be
// written; an existing entry is then left as it was.
bool AddRunEntry(const QString& folder, const QString& strValueName, const QString& strData,
                 const RunEntryLook& look = {});

// Removes the entry strValueName. Removing an entry that does not exist
// changes nothing. Returns false only when an existing entry stays.
bool RemoveRunEntry(const QString& folder, const QString& strValueName);

} // namespace ft
