// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes a picture of the Data Plan page over a sample ledger, for the
// README:  plan_page_shot docs/data-plan.png
#include "Clock.h"
#include "DataPlanPage.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "SettingsStore.h"
#include "UsageLedger.h"
#include "UsageWindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace ft;

// Files 22 days of traffic on three interfaces in a temporary ledger, sets a 50 GB plan that
// covers hardware adapters only, and grabs the plan page as the window shows it. The ledger is
// saved before the window opens it by path, and the monitor is refreshed before the window gets
// it. Wrong arguments give exit code 2, other failures 1.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        qWarning("usage: plan_page_shot <file.png>");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    QTemporaryDir dir;
    UsageLedger ledger(dir.filePath(QStringLiteral("usage.db")));
    const QDate start(2026, 11, 15);
    for (int day = 0; day < 22; ++day) {
        const double wave = 1.0 + 0.6 * std::sin(day / 2.3);
        const auto gb = [&](double v) {
            return static_cast<std::uint64_t>(v * wave * 1e9);
        };
        const QDateTime when(start.addDays(day), QTime(20, 0));
        // Over the 22 days this adapter carries about 44 GB, which stays below the allowance.
        // Together with the two interfaces below it would be about 98 GB, so the picture depends
        // on the plan leaving those out.
        ledger.add(when, QStringLiteral("enp3s0"), InterfaceKind::Hardware, gb(1.6), gb(0.18));
        ledger.add(when, QStringLiteral("docker0"), InterfaceKind::Virtual, gb(0.9), gb(0.9));
        ledger.add(when, QStringLiteral("lo"), InterfaceKind::Loopback, gb(0.2), gb(0.2));
    }
    if (!ledger.save())
        return 1;
    IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    PlanSettings plan;
    plan.enabled = true;
    plan.billingDay = 15;
    plan.allowance = 50'000'000'000ULL;
    plan.interfaces = PlanInterfaces::Hardware;
    SettingsStore(ini).savePlan(plan);
    ManualClock clock(QDateTime(QDate(2026, 12, 6), QTime(21, 0)));
    PlanMonitor monitor(ledger, ini, clock);
    monitor.refresh();
    UsageWindow window(ledger.path(), clock.now().date());
    window.setPlanMonitor(&monitor);
    // Chosen before the window is shown, so the plan page is the first one drawn.
    window.showPlanPage();
    window.resize(900, 620);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(300);
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
