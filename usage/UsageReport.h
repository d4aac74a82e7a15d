// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QTextStream;

namespace ft {

// flowtally-report (report/Report.h) run within a process of the program:
// the arguments, the ledger and the output as Qt's strings, the amounts in
// the numbers of the default QLocale. args are the command's arguments
// without the program name; defaultDb is the ledger used without --db; today
// is the local date the summary and the "last N" ranges count from. Returns
// the exit code: 0 on success, 2 on a usage error, 1 when the ledger is
// missing or unreadable (each failure with one line on err).
int runUsageReport(const QStringList& args, const QString& defaultDb, QDate today, QTextStream& out,
                   QTextStream& err);

} // namespace ft
