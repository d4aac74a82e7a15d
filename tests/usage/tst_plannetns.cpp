// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PlanMonitor.h"
#include "UsageLedger.h"
#include "UsageRecorder.h"

#include "Netns.h"
#include "TrafficRig.h"

#include <QDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

using namespace ft;
using ft::test::Netns;
using ft::test::VethRig;

namespace {

// The link made to look like a network adapter: pair 0's end in A.
const QString kAdapter = VethRig::linkA(0);

} // namespace

// A hardware-only data plan over real traffic: in namespaces of the test's
// own, one veth end is made to look like a network adapter (the test runs in
// a private mount namespace with a small /sys/class/net that gives that link
// a "device"), while a second veth pair and the loopback link carry traffic
// too, all counted by the traffic service and recorded by the usage
// recorder. The plan's figure must equal the kernel's growth of the
// adapter's counters alone.
class TestPlanNetns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hardwareOnlyCountsTheAdapter();
    void stackedLinksByDefaultAndChosen();

private:
    QString m_skip;
};

void TestPlanNetns::initTestCase()
{
    // Everything mounted from here on, the namespaces' own files included,
    // stays inside this process's private view and goes with it.
    if (::unshare(CLONE_NEWNS) != 0) {
        m_skip = QStringLiteral("no private mount namespace: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("ft-sysnet", "/sys/class/net", "tmpfs", 0, "size=64k,mode=755") != 0) {
        m_skip = QStringLiteral("cannot mount over /sys/class/net: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    QVERIFY(QDir().mkpath(QStringLiteral("/sys/class/net/%1/device").arg(kAdapter)));
}

void TestPlanNetns::hardwareOnlyCountsTheAdapter()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    FT_VETH_RIG_OR_SKIP(rig);
    const Netns& nsA = rig->a();
    QString error;
    QVERIFY2(rig->addPair(1, &error), qPrintable(error));
    QVERIFY2(nsA.up(QStringLiteral("lo"), &error), qPrintable(error));

    QCOMPARE(interfaceKindOf(kAdapter, 6), InterfaceKind::Hardware);
    QCOMPARE(interfaceKindOf(VethRig::linkA(1), 6), InterfaceKind::Virtual);

    ft::test::ServiceRig<ManualClock> parts(QDateTime(QDate(2024, 3, 12), QTime(10, 58)));
    TrafficService& service = parts.makeService(rig->inA(ft::test::openCounterSource));
    UsageRecorder recorder(service, *parts.ini, parts.clock, *parts.reporter);
    recorder.start();
    // What the links other than the adapter carried, as counted.
    std::uint64_t otherLinks = 0;
    QObject::connect(&service, &TrafficService::counted, &service, [&](const TrafficTick& tick) {
        for (const TrafficTick::InterfaceDelta& delta : tick.interfaceDeltas) {
            if (delta.name != kAdapter)
                otherLinks += delta.received + delta.sent;
        }
    });
    std::vector<ft::test::LinkCounters> adapter;
    const auto update = [&](bool atLoad = false) {
        if (atLoad)
            service.start();
        else
            service.update();
        parts.clock.advanceSecs(30);
        adapter.emplace_back();
        return nsA.linkCounters(kAdapter, adapter.back(), &error) && !service.view()->readFailed;
    };
    const auto send = [&](int n, bool towardsB, int count, int bytes) {
        return rig->send(n, towardsB, count, bytes, &error);
    };

    QVERIFY(update(true));
    QVERIFY(update());
    for (int round = 0; round < 3; ++round) {
        QVERIFY(send(0, true, 10 + round, 1200)); // over the adapter
        QVERIFY(send(0, false, 4, 300));
        QVERIFY(send(1, true, 25, 1400)); // over the other veth
        QVERIFY(nsA.sendUdp(QStringLiteral("127.0.0.1"), VethRig::kPort, 30, 1000, &error)); // loopback
        QVERIFY2(update(), qPrintable(error));
        if (round == 1)
            QVERIFY(service.saveHistory()); // part saved, part still in memory
    }
    QVERIFY(update());
    QVERIFY(update());

    const std::uint64_t kernel = (adapter.back().rxBytes - adapter.front().rxBytes) +
                                 (adapter.back().txBytes - adapter.front().txBytes);
    QVERIFY(kernel > 3 * Netns::udpFrameBytes(1200) * 10);
    QVERIFY(otherLinks > 30 * Netns::udpFrameBytes(1000)); // the others did carry traffic

    QVERIFY(recorder.ledger().hasPending());
    QVERIFY(parts.prompt.asked.isEmpty());
    PlanMonitor& monitor = recorder.planMonitor();
    PlanSettings plan;
    plan.enabled = true;
    plan.interfaces = PlanInterfaces::Hardware;
    QVERIFY(monitor.setPlan(plan));
    QVERIFY(monitor.status().has_value());
    QCOMPARE(monitor.status()->usedBytes, kernel);
    plan.interfaces = PlanInterfaces::All;
    QVERIFY(monitor.setPlan(plan));
    QCOMPARE(monitor.status()->usedBytes, kernel + otherLinks);
}

// A bridge with a veth port, and a macvlan over another veth, carry the
// same datagrams twice (once on the upper link, once on the one below).
// A new plan counts adapters only, and nothing here is one: it counts no
// traffic. Chosen by name, it counts exactly the chosen link.
void TestPlanNetns::stackedLinksByDefaultAndChosen()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    FT_VETH_RIG_OR_SKIP(rig);
    // Pairs 1 and 2; pair 0 is the rig's adapter, which carries nothing here.
    const Netns& nsA = rig->a();
    QString error;
    QVERIFY2(rig->addPair(1, &error) && rig->addPair(2, &error), qPrintable(error));
    const auto ip = [&](const QString& command) {
        return nsA.ip(command.split(u' '), &error);
    };
    QVERIFY2(ip(QStringLiteral("addr flush dev fta1")) && ip(QStringLiteral("addr flush dev fta2")),
             qPrintable(error));
    QVERIFY2(ip(QStringLiteral("link add pbr0 type bridge stp_state 0")) &&
                 ip(QStringLiteral("link set fta1 master pbr0")) &&
                 ip(QStringLiteral("addr add 169.254.201.1/24 dev pbr0")) &&
                 ip(QStringLiteral("link set pbr0 up")),
             qPrintable(error));
    QVERIFY2(ip(QStringLiteral("link add pmv0 link fta2 type macvlan mode bridge")) &&
                 ip(QStringLiteral("addr add 169.254.202.1/24 dev pmv0")) &&
                 ip(QStringLiteral("link set pmv0 up")),
             qPrintable(error));
    // Addresses resolved before the counting starts, so it sees only the test's datagrams.
    QVERIFY(rig->send(1, true, 1, 10, &error) && rig->send(2, true, 1, 10, &error));
    QTest::qWait(200);

    ft::test::ServiceRig<ManualClock> parts(QDateTime(QDate(2024, 3, 12), QTime(10, 0)));
    parts.settings.counting.interfaces = CountedInterfaces::All;
    TrafficService& service = parts.makeService(rig->inA(ft::test::openCounterSource));
    UsageRecorder recorder(service, *parts.ini, parts.clock, *parts.reporter);
    recorder.start();

    ft::test::LinkCounters bridgeBefore;
    QVERIFY2(nsA.linkCounters(QStringLiteral("pbr0"), bridgeBefore, &error), qPrintable(error));
    service.start();
    service.update();
    for (int round = 0; round < 3; ++round) {
        QVERIFY(rig->send(1, true, 20, 1200, &error)); // bridge and port
        QVERIFY(rig->send(2, true, 15, 900, &error));  // macvlan and parent
        parts.clock.advanceSecs(1);
        service.update();
        service.update();
    }
    service.shutDown();
    ft::test::LinkCounters bridgeAfter;
    QVERIFY2(nsA.linkCounters(QStringLiteral("pbr0"), bridgeAfter, &error), qPrintable(error));
    const std::uint64_t bridge =
        (bridgeAfter.rxBytes - bridgeBefore.rxBytes) + (bridgeAfter.txBytes - bridgeBefore.txBytes);
    QVERIFY(bridge >= 60 * 1200);
    // Every link counted twice over: the periods (all interfaces) saw far more.
    QVERIFY(parts.history.SentTotal > 2.0 * (60 * 1200 + 45 * 900));
    QVERIFY(parts.prompt.asked.isEmpty());

    PlanMonitor& monitor = recorder.planMonitor();
    PlanSettings plan;
    plan.enabled = true;
    QCOMPARE(plan.interfaces, PlanInterfaces::Hardware); // a new plan's own choice
    QVERIFY(monitor.setPlan(plan));
    QCOMPARE(monitor.status()->usedBytes, std::uint64_t{0});
    plan.interfaces = PlanInterfaces::Chosen;
    plan.chosen = {QStringLiteral("pbr0")};
    QVERIFY(monitor.setPlan(plan));
    QCOMPARE(monitor.status()->usedBytes, bridge);
}

QTEST_GUILESS_MAIN(TestPlanNetns)
#include "tst_plannetns.moc"
