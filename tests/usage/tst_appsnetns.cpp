// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's own path for applications, in a private network namespace:
// the traffic service counts the interfaces, the recorder reads the
// connections of an application in a cgroup of the test's making, and the
// ledger must hold that application's bytes exactly, a UDP flow under Other,
// and applications plus Other equal to the interfaces' total.

#include "AppIdentity.h"
#include "AppTrafficSource.h"
#include "UsageRecorder.h"
#include "UsageStore.h"

#include "Netns.h"
#include "PeerResults.h"
#include "TrafficRig.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ft;
using ft::test::firstPeerResult;
using ft::test::Netns;
using ft::test::PeerSums;
using ft::test::readPeerResults;
using ft::test::UdpSink;
using namespace Qt::StringLiterals;

class TestAppsNetns : public QObject
{
    Q_OBJECT

private slots:
    void applicationsAndOtherMakeTheTotal();
};

void TestAppsNetns::applicationsAndOtherMakeTheTotal()
{
    const QString cgroupRoot = cgroup2MountPoint();
    if (cgroupRoot.isEmpty() || !QFileInfo(cgroupRoot + u"/cgroup.procs"_s).isWritable())
        QSKIP("cgroups cannot be made here (not root)");
    QString why;
    const std::unique_ptr<Netns> nsA = Netns::create(&why);
    if (!nsA)
        QSKIP(qPrintable(why));
    const std::unique_ptr<Netns> nsB = Netns::create(&why);
    QVERIFY2(nsB, qPrintable(why));
    QString error;
    QVERIFY2(
        Netns::vethPair(*nsA, u"apa0"_s, u"169.254.78.1/24"_s, *nsB, u"apb0"_s, u"169.254.78.2/24"_s, &error),
        qPrintable(error));
    UdpSink sink(*nsB, 9000);
    QVERIFY(sink.isOpen());

    ft::test::ServiceRig<ManualClock> parts(QDateTime(QDate(2024, 3, 12), QTime(10, 0)));
    const QTemporaryDir& dir = parts.dir;
    QVERIFY(dir.isValid());
    const QString cgroup = cgroupRoot + u"/ft-test-apps-%1/app-gnome-org.example.Up-1.scope"_s.arg(
                                            QCoreApplication::applicationPid());
    QVERIFY(QDir().mkpath(cgroup));
    const auto removeCgroup = qScopeGuard([&] {
        for (int tries = 0; tries < 200 && QDir().exists(cgroup) && !QDir().rmdir(cgroup); ++tries)
            QThread::msleep(10);
        QDir().rmdir(QFileInfo(cgroup).absolutePath());
    });
    QDir().mkpath(dir.filePath(u"applications"_s));
    QFile entry(dir.filePath(u"applications/org.example.Up.desktop"_s));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Uploader\nIcon=org.example.Up\n");
    entry.close();

    const QString results = dir.filePath(u"far"_s);
    QProcess server;
    server.start(QStringLiteral(FT_APP_PEER), {u"--netns"_s, nsB->name(), u"serve"_s, u"7101"_s, results});
    const auto stopServer = qScopeGuard([&] {
        server.kill();
        server.waitForFinished(5000);
    });
    QVERIFY(server.waitForReadyRead(10000));

    TrafficService& service = parts.makeService(nsA->run(ft::test::openCounterSource));
    UsageRecorder recorder(service, *parts.ini, parts.clock, *parts.reporter);
    auto names = std::make_shared<CgroupNames>(cgroupRoot, DesktopEntries({dir.filePath(u"applications"_s)}));
    recorder.recordApplications(nsA->run([] { return makeLinuxAppTrafficSource(); }),
                                [names](const QList<std::uint64_t>& ids) { return names->identify(ids); });
    recorder.start();
    service.start();

    // Three connections in a row, the first seen alive by a reading, the
    // other two opened and closed after it; and UDP that no connection
    // explains.
    QProcess client;
    client.start(QStringLiteral(FT_APP_PEER),
                 {u"--cgroup"_s, cgroup, u"--netns"_s, nsA->name(), u"connect"_s, u"169.254.78.2"_s,
                  u"7101"_s, u"2000000"_s, u"300000"_s, u"3"_s, dir.filePath(u"near"_s), u"--hold"_s});
    const auto stopClient = qScopeGuard([&] {
        client.kill();
        client.waitForFinished(5000);
    });
    QVERIFY(client.waitForReadyRead(20000));
    // An update counts the reading the one before it took.
    service.update();
    service.update();
    QVERIFY(service.saveHistory()); // a reading with the connection alive
    client.write("go\n");
    QVERIFY(client.waitForFinished(30000));
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(nsA->sendUdp(u"169.254.78.2"_s, 9000, 40, 1200, &error));
    for (int tries = 0; tries < 500 && readPeerResults(results).connections < 3; ++tries)
        QThread::msleep(10);
    const PeerSums far = readPeerResults(results);
    QCOMPARE(far.connections, 3);

    // Updates until the closing announcements are in (they follow a close
    // within milliseconds).
    const QDate day = parts.clock.now().date();
    QList<AppUsage> apps;
    const auto upBytes = [&] {
        for (const AppUsage& a : std::as_const(apps)) {
            if (a.key == u"org.example.Up"_s)
                return std::pair{a.received, a.sent};
        }
        return std::pair<std::uint64_t, std::uint64_t>{};
    };
    std::unique_ptr<UsageStore> store;
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < TrafficService::kUpdatesPerSample; ++i) {
            service.update();
            parts.clock.advanceSecs(1);
        }
        QVERIFY(service.saveHistory());
        UsageStore::OpenError openError = UsageStore::OpenError::None;
        store = UsageStore::open(recorder.ledgerPath(), &openError, &why);
        QVERIFY2(store, qPrintable(why));
        QVERIFY2(store->applications(day, day, true, apps, &why), qPrintable(why));
        if (upBytes() == std::pair{firstPeerResult(results).sent, firstPeerResult(results).received})
            break;
        QThread::msleep(20);
    }
    QVERIFY(parts.prompt.asked.isEmpty());
    // The connection a reading saw alive is exact; the two the application
    // opened and closed between two readings carry no cgroup when they are
    // announced, and are part of Other with the UDP flow.
    const PeerSums held = firstPeerResult(results);
    QCOMPARE(upBytes().first, held.sent);
    QCOMPARE(upBytes().second, held.received);
    QCOMPARE(apps.first().name, u"Uploader"_s);
    QCOMPARE(apps.first().icon, u"org.example.Up"_s);
    QVERIFY(apps.last().other);
    QVERIFY2(apps.last().sent >= 40 * 1200, "the UDP flow is under Other");

    QList<UsageCell> cells;
    QVERIFY2(store->cells(UsageGrain::Day, day, day, {}, cells, &why), qPrintable(why));
    std::uint64_t interfacesReceived = 0;
    std::uint64_t interfacesSent = 0;
    for (const UsageCell& c : std::as_const(cells)) {
        interfacesReceived += c.received;
        interfacesSent += c.sent;
    }
    std::uint64_t appsReceived = 0;
    std::uint64_t appsSent = 0;
    for (const AppUsage& a : std::as_const(apps)) {
        appsReceived += a.received;
        appsSent += a.sent;
    }
    QCOMPARE(appsReceived, interfacesReceived);
    QCOMPARE(appsSent, interfacesSent);
    service.shutDown();
}

QTEST_GUILESS_MAIN(TestAppsNetns)
#include "tst_appsnetns.moc"
