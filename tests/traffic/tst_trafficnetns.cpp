// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrafficCounter.h"

#include "Clock.h"
#include "IniFile.h"
#include "LinkTraffic.h"
#include "Netns.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

#include <memory>
#include <vector>

using namespace ft;
using KernelCounters = ft::test::LinkCounters;
using ft::test::Netns;
using ft::test::openCounterSource;
using ft::test::VethRig;

// Real traffic over veth pairs in namespaces of the test's own, while links
// come and go: the periods must grow by exactly what the kernel counted on
// the links that lived through each counted update, not a byte more or less.
class TestTrafficNetns : public QObject
{
    Q_OBJECT

private slots:
    void totalsFollowTheKernel();
    void stoppedForTwentySecondsLosesNothing();
    void readingOverAnOlderOneIsWhole();
};

void TestTrafficNetns::totalsFollowTheKernel()
{
    FT_VETH_RIG_OR_SKIP(rig);
    QString error;

    // The counter source opens its netlink sockets inside the namespace and
    // keeps reading that namespace's counters from then on.
    std::unique_ptr<CounterSource> source = rig->inA(openCounterSource);
    const ManualClock clock(QDateTime(QDate(2024, 3, 12), QTime(10, 0)));
    TrafficHistory history;
    history.DateToday = clock.now();
    history.DateMonth = 3;
    AppSettings settings;
    settings.Interface = 1;
    TrafficCounter counter(*source);

    // After every update the kernel's counters of the links that the
    // update's reading saw.
    ft::test::LinkSnapshots snapshots(*rig);
    double tickRecv = 0;
    double tickSent = 0;
    const auto update = [&] {
        const TrafficTick tick = counter.update(history, settings, clock.now());
        tickRecv += tick.recvDelta;
        tickSent += tick.sentDelta;
        return snapshots.take(&error) && !tick.readFailed;
    };
    QVERIFY2(ft::test::linksComeAndGo(*rig, snapshots, update, &error), qPrintable(error));

    // The kernel's growth between consecutive readings, for the links in
    // both; the last reading is taken but not yet counted.
    double kernelRecv = 0;
    double kernelSent = 0;
    const auto grown = snapshots.growth(snapshots.size() - 2);
    for (const auto& [received, sent] : grown) {
        kernelRecv += static_cast<double>(received);
        kernelSent += static_cast<double>(sent);
    }
    // The traffic did flow (the figures are lower bounds of what was sent).
    QVERIFY2(kernelRecv > 15000 && kernelSent > 50000,
             qPrintable(QStringLiteral("received %1, sent %2").arg(kernelRecv).arg(kernelSent)));
    QCOMPARE(history.RecvTotal, kernelRecv);
    QCOMPARE(history.SentTotal, kernelSent);
    QCOMPARE(history.RecvToday, kernelRecv);
    QCOMPARE(history.SentMonth, kernelSent);
    QCOMPARE(tickRecv, kernelRecv);
    QCOMPARE(tickSent, kernelSent);
}

// The counting process is stopped (SIGSTOP, as a debugger or a suspended
// session does) while more than 5 GiB crosses a veth pair, then continued.
// Counters read only in their low 32 bits would lose whole multiples of
// 4 GiB; the total must grow by exactly the kernel's 64-bit growth.
void TestTrafficNetns::stoppedForTwentySecondsLosesNothing()
{
    FT_VETH_RIG_OR_SKIP(rig);
    QString error;
    // Large frames, so the bytes cross in few packets.
    for (const auto& [ns, link] :
         {std::pair{&rig->a(), VethRig::linkA(0)}, std::pair{&rig->b(), VethRig::linkB(0)}}) {
        QVERIFY2(ns->ip({QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("mtu"),
                         QStringLiteral("65535")},
                        &error),
                 qPrintable(error));
    }
    const Netns& nsA = rig->a();

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    QProcess probe;
    probe.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), nsA.name(),
                                       QStringLiteral(FT_TRAFFIC_PROBE), ini});
    QVERIFY(probe.waitForStarted(5000));
    QByteArray output;
    QTRY_VERIFY2_WITH_TIMEOUT((output += probe.readAllStandardOutput()).contains("counting"),
                              (output + probe.readAllStandardError()).constData(), 10000);
    // "ip netns exec" runs the probe in its own process.
    const auto pid = static_cast<pid_t>(probe.processId());

    const auto kernelTotals = [&](double& recv, double& sent) {
        recv = 0;
        sent = 0;
        for (const QString& link : {QStringLiteral("lo"), VethRig::linkA(0)}) {
            KernelCounters counters;
            if (!nsA.linkCounters(link, counters, &error)) {
                return false;
            }
            recv += static_cast<double>(counters.rxBytes);
            sent += static_cast<double>(counters.txBytes);
        }
        return true;
    };
    double recv0 = 0;
    double sent0 = 0;
    QVERIFY2(kernelTotals(recv0, sent0), qPrintable(error));

    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QElapsedTimer stopped;
    stopped.start();
    constexpr double kMoreThan = 5.0 * 1024 * 1024 * 1024;
    double moved = 0;
    while (moved <= kMoreThan || stopped.elapsed() < 20000) {
        if (moved <= kMoreThan) {
            QVERIFY2(rig->send(0, true, 1000, 65000, &error), qPrintable(error));
            moved += 1000.0 * 65000;
        } else {
            QTest::qSleep(100);
        }
        QVERIFY2(stopped.elapsed() < 150000, "the traffic took too long to send");
    }
    QCOMPARE(::kill(pid, SIGCONT), 0);
    QTest::qWait(1500); // the probe reads the counters again
    double recv1 = 0;
    double sent1 = 0;
    QVERIFY2(kernelTotals(recv1, sent1), qPrintable(error));
    QVERIFY(sent1 - sent0 > kMoreThan);
    QTest::qWait(1000); // and counts that reading
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 0);

    IniFile saved(ini);
    QCOMPARE(
        saved.ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("SentTotal"), QString()).toDouble(),
        sent1 - sent0);
    QCOMPARE(
        saved.ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("RecvTotal"), QString()).toDouble(),
        recv1 - recv0);
}

// The counter source writes a reading over the vector it is handed, which
// the counting hands back with an older reading in it: nothing of that may
// stay, whether it listed other links, more of them or links made again.
void TestTrafficNetns::readingOverAnOlderOneIsWhole()
{
    FT_VETH_RIG_OR_SKIP(rig);
    QString error;
    QVERIFY2(rig->addPair(1, &error), qPrintable(error));
    std::unique_ptr<CounterSource> source = rig->inA(openCounterSource);
    const auto same = [](const std::vector<LinkCounters>& got, const std::vector<LinkCounters>& fresh) {
        if (got.size() != fresh.size())
            return false;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const LinkCounters& a = got[i];
            const LinkCounters& b = fresh[i];
            // The counters may move between the two readings, never back.
            if (a.name != b.name || a.index != b.index || a.type != b.type || a.received > b.received ||
                a.sent > b.sent || a.remade || a.endedReceived != 0 || a.endedSent != 0 ||
                a.laterReceived != 0 || a.laterSent != 0)
                return false;
        }
        return true;
    };
    LinkCounters stale{QStringLiteral("gone0"), 999, 6, 1'000'000, 2'000'000};
    stale.remade = true;
    stale.endedReceived = 5;
    stale.endedSent = 6;
    stale.laterReceived = 7;
    stale.laterSent = 8;
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{12}}) {
        std::vector<LinkCounters> reused(count, stale);
        std::vector<LinkCounters> fresh;
        QVERIFY(source->readCounters(reused));
        QVERIFY(source->readCounters(fresh));
        QVERIFY2(same(reused, fresh), qPrintable(QStringLiteral("over %1 older links").arg(count)));
    }
    // A link gone since: the reading that listed it is written over whole.
    std::vector<LinkCounters> before;
    QVERIFY(source->readCounters(before));
    QVERIFY2(rig->removePair(1, &error), qPrintable(error));
    std::vector<LinkCounters> fresh;
    QVERIFY(source->readCounters(before));
    QVERIFY(source->readCounters(fresh));
    QVERIFY(same(before, fresh));
    for (const LinkCounters& link : fresh)
        QVERIFY(link.name != VethRig::linkA(1));
}

QTEST_GUILESS_MAIN(TestTrafficNetns)
#include "tst_trafficnetns.moc"
