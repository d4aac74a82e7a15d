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

QTEST_GUILESS_MAIN(TestPlanNetns)
#include "tst_plannetns.moc"
