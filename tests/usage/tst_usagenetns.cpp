// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Clock.h"
#include "CounterSource.h"
#include "ErrorLog.h"
#include "IniFile.h"
#include "TrafficService.h"
#include "UsageRecorder.h"
#include "UsageStore.h"

#include "Netns.h"
#include "ScriptedPrompt.h"

#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace ft;
using ft::test::VethRig;

// Real traffic over veth pairs in namespaces of the test's own, while links
// come and go, counted by the traffic service and recorded by the usage
// recorder (saved with the periods, and at the end). The ledger's rows for
// the day must add up to the Today period written to settings.ini, and each
// link's rows must equal the kernel's growth of its counters.
class TestUsageNetns : public QObject
{
    Q_OBJECT

private slots:
    void ledgerFollowsTheKernel();
};

void TestUsageNetns::ledgerFollowsTheKernel()
{
    QString why;
    const std::unique_ptr<VethRig> rig = VethRig::create(&why);
    if (!rig) {
        QSKIP(qPrintable(why));
    }
    QString error;
    const auto send = [&](int n, bool towardsB, int count, int bytes) {
        return rig->send(n, towardsB, count, bytes, &error);
    };

    // The counter source opens its netlink sockets inside the namespace and
    // keeps reading that namespace's counters from then on.
    std::unique_ptr<CounterSource> source = rig->inA(ft::test::openCounterSource);
    ManualClock clock(QDateTime(QDate(2024, 3, 12), QTime(10, 58)));
    TrafficHistory history;
    history.DateToday = clock.now();
    history.DateMonth = 3;
    AppSettings settings;
    settings.Interface = 1;

    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    const QString dbPath = dir.filePath(QStringLiteral("usage.db"));
    ScriptedPrompt prompt;
    ErrorLog log(dir.path(), clock);
    ErrorReporter reporter(log, prompt);
    TrafficService service({settings, history, ini, clock, reporter, std::move(source)});
    UsageRecorder recorder(service, ini, clock, reporter);
    recorder.start();
    // The periods and the ledger are written together; nothing is reported.
    const auto save = [&] {
        return service.saveHistory() && prompt.asked.isEmpty();
    };

    QSet<QString> live = {QStringLiteral("lo"), VethRig::linkA(0)};
    QList<QMap<QString, ft::test::LinkCounters>> seen;
    const auto snapshot = [&] {
        QMap<QString, ft::test::LinkCounters> counters;
        for (const QString& link : live) {
            if (!rig->a().linkCounters(link, counters[link], &error)) {
                return false;
            }
        }
        seen.append(counters);
        return true;
    };
    const auto update = [&](bool atLoad = false) {
        if (atLoad)
            service.start();
        else
            service.update();
        clock.advanceSecs(20); // the updates span the hour 11:00
        return snapshot() && !service.view()->readFailed;
    };

    QVERIFY(update(true));
    QVERIFY(send(0, true, 5, 200));
    QVERIFY(update());
    QVERIFY(send(0, true, 20, 1000) && send(0, false, 10, 500));
    QVERIFY(update());
    QVERIFY(save());

    QVERIFY2(rig->addPair(1, &error), qPrintable(error));
    QVERIFY(send(1, true, 7, 1400));
    live.insert(VethRig::linkA(1));
    QVERIFY(update());
    QVERIFY(send(1, true, 30, 1200) && send(1, false, 3, 64) && send(0, true, 1, 1));
    QVERIFY(update());
    QVERIFY(send(1, false, 11, 900));
    QVERIFY(update());
    QVERIFY(save());

    QVERIFY(send(1, true, 50, 1400));
    QVERIFY2(rig->removePair(1, &error), qPrintable(error));
    live.remove(VethRig::linkA(1));
    QVERIFY2(rig->addPair(2, &error), qPrintable(error));
    live.insert(VethRig::linkA(2));
    QVERIFY(send(2, true, 9, 300));
    QVERIFY(update());
    for (int i = 0; i < 4; ++i) {
        QVERIFY(send(2, true, 5 + i, 800) && send(0, false, 2, 100 * i));
        QVERIFY(update());
        QVERIFY(send(0, true, 1, 10));
        QVERIFY(update());
    }
    QVERIFY(update());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    service.shutDown();
    QVERIFY(snapshot());
    QVERIFY(prompt.asked.isEmpty());

    // The kernel's growth per link between consecutive snapshots, up to the
    // end.
    QMap<QString, std::pair<std::uint64_t, std::uint64_t>> kernel;
    for (qsizetype k = 1; k < seen.size(); ++k) {
        for (auto it = seen[k].cbegin(); it != seen[k].cend(); ++it) {
            if (seen[k - 1].contains(it.key())) {
                const ft::test::LinkCounters& before = seen[k - 1][it.key()];
                kernel[it.key()].first += it->rxBytes - before.rxBytes;
                kernel[it.key()].second += it->txBytes - before.txBytes;
            }
        }
    }
    QVERIFY(kernel.value(VethRig::linkA(1)).second > 30000);
    QVERIFY(kernel.value(VethRig::linkA(2)).second > 15000);

    UsageStore::OpenError openError;
    const auto store = UsageStore::open(dbPath, &openError, &why);
    QVERIFY2(store, qPrintable(why));
    const QDate day(2024, 3, 12);
    QList<UsageCell> cells;
    QVERIFY(store->cells(UsageGrain::Hour, day, day, {}, cells, &why));
    QMap<QString, std::pair<std::uint64_t, std::uint64_t>> ledgerHours;
    QSet<std::int64_t> hours;
    for (const UsageCell& c : cells) {
        ledgerHours[store->interfaces()[c.interfaceIndex].name].first += c.received;
        ledgerHours[store->interfaces()[c.interfaceIndex].name].second += c.sent;
        hours.insert(c.key);
    }
    QCOMPARE(hours, (QSet<std::int64_t>{2024031210, 2024031211}));
    QVERIFY(store->cells(UsageGrain::Day, day, day, {}, cells, &why));
    QMap<QString, std::pair<std::uint64_t, std::uint64_t>> ledgerDays;
    std::uint64_t dayRecv = 0;
    std::uint64_t daySent = 0;
    for (const UsageCell& c : cells) {
        ledgerDays[store->interfaces()[c.interfaceIndex].name] = {c.received, c.sent};
        dayRecv += c.received;
        daySent += c.sent;
    }
    // Links without traffic have no rows.
    for (auto it = kernel.begin(); it != kernel.end();) {
        it = it->first == 0 && it->second == 0 ? kernel.erase(it) : std::next(it);
    }
    QCOMPARE(ledgerDays, kernel);
    QCOMPARE(ledgerHours, kernel);

    const IniFile saved(ini.path());
    QCOMPARE(
        saved.ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("RecvToday"), QString()).toDouble(),
        static_cast<double>(dayRecv));
    QCOMPARE(
        saved.ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("SentToday"), QString()).toDouble(),
        static_cast<double>(daySent));
}

QTEST_GUILESS_MAIN(TestUsageNetns)
#include "tst_usagenetns.moc"
