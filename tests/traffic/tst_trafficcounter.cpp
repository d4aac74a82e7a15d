// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrafficCounter.h"

#include "Clock.h"
#include "FakeCounterSource.h"

#include <QTest>

#include <memory>

using namespace ft;

Q_DECLARE_METATYPE(ft::LinkCounters)

namespace {

using Rows = QList<LinkCounters>;

constexpr std::uint64_t kGiB4 = std::uint64_t{1} << 32;

LinkCounters row(const char* name, std::uint32_t index, std::uint64_t in, std::uint64_t out = 0)
{
    return FakeCounterSource::link(QString::fromLatin1(name), index, in, out);
}

// One counter source the test edits, a clock that stands still, and the
// records of a program that last ran this very day.
struct Rig
{
    std::shared_ptr<FakeCounterSource::State> table = std::make_shared<FakeCounterSource::State>();
    FakeCounterSource source{table};
    ManualClock clock{QDateTime(QDate(2024, 3, 12), QTime(8, 15, 2))};
    TrafficHistory history;
    AppSettings settings;
    TrafficCounter counter{source};

    Rig()
    {
        history.DateToday = QDateTime(QDate(2024, 3, 12), QTime(0, 0));
        history.DateMonth = 3;
        history.DateLast = 2;
        history.DateTotal = QDateTime(QDate(2024, 1, 1), QTime(9, 0));
        settings.Interface = 1;
    }

    TrafficTick update(const Rows& rows)
    {
        table->links.assign(rows.begin(), rows.end());
        return counter.update(history, settings, clock.now());
    }
    TrafficTick updateWithFailedRead()
    {
        table->failNextReads = 1;
        return counter.update(history, settings, clock.now());
    }
};

} // namespace

class TestTrafficCounter : public QObject
{
    Q_OBJECT

private slots:
    void firstUpdatesCountNothing();
    void growth_data();
    void growth();
    void rollover_data();
    void rollover();
    void rolloverOnTheCallAtLoad();
    void interfaceSettingNamingNoRecord();
    void failedDisplayIsNotCountedAgain();
    void tickWindows();
};

void TestTrafficCounter::firstUpdatesCountNothing()
{
    Rig rig;
    rig.history.RecvToday = 10;
    rig.history.SentTotal = 20;

    // The call at load sees no snapshot; the first timer update adopts the
    // snapshot taken at load. Neither counts, whatever the counters hold.
    TrafficTick tick = rig.update({row("lo", 1, 7000, 7000), row("eth0", 2, 500000, 90000)});
    QCOMPARE(tick.recvDelta, 0.0);
    tick = rig.update({row("lo", 1, 7100, 7100), row("eth0", 2, 501000, 90500)});
    QCOMPARE(tick.recvDelta, 0.0);
    QCOMPARE(tick.sentDelta, 0.0);
    QVERIFY(!tick.recvActive);
    QVERIFY(!tick.sentActive);
    QCOMPARE(rig.history.RecvToday, 10.0);
    QCOMPARE(rig.history.SentTotal, 20.0);

    // The second timer update counts what passed between those two snapshots.
    tick = rig.update({row("lo", 1, 7300, 7300), row("eth0", 2, 503000, 90500)});
    QCOMPARE(tick.recvDelta, 1100.0);
    QCOMPARE(tick.sentDelta, 600.0);
    QVERIFY(tick.recvActive);
    QVERIFY(tick.sentActive);
    QCOMPARE(rig.history.RecvToday, 1110.0);
    QCOMPARE(rig.history.RecvMonth, 1100.0);
    QCOMPARE(rig.history.RecvTotal, 1100.0);
    QCOMPARE(rig.history.SentTotal, 620.0);

    // And the next one what passed after that.
    tick = rig.update({row("lo", 1, 7300, 7300), row("eth0", 2, 503000, 90500)});
    QCOMPARE(tick.recvDelta, 2200.0);
    QCOMPARE(tick.sentDelta, 200.0);
}

// Each row of the table is a run of snapshots; an empty snapshot stands for a
// read of the table that failed. After the last one a further update counts
// it, and the periods must have grown by exactly the traffic of the
// interfaces that lived through each step.
void TestTrafficCounter::growth_data()
{
    QTest::addColumn<QList<Rows>>("snapshots");
    QTest::addColumn<double>("recv");
    QTest::addColumn<double>("sent");

    QTest::newRow("steady growth") << QList<Rows>{{row("lo", 1, 1000, 1000)},
                                                  {row("lo", 1, 1500, 1200)},
                                                  {row("lo", 1, 2500, 1200)}}
                                   << 1500.0 << 200.0;
    QTest::newRow("counter reset on a live interface: its new reading is counted")
        << QList<Rows>{{row("eth0", 2, 4294967000U, 10)}, {row("eth0", 2, 200, 4294967295U)}} << 200.0
        << 4294967285.0;
    QTest::newRow("counters beyond 32 bits") << QList<Rows>{{row("eth0", 2, 5 * kGiB4 + 100, 7 * kGiB4)},
                                                            {row("eth0", 2, 5 * kGiB4 + 900, 7 * kGiB4 + 1)}}
                                             << 800.0 << 1.0;
    QTest::newRow("more than 4 GiB between two readings (a stall)")
        << QList<Rows>{{row("eth0", 2, kGiB4 - 10, 0)}, {row("eth0", 2, 35 * kGiB4 + 123, 2 * kGiB4)}}
        << double(34 * kGiB4 + 133) << double(2 * kGiB4);
    QTest::newRow("made again under the same name and index")
        << QList<Rows>{{row("eth0", 3, 9000, 9000)}, {row("eth0", 3, 100, 100)}, {row("eth0", 3, 400, 150)}}
        << 400.0 << 150.0;
    QTest::newRow("interface removed")
        << QList<Rows>{{row("lo", 1, 1000, 1000), row("usb0", 5, 3000000000U, 2000000)},
                       {row("lo", 1, 1100, 1000)}}
        << 100.0 << 0.0;
    QTest::newRow("interface added, counted from its second reading")
        << QList<Rows>{{row("lo", 1, 1000, 1000)},
                       {row("lo", 1, 1100, 1000), row("veth0", 9, 700000, 800000)},
                       {row("lo", 1, 1200, 1000), row("veth0", 9, 700500, 800070)}}
        << 700.0 << 70.0;
    QTest::newRow("failed snapshot") << QList<Rows>{{row("lo", 1, 1000, 50)}, {}, {row("lo", 1, 1300, 90)}}
                                     << 300.0 << 40.0;
    QTest::newRow("failed readings around a reset")
        << QList<Rows>{{row("lo", 1, 4294967000U, 0)}, {}, {}, {row("lo", 1, 200, 0)}} << 200.0 << 0.0;
    QTest::newRow("re-created with the same name")
        << QList<Rows>{{row("eth0", 3, 9000, 9000)}, {row("eth0", 7, 100, 100)}, {row("eth0", 7, 400, 150)}}
        << 300.0 << 50.0;
    QTest::newRow("index taken over by another name")
        << QList<Rows>{{row("tun0", 3, 9000, 0)}, {row("tun1", 3, 50, 0)}, {row("tun1", 3, 80, 0)}} << 30.0
        << 0.0;
    QTest::newRow("rows in another order")
        << QList<Rows>{{row("lo", 1, 10, 10), row("eth0", 2, 20, 20), row("wlan0", 3, 30, 30)},
                       {row("wlan0", 3, 33, 30), row("lo", 1, 11, 10), row("eth0", 2, 22, 20)}}
        << 6.0 << 0.0;
    QTest::newRow("row before the others removed")
        << QList<Rows>{{row("a", 1, 0, 0), row("b", 2, 10, 0), row("c", 3, 20, 0), row("d", 4, 30, 0)},
                       {row("b", 2, 11, 0), row("c", 3, 22, 0), row("d", 4, 33, 0)}}
        << 6.0 << 0.0;
    QTest::newRow("sum beyond 32 bits")
        << QList<Rows>{{row("eth0", 2, 3000000000U, 0), row("eth1", 3, 2000000000U, 0)},
                       {row("eth0", 2, 3000000100U, 0), row("eth1", 3, 2000000100U, 0)}}
        << 200.0 << 0.0;
    QTest::newRow("counter at zero is counted from zero")
        << QList<Rows>{{row("lo", 1, 0, 0)}, {row("lo", 1, 0, 0)}, {row("lo", 1, 500, 0)}} << 500.0 << 0.0;
}

void TestTrafficCounter::growth()
{
    QFETCH(QList<Rows>, snapshots);
    QFETCH(double, recv);
    QFETCH(double, sent);

    Rig rig;
    rig.update({}); // the call at load, before the first snapshot is counted
    double recvTicks = 0;
    double sentTicks = 0;
    for (const Rows& rows : snapshots) {
        const TrafficTick tick = rows.isEmpty() ? rig.updateWithFailedRead() : rig.update(rows);
        recvTicks += tick.recvDelta;
        sentTicks += tick.sentDelta;
    }
    const TrafficTick last = rig.update(snapshots.constLast());
    recvTicks += last.recvDelta;
    sentTicks += last.sentDelta;

    QCOMPARE(rig.history.RecvTotal, recv);
    QCOMPARE(rig.history.SentTotal, sent);
    QCOMPARE(rig.history.RecvToday, recv);
    QCOMPARE(rig.history.RecvMonth, recv);
    QCOMPARE(recvTicks, recv);
    QCOMPARE(sentTicks, sent);
}

// The periods start at Today 1000/100, Month 5000/500, Last 7000/700 and
// Total 9000/900 (received/sent); the update brings 10 received, 1 sent,
// which crossed before any turn the update makes.
void TestTrafficCounter::rollover_data()
{
    QTest::addColumn<QDateTime>("dateToday");
    QTest::addColumn<int>("dateMonth");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("newDay");
    QTest::addColumn<double>("recvMonth");
    QTest::addColumn<double>("recvLast");
    QTest::addColumn<int>("expDateMonth");
    QTest::addColumn<int>("expDateLast");

    const auto at = [](int y, int m, int d, int h = 12, int min = 0, int s = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min, s));
    };
    QTest::newRow("same day") << at(2024, 3, 12, 0) << 3 << at(2024, 3, 12, 23, 59, 59) << false << 5010.0
                              << 7000.0 << 3 << 2;
    QTest::newRow("new day") << at(2024, 3, 12) << 3 << at(2024, 3, 13, 0, 0, 0) << true << 5010.0 << 7000.0
                             << 3 << 2;
    QTest::newRow("month turn: Last takes Month with the update's bytes")
        << at(2024, 3, 31) << 3 << at(2024, 4, 1, 0, 0, 1) << true << 0.0 << 5010.0 << 4 << 3;
    QTest::newRow("year turn: December is last month in January")
        << at(2023, 12, 31) << 12 << at(2024, 1, 1, 0, 0, 1) << true << 0.0 << 5010.0 << 1 << 12;
    QTest::newRow("stored month two months old")
        << at(2024, 3, 20) << 3 << at(2024, 5, 2) << true << 0.0 << 0.0 << 5 << 3;
    QTest::newRow("stored month six months old, Last emptied")
        << at(2024, 3, 20) << 3 << at(2024, 9, 2) << true << 0.0 << 0.0 << 9 << 3;
    QTest::newRow("same month of another year keeps counting")
        << at(2023, 6, 10) << 6 << at(2024, 6, 10) << true << 5010.0 << 7000.0 << 6 << 2;
    QTest::newRow("clock set back across midnight")
        << at(2024, 3, 13, 0, 0, 5) << 3 << at(2024, 3, 12, 23, 59, 58) << true << 5010.0 << 7000.0 << 3 << 2;
    QTest::newRow("clock set back into last month")
        << at(2024, 4, 1) << 4 << at(2024, 3, 31) << true << 0.0 << 0.0 << 3 << 4;
}

void TestTrafficCounter::rollover()
{
    QFETCH(QDateTime, dateToday);
    QFETCH(int, dateMonth);
    QFETCH(QDateTime, now);
    QFETCH(bool, newDay);
    QFETCH(double, recvMonth);
    QFETCH(double, recvLast);
    QFETCH(int, expDateMonth);
    QFETCH(int, expDateLast);

    TrafficHistory h;
    h.DateToday = dateToday;
    h.RecvToday = 1000;
    h.SentToday = 100;
    h.DateMonth = static_cast<std::int16_t>(dateMonth);
    h.RecvMonth = 5000;
    h.SentMonth = 500;
    h.DateLast = 2;
    h.RecvLast = 7000;
    h.SentLast = 700;
    h.RecvTotal = 9000;
    h.SentTotal = 900;
    const QDateTime dateTotal(QDate(2020, 1, 1), QTime(1, 2, 3));
    h.DateTotal = dateTotal;

    TrafficCounter::addToPeriods(h, now, 10, 1);

    QCOMPARE(h.DateToday, newDay ? now : dateToday);
    QCOMPARE(h.RecvToday, newDay ? 0.0 : 1010.0);
    QCOMPARE(h.SentToday, newDay ? 0.0 : 101.0);
    QCOMPARE(h.RecvMonth, recvMonth);
    QCOMPARE(h.SentMonth, recvMonth / 10);
    QCOMPARE(h.RecvLast, recvLast);
    QCOMPARE(h.SentLast, recvLast / 10);
    QCOMPARE(int(h.DateMonth), expDateMonth);
    QCOMPARE(int(h.DateLast), expDateLast);
    QCOMPARE(h.RecvTotal, 9010.0);
    QCOMPARE(h.SentTotal, 901.0);
    QCOMPARE(h.DateTotal, dateTotal);
}

// Periods loaded from a file written last month roll over as soon as the
// window loads, before anything is counted.
void TestTrafficCounter::rolloverOnTheCallAtLoad()
{
    Rig rig;
    rig.history.DateToday = QDateTime(QDate(2024, 2, 28), QTime(17, 0));
    rig.history.DateMonth = 2;
    rig.history.RecvMonth = 123456;
    rig.update({row("lo", 1, 5, 5)});
    QCOMPARE(rig.history.DateToday, rig.clock.now());
    QCOMPARE(rig.history.RecvLast, 123456.0);
    QCOMPARE(int(rig.history.DateLast), 2);
    QCOMPARE(int(rig.history.DateMonth), 3);
    QCOMPARE(rig.history.RecvMonth, 0.0);
}

void TestTrafficCounter::interfaceSettingNamingNoRecord()
{
    Rig rig;
    Rows two = {row("lo", 1, 0, 0), row("usb0", 4, 0, 0)};
    two[0].type = 24;
    rig.settings.Interface = 2;
    TrafficTick tick = rig.update(two);
    QCOMPARE(tick.interfaceType, 6);
    rig.settings.Interface = 1;
    QCOMPARE(rig.update(two).interfaceType, 24);
    rig.settings.Interface = 2;
    QVERIFY(!tick.interfaceFailure);

    // The adapter is unplugged: no record, no type, a failure to report, and
    // the counting goes on for every period.
    tick = rig.update({row("lo", 1, 100, 40)});
    QCOMPARE(tick.interfaceType, 0);
    QVERIFY(tick.interfaceFailure);
    QCOMPARE(tick.interfaceFailure->number(), std::int32_t(ErrInvalidIndex));
    for (int i = 0; i < 3; ++i) {
        tick = rig.update({row("lo", 1, 300 + 100 * i, 40)});
        QVERIFY(tick.interfaceFailure);
    }
    QCOMPARE(rig.history.RecvToday, 400.0);
    QCOMPARE(rig.history.RecvMonth, 400.0);
    QCOMPARE(rig.history.RecvTotal, 400.0);
    QCOMPARE(rig.history.SentTotal, 40.0);

    // A snapshot that could not be read says nothing about the setting.
    tick = rig.updateWithFailedRead();
    QVERIFY(!tick.interfaceFailure);
    QVERIFY(tick.readFailed);

    // Plugged in again: found, no failure.
    tick = rig.update(two);
    QCOMPARE(tick.interfaceType, 6);
    QVERIFY(!tick.interfaceFailure);

    // Position 0 and negative positions name nothing either.
    rig.settings.Interface = 0;
    QVERIFY(rig.update(two).interfaceFailure);
}

// The window shows each update after counting it. When the display fails
// (the user cancels the error box), the next update must count only the
// bytes that came after the failed one.
void TestTrafficCounter::failedDisplayIsNotCountedAgain()
{
    Rig rig;
    rig.update({row("lo", 1, 1000, 0)});
    rig.update({row("lo", 1, 3000, 0)});
    const auto display = [](const TrafficTick&) {
        throw Failure(ErrInvalidIndex, QStringLiteral("no icon"));
    };
    try {
        display(rig.update({row("lo", 1, 3500, 0)}));
        QFAIL("the display step should have failed");
    } catch (const Failure&) {
    }
    QCOMPARE(rig.history.RecvTotal, 2000.0);
    const TrafficTick tick = rig.update({row("lo", 1, 3500, 0)});
    QCOMPARE(tick.recvDelta, 500.0);
    QCOMPARE(rig.update({row("lo", 1, 3500, 0)}).recvDelta, 0.0);
    QCOMPARE(rig.history.RecvTotal, 2500.0);
}

void TestTrafficCounter::tickWindows()
{
    Rig rig;
    std::uint64_t in = kGiB4 - 7000; // crosses 32 bits on the way: still 1 KB a tick
    std::uint64_t out = 0;
    for (int i = 0; i < 20; ++i) {
        rig.update({row("lo", 1, in, out)});
        in += 1024;
        out += 512;
    }
    for (int slot = 0; slot < 16; ++slot) {
        QCOMPARE(rig.counter.downTicks()[slot], 1.0F);
    }
    QCOMPARE(rig.counter.upTicks()[0], 0.5F);
    // The counters stand still: two updates still count the last two steps
    // (each update counts the snapshot of the one before), the third a 0.
    for (int i = 0; i < 3; ++i) {
        rig.update({row("lo", 1, in, out)});
    }
    QCOMPARE(rig.counter.downTicks()[0], 0.0F);
    QCOMPARE(rig.counter.downTicks()[1], 1.0F);
    QCOMPARE(rig.counter.downTicks()[15], 1.0F);
}

QTEST_GUILESS_MAIN(TestTrafficCounter)
#include "tst_trafficcounter.moc"
