// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Saves a minute of traffic on 20 interfaces after another into the ledger
// named by its first argument, forever, printing "saved <bytes>" after each
// save with the bytes saved so far. The crash test kills it at random.
#include "UsageLedger.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    ft::UsageLedger ledger(args.at(1));
    // Each run starts on a day of its own, a minute per save from there.
    QDateTime when(QDate(2024, 1, 1).addDays(args.at(2).toInt() * 3), QTime(0, 0));
    std::uint64_t saved = 0;
    for (;;) {
        for (int i = 0; i < 20; ++i)
            ledger.add(when, QStringLiteral("if%1").arg(i), ft::InterfaceKind::Virtual, 1000, 10);
        if (!ledger.save()) {
            std::fprintf(stderr, "%s\n", qPrintable(ledger.takeProblem()));
            return 1;
        }
        saved += 20 * (1000 + 10);
        std::printf("saved %llu\n", static_cast<unsigned long long>(saved));
        std::fflush(stdout);
        when = when.addSecs(60);
    }
}
