// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProtocolStats.h"
#include "StatsWindow.h"

#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <iterator>
#include <stdexcept>

using namespace ft;

namespace {

// The four queries answered from records the test sets. A group can be made
// to fail with a status (record left zero) or by throwing.
class FakeProtocolStats : public ProtocolStatsSource
{
public:
    MibTcpStats tcp;
    MibIpStats ip;
    MibUdpStats udp;
    MibIcmpStats icmp;
    bool failTcp = false;
    bool throwIp = false;
    int queries = 0;

    std::int32_t GetTcpStatistics(MibTcpStats& stats) override
    {
        ++queries;
        if (failTcp) {
            return 5;
        }
        stats = tcp;
        return 0;
    }
    std::int32_t GetIpStatistics(MibIpStats& stats) override
    {
        ++queries;
        if (throwIp) {
            stats.dwNumIf = 99; // half filled when the failure comes
            throw std::runtime_error("no routes");
        }
        stats = ip;
        return 0;
    }
    std::int32_t GetUdpStatistics(MibUdpStats& stats) override
    {
        ++queries;
        stats = udp;
        return 0;
    }
    std::int32_t GetIcmpStatistics(MibIcmpStats& stats) override
    {
        ++queries;
        stats = icmp;
        return 0;
    }
};

// Every counter of a record, in record order, as pointers the test can set.
template <class Record> std::uint32_t* firstField(Record& r)
{
    return reinterpret_cast<std::uint32_t*>(&r);
}

// Rows of the grid that hold counters, in the order of the four records.
QList<int> counterRows()
{
    QList<int> rows;
    for (int r = 2; r <= 16; ++r) {
        rows << r;
    }
    for (int r = 19; r <= 41; ++r) {
        rows << r;
    }
    for (int r = 44; r <= 48; ++r) {
        rows << r;
    }
    for (int r = 51; r <= 63; ++r) {
        rows << r;
    }
    for (int r = 66; r <= 78; ++r) {
        rows << r;
    }
    return rows;
}

// Gives every counter a value made from its row, so a counter shown in the
// wrong row is caught.
void fillByRow(FakeProtocolStats& fake)
{
    static_assert(sizeof(MibTcpStats) == 15 * 4 && sizeof(MibIpStats) == 23 * 4 &&
                  sizeof(MibUdpStats) == 5 * 4 && sizeof(MibIcmpStats) == 26 * 4);
    const QList<int> rows = counterRows();
    std::uint32_t* groups[] = {firstField(fake.tcp), firstField(fake.ip), firstField(fake.udp),
                               firstField(fake.icmp)};
    const int sizes[] = {15, 23, 5, 26};
    int k = 0;
    for (int g = 0; g < 4; ++g) {
        for (int i = 0; i < sizes[g]; ++i, ++k) {
            groups[g][i] = static_cast<std::uint32_t>(1000 + rows[k]);
        }
    }
}

const char* const kExpectedLabels[] = {
    "Parameters",
    "TCP stats",
    "Timeout algorithm",
    "Minimum timeout",
    "Maximum timeout",
    "Maximum connections",
    "Active opens",
    "Passive opens",
    "Failed attempts",
    "Establised connections reset",
    "Established connections",
    "Segments received",
    "Segment sent",
    "Segments retransmitted",
    "Incoming errors",
    "Outgoing resets",
    "Cumulative connections",
    "",
    "IP stats",
    "IP forwarding enabled or disabled",
    "Default time-to-live",
    "Datagrams received",
    "Received header errors",
    "Received address errors",
    "datagrams forwarded",
    "datagrams with unknown protocol",
    "received datagrams discarded",
    "received datagrams delivered",
    "outgoing datagrams requested",
    "outgoing datagrams discarded",
    "sent datagrams discarded",
    "datagrams for which no route",
    "datagrams for which all frags didn't arrive",
    "datagrams requiring reassembly",
    "successful reassemblies",
    "failed reassemblies",
    "successful fragmentations",
    "failed fragmentations",
    "datagrams fragmented",
    "number of interfaces on computer",
    "number of IP address on computer",
    "number of routes in routing table",
    "",
    "UDP stats",
    "received datagrams",
    "datagrams for which no port",
    "errors on received datagrams",
    "sent datagrams",
    "number of entries in UDP listener table",
    "",
    "ICMP incomming stats",
    "number of messages",
    "number of errors",
    "destination unreachable messages",
    "time-to-live exceeded messages",
    "parameter problem messages",
    "source quench messages",
    "redirection messages",
    "echo requests",
    "echo replies",
    "timestamp requests",
    "timestamp replies",
    "address mask requests",
    "address mask replies",
    "",
    "ICMP outgoing stats",
    "number of messages",
    "number of errors",
    "destination unreachable messages",
    "time-to-live exceeded messages",
    "parameter problem messages",
    "source quench messages",
    "redirection messages",
    "echo requests",
    "echo replies",
    "timestamp requests",
    "timestamp replies",
    "address mask requests",
    "address mask replies",
};

const QList<int> kHeadingRows = {1, 18, 43, 50, 65};
const QList<int> kSeparatorRows = {17, 42, 49, 64};

void verifyEmptyValueCells(const frmStats& w)
{
    for (int r : kHeadingRows + kSeparatorRows) {
        QVERIFY2(w.cellText(r, 1).isEmpty(), qPrintable(QString::number(r)));
    }
}

} // namespace

class StatsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void opensWithEveryLabelAndValueInItsRow()
    {
        FakeProtocolStats fake;
        fillByRow(fake);
        frmStats w(fake);
        w.show();

        QCOMPARE(w.windowTitle(), QStringLiteral("Bandwidth Statistics"));
        QCOMPARE(int(std::size(kExpectedLabels)), frmStats::kRowCount);
        for (int r = 0; r < frmStats::kRowCount; ++r) {
            QCOMPARE(w.cellText(r, 0), QString::fromUtf8(kExpectedLabels[r]));
            QCOMPARE(w.isBold(r), kHeadingRows.contains(r));
        }
        QCOMPARE(w.cellText(0, 1), QStringLiteral("Value"));
        for (int r : counterRows()) {
            QCOMPARE(w.cellText(r, 1), QString::number(1000 + r));
        }
        verifyEmptyValueCells(w);
    }

    void showsZeroAndFullRangeCounters()
    {
        FakeProtocolStats fake;
        fake.tcp.dwMaxConn = 0xFFFFFFFFu; // no fixed maximum
        fake.tcp.dwInSegs = 0x80000000u;  // 2^31
        fake.tcp.dwOutSegs = 0xFFFFFFFFu; // an ordinary counter just before it wraps
        fake.ip.dwForwarding = 2;
        fake.ip.dwDefaultTTL = 64;
        frmStats w(fake);
        w.show();

        QCOMPARE(w.cellText(5, 1), QStringLiteral("-1"));
        QCOMPARE(w.cellText(11, 1), QStringLiteral("2147483648"));
        QCOMPARE(w.cellText(12, 1), QStringLiteral("4294967295"));
        QCOMPARE(w.cellText(19, 1), QStringLiteral("2"));
        QCOMPARE(w.cellText(20, 1), QStringLiteral("64"));
        // Counters that are zero show the 0 written when the grid was built.
        QCOMPARE(w.cellText(2, 1), QStringLiteral("0"));
        QCOMPARE(w.cellText(78, 1), QStringLiteral("0"));
    }

    // A cell is written only when its counter changed. The test marks cells
    // behind the window's back: a mark that survives a refresh proves the
    // cell was not rewritten.
    void refreshRewritesOnlyChangedCounters()
    {
        FakeProtocolStats fake;
        fillByRow(fake);
        frmStats w(fake);
        w.show();
        auto* grid = w.findChild<QTableWidget*>(QStringLiteral("fgStats"));
        QVERIFY(grid);
        grid->item(6 - 1, 1)->setText(QStringLiteral("mark"));  // active opens: stands still
        grid->item(59 - 1, 1)->setText(QStringLiteral("mark")); // echo replies in: changes
        fake.icmp.icmpInStats.dwEchoReps = 7;
        fake.udp.dwNumAddrs = 0;

        const int before = fake.queries;
        w.tmrUpdate_Timer();

        QCOMPARE(fake.queries - before, 4);
        QCOMPARE(w.cellText(6, 1), QStringLiteral("mark"));
        QCOMPARE(w.cellText(59, 1), QStringLiteral("7"));
        QCOMPARE(w.cellText(48, 1), QStringLiteral("0"));
        verifyEmptyValueCells(w);
    }

    // A group that cannot be read shows zeros for that refresh and its real
    // values again once it can; the other groups go on as usual.
    void failedQueryShowsZerosUntilItSucceeds()
    {
        FakeProtocolStats fake;
        fillByRow(fake);
        frmStats w(fake);
        w.show();

        fake.failTcp = true;
        fake.throwIp = true;
        fake.udp.dwInErrors = 5;
        w.tmrUpdate_Timer();
        QCOMPARE(w.cellText(2, 1), QStringLiteral("0"));
        QCOMPARE(w.cellText(16, 1), QStringLiteral("0"));
        QCOMPARE(w.cellText(39, 1), QStringLiteral("0")); // nothing of the half-filled record
        QCOMPARE(w.cellText(46, 1), QStringLiteral("5"));

        fake.failTcp = false;
        fake.throwIp = false;
        w.tmrUpdate_Timer();
        QCOMPARE(w.cellText(2, 1), QStringLiteral("1002"));
        QCOMPARE(w.cellText(39, 1), QStringLiteral("1039"));
        verifyEmptyValueCells(w);
    }

    // Closing forgets the previous readings, so the rebuilt grid of the next
    // opening shows every value again instead of the zeros it starts with.
    void reopeningShowsEveryValueAgain()
    {
        FakeProtocolStats fake;
        fillByRow(fake);
        frmStats w(fake);
        w.show();
        auto* timer = w.findChild<QTimer*>(QStringLiteral("tmrUpdate"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 500);

        w.close();
        QVERIFY(!timer->isActive());
        w.show();
        QVERIFY(timer->isActive());
        for (int r : counterRows()) {
            QCOMPARE(w.cellText(r, 1), QString::number(1000 + r));
        }
    }

    void timerRefreshesWhileOpen()
    {
        FakeProtocolStats fake;
        frmStats w(fake);
        w.show();
        fake.tcp.dwCurrEstab = 3;
        QTRY_COMPARE_WITH_TIMEOUT(w.cellText(10, 1), QStringLiteral("3"), 3000);
    }
};

QTEST_MAIN(StatsWindowTest)
#include "tst_statswindow.moc"
