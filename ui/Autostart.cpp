// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Autostart.h"

#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ft {

namespace {

// A value name becomes a file name; anything that could leave the folder or
// name a hidden or special file is refused.
bool isPlainName(const QString& strValueName)
{
    return !strValueName.isEmpty() && !strValueName.startsWith(u'.') && !strValueName.contains(u'/') &&
           !strValueName.contains(QChar(0)) && !strValueName.contains(u'\n') && !strValueName.contains(u'\r');
}

QString entryPath(const QString& folder, const QString& strValueName)
{
    return QDir(folder).filePath(strValueName + QStringLiteral(".desktop"));
}

// Escapes for any string value of a desktop entry. Applied last, so a
// launcher undoes it first, before it looks at the quoting.
QString escapeStringValue(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar ch : value) {
        switch (ch.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

} // namespace

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString desktopExecValue(const QString& program)
{
    // The path is always quoted, so no character of it can split it into
    // arguments or reach a shell. Inside the quotes '"', '`', '$' and '\'
    // take a backslash; '%' is doubled so it is not read as a field code.
    QString quoted = QStringLiteral("\"");
    for (const QChar ch : program) {
        switch (ch.unicode()) {
        case u'"':
        case u'`':
        case u'$':
        case u'\\':
            quoted += u'\\';
            quoted += ch;
            break;
        case u'%':
            quoted += QStringLiteral("%%");
            break;
        default:
            quoted += ch;
        }
    }
    quoted += u'"';
    return escapeStringValue(quoted);
}

bool AddRunEntry(const QString& folder, const QString& strValueName, const QString& strData,
                 const RunEntryLook& look)
{
    if (!isPlainName(strValueName) || strData.isEmpty() || strData.contains(QChar(0))) {
        return false;
    }
    if (!QDir().mkpath(folder)) {
        return false;
    }
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Version=1.0\n");
    // The file keeps its fixed name, which is how the entry is found again;
    // the session's settings show the program's own name, icon and comment.
    const QString entryName = look.displayName.isEmpty() ? strValueName : look.displayName;
    entry += QStringLiteral("Name=") + escapeStringValue(entryName) + u'\n';
    if (!look.comment.isEmpty()) {
        entry += QStringLiteral("Comment=") + escapeStringValue(look.comment) + u'\n';
    }
    if (!look.icon.isEmpty()) {
        entry += QStringLiteral("Icon=") + escapeStringValue(look.icon) + u'\n';
    }
    entry += QStringLiteral("Exec=") + desktopExecValue(strData) + u'\n';
    entry += QStringLiteral("Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n");

    // Written beside the old entry and renamed over it, so a failed write
    // (a full disk among them) never leaves an empty or half entry behind.
    return writeFileAtomically(entryPath(folder, strValueName), entry.toUtf8()) == 0;
}

bool RemoveRunEntry(const QString& folder, const QString& strValueName)
{
    if (!isPlainName(strValueName)) {
        return true;
    }
    const QString path = entryPath(folder, strValueName);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    return QFile::remove(path);
}

} // namespace ft
