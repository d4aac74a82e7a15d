// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Protocol counters: the /proc text readers on captured files of two kernel
// layouts, and one real refresh against the running kernel.

#include "ProtocolStats.h"
#include "platform-linux/SnmpParser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cerrno>
#include <cstring>

using namespace ft;
using namespace Qt::StringLiterals;

namespace {

// The records hold nothing but 32-bit counters, so each can be compared as
// one array in its field order.
template <typename Record> auto fieldsOf(const Record& record)
{
    // The size check lets the array cover the record exactly, with no leftover bytes for memcpy to
    // write past its end. A 60-byte record gives 15 elements.
    static_assert(sizeof(Record) % sizeof(std::uint32_t) == 0);
    std::array<std::uint32_t, sizeof(Record) / sizeof(std::uint32_t)> fields{};
    std::memcpy(fields.data(), &record, sizeof record);
    return fields;
}

// FT_TEST_DATA_DIR must be a string literal without a trailing slash, because it is joined to the
// next literal while compiling.
QString fixture(const char* name)
{
    return QStringLiteral(FT_TEST_DATA_DIR "/netstat/") + QLatin1String(name);
}

// Counts output lines, so it suits only commands that print one line per entry. Failure to start,
// a timeout of five seconds or a nonzero exit gives an empty string, while a successful run
// without output gives "0", so callers can tell the two apart.
QString ipCount(const QStringList& args)
{
    QProcess ip;
    ip.start(u"ip"_s, args);
    if (!ip.waitForFinished(5000) || ip.exitCode() != 0)
        return {};
    return QString::number(ip.readAllStandardOutput().count('\n'));
}

} // namespace

// The class has no fields, so the tests share no state through it. QtTest runs a slot once for
// each row that the slot of the same name ending in _data adds.
class TestProtocolStats : public QObject
{
    Q_OBJECT

private slots:
    void capturedLayouts_data()
    {
        // The type of each value streamed into a row must match its column, hence the u suffix on
        // the numbers below.
        QTest::addColumn<QString>("procRoot");
        QTest::addColumn<std::uint32_t>("expectedConnections");
        QTest::addColumn<std::uint32_t>("expectedListeners");
        // Both layouts hold the same values; only the field lists differ.
        QTest::newRow("6.18 (ICMP rate limits, OutTransmits)") << fixture("proc-6.18") << 7u << 3u;
        QTest::newRow("6.1") << fixture("proc-6.1") << 7u << 3u;
        // Without sockstat6 the expected listeners drop from 3 to 2, while the connections stay at
        // 7.
        QTest::newRow("no IPv6 (no sockstat6)") << fixture("proc-no-ipv6") << 7u << 2u;
    }
    void capturedLayouts()
    {
        QFETCH(QString, procRoot);
        QFETCH(std::uint32_t, expectedConnections);
        QFETCH(std::uint32_t, expectedListeners);
        const auto source = makeLinuxProtocolStatsSource(procRoot);

        MibTcpStats tcp;
        QCOMPARE(source->GetTcpStatistics(tcp), 0);
        // The fourth value is the text's -1 kept as 32 unsigned bits. The last is a count of its
        // own, 7 in these rows, and must not be confused with the 6 in the ninth place.
        const std::array<std::uint32_t, 15> wantTcp{1, 200, 120000, 0xFFFFFFFFu,        4, 3, 1, 0, 6, 17, 17,
                                                    0, 0,   1,      expectedConnections};
        QCOMPARE(fieldsOf(tcp), wantTcp);

        MibIpStats ip;
        QCOMPARE(source->GetIpStatistics(ip), 0);
        // The last three fields are counted over rtnetlink, not read from the
        // files; RoutingDiscards has no counter on Linux.
        std::array<std::uint32_t, 20> fromFiles{};
        // The array returned by fieldsOf is a temporary that lives until the end of this
        // statement, so its iterator must not be kept for later.
        std::copy_n(fieldsOf(ip).begin(), fromFiles.size(), fromFiles.begin());
        const std::array<std::uint32_t, 20> wantIp{2, 64, 35, 0, 0, 0, 0, 0, 35, 35,
                                                   0, 0,  0,  0, 0, 0, 0, 0, 0,  0};
        QCOMPARE(fromFiles, wantIp);
        // This count describes the machine running the test, even with a captured root, so only a
        // lower bound can be checked.
        QVERIFY(ip.dwNumIf >= 1);

        MibUdpStats udp;
        QCOMPARE(source->GetUdpStatistics(udp), 0);
        // The outer parentheses keep the macro from splitting its argument at the commas inside
        // the braces and the template list.
        QCOMPARE(fieldsOf(udp), (std::array<std::uint32_t, 5>{0, 7, 0, 11, expectedListeners}));

        MibIcmpStats icmp;
        QCOMPARE(source->GetIcmpStatistics(icmp), 0);
        // Messages, errors, unreachables: a reader going by position would
        // take the newer layout's rate-limit counters for the unreachables.
        const std::array<std::uint32_t, 13> wantIcmp{7, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        QCOMPARE(fieldsOf(icmp.icmpInStats), wantIcmp);
        QCOMPARE(fieldsOf(icmp.icmpOutStats), wantIcmp);
    }

    void unreadableCountersGiveZeroRecordsAndAStatus()
    {
        const auto source = makeLinuxProtocolStatsSource(fixture("no-such-proc"));
        MibTcpStats tcp;
        tcp.dwInSegs = 99; // whatever the caller left in it
        QCOMPARE(source->GetTcpStatistics(tcp), ENOENT);
        QCOMPARE(fieldsOf(tcp), decltype(fieldsOf(tcp)){});
        MibIpStats ip;
        QCOMPARE(source->GetIpStatistics(ip), ENOENT);
        // Covers the whole record, so the three counts that do not come from the files must be
        // zero as well.
        QCOMPARE(fieldsOf(ip), decltype(fieldsOf(ip)){});
        MibUdpStats udp;
        QCOMPARE(source->GetUdpStatistics(udp), ENOENT);
        MibIcmpStats icmp;
        QCOMPARE(source->GetIcmpStatistics(icmp), ENOENT);
        QCOMPARE(fieldsOf(icmp), decltype(fieldsOf(icmp)){});
    }

    void aQueryAskedAgainSeesNewCounters()
    {
        // The file stays open between queries; each query must still get the
        // kernel's current text, not the one it had last time.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // QFile::copy creates no folders, so this one has to exist before the loop.
        QVERIFY(QDir().mkpath(root.filePath(u"net"_s)));
        for (const char* name : {"snmp", "sockstat", "sockstat6"})
            QVERIFY(QFile::copy(fixture("proc-6.18/net/") + QLatin1String(name),
                                root.filePath(u"net/"_s) + QLatin1String(name)));
        const auto source = makeLinuxProtocolStatsSource(root.path());
        MibTcpStats tcp;
        QCOMPARE(source->GetTcpStatistics(tcp), 0);
        QCOMPARE(tcp.dwInSegs, 17u);

        QFile snmp(root.filePath(u"net/snmp"_s));
        // ReadWrite edits the existing file without truncating it. Putting a new file in its place
        // would leave a source that holds the old one open reading the old text.
        QVERIFY(snmp.open(QIODevice::ReadWrite));
        QByteArray text = snmp.readAll();
        // Only InSegs changes, from 17 to a value above the signed 32-bit maximum of 2147483647.
        // The new text is eight bytes longer, so writing from the start covers all the old bytes;
        // a shorter one would leave a tail behind.
        text.replace("Tcp: 1 200 120000 -1 4 3 1 0 6 17 17", "Tcp: 1 200 120000 -1 4 3 1 0 6 4000000000 17");
        // readAll left the position at the end, where the write would append a second copy.
        QVERIFY(snmp.seek(0));
        QCOMPARE(snmp.write(text), text.size());
        // Closing flushes Qt's write buffer, so the next query can see the new text.
        snmp.close();

        QCOMPARE(source->GetTcpStatistics(tcp), 0);
        QCOMPARE(tcp.dwInSegs, 4000000000u);
    }

    void sectionText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("status");
        QTest::addColumn<quint32>("inSegs");
        QTest::addColumn<quint32>("maxConn");
        QTest::newRow("fields in another order")
            << QByteArray("Tcp: MaxConn InSegs\nTcp: -1 42\n") << 0 << 42u << 0xFFFFFFFFu;
        QTest::newRow("a field dropped") << QByteArray("Tcp: InSegs\nTcp: 42\n") << 0 << 42u << 0u;
        // 5000000000 - 4294967296 = 705032704, with status 0: wrapping is no error.
        QTest::newRow("counter above 32 bits keeps its low bits")
            << QByteArray("Tcp: InSegs MaxConn\nTcp: 5000000000 7\n") << 0 << 705032704u << 7u;
        QTest::newRow("no newline at the end") << QByteArray("Tcp: InSegs\nTcp: 42") << 0 << 42u << 0u;
        // The decoy comes first, so a match on the bare letters "Tcp" would return 9.
        QTest::newRow("a longer prefix is another section")
            << QByteArray("TcpExt: InSegs\nTcpExt: 9\nTcp: InSegs\nTcp: 42\n") << 0 << 42u << 0u;
        QTest::newRow("no section") << QByteArray("Udp: InDatagrams\nUdp: 1\n") << ENODATA << 0u << 0u;
        QTest::newRow("names without values") << QByteArray("Tcp: InSegs MaxConn\n") << ENODATA << 0u << 0u;
        // InSegs is stored before the missing value is noticed, so 42 stays in place despite the
        // error status.
        QTest::newRow("fewer values than names")
            << QByteArray("Tcp: InSegs MaxConn\nTcp: 42\n") << EBADMSG << 42u << 0u;
        QTest::newRow("a value that is no number")
            << QByteArray("Tcp: InSegs\nTcp: x1\n") << EBADMSG << 0u << 0u;
    }
    void sectionText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, status);
        QFETCH(quint32, inSegs);
        QFETCH(quint32, maxConn);
        // Zero is what the rows expect wherever the text gives a field no usable number.
        std::uint32_t gotInSegs = 0;
        std::uint32_t gotMaxConn = 0;
        const snmp::Field fields[] = {{"InSegs", &gotInSegs}, {"MaxConn", &gotMaxConn}};
        // The view only borrows the bytes of text and carries their length, so the reader has to
        // stop there even without a final newline.
        QCOMPARE(snmp::readSection(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                                   "Tcp", fields),
                 status);
        QCOMPARE(gotInSegs, inSegs);
        QCOMPARE(gotMaxConn, maxConn);
    }

    void oneRefreshMatchesTheKernel()
    {
        QFile snmpFile(u"/proc/net/snmp"_s);
        if (!snmpFile.exists())
            QSKIP("no /proc/net/snmp here");
        const auto source = makeLinuxProtocolStatsSource();
        MibTcpStats tcp;
        MibIpStats ip;
        MibUdpStats udp;
        MibIcmpStats icmp;
        QCOMPARE(source->GetTcpStatistics(tcp), 0);
        QCOMPARE(source->GetIpStatistics(ip), 0);
        QCOMPARE(source->GetUdpStatistics(udp), 0);
        QCOMPARE(source->GetIcmpStatistics(icmp), 0);
        // Opened only after the four queries: near() accepts a file that is ahead of the records,
        // never one that is behind.
        QVERIFY(snmpFile.open(QIODevice::ReadOnly));
        const QByteArray text = snmpFile.readAll();

        // The kernel's own lines, read right after the refresh. Counters only
        // grow, so the file may be a little ahead of the records.
        QHash<QByteArray, qint64> kernel;
        const QList<QByteArray> lines = text.split('\n');
        // Lines come in pairs, names then values. The empty piece after the last newline has no
        // partner and is left out.
        for (int i = 0; i + 1 < lines.size(); i += 2) {
            const QList<QByteArray> names = lines[i].simplified().split(' ');
            const QList<QByteArray> values = lines[i + 1].simplified().split(' ');
            // Starts at 1 to skip the prefix, which keeps its colon in the key: "Tcp:" and
            // "InSegs" give "Tcp:InSegs".
            for (int k = 1; k < names.size() && k < values.size(); ++k)
                kernel.insert(names[0] + names[k], values[k].toLongLong());
        }
        const auto near = [&](const char* key, std::uint32_t ours) {
            const qint64 theirs = kernel.value(QByteArray(key), -12345);
            // The unsigned subtraction survives a wrap: a record of 4294967290 against a kernel
            // value of 4294967300, whose low bits are 4, gives 10. A record ahead by one gives
            // 4294967295, far over the limit of 50.
            const qint64 ahead = static_cast<qint64>(static_cast<std::uint32_t>(theirs) - ours);
            if (theirs == -12345 || ahead < 0 || ahead > 50) {
                // QVERIFY reports only the failed expression, so the numbers are printed here.
                qWarning("%s: records %u, kernel %lld", key, ours, theirs);
                return false;
            }
            return true;
        };
        // Settings do not grow with traffic, so they are compared exactly. The cast turns a
        // MaxConn of -1 into the record's 0xFFFFFFFF.
        QCOMPARE(tcp.dwRtoMin, static_cast<std::uint32_t>(kernel.value("Tcp:RtoMin")));
        QCOMPARE(tcp.dwMaxConn, static_cast<std::uint32_t>(kernel.value("Tcp:MaxConn")));
        QVERIFY(near("Tcp:ActiveOpens", tcp.dwActiveOpens));
        QVERIFY(near("Tcp:InSegs", tcp.dwInSegs));
        QVERIFY(near("Tcp:OutSegs", tcp.dwOutSegs));
        QCOMPARE(ip.dwForwarding, static_cast<std::uint32_t>(kernel.value("Ip:Forwarding")));
        QCOMPARE(ip.dwDefaultTTL, static_cast<std::uint32_t>(kernel.value("Ip:DefaultTTL")));
        QVERIFY(near("Ip:InReceives", ip.dwInReceives));
        QVERIFY(near("Ip:OutRequests", ip.dwOutRequests));
        QVERIFY(near("Ip:FragCreates", ip.dwFragCreates));
        QVERIFY(near("Udp:InDatagrams", udp.dwInDatagrams));
        QVERIFY(near("Udp:OutDatagrams", udp.dwOutDatagrams));
        QVERIFY(near("Icmp:InMsgs", icmp.icmpInStats.dwMsgs));
        QVERIFY(near("Icmp:OutDestUnreachs", icmp.icmpOutStats.dwDestUnreachs));
        QVERIFY(near("Icmp:OutAddrMaskReps", icmp.icmpOutStats.dwAddrMaskReps));

        // The counts come from the kernel's tables, like "ip" shows them.
        const QString links = ipCount({u"-o"_s, u"link"_s, u"show"_s});
        const QString addresses = ipCount({u"-o"_s, u"-4"_s, u"addr"_s, u"show"_s});
        // "table all" takes in routes outside the main table, such as the local ones, which a
        // plain listing omits.
        const QString routes = ipCount({u"-4"_s, u"route"_s, u"show"_s, u"table"_s, u"all"_s});
        // A skip here marks the whole test as skipped, though the counter checks above have
        // already passed.
        if (links.isEmpty() || addresses.isEmpty() || routes.isEmpty())
            QSKIP("the ip tool is not available to compare the counts");
        QCOMPARE(QString::number(ip.dwNumIf), links);
        QCOMPARE(QString::number(ip.dwNumAddr), addresses);
        QCOMPARE(QString::number(ip.dwNumRoutes), routes);
        QVERIFY(ip.dwNumIf >= 1); // loopback at least
    }
};

// Creates a QCoreApplication without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestProtocolStats)
#include "tst_protocolstats.moc"
