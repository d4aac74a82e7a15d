// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QTextStream;

namespace ft {

// flowtally-report: prints the usage ledger as a text summary or table, CSV
// or JSON. args are the command's arguments without the program name;
// defaultDb is the ledger used without --db; today is the local date the
// summary and the "last N" ranges count from. Returns the exit code: 0 on
// success, 2 on a usage error, 1 when the ledger is missing or unreadable
// (each failure with one line on err).
int runUsageReport(const QStringList& args, const QString& defaultDb, QDate today, QTextStream& out,
                   QTextStream& err);

} // namespace ft
