// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Does one of the program's file writes, the way the program does it, and
// says whether it failed:
//   file_faults history <settings.ini>   the periodic and exit save of the periods
//   file_faults autostart <folder>       the autostart entry
//   file_faults log <folder>             one line of the error log
// Exit 0 when written, 3 when the write failed (the reason on stderr).
#include "Autostart.h"
#include "Clock.h"
#include "Error.h"
#include "ErrorLog.h"
#include "History.h"
#include "IniFile.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: file_faults history|autostart|log <path>\n", stderr);
        return 2;
    }
    const QString& what = args.at(1);
    const QString& path = args.at(2);
    try {
        if (what == QLatin1String("history")) {
            ft::TrafficHistory history;
            history.DateToday = QDateTime::currentDateTime();
            history.DateTotal = history.DateToday.addDays(-40);
            history.RecvToday = 123456789;
            history.SentTotal = 9876543210.0;
            history.RecvTotal = 1234567890123.0;
            ft::IniFile ini(path);
            ft::SaveHistory(ini, history);
        } else if (what == QLatin1String("autostart")) {
            if (!ft::AddRunEntry(path, QStringLiteral("NorrowBandwidth"),
                                 QStringLiteral("/opt/flowtally/flowtally"))) {
                throw ft::Failure(ft::ErrNotAvailable,
                                  QStringLiteral("The autostart entry could not be written"));
            }
        } else if (what == QLatin1String("log")) {
            ft::SystemClock clock;
            ft::ErrorLog(path, clock)
                .WriteErrorLog(QStringLiteral("The interface table could not be read"), 1);
        } else {
            std::fputs("unknown write\n", stderr);
            return 2;
        }
    } catch (const ft::Failure& failure) {
        std::fprintf(stderr, "failed: %d %s\n", failure.number(), qPrintable(failure.description()));
        return 3;
    }
    return 0;
}
