// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Link messages of the kernel turned into table rows, with messages built
// here: counters beyond 32 bits, old kernels, damaged or missing attributes.

#include "platform-linux/LinkMessage.h"

#include <QTest>

#include <libmnl/libmnl.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <array>

using namespace ft;
using namespace Qt::StringLiterals;

namespace {

// A RTM_NEWLINK message built attribute by attribute.
class LinkMessage
{
public:
    // Writes the fixed part of the message: the netlink header, then the link header. Both must be
    // in place before the first attribute, because libmnl appends at the end given by nlmsg_len
    // and raises that length with every addition.
    LinkMessage(int index, unsigned int flags, unsigned short arphrd = ARPHRD_ETHER)
    {
        m_nlh = mnl_nlmsg_put_header(m_buffer.data());
        m_nlh->nlmsg_type = RTM_NEWLINK;
        auto* ifi = static_cast<ifinfomsg*>(mnl_nlmsg_put_extra_header(m_nlh, sizeof(ifinfomsg)));
        ifi->ifi_index = index;
        ifi->ifi_flags = flags;
        ifi->ifi_type = arphrd;
    }
    nlmsghdr* nlh() { return m_nlh; }

private:
    // The alignment lets the header be written straight into the char array. The attribute calls
    // used in these tests do not check for room, so a larger message needs a larger buffer.
    alignas(nlmsghdr) std::array<char, 4096> m_buffer{};
    // Points into m_buffer of the same object, so a message has to be used in place and not
    // copied.
    nlmsghdr* m_nlh;
};

// Added to a counter, it must leave no trace in the row, which keeps the low 32 bits.
constexpr std::uint64_t k2To32 = 4294967296ull;

} // namespace

// Each test builds one message, lets readLinkMessage fill a row and the facts, and compares both.
// Nothing is asked of the running kernel.
class TestLinkMessage : public QObject
{
    Q_OBJECT

private slots:
    void aFullMessage()
    {
        LinkMessage message(7, IFF_UP | IFF_RUNNING | IFF_LOWER_UP);
        nlmsghdr* nlh = message.nlh();
        mnl_attr_put_strz(nlh, IFLA_IFNAME, "enp3s0");
        mnl_attr_put_strz(nlh, IFLA_IFALIAS, "uplink");
        mnl_attr_put_u32(nlh, IFLA_MTU, 9000);
        const std::uint8_t mac[6] = {0x00, 0x0C, 0x29, 0x1A, 0x2B, 0x3C};
        mnl_attr_put(nlh, IFLA_ADDRESS, sizeof mac, mac);
        mnl_attr_put_u8(nlh, IFLA_OPERSTATE, IF_OPER_UP);
        rtnl_link_stats64 stats{};
        stats.rx_bytes = 5018324709ull; // low 32 bits: 723357413
        // Three full turns of a 32-bit counter plus 17, so the row must show 17.
        stats.tx_bytes = 3 * k2To32 + 17;
        stats.rx_packets = k2To32 + 100;
        // The received packets above include the multicast ones, so the row's unicast count is the
        // difference of the two.
        stats.multicast = 40;
        stats.tx_packets = 55;
        stats.rx_dropped = 2;
        stats.rx_missed_errors = 3;
        stats.tx_dropped = 4;
        stats.rx_errors = 5;
        stats.tx_errors = 6;
        mnl_attr_put(nlh, IFLA_STATS64, sizeof stats, &stats);
        // The kind is nested inside the link info. The outer length is only filled in by
        // mnl_attr_nest_end, so the inner attribute must be put between the two calls.
        nlattr* linkInfo = mnl_attr_nest_start(nlh, IFLA_LINKINFO);
        mnl_attr_put_strz(nlh, IFLA_INFO_KIND, "veth");
        mnl_attr_nest_end(nlh, linkInfo);

        IfRow row;
        nl::LinkFacts facts;
        QVERIFY(nl::readLinkMessage(nlh, row, facts));
        QCOMPARE(row.index, 7u);
        QCOMPARE(row.mtu, 9000u);
        QCOMPARE(row.physAddrLen, 6u);
        QCOMPARE(row.physAddr[0], 0x00);
        QCOMPARE(row.physAddr[5], 0x3C);
        QCOMPARE(row.adminStatus, 1u);
        QCOMPARE(row.operStatus, 5u);
        QCOMPARE(row.inOctets, 723357413u);
        QCOMPARE(row.outOctets, 17u);
        QCOMPARE(row.inUcastPkts, 60u); // (2^32 + 100 - 40) modulo 2^32
        QCOMPARE(row.inNUcastPkts, 40u);
        // Two dropped plus three missed packets; the row has one field for both.
        QCOMPARE(row.inDiscards, 5u);
        QCOMPARE(row.inErrors, 5u);
        QCOMPARE(row.outUcastPkts, 55u);
        // No separate count of sent multicast packets is available here, so all 55 sent packets
        // are in the unicast field and this one stays 0.
        QCOMPARE(row.outNUcastPkts, 0u);
        QCOMPARE(row.outDiscards, 4u);
        QCOMPARE(row.outErrors, 6u);
        QCOMPARE(QString::fromUtf8(facts.name), u"enp3s0"_s);
        QCOMPARE(QString::fromUtf8(facts.alias), u"uplink"_s);
        QCOMPARE(facts.kind, std::string_view("veth"));
        QCOMPARE(facts.arphrd, static_cast<unsigned short>(ARPHRD_ETHER));
    }

    void onlyThe32BitCountersOfAnOldKernel()
    {
        LinkMessage message(3, IFF_UP | IFF_RUNNING);
        rtnl_link_stats stats{};
        // Above the signed 32-bit maximum of 2147483647 but within the unsigned range, so it must
        // arrive unchanged.
        stats.rx_bytes = 4000000000u;
        stats.tx_bytes = 123;
        stats.rx_packets = 9;
        stats.multicast = 2;
        mnl_attr_put(message.nlh(), IFLA_STATS, sizeof stats, &stats);
        IfRow row;
        nl::LinkFacts facts;
        QVERIFY(nl::readLinkMessage(message.nlh(), row, facts));
        QCOMPARE(row.inOctets, 4000000000u);
        QCOMPARE(row.outOctets, 123u);
        // The 32-bit counters are split in the same way as the 64-bit ones: 9 packets less 2
        // multicast.
        QCOMPARE(row.inUcastPkts, 7u);
    }

    void damagedOrMissingFieldsKeepTheirDefaults()
    {
        LinkMessage message(4, IFF_UP | IFF_RUNNING, ARPHRD_INFINIBAND);
        nlmsghdr* nlh = message.nlh();
        mnl_attr_put_u16(nlh, IFLA_MTU, 1500); // wrong size for the MTU
        const std::uint8_t address[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        mnl_attr_put(nlh, IFLA_ADDRESS, sizeof address, address);
        mnl_attr_put(nlh, IFLA_IFNAME, 3, "ib0"); // no terminating NUL
        rtnl_link_stats64 stats{};
        stats.rx_packets = 5;
        // 5 - 9 would wrap to a number near 2^32. The unicast count stops at 0 instead, while the
        // multicast count is still passed on as 9.
        stats.multicast = 9; // more multicast than packets
        stats.rx_bytes = 77;
        mnl_attr_put(nlh, IFLA_STATS64, sizeof stats, &stats);
        IfRow row;
        nl::LinkFacts facts;
        // A damaged attribute costs only its own field; the message still counts as a row and the
        // good attributes are used.
        QVERIFY(nl::readLinkMessage(nlh, row, facts));
        QCOMPARE(row.index, 4u);
        QCOMPARE(row.mtu, 0u);
        QCOMPARE(row.physAddrLen, 8u); // the row holds at most 8 bytes
        QCOMPARE(row.physAddr[7], 8);
        QVERIFY(facts.name == nullptr);
        QCOMPARE(row.inOctets, 77u);
        QCOMPARE(row.inUcastPkts, 0u);
        QCOMPARE(row.inNUcastPkts, 9u);
        // No state reported: a running link counts as working.
        QCOMPARE(row.operStatus, 5u);
    }

    void aMessageTooShortForALinkIsNoRow()
    {
        LinkMessage message(1, IFF_UP);
        // Only the stated length is cut, to four bytes less than a whole ifinfomsg; the buffer
        // still holds index 1. The reader has to go by the length and not by what lies behind it.
        message.nlh()->nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg) - 4);
        IfRow row;
        nl::LinkFacts facts;
        QVERIFY(!nl::readLinkMessage(message.nlh(), row, facts));
        // The row is left untouched on refusal, or the index would be 1.
        QCOMPARE(row.index, 0u);
    }

    // The result depends on flags and kernel state together. IF_OPER_DOWN gives 0 when the link is
    // switched off but 2 when it is up without a carrier, and IF_OPER_UNKNOWN gives 5 or 2
    // depending on whether the link is running.
    void operationalStatus_data()
    {
        QTest::addColumn<unsigned int>("flags");
        QTest::addColumn<int>("kernelState");
        QTest::addColumn<quint32>("expected");
        const unsigned int up = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
        QTest::newRow("up") << up << int(IF_OPER_UP) << 5u;
        QTest::newRow("switched off") << 0u << int(IF_OPER_DOWN) << 0u;
        QTest::newRow("cable out") << unsigned(IFF_UP) << int(IF_OPER_DOWN) << 2u;
        QTest::newRow("lower layer down") << unsigned(IFF_UP) << int(IF_OPER_LOWERLAYERDOWN) << 2u;
        // The reported state goes before the flags: these are the same flags as in the "up" row,
        // yet the result is 3.
        QTest::newRow("dormant (wireless associating)") << up << int(IF_OPER_DORMANT) << 3u;
        QTest::newRow("loopback: unknown but running") << up << int(IF_OPER_UNKNOWN) << 5u;
        QTest::newRow("unknown and not running") << unsigned(IFF_UP) << int(IF_OPER_UNKNOWN) << 2u;
        QTest::newRow("not present") << unsigned(IFF_UP) << int(IF_OPER_NOTPRESENT) << 0u;
    }
    void operationalStatus()
    {
        QFETCH(unsigned int, flags);
        QFETCH(int, kernelState);
        QFETCH(quint32, expected);
        LinkMessage message(2, flags);
        // The state travels as a one-byte attribute, hence the cast from the int column.
        mnl_attr_put_u8(message.nlh(), IFLA_OPERSTATE, static_cast<std::uint8_t>(kernelState));
        IfRow row;
        nl::LinkFacts facts;
        QVERIFY(nl::readLinkMessage(message.nlh(), row, facts));
        QCOMPARE(row.operStatus, expected);
        // The administrative status follows IFF_UP alone: 1 when it is set, 2 when not, whatever
        // state the kernel reports in the rows above.
        QCOMPARE(row.adminStatus, (flags & IFF_UP) ? 1u : 2u);
    }
};

QTEST_GUILESS_MAIN(TestLinkMessage)
#include "tst_linkmessage.moc"
