// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Clock.h"
#include "CounterSource.h"
#include "ErrorLog.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "TrafficService.h"
#include "UsageLedger.h"
#include "UsageRecorder.h"

#include "Netns.h"
#include "ScriptedPrompt.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

using namespace ft;
using ft::test::Netns;
using ft::test::UdpSink;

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
    QVERIFY(QDir().mkpath(QStringLiteral("/sys/class/net/pla0/device")));
}

void TestPlanNetns::hardwareOnlyCountsTheAdapter()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    QString why;
    const std::unique_ptr<Netns> nsA = Netns::create(&why);
    if (!nsA)
        QSKIP(qPrintable(why));
    const std::unique_ptr<Netns> nsB = Netns::create(&why);
    QVERIFY2(nsB, qPrintable(why));
    QString error;
    QVERIFY2(Netns::vethPair(*nsA, QStringLiteral("pla0"), QStringLiteral("169.254.130.1/24"), *nsB,
                             QStringLiteral("plb0"), QStringLiteral("169.254.130.2/24"), &error),
             qPrintable(error));
    QVERIFY2(Netns::vethPair(*nsA, QStringLiteral("pva1"), QStringLiteral("169.254.131.1/24"), *nsB,
                             QStringLiteral("pvb1"), QStringLiteral("169.254.131.2/24"), &error),
             qPrintable(error));
    QVERIFY2(
        nsA->ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
                &error),
        qPrintable(error));
    UdpSink sinkA(*nsA, 9000);
    UdpSink sinkB(*nsB, 9000);
    QVERIFY(sinkA.isOpen() && sinkB.isOpen());

    QCOMPARE(interfaceKindOf(QStringLiteral("pla0"), 6), InterfaceKind::Hardware);
    QCOMPARE(interfaceKindOf(QStringLiteral("pva1"), 6), InterfaceKind::Virtual);

    std::unique_ptr<CounterSource> source = nsA->run([] {
        std::unique_ptr<CounterSource> s = makeLinuxCounterSource();
        std::vector<ft::LinkCounters> links;
        s->readCounters(links);
        return s;
    });
    ManualClock clock(QDateTime(QDate(2024, 3, 12), QTime(10, 58)));
    TrafficHistory history;
    history.DateToday = clock.now();
    history.DateMonth = 3;
    AppSettings settings;
    settings.Interface = 1;

    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    ScriptedPrompt prompt;
    ErrorLog log(dir.path(), clock);
    ErrorReporter reporter(log, prompt);
    TrafficService service({settings, history, ini, clock, reporter, std::move(source)});
    UsageRecorder recorder(service, ini, clock, reporter);
    recorder.start();
    // What the links other than the adapter carried, as counted.
    std::uint64_t otherLinks = 0;
    QObject::connect(&service, &TrafficService::counted, &service, [&](const TrafficTick& tick) {
        for (const TrafficTick::InterfaceDelta& delta : tick.interfaceDeltas) {
            if (delta.name != QLatin1String("pla0"))
                otherLinks += delta.received + delta.sent;
        }
    });
    std::vector<ft::test::LinkCounters> adapter;
    const auto update = [&](bool atLoad = false) {
        if (atLoad)
            service.start();
        else
            service.update();
        clock.advanceSecs(30);
        adapter.emplace_back();
        return nsA->linkCounters(QStringLiteral("pla0"), adapter.back(), &error) &&
               !service.view()->readFailed;
    };
    const auto send = [&](const Netns& from, const char* address, int count, int bytes) {
        return from.sendUdp(QString::fromLatin1(address), 9000, count, bytes, &error);
    };

    QVERIFY(update(true));
    QVERIFY(update());
    for (int round = 0; round < 3; ++round) {
        QVERIFY(send(*nsA, "169.254.130.2", 10 + round, 1200)); // over the adapter
        QVERIFY(send(*nsB, "169.254.130.1", 4, 300));
        QVERIFY(send(*nsA, "169.254.131.2", 25, 1400)); // over the other veth
        QVERIFY(send(*nsA, "127.0.0.1", 30, 1000));     // loopback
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
    QVERIFY(prompt.asked.isEmpty());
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
    QString why;
    const std::unique_ptr<Netns> nsA = Netns::create(&why);
    if (!nsA)
        QSKIP(qPrintable(why));
    const std::unique_ptr<Netns> nsB = Netns::create(&why);
    QVERIFY2(nsB, qPrintable(why));
    QString error;
    QVERIFY2(Netns::vethPair(*nsA, QStringLiteral("pbp0"), QStringLiteral("169.254.152.1/24"), *nsB,
                             QStringLiteral("pbq0"), QStringLiteral("169.254.150.2/24"), &error),
             qPrintable(error));
    QVERIFY2(Netns::vethPair(*nsA, QStringLiteral("pmp0"), QStringLiteral("169.254.153.1/24"), *nsB,
                             QStringLiteral("pmq0"), QStringLiteral("169.254.151.2/24"), &error),
             qPrintable(error));
    const auto ip = [&](const QString& command) {
        return nsA->ip(command.split(u' '), &error);
    };
    QVERIFY2(ip(QStringLiteral("addr flush dev pbp0")) && ip(QStringLiteral("addr flush dev pmp0")),
             qPrintable(error));
    QVERIFY2(ip(QStringLiteral("link add pbr0 type bridge stp_state 0")) &&
                 ip(QStringLiteral("link set pbp0 master pbr0")) &&
                 ip(QStringLiteral("addr add 169.254.150.1/24 dev pbr0")) &&
                 ip(QStringLiteral("link set pbr0 up")),
             qPrintable(error));
    QVERIFY2(ip(QStringLiteral("link add pmv0 link pmp0 type macvlan mode bridge")) &&
                 ip(QStringLiteral("addr add 169.254.151.1/24 dev pmv0")) &&
                 ip(QStringLiteral("link set pmv0 up")),
             qPrintable(error));
    UdpSink sinkB(*nsB, 9000);
    QVERIFY(sinkB.isOpen());
    // Addresses resolved before the counting starts, so it sees only the test's datagrams.
    QVERIFY(nsA->sendUdp(QStringLiteral("169.254.150.2"), 9000, 1, 10, &error));
    QVERIFY(nsA->sendUdp(QStringLiteral("169.254.151.2"), 9000, 1, 10, &error));
    QTest::qWait(200);

    std::unique_ptr<CounterSource> source = nsA->run([] {
        std::unique_ptr<CounterSource> s = makeLinuxCounterSource();
        std::vector<ft::LinkCounters> links;
        s->readCounters(links);
        return s;
    });
    ManualClock clock(QDateTime(QDate(2024, 3, 12), QTime(10, 0)));
    TrafficHistory history;
    history.DateToday = clock.now();
    history.DateMonth = 3;
    AppSettings settings;
    settings.Interface = 1;
    settings.counting.interfaces = CountedInterfaces::All;
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    ScriptedPrompt prompt;
    ErrorLog log(dir.path(), clock);
    ErrorReporter reporter(log, prompt);
    TrafficService service({settings, history, ini, clock, reporter, std::move(source)});
    UsageRecorder recorder(service, ini, clock, reporter);
    recorder.start();

    ft::test::LinkCounters bridgeBefore;
    QVERIFY2(nsA->linkCounters(QStringLiteral("pbr0"), bridgeBefore, &error), qPrintable(error));
    service.start();
    service.update();
    for (int round = 0; round < 3; ++round) {
        QVERIFY(nsA->sendUdp(QStringLiteral("169.254.150.2"), 9000, 20, 1200, &error)); // bridge and port
        QVERIFY(nsA->sendUdp(QStringLiteral("169.254.151.2"), 9000, 15, 900, &error));  // macvlan and parent
        clock.advanceSecs(1);
        service.update();
        service.update();
    }
    service.shutDown();
    ft::test::LinkCounters bridgeAfter;
    QVERIFY2(nsA->linkCounters(QStringLiteral("pbr0"), bridgeAfter, &error), qPrintable(error));
    const std::uint64_t bridge =
        (bridgeAfter.rxBytes - bridgeBefore.rxBytes) + (bridgeAfter.txBytes - bridgeBefore.txBytes);
    QVERIFY(bridge >= 60 * 1200);
    // Every link counted twice over: the periods (all interfaces) saw far more.
    QVERIFY(history.SentTotal > 2.0 * (60 * 1200 + 45 * 900));
    QVERIFY(prompt.asked.isEmpty());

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
