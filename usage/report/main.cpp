// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// flowtally-report: the usage ledger on the command line.
#include "AppPaths.h"
#include "UsageReport.h"

#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    // No application object: a reader of the ledger needs none of what it
    // sets up, and it costs a good part of the memory the report takes.
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool needsDefault =
        !args.contains(QStringLiteral("--db")) && !args.filter(QStringLiteral("--db=")).size() &&
        !args.contains(QStringLiteral("--help")) && !args.contains(QStringLiteral("--version"));
    // The ledger the program writes (usage.db lives beside settings.ini),
    // whether this command was installed with it, sits beside a portable
    // copy or was copied somewhere on its own.
    const QString defaultDb =
        needsDefault ? ft::CompanionDataFolderFor(ft::AppPath()) + QStringLiteral("usage.db") : QString();
    return ft::runUsageReport(args, defaultDb, QDate::currentDate(), out, err);
}
