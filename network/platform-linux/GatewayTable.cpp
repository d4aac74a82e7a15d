// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GatewayTable.h"

#include "platform-linux/Netlink.h"

#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <map>
#include <utility>

namespace ft {

// Finds the hardware address of an interface's IPv4 default gateway by joining two kernel tables
// read over netlink. When the change watch reports something, gatewayAddress() first dumps the
// routes into a map from interface index to gateway, then dumps the neighbours and keeps the
// entries that match it. The result is stored by interface name, and until the next change a
// lookup costs only a hash access. The order matters, since the neighbours are filtered by the
// routes.
struct GatewayTable::Watch
{
    nl::RouteSocket socket;
    nl::TableChangeWatch changes{RTMGRP_IPV4_ROUTE | RTMGRP_NEIGH};
};

namespace {

using Gateways = std::map<int, std::uint32_t>; // interface index -> IPv4 gateway

// Up to 32 attributes of one message by type (later ones of a type win).
struct Attributes
{
    // These point into the message itself, so they hold only while its callback runs. A type that
    // was not sent stays null.
    const nlattr* byType[32] = {};

    Attributes(const nlmsghdr* nlh, std::size_t headerSize)
    {
        mnl_attr_parse(
            nlh, static_cast<unsigned>(headerSize),
            [](const nlattr* attr, void* data) {
                const auto type = mnl_attr_get_type(attr);
                // Keeps the index inside the array; higher types are skipped without ending the
                // parse.
                if (type < 32)
                    static_cast<Attributes*>(data)->byType[type] = attr;
                return MNL_CB_OK;
            },
            this);
    }
    const nlattr* operator[](int type) const { return byType[type]; }
};

bool readDefaultRoutes(nl::RouteSocket& socket, Gateways& gateways)
{
    rtmsg header{};
    header.rtm_family = AF_INET;
    const nl::DumpResult result =
        socket.dumpWith(RTM_GETROUTE, &header, sizeof header, [&gateways](const nlmsghdr* nlh) {
            const auto* route = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(nlh));
            // A destination length of 0 is the default route. Asking for unicast leaves out
            // defaults that only reject or drop packets.
            if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
                return MNL_CB_OK;
            const Attributes attrs(nlh, sizeof(rtmsg));
            // The header field is one byte wide, so a table such as 1000 is given in full only by
            // RTA_TABLE, which therefore takes precedence.
            std::uint32_t table = route->rtm_table;
            int device = 0;
            std::uint32_t gateway = 0;
            if (attrs[RTA_TABLE] && mnl_attr_get_payload_len(attrs[RTA_TABLE]) == 4)
                table = mnl_attr_get_u32(attrs[RTA_TABLE]);
            if (attrs[RTA_OIF] && mnl_attr_get_payload_len(attrs[RTA_OIF]) == 4)
                device = static_cast<int>(mnl_attr_get_u32(attrs[RTA_OIF]));
            // Copied as is, in network byte order; the neighbour's address is copied the same way,
            // so the two compare without swapping. A route without a gateway keeps 0 and is not
            // stored.
            if (attrs[RTA_GATEWAY] && mnl_attr_get_payload_len(attrs[RTA_GATEWAY]) == 4)
                std::memcpy(&gateway, mnl_attr_get_payload(attrs[RTA_GATEWAY]), 4);
            // The main table's default routes; the first (best) one per device.
            if (table == RT_TABLE_MAIN && device > 0 && gateway != 0)
                gateways.emplace(device, gateway);
            return MNL_CB_OK;
        });
    return result == nl::DumpResult::Ok;
}

bool readNeighbours(nl::RouteSocket& socket, const Gateways& gateways, QHash<QString, QString>& out)
{
    ndmsg header{};
    header.ndm_family = AF_INET;
    const nl::DumpResult result =
        socket.dumpWith(RTM_GETNEIGH, &header, sizeof header, [&gateways, &out](const nlmsghdr* nlh) {
            const auto* neighbour = static_cast<const ndmsg*>(mnl_nlmsg_get_payload(nlh));
            const auto gateway = gateways.find(neighbour->ndm_ifindex);
            // The state is a set of bits. In these two the kernel has no working address for the
            // neighbour.
            if (gateway == gateways.end() || (neighbour->ndm_state & (NUD_INCOMPLETE | NUD_FAILED)) != 0)
                return MNL_CB_OK;
            const Attributes attrs(nlh, sizeof(ndmsg));
            std::uint32_t destination = 0;
            QByteArray hardware;
            if (attrs[NDA_DST] && mnl_attr_get_payload_len(attrs[NDA_DST]) == 4)
                std::memcpy(&destination, mnl_attr_get_payload(attrs[NDA_DST]), 4);
            if (attrs[NDA_LLADDR])
                hardware = QByteArray(static_cast<const char*>(mnl_attr_get_payload(attrs[NDA_LLADDR])),
                                      static_cast<int>(mnl_attr_get_payload_len(attrs[NDA_LLADDR])));
            // Only the gateway's own entry counts, not other hosts on the link. An address of
            // nothing but zeros names no device: six zero bytes out of six are refused, five out
            // of six pass.
            if (destination != gateway->second || hardware.isEmpty() ||
                hardware.count('\0') == hardware.size())
                return MNL_CB_OK;
            char name[IF_NAMESIZE] = {};
            // Fails when the interface went away after the dump; the entry is then skipped.
            if (if_indextoname(static_cast<unsigned>(neighbour->ndm_ifindex), name) == nullptr)
                return MNL_CB_OK;
            // The bytes 02 1a 3c become "02:1a:3c".
            out.insert(QString::fromUtf8(name), QString::fromLatin1(hardware.toHex(':')));
            return MNL_CB_OK;
        });
    return result == nl::DumpResult::Ok;
}

} // namespace

GatewayTable::GatewayTable() : m_watch(std::make_unique<Watch>()) {}

GatewayTable::~GatewayTable() = default;

QString GatewayTable::gatewayAddress(const QString& interfaceName)
{
    if (m_watch->changes.changed()) {
        // A dump cut short by a change is asked again a few times; what
        // cannot be read leaves the gateways unknown until the next change.
        m_addresses.clear();
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Both maps are new for each attempt, so entries from a dump that broke off never mix
            // with the next one.
            Gateways gateways;
            QHash<QString, QString> addresses;
            // No default route is a valid answer: the neighbour dump is skipped and the empty
            // result ends the loop.
            if (readDefaultRoutes(m_watch->socket, gateways) &&
                (gateways.empty() || readNeighbours(m_watch->socket, gateways, addresses))) {
                m_addresses = std::move(addresses);
                break;
            }
        }
    }
    // An interface without a known gateway address gives an empty string, which networkOf() turns
    // into a default Network.
    return m_addresses.value(interfaceName);
}

} // namespace ft
