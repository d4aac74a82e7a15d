// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes a picture of the Data Plan page over a sample ledger, for the
// README:  plan_page_shot docs/data-plan.png
#include "UsageShot.h"

#include <QApplication>

using namespace ft;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        qWarning("usage: plan_page_shot <file.png>");
        return 2;
    }
    shot::UsageScene scene([](UsageLedger& ledger, const QDateTime& when, const shot::DayBytes& gb) {
        ledger.add(when, QStringLiteral("enp3s0"), InterfaceKind::Hardware, gb(1.6), gb(0.18));
        ledger.add(when, QStringLiteral("docker0"), InterfaceKind::Virtual, gb(0.9), gb(0.9));
        ledger.add(when, QStringLiteral("lo"), InterfaceKind::Loopback, gb(0.2), gb(0.2));
    });
    scene.window().showPlanPage();
    if (!scene.show(900, 620))
        return 1;
    return scene.save(argv[1]) ? 0 : 1;
}
