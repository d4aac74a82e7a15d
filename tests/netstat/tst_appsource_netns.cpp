// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application source against the kernel: processes in cgroups named the
// way desktop sessions name them make TCP traffic in a private network
// namespace, and what the source reports for each cgroup must equal, to the
// byte, what the far ends of its connections counted.

#include "AppIdentity.h"
#include "AppTrafficSource.h"
#include "Netns.h"
#include "PeerResults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>

#include <map>
#include <memory>

using namespace ft;
using namespace ft::test;
using namespace Qt::StringLiterals;

namespace {

const QString kPeer = QStringLiteral(FT_APP_PEER);

// A cgroup the test makes below the cgroup2 root, removed again with every
// process the test put into it.
class TestCgroup
{
public:
    TestCgroup(const QString& path) : m_path(path)
    {
        m_ok = QDir().mkpath(path);
        struct stat info
        {
        };
        if (m_ok && ::stat(QFile::encodeName(path).constData(), &info) == 0)
            m_id = info.st_ino;
    }
    ~TestCgroup()
    {
        // The processes were ended by their owners; the folder goes once empty.
        for (int tries = 0; tries < 200 && !QDir().rmdir(m_path); ++tries)
            QThread::msleep(10);
    }
    bool ok() const { return m_ok && m_id != 0; }
    const QString& path() const { return m_path; }
    std::uint64_t id() const { return m_id; }

private:
    QString m_path;
    std::uint64_t m_id = 0;
    bool m_ok = false;
};

// A helper process that is killed and waited for when it goes out of scope.
class Peer
{
public:
    Peer(const QStringList& args)
    {
        m_process.setProgram(kPeer);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Waits for a line of standard output saying word.
    bool waitFor(const QByteArray& word)
    {
        while (!m_output.contains(word)) {
            if (!m_process.waitForReadyRead(10000))
                return false;
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }
    void release() { m_process.write("go\n"); }
    bool finished() { return m_process.waitForFinished(20000) && m_process.exitCode() == 0; }

private:
    QProcess m_process;
    QByteArray m_output;
};

bool waitForResults(const QString& file, int connections)
{
    for (int tries = 0; tries < 1000; ++tries) {
        if (readPeerResults(file).connections >= connections)
            return true;
        QThread::msleep(10);
    }
    return false;
}

// Reads the source in this process, or in a process of an ordinary user.
class Reader
{
public:
    virtual ~Reader() = default;
    virtual bool read(std::vector<CgroupGrowth>& growth) = 0;
};

class InProcessReader : public Reader
{
public:
    explicit InProcessReader(const Netns& ns) : m_source(ns.run([] { return makeLinuxAppTrafficSource(); }))
    {
    }
    bool read(std::vector<CgroupGrowth>& growth) override { return m_source->readGrowth(growth); }

private:
    std::unique_ptr<AppTrafficSource> m_source;
};

class UserReader : public Reader
{
public:
    UserReader(const Netns& ns, uid_t uid, gid_t gid)
    {
        m_process.setProgram(QStringLiteral(FT_APP_SOURCE_PROBE));
        m_process.setArguments({ns.name(), QString::number(uid), QString::number(gid)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~UserReader() override
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool read(std::vector<CgroupGrowth>& growth) override
    {
        growth.clear();
        m_process.write("read\n");
        for (;;) {
            while (!m_process.canReadLine()) {
                if (!m_process.waitForReadyRead(10000))
                    return false;
            }
            const QByteArray line = m_process.readLine().trimmed();
            if (line == "end")
                return true;
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 3)
                return false;
            growth.push_back(
                {fields[0].toULongLong(), false, fields[1].toULongLong(), fields[2].toULongLong()});
        }
    }

private:
    QProcess m_process;
};

using Totals = std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>>; // id -> received, sent

void addGrowth(Totals& totals, const std::vector<CgroupGrowth>& growth)
{
    for (const CgroupGrowth& g : growth) {
        totals[g.cgroupId].first += g.received;
        totals[g.cgroupId].second += g.sent;
    }
}

} // namespace

class TestAppSourceNetns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachConnectionCountedOnceToItsCgroup_data();
    void eachConnectionCountedOnceToItsCgroup();

private:
    QString m_cgroupRoot;
};

void TestAppSourceNetns::initTestCase()
{
    m_cgroupRoot = cgroup2MountPoint();
    if (m_cgroupRoot.isEmpty())
        QSKIP("no cgroup2 hierarchy is mounted");
    if (!QFileInfo(m_cgroupRoot + u"/cgroup.procs"_s).isWritable())
        QSKIP("cgroups cannot be made here (not root)");
}

void TestAppSourceNetns::eachConnectionCountedOnceToItsCgroup_data()
{
    QTest::addColumn<bool>("asOrdinaryUser");
    QTest::newRow("in this process") << false;
    // The connections belong to root's processes; the reader is "nobody".
    QTest::newRow("as an ordinary user") << true;
}

void TestAppSourceNetns::eachConnectionCountedOnceToItsCgroup()
{
    QFETCH(bool, asOrdinaryUser);
    QString whyNot;
    const auto measured = Netns::create(&whyNot);
    if (!measured)
        QSKIP(qPrintable(whyNot));
    const auto far = Netns::create(&whyNot);
    QVERIFY2(far, qPrintable(whyNot));
    QString error;
    QVERIFY2(Netns::vethPair(*measured, u"fa0"_s, u"169.254.77.1/24"_s, *far, u"fb0"_s, u"169.254.77.2/24"_s,
                             &error),
             qPrintable(error));
    // IPv6 back on, with addresses of a private range and fixed neighbours.
    for (const auto& [ns, link, self, peer, mac] :
         {std::tuple{measured.get(), u"fa0"_s, u"fd77::1/64"_s, u"fd77::2"_s, u"02:46:54:00:00:0b"_s},
          std::tuple{far.get(), u"fb0"_s, u"fd77::2/64"_s, u"fd77::1"_s, u"02:46:54:00:00:0a"_s}}) {
        for (const QString& conf : {u"all"_s, u"default"_s, link})
            QVERIFY2(ns->sysctl(u"net/ipv6/conf/%1/disable_ipv6"_s.arg(conf), u"0"_s, &error),
                     qPrintable(error));
        QVERIFY2(ns->ip({u"-6"_s, u"addr"_s, u"add"_s, self, u"dev"_s, link, u"nodad"_s}, &error),
                 qPrintable(error));
        QVERIFY2(ns->ip({u"-6"_s, u"neigh"_s, u"replace"_s, peer, u"lladdr"_s, mac, u"dev"_s, link, u"nud"_s,
                         u"permanent"_s},
                        &error),
                 qPrintable(error));
    }

    const QString base = m_cgroupRoot + u"/ft-test-%1"_s.arg(QCoreApplication::applicationPid());
    TestCgroup parent(base);
    QVERIFY(parent.ok());
    TestCgroup up(base + u"/app-gnome-org.example.Up-1.scope"_s);
    TestCgroup down(base + u"/app-flatpak-org.example.Down@2.service"_s);
    QVERIFY(up.ok() && down.ok());

    QTemporaryDir results;
    QVERIFY(results.isValid());
    const QString upFar = results.filePath(u"up-far"_s);
    const QString downLong = results.filePath(u"down-long"_s);
    const QString downShort = results.filePath(u"down-short"_s);
    const QString ignored = results.filePath(u"near"_s);

    // Up uploads in bulk over IPv4 to a server in the far namespace; Down
    // serves, in the measured namespace, a bulk download over IPv6 and short
    // connections over IPv4.
    Peer farServer({u"--netns"_s, far->name(), u"serve"_s, u"7001"_s, upFar});
    QVERIFY(farServer.waitFor("ready"));
    Peer downServer(
        {u"--cgroup"_s, down.path(), u"--netns"_s, measured->name(), u"serve"_s, u"7002"_s, ignored});
    QVERIFY(downServer.waitFor("ready"));

    std::unique_ptr<Reader> source;
    if (asOrdinaryUser) {
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody && nobody->pw_uid != 0);
        source = std::make_unique<UserReader>(*measured, nobody->pw_uid, nobody->pw_gid);
    } else {
        source = std::make_unique<InProcessReader>(*measured);
    }
    std::vector<CgroupGrowth> growth;
    QVERIFY(source->read(growth));
    QVERIFY2(growth.empty(), "the first reading only takes stock");

    Peer upClient({u"--cgroup"_s, up.path(), u"--netns"_s, measured->name(), u"connect"_s, u"169.254.77.2"_s,
                   u"7001"_s, u"6000000"_s, u"70000"_s, u"1"_s, ignored, u"--hold"_s});
    Peer farLong({u"--netns"_s, far->name(), u"connect"_s, u"fd77::1"_s, u"7002"_s, u"40000"_s, u"5000000"_s,
                  u"1"_s, downLong, u"--hold"_s});
    QVERIFY(upClient.waitFor("holding"));
    QVERIFY(farLong.waitFor("holding"));

    Totals totals;
    QVERIFY(source->read(growth));
    addGrowth(totals, growth);
    QVERIFY2(totals[up.id()].second >= 6000000, "a live connection's growth is counted while it lasts");
    QVERIFY(totals[down.id()].second >= 5000000);

    // Opened and closed between two readings.
    Peer farShort({u"--netns"_s, far->name(), u"connect"_s, u"169.254.77.1"_s, u"7002"_s, u"1000"_s,
                   u"3000"_s, u"12"_s, downShort});
    QVERIFY(farShort.finished());
    upClient.release();
    farLong.release();
    QVERIFY(upClient.finished());
    QVERIFY(farLong.finished());
    QVERIFY(waitForResults(upFar, 1));
    QVERIFY(waitForResults(downLong, 1));
    QVERIFY(waitForResults(downShort, 12));

    const PeerSums upPeer = readPeerResults(upFar);
    PeerSums downPeer = readPeerResults(downLong);
    const PeerSums shortPeer = readPeerResults(downShort);
    downPeer.received += shortPeer.received;
    downPeer.sent += shortPeer.sent;

    // What the far ends received is what the measured ends sent, and the
    // other way round. Closing announcements arrive shortly after the close.
    const auto matches = [&] {
        return totals[up.id()] == std::pair{upPeer.sent, upPeer.received} &&
               totals[down.id()] == std::pair{downPeer.sent, downPeer.received};
    };
    for (int tries = 0; tries < 100 && !matches(); ++tries) {
        QThread::msleep(20);
        QVERIFY(source->read(growth));
        addGrowth(totals, growth);
    }
    QCOMPARE(totals[up.id()].first, upPeer.sent);
    QCOMPARE(totals[up.id()].second, upPeer.received);
    QCOMPARE(totals[down.id()].first, downPeer.sent);
    QCOMPARE(totals[down.id()].second, downPeer.received);
    // The far namespace's own ends are in cgroups too, but not in this one.
    QCOMPARE(totals.size(), std::size_t{2});

    // Nothing is counted twice afterwards.
    QVERIFY(source->read(growth));
    QVERIFY(growth.empty());
}

QTEST_GUILESS_MAIN(TestAppSourceNetns)
#include "tst_appsource_netns.moc"
