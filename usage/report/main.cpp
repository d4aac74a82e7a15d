// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// flowtally-report: the usage ledger on the command line. Plain C++ and
// SQLite: a reader of the ledger needs none of the program's toolkit, which
// would take most of the memory the report takes.
#include "LedgerReader.h"
#include "Report.h"
#include "ReportFiles.h"

#include <iostream>

int main(int argc, char* argv[])
{
    using namespace ft::report;
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(validUtf8(argv[i]));
    // The ledger the program writes (usage.db lives beside settings.ini),
    // whether this command was installed with it, sits beside a portable
    // copy or was copied somewhere on its own.
    const std::string defaultDb =
        needsDefaultLedger(args) ? companionDataFolderFor(executableFolder()) + "usage.db" : std::string();
    return runReport(args, defaultDb, CivilDate::today(), reportLocaleOfEnvironment(), std::cout, std::cerr);
}
