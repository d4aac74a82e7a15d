// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Clock.h"
#include "DataPlan.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "SettingsStore.h"
#include "UsageLedger.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ft;

namespace {

// Decimal gigabytes, 10^9 bytes. The 64-bit type matters because products such as 500 * kGB do not
// fit in 32 bits.
constexpr std::uint64_t kGB = 1000ull * 1000 * 1000;

// Builds a local time, so the zone the test runs in decides how long a day is. The hour defaults
// to noon, clear of midnight, where one period gives way to the next.
QDateTime at(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Sets only the switch, the allowance and the billing day. The other fields keep their defaults,
// and the alert tests count on the default thresholds of 80 and 100 percent. std::nullopt stands
// for a plan without an allowance.
PlanSettings planWith(std::optional<std::uint64_t> allowance, int billingDay = 1)
{
    PlanSettings plan;
    plan.enabled = true;
    plan.allowance = allowance;
    plan.billingDay = billingDay;
    return plan;
}

} // namespace

// The billing periods, projections and alerts of a data plan, and the monitor
// that keeps them current from a real usage ledger on disk. Runs in the
// Europe/Amsterdam time zone (set by the test's environment) for its clock
// changes.
class TestDataPlan : public QObject
{
    Q_OBJECT

private slots:
    void periods_data();
    void periods();
    void projection_data();
    void projection();
    void alertsOncePerPeriod();
    void planSettingsRoundTrip();
    void brokenPlanSettings();
    void planInterfacesWhenUnsaid_data();
    void planInterfacesWhenUnsaid();
    void monitorCountsLedgerAndPending();
    void alertsRememberedAcrossRestart();
};

// Both dates of a period are inclusive. A billing day the month does not have moves to that
// month's last day, and a period ends the day before the next start. For day 31 on 15 February
// 2024, February's own start is the 29th, so the period is still January's: 31 January to 28
// February.
void TestDataPlan::periods_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("billingDay");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    // clang-format off
    QTest::newRow("day 1 runs the calendar month") << QDate(2024, 3, 1) << 1 << QDate(2024, 3, 1) << QDate(2024, 3, 31);
    QTest::newRow("day 1 on the year's last day") << QDate(2024, 12, 31) << 1 << QDate(2024, 12, 1) << QDate(2024, 12, 31);
    QTest::newRow("day 31 before the end of a leap February") << QDate(2024, 2, 15) << 31 << QDate(2024, 1, 31) << QDate(2024, 2, 28);
    QTest::newRow("day 31 starts on 29 February of a leap year") << QDate(2024, 2, 29) << 31 << QDate(2024, 2, 29) << QDate(2024, 3, 30);
    QTest::newRow("day 31 starts on 28 February of a common year") << QDate(2023, 2, 28) << 31 << QDate(2023, 2, 28) << QDate(2023, 3, 30);
    QTest::newRow("day 31 early March goes back to February's end") << QDate(2023, 3, 5) << 31 << QDate(2023, 2, 28) << QDate(2023, 3, 30);
    QTest::newRow("day 31 in April starts on the 30th") << QDate(2024, 4, 30) << 31 << QDate(2024, 4, 30) << QDate(2024, 5, 30);
    // June has no 31st, so its period starts on 30 June and May's must stop on the 29th. Clamping
    // the end instead of the next start would make 30 June belong to two periods.
    QTest::newRow("day 31 on 31 May ends before June's last day") << QDate(2024, 5, 31) << 31 << QDate(2024, 5, 31) << QDate(2024, 6, 29);
    // The start moves back to 28 February, but the next one is a real 29 March, so this period
    // ends on 28 March.
    QTest::newRow("day 29 in a common February") << QDate(2023, 2, 28) << 29 << QDate(2023, 2, 28) << QDate(2023, 3, 28);
    QTest::newRow("day 29 the day before it starts") << QDate(2023, 3, 28) << 29 << QDate(2023, 2, 28) << QDate(2023, 3, 28);
    // In a leap year the 29th exists, so the 28th is the last day of January's period, not the
    // first of February's.
    QTest::newRow("day 29 in a leap February") << QDate(2024, 2, 28) << 29 << QDate(2024, 1, 29) << QDate(2024, 2, 28);
    QTest::newRow("day 15 across the new year") << QDate(2025, 1, 10) << 15 << QDate(2024, 12, 15) << QDate(2025, 1, 14);
    QTest::newRow("day 15 on the day itself") << QDate(2025, 1, 15) << 15 << QDate(2025, 1, 15) << QDate(2025, 2, 14);
    // clang-format on
}

// Checks each row three ways: the expected dates, that the period holds the day it was asked for,
// and that asking for the days just outside it gives its exact neighbours.
void TestDataPlan::periods()
{
    QFETCH(QDate, day);
    QFETCH(int, billingDay);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    const BillingPeriod period = billingPeriodOf(day, billingDay);
    QCOMPARE(period.start, start);
    QCOMPARE(period.end, end);
    QVERIFY(period.contains(day));
    // Periods follow each other without a gap or an overlap.
    QCOMPARE(billingPeriodOf(end.addDays(1), billingDay).start, end.addDays(1));
    // The same check backwards: the day before the start must be the last day of the period
    // before. With day 31 and a start on 28 February 2023, that is 27 February.
    QCOMPARE(billingPeriodOf(start.addDays(-1), billingDay).end, start.addDays(-1));
}

// The projection is the use scaled by the period's length over the time gone, with at least one
// day taken as gone. Lengths are counted in real hours up to the end of the last day, so a clock
// change shifts the result.
void TestDataPlan::projection_data()
{
    QTest::addColumn<std::uint64_t>("used");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<std::uint64_t>("projected");
    const QDate june1(2024, 6, 1);
    const QDate june30(2024, 6, 30);
    // Midnight on 16 June is 15 of 30 days in, so 10 GB becomes 20 GB.
    QTest::newRow("half-way doubles") << 10 * kGB << june1 << june30 << at(2024, 6, 16, 0) << 20 * kGB;
    // Six hours taken as they are would scale 1 GB by 120. The minimum of one day limits that to
    // 30 times.
    QTest::newRow("first hours count as one day") << kGB << june1 << june30 << at(2024, 6, 1, 6) << 30 * kGB;
    QTest::newRow("nothing used") << std::uint64_t{0} << june1 << june30 << at(2024, 6, 20)
                                  << std::uint64_t{0};
    // Once the period has ended there is nothing left to project, and the result is the use
    // itself.
    QTest::newRow("period over") << 7 * kGB << june1 << june30 << at(2024, 7, 2) << 7 * kGB;
    // 31 March 2024 has 23 hours here: the period has 743 hours, and by noon
    // of that day 731 of them have gone.
    QTest::newRow("spring clock change inside the period")
        << std::uint64_t{731} << QDate(2024, 3, 1) << QDate(2024, 3, 31) << at(2024, 3, 31, 12)
        << std::uint64_t{743};
    // 27 October 2024 has 25 hours: 745 in the period, 637 by noon of the 27th.
    QTest::newRow("autumn clock change inside the period")
        << std::uint64_t{637} << QDate(2024, 10, 1) << QDate(2024, 10, 31) << at(2024, 10, 27, 12)
        << std::uint64_t{745};
}

void TestDataPlan::projection()
{
    QFETCH(std::uint64_t, used);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QDateTime, now);
    QFETCH(std::uint64_t, projected);
    // The expected values are exact integers. In the clock change rows the use equals the hours
    // gone, one byte an hour, so the projection must equal the period's hours.
    QCOMPARE(projectedUse(used, {start, end}, now), projected);
}

// The order of the checks matters: dueAlerts updates the memory it is given, and each step builds
// on what the earlier ones recorded.
void TestDataPlan::alertsOncePerPeriod()
{
    const PlanSettings plan = planWith(100 * kGB);
    const BillingPeriod december = billingPeriodOf(QDate(2026, 12, 10), 1);
    PlanAlertMemory memory;
    // Late in the period, so the projection stays close to the use.
    const auto check = [&](std::uint64_t used, const BillingPeriod& period, const QDateTime& now) {
        // Threshold alerts are listed by their percentage and projection alerts as -1, so one list
        // shows which kinds came and in what order.
        QList<int> given;
        for (const PlanAlert& a : dueAlerts(plan, planStatusOf(plan, period, used, now), memory))
            given.append(a.kind == PlanAlert::Kind::Threshold ? a.threshold : -1);
        return given;
    };
    // 29.5 of 31 days have gone, so a projection is only about 5 percent above the use: 79 GB
    // projects to about 83 GB.
    const QDateTime lateDecember = at(2026, 12, 30);
    // Only 9.5 days have gone, and 40 * 31 / 9.5 is about 130 GB against an allowance of 100 GB.
    // The use itself is under both thresholds, so the projection alert comes alone.
    QCOMPARE(check(40 * kGB, december, at(2026, 12, 10)), QList<int>{-1}); // on course for 130 GB
    QCOMPARE(check(79 * kGB, december, lateDecember), QList<int>{});
    // Reaching a threshold exactly is enough: 80 of 100 GB gives the 80 percent alert.
    QCOMPARE(check(80 * kGB, december, lateDecember), QList<int>{80});
    QCOMPARE(check(90 * kGB, december, lateDecember), QList<int>{});
    QCOMPARE(check(100 * kGB, december, lateDecember), QList<int>{100});
    // Far past the allowance, but both thresholds are already recorded for this period.
    QCOMPARE(check(150 * kGB, december, lateDecember), QList<int>{});
    QCOMPARE(memory.thresholdsDone, (QList<int>{80, 100}));

    // The clock set back into November: nothing is given, nothing forgotten.
    const PlanAlertMemory december_memory = memory;
    QCOMPARE(check(95 * kGB, billingPeriodOf(QDate(2026, 11, 20), 1), at(2026, 11, 30)), QList<int>{});
    // November's 95 GB would pass the 80 percent threshold. Had the memory moved to that earlier
    // period, December's alerts would come a second time once the clock was right again.
    QCOMPARE(memory, december_memory);
    QCOMPARE(check(150 * kGB, december, lateDecember), QList<int>{});

    // A new period starts afresh; a jump past both thresholds gives one
    // alert, and a projection past an allowance already used up gives none.
    QCOMPARE(check(120 * kGB, billingPeriodOf(QDate(2027, 1, 2), 1), at(2027, 1, 30)), QList<int>{100});
    // Only the 100 percent alert was given, yet 80 is recorded too. Otherwise it would follow on
    // the next check, after the more serious one.
    QCOMPARE(memory.thresholdsDone, (QList<int>{80, 100}));
    // The projection counts as done although no alert was given for it, since the allowance is
    // already used up.
    QVERIFY(memory.projectionDone);

    // A larger allowance: the thresholds below the new use alert again when
    // reached; the one still passed does not repeat.
    PlanSettings larger = planWith(200 * kGB);
    // A copy, so the changes of allowance below leave the first memory as it was.
    PlanAlertMemory january = memory;
    const BillingPeriod jan = billingPeriodOf(QDate(2027, 1, 2), 1);
    // Captures the plan by reference, so the later change of its allowance applies to the next
    // call.
    const auto checkLarger = [&](std::uint64_t used) {
        QList<int> given;
        for (const PlanAlert& a :
             dueAlerts(larger, planStatusOf(larger, jan, used, at(2027, 1, 30)), january))
            given.append(a.kind == PlanAlert::Kind::Threshold ? a.threshold : -1);
        return given;
    };
    // 120 of 200 GB is 60 percent, below both thresholds, so nothing is due.
    QCOMPARE(checkLarger(120 * kGB), QList<int>{});
    // Both thresholds are dropped from the memory because the use no longer passes them under the
    // new allowance. Keeping them would silence the alerts for the rest of the period.
    QCOMPARE(january.thresholdsDone, QList<int>{});
    // 161 of 200 GB is 80.5 percent, so the 80 percent alert comes again.
    QCOMPARE(checkLarger(161 * kGB), QList<int>{80});
    larger.allowance = 150 * kGB;
    // The same use is now 107 percent of 150 GB. The 80 percent threshold is still passed and
    // stays done, so only 100 is new.
    QCOMPARE(checkLarger(161 * kGB), QList<int>{100});
    QCOMPARE(january.thresholdsDone, (QList<int>{80, 100}));

    // Without an allowance there is nothing to alert about.
    PlanAlertMemory none;
    // The plan is enabled and the use is large, so the missing allowance alone is what keeps the
    // list empty.
    QVERIFY(dueAlerts(planWith(std::nullopt),
                      planStatusOf(planWith(std::nullopt), december, 500 * kGB, lateDecember), none)
                .isEmpty());
}

void TestDataPlan::planSettingsRoundTrip()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    // A key from a section that has nothing to do with the plan, written first so that the end of
    // the test can tell whether saving a plan disturbs it.
    QVERIFY(ini.WriteIniString(QStringLiteral("HYSTORY"), QStringLiteral("SentToday"), QStringLiteral("42")));
    SettingsStore store(ini);
    QCOMPARE(store.loadPlan(), PlanSettings{}); // no section: the defaults

    PlanSettings plan = planWith(50 * kGB, 31);
    plan.direction = PlanDirection::Download;
    plan.interfaces = PlanInterfaces::Chosen;
    plan.chosen = {QStringLiteral("enp3s0"), QStringLiteral("wlp2s0")};
    plan.thresholds = {50, 90, 100};
    QCOMPARE(store.savePlan(plan), 0);
    // With billing day 31 the period starts on 30 November and ends on 30 December, the day before
    // the next start. The last value matches the plan's allowance.
    PlanAlertMemory memory{QDate(2026, 11, 30), QDate(2026, 12, 30), {50, 90}, true, 50 * kGB};
    QCOMPARE(store.savePlanAlerts(memory), 0);

    // A second IniFile on the same path, so the comparisons rest on what reached the disk and not
    // on the first object's state.
    IniFile again(ini.path());
    QStringList problems;
    QCOMPARE(SettingsStore(again).loadPlan(&problems), plan);
    QVERIFY(problems.isEmpty());
    QCOMPARE(SettingsStore(again).loadPlanAlerts(), memory);
    // The rest of the file is kept.
    QCOMPARE(again.ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("SentToday"), {}),
             QStringLiteral("42"));
}

// Each unreadable value falls back on its own, without costing the plan its good keys, and is
// reported to the caller.
void TestDataPlan::brokenPlanSettings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Four of the plan's values are bad: BillingDay, Allowance, Count and Alerts. Enabled and
    // Interfaces are valid. PeriodStart is bad too, but belongs to the alert memory.
    file.write("[PLAN]\nEnabled=1\nBillingDay=32\nAllowance=lots\nCount=sideways\nInterfaces=hardware\n"
               "Alerts=80,abc\n[PLANALERTS]\nPeriodStart=yesterday\n");
    // Closing writes out QFile's buffer, which has to happen before IniFile reads the path.
    file.close();
    IniFile ini(path);
    QStringList problems;
    const PlanSettings plan = SettingsStore(ini).loadPlan(&problems);
    QVERIFY(plan.enabled);
    QCOMPARE(plan.interfaces, PlanInterfaces::Hardware); // the good keys are kept
    QCOMPARE(plan.billingDay, 1);
    QCOMPARE(plan.allowance, std::nullopt);
    QCOMPARE(plan.direction, PlanDirection::Both);
    // One bad entry spoils the whole list: 100 does not occur in the file, so the result is the
    // default pair and not the readable part of the line.
    QCOMPARE(plan.thresholds, (QList<int>{80, 100}));
    // One problem for each bad key of the plan. The bad date in the other section is not counted
    // here.
    QCOMPARE(problems.size(), 4);
    QVERIFY2(problems.first().contains(QStringLiteral("BillingDay")) &&
                 problems.first().contains(QStringLiteral("32")) &&
                 problems.first().contains(QStringLiteral("1 is used instead")),
             qPrintable(problems.first()));
    // An unreadable period start gives an empty memory, as if no alert had been given yet.
    QCOMPARE(SettingsStore(ini).loadPlanAlerts(), PlanAlertMemory{});
}

// The enum travels as an int, which QTest can store and print without further support.
void TestDataPlan::planInterfacesWhenUnsaid_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("interfaces");
    QTest::newRow("no plan yet: adapters only")
        << QByteArray("[GENERAL]\nValue=0\n") << static_cast<int>(PlanInterfaces::Hardware);
    // A section without the key is told apart from a missing section. Giving such a plan the new
    // default would quietly drop the virtual and loopback bytes it used to count.
    QTest::newRow("an older plan without the key keeps every interface")
        << QByteArray("[PLAN]\nEnabled=1\nAllowance=5000\n") << static_cast<int>(PlanInterfaces::All);
    QTest::newRow("a plan that says all keeps all")
        << QByteArray("[PLAN]\nEnabled=1\nInterfaces=all\n") << static_cast<int>(PlanInterfaces::All);
}

void TestDataPlan::planInterfacesWhenUnsaid()
{
    QFETCH(QByteArray, file);
    QFETCH(int, interfaces);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    IniFile ini(path);
    QStringList problems;
    QCOMPARE(static_cast<int>(SettingsStore(ini).loadPlan(&problems).interfaces), interfaces);
    // A missing key is a normal state and must not be reported like a broken value.
    QVERIFY(problems.isEmpty());
}

void TestDataPlan::monitorCountsLedgerAndPending()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    UsageLedger ledger(dir.filePath(QStringLiteral("usage.db")));
    ManualClock clock(at(2026, 12, 20));
    const auto wlan = QStringLiteral("wlan0");
    const auto veth = QStringLiteral("veth1");
    // Before the billing day 15, on it, and in the next period.
    ledger.add(at(2026, 12, 14), wlan, InterfaceKind::Hardware, 1000, 100);
    // Half past midnight on the billing day already belongs to the new period.
    ledger.add(at(2026, 12, 15, 0, 30), wlan, InterfaceKind::Hardware, 2000, 200);
    ledger.add(at(2026, 12, 16), veth, InterfaceKind::Virtual, 5000, 500);
    ledger.add(at(2026, 12, 16), QStringLiteral("lo"), InterfaceKind::Loopback, 7000, 7000);
    // Saving here, before the next add, leaves part of the use in the file and part only in
    // memory. The monitor has to add up both.
    QVERIFY(ledger.save());
    ledger.add(at(2026, 12, 20, 9), wlan, InterfaceKind::Hardware, 30000, 3000); // not saved yet

    PlanMonitor monitor(ledger, ini, clock);
    QSignalSpy changed(&monitor, &PlanMonitor::statusChanged);
    monitor.refresh();
    // The signal comes even though there is no plan, so a listener also learns that there is no
    // status to show.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(monitor.status(), std::nullopt); // no plan set

    PlanSettings plan = planWith(kGB, 15);
    plan.interfaces = PlanInterfaces::Hardware;
    QVERIFY(monitor.setPlan(plan));
    // setPlan works out the status and announces it by itself, with no refresh needed.
    QCOMPARE(changed.size(), 2);
    QVERIFY(monitor.status().has_value());
    QCOMPARE(monitor.status()->periodStart, QDate(2026, 12, 15));
    QCOMPARE(monitor.status()->periodEnd, QDate(2027, 1, 14));
    // The saved bytes of the 15th plus the pending ones of the 20th. The 14th is before the
    // period, and veth1 and lo are not hardware.
    QCOMPARE(monitor.status()->usedBytes, std::uint64_t{2200 + 33000});
    // 17 days of December and 14 of January: the list covers the whole period, including days
    // still to come.
    QCOMPARE(monitor.days().size(), std::size_t{31});
    // Index 0 is 15 December, so index 5 is the 20th, whose bytes are all still pending.
    QCOMPARE(monitor.days()[5].counted, std::uint64_t{33000});

    // Another choice takes effect at once, over the same period.
    plan.interfaces = PlanInterfaces::All;
    plan.direction = PlanDirection::Upload;
    QVERIFY(monitor.setPlan(plan));
    QCOMPARE(monitor.status()->usedBytes, std::uint64_t{200 + 500 + 7000 + 3000});
    plan.billingDay = 1;
    plan.direction = PlanDirection::Both;
    plan.interfaces = PlanInterfaces::Chosen;
    plan.chosen = {veth};
    QVERIFY(monitor.setPlan(plan));
    QCOMPARE(monitor.status()->periodStart, QDate(2026, 12, 1));
    QCOMPARE(monitor.status()->usedBytes, std::uint64_t{5500});
    QCOMPARE(monitor.status()->daysLeft, 12); // the 20th to the 31st

    // Saving moves the pending bytes into the file; the figure stays.
    plan.interfaces = PlanInterfaces::Hardware;
    QVERIFY(monitor.setPlan(plan));
    const std::uint64_t before = monitor.status()->usedBytes;
    // The 33000 pending bytes change places here. Counting them in both places would give 69300,
    // and losing them 3300, instead of 36300.
    QVERIFY(ledger.save());
    monitor.refresh();
    QCOMPARE(monitor.status()->usedBytes, before);
    QCOMPARE(before, std::uint64_t{1100 + 2200 + 33000});
}

// The ledger and the clock live through the whole test, while the settings and the monitor are
// made anew for each run. What was alerted before can only come back through the settings file.
void TestDataPlan::alertsRememberedAcrossRestart()
{
    QTemporaryDir dir;
    const QString iniPath = dir.filePath(QStringLiteral("settings.ini"));
    UsageLedger ledger(dir.filePath(QStringLiteral("usage.db")));
    ManualClock clock(at(2026, 12, 28));
    {
        IniFile ini(iniPath);
        QCOMPARE(SettingsStore(ini).savePlan(planWith(100000, 1)), 0);
    }
    // Adds the bytes at the clock's current time and returns the alerts of one program run. Use
    // builds up from run to run within a month.
    const auto run = [&](std::uint64_t addBytes) {
        if (addBytes > 0) {
            ledger.add(clock.now(), QStringLiteral("eth0"), InterfaceKind::Hardware, addBytes, 0);
            ledger.save();
        }
        IniFile ini(iniPath); // each run is a fresh start of the program
        PlanMonitor monitor(ledger, ini, clock);
        QList<int> given;
        // Connected before the first refresh, which may already give an alert.
        connect(&monitor, &PlanMonitor::alert, this, [&](const PlanAlert& a) {
            given.append(a.kind == PlanAlert::Kind::Threshold ? a.threshold : -1);
        });
        monitor.refresh();
        // The second refresh sees the same use and must not repeat an alert within the run.
        monitor.refresh();
        return given;
    };
    // 70 percent used after 27.5 of 31 days projects to about 78900 of 100000 bytes, so neither
    // kind of alert is due.
    QCOMPARE(run(70000), QList<int>{});
    // 85000 bytes pass 80 percent, and the projection of about 95800 stays under the allowance.
    QCOMPARE(run(15000), QList<int>{80});
    QCOMPARE(run(0), QList<int>{});
    QCOMPARE(run(20000), QList<int>{100});
    QCOMPARE(run(0), QList<int>{});
    clock.set(at(2027, 1, 30));
    // January counts only its own 85000 bytes, and the 80 percent alert is due again because the
    // remembered period is over.
    QCOMPARE(run(85000), QList<int>{80});
}

QTEST_GUILESS_MAIN(TestDataPlan)
#include "tst_dataplan.moc"
