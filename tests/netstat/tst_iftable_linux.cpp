// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The interface table as the kernel gives it: the host's table against "ip",
// and in private network namespaces a veth pair with known UDP traffic and
// links that come and go.

#include "CIpHelper.h"
#include "Netns.h"
#include "ProtocolStats.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <limits>

using namespace ft;
using namespace ft::test;
using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<CInterface> findByName(const CInterfaces& table, const QString& name)
{
    for (const auto& record : table) {
        if (record->InterfaceName() == name)
            return record;
    }
    return nullptr;
}

std::uint32_t u32(std::int32_t bits)
{
    return static_cast<std::uint32_t>(bits);
}

// A snapshot and its totals, taken inside a namespace.
struct Snapshot
{
    std::shared_ptr<CInterfaces> table;
    std::int32_t received = 0;
    std::int32_t sent = 0;
};

} // namespace

class TestIfTableLinux : public QObject
{
    Q_OBJECT

private:
    // Reads the table inside ns with helper; the helper's netlink socket is
    // opened on the first read, so it belongs to that namespace.
    Snapshot snapshotIn(const Netns& ns, CIpHelper& helper)
    {
        return ns.run([&] {
            Snapshot snapshot;
            snapshot.table = helper.Interfaces();
            snapshot.received = helper.BytesReceived();
            snapshot.sent = helper.BytesSent();
            return snapshot;
        });
    }

    std::unique_ptr<VethRig> m_rig;
    Netns* m_a = nullptr; // the rig's namespaces, null when the tests skip
    Netns* m_b = nullptr;
    std::unique_ptr<CIpHelper> m_helperA;
    std::unique_ptr<CIpHelper> m_helperB;
    QString m_skipReason;

private slots:
    void initTestCase()
    {
        m_rig = VethRig::create(&m_skipReason);
        if (!m_rig)
            return;
        m_a = &m_rig->a();
        m_b = &m_rig->b();
        m_helperA = std::make_unique<CIpHelper>();
        m_helperB = std::make_unique<CIpHelper>();
    }

    void cleanupTestCase()
    {
        m_helperA.reset();
        m_helperB.reset();
        m_a = nullptr;
        m_b = nullptr;
        m_rig.reset();
    }

    void hostTableMatchesIp()
    {
        QProcess ip;
        ip.start(u"ip"_s, {u"-j"_s, u"link"_s, u"show"_s});
        if (!ip.waitForFinished(5000) || ip.exitCode() != 0)
            QSKIP("the ip tool is not available to compare with");
        CIpHelper helper;
        const auto table = helper.Interfaces();
        const QJsonArray links = QJsonDocument::fromJson(ip.readAllStandardOutput()).array();
        QCOMPARE(table->Count(), links.size());
        // Same order: position n is the kernel's n-th link.
        for (int i = 0; i < links.size(); ++i) {
            const QJsonObject link = links[i].toObject();
            const auto record = table->Item(i + 1);
            QCOMPARE(record->InterfaceName(), link.value(u"ifname").toString());
            QCOMPARE(record->InterfaceIndex(), link.value(u"ifindex").toInt());
            QCOMPARE(record->MaximumTransmissionUnit(), link.value(u"mtu").toInt());
            QVERIFY(!record->InterfaceDescription().isEmpty());
            // Nominal speed in bit/s from the driver's Mb/s; more than 32 bits
            // hold reads as the maximum.
            QFile speedFile(u"/sys/class/net/%1/speed"_s.arg(record->InterfaceName()));
            bool known = false;
            const qint64 megabits =
                speedFile.open(QIODevice::ReadOnly) ? speedFile.readAll().trimmed().toLongLong(&known) : 0;
            const std::uint32_t expected = !known || megabits <= 0 ? 0u
                                           : megabits >= 4295
                                               ? std::numeric_limits<std::uint32_t>::max()
                                               : static_cast<std::uint32_t>(megabits * 1000000);
            QCOMPARE(u32(record->Speed()), expected);
        }
    }

    void vethRowsAreFilled()
    {
        if (!m_a)
            QSKIP(qPrintable(m_skipReason));
        const Snapshot snapshot = snapshotIn(*m_a, *m_helperA);
        // A new namespace holds its loopback (down) and our end of the pair.
        QCOMPARE(snapshot.table->Count(), 2);
        const auto lo = snapshot.table->Item(1);
        QCOMPARE(lo->InterfaceName(), u"lo"_s);
        QCOMPARE(lo->InterfaceIndex(), 1);
        QCOMPARE(lo->InterfaceType(), 24);
        QCOMPARE(lo->InterfaceDescription(), u"Loopback"_s);
        QCOMPARE(lo->AdminStatus(), 2);
        QCOMPARE(lo->OperationalStatus(), 0);

        const auto veth = snapshot.table->Item(2);
        QCOMPARE(veth->InterfaceName(), VethRig::linkA(0));
        QCOMPARE(veth->InterfaceType(), 6);
        QCOMPARE(veth->InterfaceDescription(), u"veth"_s);
        QCOMPARE(veth->AdapterAddress(), u"02-46-54-00-00-0A"_s);
        QCOMPARE(veth->MaximumTransmissionUnit(), 1500);
        QCOMPARE(veth->AdminStatus(), 1);
        QCOMPARE(veth->OperationalStatus(), 5);
        QCOMPARE(veth->LastChange(), 0); // up before the first look
    }

    void udpTrafficMovesTheCountersExactly()
    {
        if (!m_a)
            QSKIP(qPrintable(m_skipReason));
        const auto beforeA = findByName(*snapshotIn(*m_a, *m_helperA).table, VethRig::linkA(0));
        const auto beforeB = findByName(*snapshotIn(*m_b, *m_helperB).table, VethRig::linkB(0));
        QVERIFY(beforeA && beforeB);

        constexpr int count = 25;
        constexpr int payload = 1000;
        QString error;
        QVERIFY2(m_rig->send(0, true, count, payload, &error), qPrintable(error));

        const Snapshot a = snapshotIn(*m_a, *m_helperA);
        const Snapshot b = snapshotIn(*m_b, *m_helperB);
        const auto afterA = findByName(*a.table, VethRig::linkA(0));
        const auto afterB = findByName(*b.table, VethRig::linkB(0));
        QVERIFY(afterA && afterB);
        const std::uint32_t frames = count * Netns::udpFrameBytes(payload);
        QCOMPARE(u32(afterA->OctetsSent()) - u32(beforeA->OctetsSent()), frames);
        QCOMPARE(u32(afterA->UnicastPacketsSent()) - u32(beforeA->UnicastPacketsSent()),
                 std::uint32_t(count));
        QCOMPARE(u32(afterB->OctetsReceived()) - u32(beforeB->OctetsReceived()), frames);
        QCOMPARE(u32(afterB->UnicastPacketsReceived()) - u32(beforeB->UnicastPacketsReceived()),
                 std::uint32_t(count));
        // Nothing went the other way.
        QCOMPARE(afterA->OctetsReceived(), beforeA->OctetsReceived());

        // The rows hold the low 32 bits of the kernel's own counters.
        LinkCounters kernelA;
        LinkCounters kernelB;
        QVERIFY2(m_a->linkCounters(VethRig::linkA(0), kernelA, &error), qPrintable(error));
        QVERIFY2(m_b->linkCounters(VethRig::linkB(0), kernelB, &error), qPrintable(error));
        QCOMPARE(u32(afterA->OctetsSent()), static_cast<std::uint32_t>(kernelA.txBytes));
        QCOMPARE(u32(afterA->OctetsReceived()), static_cast<std::uint32_t>(kernelA.rxBytes));
        QCOMPARE(u32(afterB->OctetsReceived()), static_cast<std::uint32_t>(kernelB.rxBytes));
        QCOMPARE(u32(afterB->OctetsSent()), static_cast<std::uint32_t>(kernelB.txBytes));

        // The totals are the sums over every row, modulo 2^32.
        for (const Snapshot* snapshot : {&a, &b}) {
            std::uint32_t received = 0;
            std::uint32_t sent = 0;
            for (const auto& record : *snapshot->table) {
                received += u32(record->OctetsReceived());
                sent += u32(record->OctetsSent());
            }
            QCOMPARE(u32(snapshot->received), received);
            QCOMPARE(u32(snapshot->sent), sent);
        }
        QVERIFY(u32(a.sent) >= frames);
    }

    void linksAppearAndLeave()
    {
        if (!m_a)
            QSKIP(qPrintable(m_skipReason));
        QString error;
        // A second pair with both ends in the same namespace: two new links.
        QVERIFY2(
            m_a->ip({u"link"_s, u"add"_s, u"ftC"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"ftD"_s},
                    &error),
            qPrintable(error));
        const auto with = snapshotIn(*m_a, *m_helperA).table;
        const auto added = findByName(*with, u"ftC"_s);
        QVERIFY(added);
        QVERIFY(findByName(*with, u"ftD"_s));
        QCOMPARE(added->InterfaceDescription(), u"veth"_s);
        QCOMPARE(added->AdminStatus(), 2);
        QCOMPARE(added->LastChange(), 0);

        // Bringing it up is a change of state we see happen: it gets a time.
        QVERIFY2(m_a->ip({u"link"_s, u"set"_s, u"ftC"_s, u"up"_s}, &error), qPrintable(error));
        const auto up = findByName(*snapshotIn(*m_a, *m_helperA).table, u"ftC"_s);
        QVERIFY(up);
        QCOMPARE(up->AdminStatus(), 1);
        QVERIFY(up->LastChange() != 0);

        // Deleting one end deletes the pair.
        QVERIFY2(m_a->ip({u"link"_s, u"delete"_s, u"ftC"_s}, &error), qPrintable(error));
        const auto without = snapshotIn(*m_a, *m_helperA).table;
        QVERIFY(!findByName(*without, u"ftC"_s));
        QVERIFY(!findByName(*without, u"ftD"_s));
        QCOMPARE(without->Count(), with->Count() - 2);
        QVERIFY(findByName(*with, u"ftC"_s)); // the earlier snapshot is unchanged
    }

    void aTableLargerThanOneAnswerIsReadWhole()
    {
        if (!m_a)
            QSKIP(qPrintable(m_skipReason));
        QString error;
        // 22 pairs: 44 links, more than the kernel puts into one answer.
        for (int i = 0; i < 22; ++i) {
            QVERIFY2(m_a->ip({u"link"_s, u"add"_s, u"ftM%1"_s.arg(i), u"type"_s, u"veth"_s, u"peer"_s,
                              u"name"_s, u"ftN%1"_s.arg(i)},
                             &error),
                     qPrintable(error));
        }
        const Snapshot snapshot = snapshotIn(*m_a, *m_helperA);
        QProcess ip;
        ip.start(u"ip"_s, {u"-n"_s, m_a->name(), u"-j"_s, u"link"_s, u"show"_s});
        QVERIFY(ip.waitForFinished(5000));
        const QJsonArray links = QJsonDocument::fromJson(ip.readAllStandardOutput()).array();
        QVERIFY(links.size() >= 46);
        QCOMPARE(snapshot.table->Count(), links.size());
        std::uint32_t received = 0;
        for (int i = 0; i < links.size(); ++i) {
            const auto record = snapshot.table->Item(i + 1);
            QCOMPARE(record->InterfaceName(), links[i].toObject().value(u"ifname").toString());
            received += u32(record->OctetsReceived());
        }
        QCOMPARE(u32(snapshot.received), received);
        for (int i = 0; i < 22; ++i)
            QVERIFY2(m_a->ip({u"link"_s, u"delete"_s, u"ftM%1"_s.arg(i)}, &error), qPrintable(error));
    }

    void protocolCountsFollowTheTables()
    {
        if (!m_a)
            QSKIP(qPrintable(m_skipReason));
        // Sockets and files are opened on the first query, inside namespace b.
        const auto source = m_b->run([] { return makeLinuxProtocolStatsSource(); });
        const auto query = [&] {
            return m_b->run([&] {
                MibIpStats ip;
                const std::int32_t status = source->GetIpStatistics(ip);
                return u"status %1, %2 links, %3 addresses, %4 routes"_s.arg(status)
                    .arg(ip.dwNumIf)
                    .arg(ip.dwNumAddr)
                    .arg(ip.dwNumRoutes);
            });
        };
        // What "ip" shows of the same tables.
        const auto shown = [&] {
            const auto lines = [&](const QStringList& args) {
                QProcess ip;
                ip.start(u"ip"_s, QStringList{u"-n"_s, m_b->name()} + args);
                return ip.waitForFinished(5000) ? ip.readAllStandardOutput().count('\n') : -1;
            };
            return u"status 0, %1 links, %2 addresses, %3 routes"_s.arg(lines({u"-o"_s, u"link"_s}))
                .arg(lines({u"-o"_s, u"-4"_s, u"addr"_s}))
                .arg(lines({u"-4"_s, u"route"_s, u"show"_s, u"table"_s, u"all"_s}));
        };
        // lo and the end of the pair; one address; its subnet route plus the local table's
        // local and broadcast routes.
        QCOMPARE(query(), u"status 0, 2 links, 1 addresses, 3 routes"_s);
        QCOMPARE(query(), u"status 0, 2 links, 1 addresses, 3 routes"_s);

        // Every change shows in the next query.
        QString error;
        const QList<QStringList> changes{
            {u"addr"_s, u"add"_s, u"169.254.202.1/24"_s, u"dev"_s, VethRig::linkB(0)},
            {u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
            {u"route"_s, u"add"_s, u"169.254.203.0/24"_s, u"via"_s, VethRig::addressA(0), u"table"_s,
             u"100"_s},
            {u"link"_s, u"add"_s, u"ftE"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"ftF"_s},
            {u"link"_s, u"delete"_s, u"ftE"_s},
            {u"addr"_s, u"del"_s, u"169.254.202.1/24"_s, u"dev"_s, VethRig::linkB(0)},
            {u"link"_s, u"set"_s, u"lo"_s, u"down"_s},
        };
        for (const QStringList& change : changes) {
            QVERIFY2(m_b->ip(change, &error), qPrintable(error));
            QCOMPARE(query(), shown());
        }
    }
};

QTEST_GUILESS_MAIN(TestIfTableLinux)
#include "tst_iftable_linux.moc"
