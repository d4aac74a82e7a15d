// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The byte counters of the running kernel's interfaces, from one rtnetlink
// RTM_GETSTATS dump per read that asks for the 64-bit link statistics and
// nothing else: no names, addresses or flags are built or parsed four times
// a second.
//
// A statistics message names its link by index only. The names and types
// come from an RTM_GETLINK dump taken at the first read and then only when
// the kernel announces a change of the link table, or when a statistics
// message names a link that the last dump did not have (one that came in
// between).

#include "CounterSource.h"
#include "LinkMessage.h"
#include "Netlink.h"

#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>

namespace ft {

namespace {

constexpr int kDumpAttempts = 3;

const nlattr* firstAttribute(const nlmsghdr* nlh, std::size_t headerSize)
{
    return static_cast<const nlattr*>(mnl_nlmsg_get_payload_offset(nlh, headerSize));
}

bool attributeOk(const nlmsghdr* nlh, const nlattr* attr)
{
    const auto* tail = static_cast<const char*>(mnl_nlmsg_get_payload_tail(nlh));
    return mnl_attr_ok(attr, static_cast<int>(tail - reinterpret_cast<const char*>(attr)));
}

struct KnownLink
{
    QString name;
    std::string rawName;
    std::uint32_t type = 0;
};

class LinuxCounterSource final : public CounterSource
{
public:
    bool readCounters(std::vector<LinkCounters>& links) override
    {
        // The watch opens before the first dump of the names, so no change
        // made after that dump can go unannounced.
        if (m_watch.changed() || !m_linksRead) {
            m_linksRead = readLinks();
        }
        for (int attempt = 0; m_linksRead && attempt < kDumpAttempts; ++attempt) {
            links.clear();
            bool unknownLink = false;
            if_stats_msg request{};
            request.family = AF_UNSPEC;
            request.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
            const auto result =
                m_socket.dumpWith(RTM_GETSTATS, &request, sizeof request, [&](const nlmsghdr* nlh) {
                    if (nlh->nlmsg_type == RTM_NEWSTATS && !addLink(nlh, links))
                        unknownLink = true;
                    return MNL_CB_OK;
                });
            if (result == nl::DumpResult::Failed)
                break;
            if (result == nl::DumpResult::Interrupted)
                continue;
            // A link that came after the names were read is left out on the
            // last attempt: it is counted from its next reading on, like any
            // link that appears.
            if (!unknownLink || attempt + 1 == kDumpAttempts)
                return true;
            m_linksRead = readLinks();
        }
        links.clear();
        return false;
    }

private:
    // Adds the link of one statistics message; false when its index has no
    // known name.
    bool addLink(const nlmsghdr* nlh, std::vector<LinkCounters>& links) const
    {
        if (nlh->nlmsg_len < mnl_nlmsg_size(sizeof(if_stats_msg)))
            return true;
        const auto* header = static_cast<const if_stats_msg*>(mnl_nlmsg_get_payload(nlh));
        const auto known = m_links.find(header->ifindex);
        if (known == m_links.end())
            return false;
        for (const nlattr* attr = firstAttribute(nlh, sizeof(if_stats_msg)); attributeOk(nlh, attr);
             attr = mnl_attr_next(attr)) {
            if (mnl_attr_get_type(attr) != IFLA_STATS_LINK_64 ||
                mnl_attr_get_payload_len(attr) < sizeof(rtnl_link_stats64))
                continue;
            // Only the two byte counters are taken out of the statistics.
            const auto* stats = static_cast<const char*>(mnl_attr_get_payload(attr));
            std::uint64_t received = 0;
            std::uint64_t sent = 0;
            std::memcpy(&received, stats + offsetof(rtnl_link_stats64, rx_bytes), sizeof received);
            std::memcpy(&sent, stats + offsetof(rtnl_link_stats64, tx_bytes), sizeof sent);
            links.push_back(
                LinkCounters{known->second.name, header->ifindex, known->second.type, received, sent});
            return true;
        }
        // A link without statistics has nothing to count.
        return true;
    }

    bool readLinks()
    {
        for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
            std::unordered_map<std::uint32_t, KnownLink> links;
            links.reserve(m_links.size());
            const auto result =
                m_socket.dump(RTM_GETLINK, AF_UNSPEC, sizeof(ifinfomsg), [&](const nlmsghdr* nlh) {
                    if (nlh->nlmsg_type == RTM_NEWLINK)
                        addKnownLink(nlh, links);
                    return MNL_CB_OK;
                });
            if (result == nl::DumpResult::Failed)
                return false;
            if (result == nl::DumpResult::Ok) {
                m_links = std::move(links);
                return true;
            }
        }
        return false;
    }

    void addKnownLink(const nlmsghdr* nlh, std::unordered_map<std::uint32_t, KnownLink>& links) const
    {
        if (nlh->nlmsg_len < mnl_nlmsg_size(sizeof(ifinfomsg)))
            return;
        const auto* info = static_cast<const ifinfomsg*>(mnl_nlmsg_get_payload(nlh));
        const char* name = nullptr;
        for (const nlattr* attr = firstAttribute(nlh, sizeof(ifinfomsg)); attributeOk(nlh, attr);
             attr = mnl_attr_next(attr)) {
            if (mnl_attr_get_type(attr) == IFLA_IFNAME && mnl_attr_validate(attr, MNL_TYPE_NUL_STRING) >= 0) {
                name = mnl_attr_get_str(attr);
                break;
            }
        }
        if (name == nullptr)
            return;
        const auto index = static_cast<std::uint32_t>(info->ifi_index);
        // The type of a link seen before under the same name is kept: it
        // costs file look-ups to find out.
        const auto before = m_links.find(index);
        if (before != m_links.end() && before->second.rawName == name) {
            links.emplace(index, before->second);
            return;
        }
        KnownLink link;
        link.rawName = name;
        link.name = QString::fromUtf8(name);
        link.type = nl::interfaceType(info->ifi_type, link.rawName);
        links.emplace(index, std::move(link));
    }

    nl::RouteSocket m_socket;
    nl::TableChangeWatch m_watch{RTMGRP_LINK};
    std::unordered_map<std::uint32_t, KnownLink> m_links; // by ifindex
    bool m_linksRead = false;
};

} // namespace

std::unique_ptr<CounterSource> makeLinuxCounterSource()
{
    return std::make_unique<LinuxCounterSource>();
}

} // namespace ft
