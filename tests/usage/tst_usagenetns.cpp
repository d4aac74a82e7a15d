// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageRecorder.h"
#include "UsageStore.h"

#include "LinkTraffic.h"
#include "Netns.h"
#include "TrafficRig.h"

#include <QMap>
#include <QSet>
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
    FT_VETH_RIG_OR_SKIP(rig);
    QString why;
    QString error;

    // The counter source opens its netlink sockets inside the namespace and
    // keeps reading that namespace's counters from then on.
    ft::test::ServiceRig<ManualClock> parts(QDateTime(QDate(2024, 3, 12), QTime(10, 58)));
    TrafficService& service = parts.makeService(rig->inA(ft::test::openCounterSource));
    const QString dbPath = parts.dir.filePath(QStringLiteral("usage.db"));
    UsageRecorder recorder(service, *parts.ini, parts.clock, *parts.reporter);
    recorder.start();

    ft::test::LinkSnapshots snapshots(*rig);
    bool started = false;
    const auto update = [&] {
        if (!started)
            service.start();
        else
            service.update();
        started = true;
        parts.clock.advanceSecs(20); // the updates span the hour 11:00
        return snapshots.take(&error) && !service.view()->readFailed;
    };
    // The periods and the ledger are written together; nothing is reported.
    const auto save = [&] {
        return service.saveHistory() && parts.prompt.asked.isEmpty();
    };
    QVERIFY2(ft::test::linksComeAndGo(*rig, snapshots, update, &error, save), qPrintable(error));
    service.shutDown();
    QVERIFY2(snapshots.take(&error), qPrintable(error));
    QVERIFY(parts.prompt.asked.isEmpty());

    // The kernel's growth per link between consecutive readings, up to the
    // end.
    QMap<QString, std::pair<std::uint64_t, std::uint64_t>> kernel = snapshots.growth();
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

    const IniFile saved(parts.ini->path());
    QCOMPARE(
        saved.ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("RecvToday"), QString()).toDouble(),
        static_cast<double>(dayRecv));
    QCOMPARE(
        saved.ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("SentToday"), QString()).toDouble(),
        static_cast<double>(daySent));
}

QTEST_GUILESS_MAIN(TestUsageNetns)
#include "tst_usagenetns.moc"
