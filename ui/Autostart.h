#pragma once

#include <QString>

namespace ft {

// Starting the program when the user logs in, through an XDG autostart
// entry: a file <value name>.desktop in the user's autostart folder.

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
QString autostartFolder();

// The Exec= value that starts exactly strProgram with no arguments: the path
// quoted and escaped so that spaces, quotes, '%', '$', '`' and backslashes
// are taken literally by every launcher that follows the Desktop Entry rules.
QString desktopExecValue(const QString& strProgram);

// Creates or replaces the entry strValueName that starts strProgram.
// Returns false when the name is not a plain file name or the file cannot be
// written; an existing entry is then left as it was.
bool AddRunEntry(const QString& strFolder, const QString& strValueName, const QString& strProgram);

// Removes the entry strValueName. Removing an entry that does not exist
// changes nothing. Returns false only when an existing entry stays.
bool RemoveRunEntry(const QString& strFolder, const QString& strValueName);

} // namespace ft
