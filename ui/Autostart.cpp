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

QString entryPath(const QString& strFolder, const QString& strValueName)
{
    return QDir(strFolder).filePath(strValueName + QStringLiteral(".desktop"));
}

// Escapes for any string value of a desktop entry. Applied last, so a
// launcher undoes it first, before it looks at the quoting.
QString escapeStringValue(const QString& strValue)
{
    QString strOut;
    strOut.reserve(strValue.size() + 8);
    for (const QChar ch : strValue) {
        switch (ch.unicode()) {
        case u'\\':
            strOut += QStringLiteral("\\\\");
            break;
        case u'\n':
            strOut += QStringLiteral("\\n");
            break;
        case u'\t':
            strOut += QStringLiteral("\\t");
            break;
        case u'\r':
            strOut += QStringLiteral("\\r");
            break;
        default:
            strOut += ch;
        }
    }
    return strOut;
}

} // namespace

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString desktopExecValue(const QString& strProgram)
{
    // The path is always quoted, so no character of it can split it into
    // arguments or reach a shell. Inside the quotes '"', '`', '$' and '\'
    // take a backslash; '%' is doubled so it is not read as a field code.
    QString strQuoted = QStringLiteral("\"");
    for (const QChar ch : strProgram) {
        switch (ch.unicode()) {
        case u'"':
        case u'`':
        case u'$':
        case u'\\':
            strQuoted += u'\\';
            strQuoted += ch;
            break;
        case u'%':
            strQuoted += QStringLiteral("%%");
            break;
        default:
            strQuoted += ch;
        }
    }
    strQuoted += u'"';
    return escapeStringValue(strQuoted);
}

bool AddRunEntry(const QString& strFolder, const QString& strValueName, const QString& strProgram,
                 const RunEntryLook& look)
{
    if (!isPlainName(strValueName) || strProgram.isEmpty() || strProgram.contains(QChar(0))) {
        return false;
    }
    if (!QDir().mkpath(strFolder)) {
        return false;
    }
    QString strEntry = QStringLiteral("[Desktop Entry]\n"
                                      "Type=Application\n"
                                      "Version=1.0\n");
    // The file keeps its fixed name, which is how the entry is found again;
    // the session's settings show the program's own name, icon and comment.
    const QString strName = look.displayName.isEmpty() ? strValueName : look.displayName;
    strEntry += QStringLiteral("Name=") + escapeStringValue(strName) + u'\n';
    if (!look.comment.isEmpty()) {
        strEntry += QStringLiteral("Comment=") + escapeStringValue(look.comment) + u'\n';
    }
    if (!look.icon.isEmpty()) {
        strEntry += QStringLiteral("Icon=") + escapeStringValue(look.icon) + u'\n';
    }
    strEntry += QStringLiteral("Exec=") + desktopExecValue(strProgram) + u'\n';
    strEntry += QStringLiteral("Terminal=false\n"
                               "X-GNOME-Autostart-enabled=true\n");

    // Written beside the old entry and renamed over it, so a failed write
    // (a full disk among them) never leaves an empty or half entry behind.
    return writeFileAtomically(entryPath(strFolder, strValueName), strEntry.toUtf8()) == 0;
}

bool RemoveRunEntry(const QString& strFolder, const QString& strValueName)
{
    if (!isPlainName(strValueName)) {
        return true;
    }
    const QString strPath = entryPath(strFolder, strValueName);
    const QFileInfo info(strPath);
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    return QFile::remove(strPath);
}

} // namespace ft
