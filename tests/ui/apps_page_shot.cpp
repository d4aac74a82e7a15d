// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes pictures of the Applications page and of the data plan's top
// applications over a sample ledger, for the README:
//   apps_page_shot docs/applications.png docs/plan-top-applications.png
#include "ApplicationsPage.h"
#include "Clock.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "SettingsStore.h"
#include "UsageLedger.h"
#include "UsageWindow.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace ft;

// Fills a temporary ledger with 22 days of made-up traffic, opens the usage window over it and
// grabs two pictures of that window. Each day's traffic is filed twice, per application and as the
// total of one network adapter, and the two views have to agree. The ledger must be saved before
// the window opens, because the window is given only the ledger's path. The exit code is 2 for
// wrong arguments and 1 when saving, showing or writing a picture fails.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        qWarning("usage: apps_page_shot <applications.png> <plan.png>");
        return 2;
    }
    // Texts formatted through the default locale then look the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    QTemporaryDir dir;
    UsageLedger ledger(dir.filePath(QStringLiteral("usage.db")));
    const QDate start(2026, 11, 15);
    struct App
    {
        const char* key;
        const char* name;
        const char* icon;
        double received; // GB a day
        double sent;
    };
    const App apps[] = {
        {"org.mozilla.firefox", "Firefox", "firefox-esr", 0.9, 0.05},
        {"org.telegram.desktop", "Telegram", "telegram", 0.25, 0.08},
        {"org.gnome.Evolution", "Evolution", "evolution", 0.04, 0.01},
        {"system", "System services", "", 0.03, 0.01},
        {"com.valvesoftware.Steam", "Steam", "steam", 0.2, 0.002},
    };
    for (int day = 0; day < 22; ++day) {
        // Swings between 0.4 and 1.6 over about 14 days; day 0 gives exactly 1.0, so Firefox
        // receives 0.9 GB on it.
        const double wave = 1.0 + 0.6 * std::sin(day / 2.3);
        const auto bytes = [&](double gb) {
            return static_cast<std::uint64_t>(gb * wave * 1e9);
        };
        const QDateTime when(start.addDays(day), QTime(20, 0));
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        for (const App& a : apps) {
            ledger.addApplication(
                when, {QString::fromLatin1(a.key), QString::fromLatin1(a.name), QString::fromLatin1(a.icon)},
                false, bytes(a.received), bytes(a.sent));
            received += bytes(a.received);
            sent += bytes(a.sent);
        }
        // The remainder keeps the applications' sum equal to the adapter's total. At wave 1.0 the
        // five received 1.42 GB of 1.6, which leaves 0.18 GB. The unsigned subtraction cannot
        // wrap, since the named shares stay well below the totals.
        ledger.addApplication(when, {QString(ApplicationRows::kOtherKey), QString(), QString()}, false,
                              bytes(1.6) - received, bytes(0.18) - sent);
        ledger.add(when, QStringLiteral("enp3s0"), InterfaceKind::Hardware, bytes(1.6), bytes(0.18));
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
    // One hour after the last day's entry: day 21 is 6 December at 20:00.
    ManualClock clock(QDateTime(QDate(2026, 12, 6), QTime(21, 0)));
    PlanMonitor monitor(ledger, ini, clock);
    monitor.refresh();
    UsageWindow window(ledger.path(), clock.now().date());
    window.setPlanMonitor(&monitor);
    window.setSpan(UsageWindow::Span::Month);
    window.resize(900, 620);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.findChild<QTabWidget*>(QStringLiteral("tabUsage"))->setCurrentWidget(window.applicationsPage());
    // Runs the event loop for a while, so that the newly chosen page is laid out and painted
    // before the grab.
    QTest::qWait(300);
    if (!window.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;
    window.showPlanPage();
    window.resize(900, 760);
    QTest::qWait(300);
    return window.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
