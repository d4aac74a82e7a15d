// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Child process for the crash tests of the settings file.
//   ini_writer once <path> <length>  writes one key with a value of <length>
//                                    characters; exit 0 when written, 3 when not
//   ini_writer loop <path> <length>  writes two versions of the history keys in
//                                    turn until killed; prints "running" once
#include "IniFile.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstdio>
#include <utility>

namespace {

QList<std::pair<QString, QString>> historyKeys(QChar fill, qsizetype length)
{
    QList<std::pair<QString, QString>> keys;
    for (const char* name : {"SentToday", "RecvToday", "SentMonth", "RecvMonth", "SentTotal", "RecvTotal"}) {
        keys.append({QString::fromLatin1(name), QString(length, fill)});
    }
    return keys;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fputs("usage: ini_writer once|loop <path> <length>\n", stderr);
        return 2;
    }
    ft::IniFile ini(args.at(2));
    const qsizetype length = args.at(3).toLongLong();
    if (args.at(1) == QLatin1String("once")) {
        return ini.WriteIniString(QStringLiteral("GENERAL"), QStringLiteral("Big"), QString(length, u'x'))
                   ? 0
                   : 3;
    }
    for (bool first = true;; first = false) {
        for (const QChar fill : {u'a', u'b'}) {
            if (ini.writeIniStrings(QStringLiteral("HYSTORY"), historyKeys(fill, length)) != 0) {
                return 3;
            }
        }
        if (first) {
            std::puts("running");
            std::fflush(stdout);
        }
    }
}
