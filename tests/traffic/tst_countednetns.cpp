// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Netns.h"
#include "TrafficRig.h"

#include <QTest>

#include <memory>
#include <vector>

using namespace ft;
using ft::test::Netns;
using ft::test::VethRig;

// The "Counted interfaces" choice over real traffic: in a namespace of the
// test's own, over 100 MB cross the loopback link (a local transfer) while a
// veth pair carries traffic to a second namespace. Today must grow by the
// kernel's growth of exactly the links the choice counts.
class TestCountedNetns : public QObject
{
    Q_OBJECT

private slots:
    void choiceCountsItsLinks_data();
    void choiceCountsItsLinks();
};

void TestCountedNetns::choiceCountsItsLinks_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("loopbackCounted");
    QTest::addColumn<bool>("vethCounted");
    const auto row = [](const char* name, CountedInterfaces c, QStringList chosen, bool lo, bool veth) {
        QTest::newRow(name) << static_cast<int>(c) << chosen << lo << veth;
    };
    row("all but loopback (the default)", CountedInterfaces::AllButLoopback, {}, false, true);
    row("all interfaces", CountedInterfaces::All, {}, true, true);
    row("hardware only: a veth is no adapter", CountedInterfaces::Hardware, {}, false, false);
    row("chosen: the veth", CountedInterfaces::Chosen, {VethRig::linkA(0)}, false, true);
    row("chosen: loopback", CountedInterfaces::Chosen, {QStringLiteral("lo")}, true, false);
}

void TestCountedNetns::choiceCountsItsLinks()
{
    QFETCH(int, choice);
    QFETCH(QStringList, chosen);
    QFETCH(bool, loopbackCounted);
    QFETCH(bool, vethCounted);

    FT_VETH_RIG_OR_SKIP(rig);
    const Netns& nsA = rig->a();
    QString error;
    QVERIFY2(nsA.up(QStringLiteral("lo"), &error), qPrintable(error));
    // The source opens its netlink sockets at its first reading, which must
    // be made inside the namespace.
    ft::test::ServiceRig<ManualClock> parts(QDateTime(QDate(2024, 3, 12), QTime(10, 0)));
    parts.settings.counting.interfaces = static_cast<CountedInterfaces>(choice);
    parts.settings.counting.chosen = chosen;
    TrafficService& service = parts.makeService(rig->inA(ft::test::openCounterSource));

    ft::test::LinkCounters loBefore;
    ft::test::LinkCounters vethBefore;
    QVERIFY2(nsA.linkCounters(QStringLiteral("lo"), loBefore, &error), qPrintable(error));
    QVERIFY2(nsA.linkCounters(VethRig::linkA(0), vethBefore, &error), qPrintable(error));
    service.start();
    service.update();
    QVERIFY(nsA.sendUdp(QStringLiteral("127.0.0.1"), VethRig::kPort, 1700, 60000, &error)); // over 100 MB
    QVERIFY(rig->send(0, true, 300, 1400, &error));
    QVERIFY(rig->send(0, false, 50, 700, &error));
    service.update();
    ft::test::LinkCounters loAfter;
    ft::test::LinkCounters vethAfter;
    QVERIFY2(nsA.linkCounters(QStringLiteral("lo"), loAfter, &error), qPrintable(error));
    QVERIFY2(nsA.linkCounters(VethRig::linkA(0), vethAfter, &error), qPrintable(error));
    service.shutDown();
    QVERIFY(parts.prompt.asked.isEmpty());

    QVERIFY(loAfter.rxBytes - loBefore.rxBytes > 100'000'000);
    QVERIFY(vethAfter.txBytes - vethBefore.txBytes >= 300 * Netns::udpFrameBytes(1400));
    const double recv = (loopbackCounted ? double(loAfter.rxBytes - loBefore.rxBytes) : 0.0) +
                        (vethCounted ? double(vethAfter.rxBytes - vethBefore.rxBytes) : 0.0);
    const double sent = (loopbackCounted ? double(loAfter.txBytes - loBefore.txBytes) : 0.0) +
                        (vethCounted ? double(vethAfter.txBytes - vethBefore.txBytes) : 0.0);
    QCOMPARE(parts.history.RecvToday, recv);
    QCOMPARE(parts.history.SentToday, sent);
    QCOMPARE(parts.history.RecvTotal, recv);
}

QTEST_GUILESS_MAIN(TestCountedNetns)
#include "tst_countednetns.moc"
