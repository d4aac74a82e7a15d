// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Costs of the usage ledger at the size a user reaches: the minute save of 20
// interfaces into a ledger holding ten years of them, opening the Usage
// History window on that ledger, flowtally-report over a year of it, and the
// data plan's figures over it (after a save, and once a second).
// The ledger lives on the disk that holds /tmp, with its real syncs.
#include "Clock.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "UsageLedger.h"
#include "UsageReport.h"
#include "UsageWindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

using namespace ft;

namespace {

constexpr int kInterfaces = 20;
const QDate kToday(2024, 6, 15);

QString interfaceName(int i)
{
    return QStringLiteral("if%1").arg(i);
}

// Ten years of days and the last 62 days of hours for 20 interfaces.
const QString& tenYearLedger()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("usage.db"));
        UsageLedger ledger(p);
        const QDate first = kToday.addYears(-10);
        for (QDate d = first; d <= kToday; d = d.addDays(1)) {
            const bool recent = d.daysTo(kToday) < UsageLedger::kHourDays;
            for (int h = recent ? 0 : 12; h < (recent ? 24 : 13); ++h) {
                for (int i = 0; i < kInterfaces; ++i) {
                    ledger.add(QDateTime(d, QTime(h, 0)), interfaceName(i),
                               i < 4 ? InterfaceKind::Hardware : InterfaceKind::Virtual, 1'000'000 + i,
                               100'000 + h);
                }
            }
        }
        if (!ledger.save())
            qFatal("cannot build the ledger: %s", qPrintable(ledger.takeProblem()));
        return p;
    }();
    return path;
}

// What the main window does every minute: the bytes of 20 interfaces added
// during the minute (240 updates), then the save.
void BM_MinuteSave20Interfaces(benchmark::State& state)
{
    QTemporaryDir dir;
    UsageLedger ledger(dir.filePath(QStringLiteral("usage.db")));
    QDateTime when(kToday, QTime(0, 0));
    for (auto _ : state) {
        for (int i = 0; i < kInterfaces; ++i)
            ledger.add(when, interfaceName(i), InterfaceKind::Virtual, 123'456, 7'890);
        if (!ledger.save())
            state.SkipWithError("save failed");
        when = when.addSecs(60);
    }
}
BENCHMARK(BM_MinuteSave20Interfaces)->Unit(benchmark::kMillisecond);

// The same save into the ten-year ledger (the hours are pruned each time).
void BM_MinuteSaveIntoTenYears(benchmark::State& state)
{
    UsageLedger ledger(tenYearLedger());
    QDateTime when(kToday, QTime(18, 0));
    for (auto _ : state) {
        for (int i = 0; i < kInterfaces; ++i)
            ledger.add(when, interfaceName(i), InterfaceKind::Virtual, 1, 1);
        if (!ledger.save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_MinuteSaveIntoTenYears)->Unit(benchmark::kMillisecond);

// Opening the window: reading the ledger and laying out and painting the
// hours of today, as the menu item does; then the months of a year.
void BM_OpenUsageWindow(benchmark::State& state)
{
    const QString& path = tenYearLedger();
    for (auto _ : state) {
        UsageWindow w(path, kToday);
        benchmark::DoNotOptimize(w.grab());
    }
}
BENCHMARK(BM_OpenUsageWindow)->Unit(benchmark::kMillisecond);

void BM_UsageWindowYear(benchmark::State& state)
{
    const QString& path = tenYearLedger();
    UsageWindow w(path, kToday);
    for (auto _ : state) {
        w.setSpan(UsageWindow::Span::Year);
        benchmark::DoNotOptimize(w.grab());
        w.setSpan(UsageWindow::Span::Day);
    }
}
BENCHMARK(BM_UsageWindowYear)->Unit(benchmark::kMillisecond);

// flowtally-report over a year: every day with its 20 interfaces, as JSON
// and as text.
void BM_ReportYear(benchmark::State& state)
{
    const QString& path = tenYearLedger();
    const QStringList args = {QStringLiteral("--days"), QStringLiteral("365"),
                              state.range(0) ? QStringLiteral("--json") : QStringLiteral("--csv")};
    for (auto _ : state) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        if (runUsageReport(args, path, kToday, outStream, errStream) != 0)
            state.SkipWithError("report failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ReportYear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The data plan's recount after each minute save: the billing period's days
// from the ten-year ledger plus a minute of 20 interfaces still in memory,
// for a hardware-only plan.
void BM_PlanRefreshTenYears(benchmark::State& state)
{
    UsageLedger ledger(tenYearLedger());
    for (int i = 0; i < kInterfaces; ++i)
        ledger.add(QDateTime(kToday, QTime(18, 0)), interfaceName(i), InterfaceKind::Virtual, 1, 1);
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    ManualClock clock(QDateTime(kToday, QTime(18, 30)));
    PlanMonitor monitor(ledger, ini, clock);
    PlanSettings plan;
    plan.enabled = true;
    plan.billingDay = 20;
    plan.interfaces = PlanInterfaces::Hardware;
    monitor.setPlan(plan);
    for (auto _ : state) {
        monitor.refresh();
        benchmark::DoNotOptimize(monitor.status());
    }
}
BENCHMARK(BM_PlanRefreshTenYears)->Unit(benchmark::kMillisecond);

// The data plan's figures once a second while a plan is followed: the saved
// share of the ten-year ledger read by the last refresh, plus what 20
// interfaces added in the minute since the last save (in memory). Must stay
// under 50 microseconds of CPU.
void BM_PlanLiveSecondTenYears(benchmark::State& state)
{
    UsageLedger ledger(tenYearLedger());
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    ManualClock clock(QDateTime(kToday, QTime(18, 59, 30)));
    PlanMonitor monitor(ledger, ini, clock);
    PlanSettings plan;
    plan.enabled = true;
    plan.billingDay = 20;
    plan.allowance = std::uint64_t{1} << 50;
    plan.interfaces = PlanInterfaces::Hardware;
    monitor.setPlan(plan);
    // A minute that spans an hour's turn: two pending hours per interface.
    for (int i = 0; i < kInterfaces; ++i) {
        ledger.add(QDateTime(kToday, QTime(18, 59, 40)), interfaceName(i),
                   i < 4 ? InterfaceKind::Hardware : InterfaceKind::Virtual, 1, 1);
        ledger.add(QDateTime(kToday, QTime(19, 0, 10)), interfaceName(i),
                   i < 4 ? InterfaceKind::Hardware : InterfaceKind::Virtual, 1, 1);
    }
    for (auto _ : state) {
        monitor.updateLive();
        benchmark::DoNotOptimize(monitor.status());
    }
}
BENCHMARK(BM_PlanLiveSecondTenYears)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
