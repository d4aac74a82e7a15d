// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LinkMessage.h"

#include <libmnl/libmnl.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ft::nl {

namespace {

// IANA ifType codes the table uses.
enum IfType : std::uint32_t
{
    IfTypeOther = 1,
    IfTypeEthernet = 6,
    IfTypePpp = 23,
    IfTypeLoopback = 24,
    IfTypeWireless = 71,
    IfTypeTunnel = 131,
};

// Only existence is tested, so a directory or a link to one counts as well as a file. Any failure,
// such as an interface that has just gone, reads as absent, and interfaceType then answers
// Ethernet.
bool sysfsEntryExists(const std::string& name, const char* entry)
{
    const std::string path = "/sys/class/net/" + name + '/' + entry;
    return ::access(path.c_str(), F_OK) == 0;
}

// Operational status codes of the table.
enum OperStatus : std::uint32_t
{
    OperNonOperational = 0,
    OperDisconnected = 2,
    OperConnecting = 3,
    OperOperational = 5,
};

// The administrative flag is checked first and overrides the kernel's state: a link without IFF_UP
// is non-operational even if its state still says IF_OPER_UP.
std::uint32_t operStatus(std::uint8_t kernelState, unsigned int flags)
{
    if (!(flags & IFF_UP))
        return OperNonOperational;
    switch (kernelState) {
    case IF_OPER_UP:
        return OperOperational;
    case IF_OPER_UNKNOWN:
        // Loopback and tun devices never report a state of their own: a
        // running one works.
        return (flags & IFF_RUNNING) ? OperOperational : OperDisconnected;
    case IF_OPER_DORMANT:
        return OperConnecting;
    case IF_OPER_DOWN:
    case IF_OPER_LOWERLAYERDOWN:
        return OperDisconnected;
    // IF_OPER_NOTPRESENT and IF_OPER_TESTING end here, as does any value the kernel headers do not
    // name.
    default:
        return OperNonOperational;
    }
}

// Called by libmnl for each attribute; data must be an array of IFLA_MAX + 1 pointers. A type
// above IFLA_MAX, as a newer kernel may send, is skipped because storing it would write past the
// array. If a type comes twice, the later one wins.
int collectAttribute(const nlattr* attr, void* data)
{
    auto* tb = static_cast<const nlattr**>(data);
    const int type = mnl_attr_get_type(attr);
    if (mnl_attr_type_valid(attr, IFLA_MAX) > 0)
        tb[type] = attr;
    return MNL_CB_OK;
}

// Kept apart from collectAttribute because the array for nested attributes is shorter, so the
// bound must be IFLA_INFO_MAX.
int collectInfoAttribute(const nlattr* attr, void* data)
{
    auto* tb = static_cast<const nlattr**>(data);
    if (mnl_attr_type_valid(attr, IFLA_INFO_MAX) > 0)
        tb[mnl_attr_get_type(attr)] = attr;
    return MNL_CB_OK;
}

// Gives null for an attribute that is absent, empty or not ended by a NUL, so callers can read the
// result as a C string. The text is not copied: it lies in the message.
const char* stringAttribute(const nlattr* attr)
{
    if (!attr || mnl_attr_validate(attr, MNL_TYPE_NUL_STRING) < 0)
        return nullptr;
    return mnl_attr_get_str(attr);
}

// Prefers the 64-bit statistics and falls back to the 32-bit ones; with neither, the row's
// counters stay as they were.
void fillCounters(const nlattr* const* tb, IfRow& row)
{
    rtnl_link_stats64 stats{};
    if (tb[IFLA_STATS64]) {
        // The structure's size differs between kernel versions: a shorter one leaves the remaining
        // fields zero, a longer one is cut. Copying also avoids reading 64-bit fields in place, as
        // netlink aligns attributes to 4 bytes only.
        const std::size_t length =
            std::min<std::size_t>(mnl_attr_get_payload_len(tb[IFLA_STATS64]), sizeof stats);
        std::memcpy(&stats, mnl_attr_get_payload(tb[IFLA_STATS64]), length);
    } else if (tb[IFLA_STATS]) {
        rtnl_link_stats narrow{};
        const std::size_t length =
            std::min<std::size_t>(mnl_attr_get_payload_len(tb[IFLA_STATS]), sizeof narrow);
        std::memcpy(&narrow, mnl_attr_get_payload(tb[IFLA_STATS]), length);
        stats.rx_packets = narrow.rx_packets;
        stats.tx_packets = narrow.tx_packets;
        stats.rx_bytes = narrow.rx_bytes;
        stats.tx_bytes = narrow.tx_bytes;
        stats.rx_errors = narrow.rx_errors;
        stats.tx_errors = narrow.tx_errors;
        stats.rx_dropped = narrow.rx_dropped;
        stats.tx_dropped = narrow.tx_dropped;
        stats.multicast = narrow.multicast;
        stats.rx_missed_errors = narrow.rx_missed_errors;
    } else {
        return;
    }
    // Counters wrap at 2^32: 4294967301 bytes become 5.
    const auto low32 = [](std::uint64_t value) {
        return static_cast<std::uint32_t>(value);
    };
    row.inOctets = low32(stats.rx_bytes);
    // The kernel counts multicast (and broadcast) among all packets.
    row.inUcastPkts = low32(stats.rx_packets >= stats.multicast ? stats.rx_packets - stats.multicast : 0);
    // With 100 packets received, 30 of them multicast, the unicast count above is 70 and this one
    // 30. Were multicast the larger, the unicast count would be 0 rather than a wrapped number.
    row.inNUcastPkts = low32(stats.multicast);
    row.inDiscards = low32(stats.rx_dropped + stats.rx_missed_errors);
    row.inErrors = low32(stats.rx_errors);
    row.outOctets = low32(stats.tx_bytes);
    // Sent multicast is not counted apart, so every sent packet is unicast.
    row.outUcastPkts = low32(stats.tx_packets);
    row.outDiscards = low32(stats.tx_dropped);
    row.outErrors = low32(stats.tx_errors);
}

std::string_view kindOf(const nlattr* linkInfo)
{
    if (!linkInfo || mnl_attr_validate(linkInfo, MNL_TYPE_NESTED) < 0)
        return {};
    const nlattr* info[IFLA_INFO_MAX + 1] = {};
    mnl_attr_parse_nested(linkInfo, collectInfoAttribute, info);
    const char* kind = stringAttribute(info[IFLA_INFO_KIND]);
    // A string_view must not be built from a null pointer, hence the test.
    return kind ? std::string_view(kind) : std::string_view();
}

} // namespace

// MTU, address and counters are written only when the message has them, so the caller must pass a
// fresh row or values of an earlier link would remain.
bool readLinkMessage(const nlmsghdr* nlh, IfRow& row, LinkFacts& facts)
{
    if (nlh->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        return false;
    const auto* ifi = static_cast<const ifinfomsg*>(mnl_nlmsg_get_payload(nlh));
    const nlattr* tb[IFLA_MAX + 1] = {};
    mnl_attr_parse(nlh, sizeof(ifinfomsg), collectAttribute, tb);
    // libmnl walks attributes up to the message's aligned end; an attribute
    // that reaches past the length the message states (into its padding, or
    // past the end of what was received) is not taken.
    const char* const end = reinterpret_cast<const char*>(nlh) + nlh->nlmsg_len;
    // The loop variable is a reference, so clearing it empties the table's slot. In a message of
    // 101 bytes, an attribute at offset 92 with length 9 is kept; with length 12 it ends at 104
    // and is dropped.
    for (const nlattr*& attr : tb) {
        if (attr && reinterpret_cast<const char*>(attr) + attr->nla_len > end)
            attr = nullptr;
    }

    row.index = static_cast<std::uint32_t>(ifi->ifi_index);
    row.adminStatus = (ifi->ifi_flags & IFF_UP) ? 1 : 2;

    if (tb[IFLA_MTU] && mnl_attr_validate(tb[IFLA_MTU], MNL_TYPE_U32) >= 0)
        row.mtu = mnl_attr_get_u32(tb[IFLA_MTU]);

    // An address longer than the row's array is cut, and physAddrLen gives the bytes copied, not
    // the original length.
    if (tb[IFLA_ADDRESS]) {
        const std::size_t length =
            std::min<std::size_t>(mnl_attr_get_payload_len(tb[IFLA_ADDRESS]), row.physAddr.size());
        std::memcpy(row.physAddr.data(), mnl_attr_get_payload(tb[IFLA_ADDRESS]), length);
        row.physAddrLen = static_cast<std::uint32_t>(length);
    }

    fillCounters(tb, row);

    // Set before the attribute is looked at, so that without one operStatus decides by
    // IFF_RUNNING.
    facts.kernelState = IF_OPER_UNKNOWN;
    if (tb[IFLA_OPERSTATE] && mnl_attr_validate(tb[IFLA_OPERSTATE], MNL_TYPE_U8) >= 0)
        facts.kernelState = mnl_attr_get_u8(tb[IFLA_OPERSTATE]);
    row.operStatus = operStatus(facts.kernelState, ifi->ifi_flags);

    facts.name = stringAttribute(tb[IFLA_IFNAME]);
    facts.alias = stringAttribute(tb[IFLA_IFALIAS]);
    facts.kind = kindOf(tb[IFLA_LINKINFO]);
    facts.arphrd = ifi->ifi_type;
    facts.flags = ifi->ifi_flags;
    return true;
}

std::uint32_t interfaceType(unsigned short arphrd, const std::string& name)
{
    switch (arphrd) {
    case ARPHRD_ETHER:
        // Wireless links normally report the Ethernet hardware type too, so only sysfs tells them
        // apart. The name matters in this case alone.
        return sysfsEntryExists(name, "wireless") || sysfsEntryExists(name, "phy80211") ? IfTypeWireless
                                                                                        : IfTypeEthernet;
    case ARPHRD_LOOPBACK:
        return IfTypeLoopback;
    case ARPHRD_PPP:
        return IfTypePpp;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_IP6GRE:
    // Devices without a link-layer header, such as tun in IP mode, report this type.
    case ARPHRD_NONE:
        return IfTypeTunnel;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        return IfTypeWireless;
    default:
        return IfTypeOther;
    }
}

} // namespace ft::nl
