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
//
// The announcements are read, not only noticed: a link's delete notice
// carries its last counters. A link deleted and made again under the same
// index and name between two reads (the program stopped, the machine
// suspended) is marked remade with those counters, so its old growth is not
// lost and its new counters are not taken for a reset. When announcements
// came while the statistics were dumped, it cannot be told whether the dump
// saw the old or the new link, and the dump is taken again.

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
#include <utility>
#include <vector>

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

// The kernel's announcements of changes to the link table (RTMGRP_LINK),
// with what the delete notices say of the links that went.
class LinkNotices
{
public:
    // What was announced of the links deleted under one index since the
    // last read.
    struct Ended
    {
        std::string name;
        std::uint64_t received = 0; // the first deleted link's last counters
        std::uint64_t sent = 0;
        std::uint64_t laterReceived = 0; // whole lives of links made and deleted after it
        std::uint64_t laterSent = 0;
        bool madeAgain = false; // a link of the same name came under the index after the last delete
    };

    // Reads every waiting announcement. True when any came, when some were
    // lost (what was kept of the deleted links is then forgotten: counting
    // goes back to taking a lower counter for a reset) or when there is no
    // watch yet (opening it). Never blocks.
    bool drain()
    {
        return m_watch.read(
            m_buffer,
            [this](const char* message, std::size_t length) {
                mnl_cb_run(message, length, 0, 0, &LinkNotices::onMessage, this);
            },
            [this] { m_ended.clear(); });
    }

    // The links deleted since the last forget(), by index.
    const std::unordered_map<std::uint32_t, Ended>& ended() const { return m_ended; }
    void forget() { m_ended.clear(); }

private:
    static int onMessage(const nlmsghdr* nlh, void* data)
    {
        static_cast<LinkNotices*>(data)->take(nlh);
        return MNL_CB_OK;
    }

    void take(const nlmsghdr* nlh)
    {
        if ((nlh->nlmsg_type != RTM_NEWLINK && nlh->nlmsg_type != RTM_DELLINK) ||
            nlh->nlmsg_len < mnl_nlmsg_size(sizeof(ifinfomsg)))
            return;
        const auto* info = static_cast<const ifinfomsg*>(mnl_nlmsg_get_payload(nlh));
        // A bridge announces its ports' changes too (AF_BRIDGE), without
        // counters; the link's own announcement follows.
        if (info->ifi_family != AF_UNSPEC)
            return;
        const char* name = nullptr;
        const char* stats = nullptr;
        for (const nlattr* attr = firstAttribute(nlh, sizeof(ifinfomsg)); attributeOk(nlh, attr);
             attr = mnl_attr_next(attr)) {
            const auto type = mnl_attr_get_type(attr);
            if (type == IFLA_IFNAME && mnl_attr_validate(attr, MNL_TYPE_NUL_STRING) >= 0)
                name = mnl_attr_get_str(attr);
            else if (type == IFLA_STATS64 && mnl_attr_get_payload_len(attr) >= sizeof(rtnl_link_stats64))
                stats = static_cast<const char*>(mnl_attr_get_payload(attr));
        }
        if (name == nullptr)
            return;
        const auto index = static_cast<std::uint32_t>(info->ifi_index);
        auto found = m_ended.find(index);
        if (nlh->nlmsg_type == RTM_NEWLINK) {
            if (found == m_ended.end())
                return;
            if (found->second.name == name)
                found->second.madeAgain = true;
            else
                m_ended.erase(found); // the index went to another link: nothing to carry over
            return;
        }
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        if (stats == nullptr) {
            // Nothing to carry over: the new link's counters are taken as a
            // reset, as without the announcements.
            if (found != m_ended.end())
                m_ended.erase(found);
            return;
        }
        std::memcpy(&received, stats + offsetof(rtnl_link_stats64, rx_bytes), sizeof received);
        std::memcpy(&sent, stats + offsetof(rtnl_link_stats64, tx_bytes), sizeof sent);
        if (found != m_ended.end() && found->second.name == name && found->second.madeAgain) {
            // A link made and deleted again since the first delete: all it
            // carried counts.
            found->second.laterReceived += received;
            found->second.laterSent += sent;
            found->second.madeAgain = false;
            return;
        }
        Ended& ended = m_ended[index];
        ended = Ended{name, received, sent, 0, 0, false};
    }

    nl::TableChangeWatch m_watch{RTMGRP_LINK};
    std::unordered_map<std::uint32_t, Ended> m_ended;
    // One announcement per datagram; a link's message with its statistics
    // is a few kilobytes.
    alignas(nlmsghdr) char m_buffer[16384];
};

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
        if (m_notices.drain() || !m_linksRead) {
            m_linksRead = readLinks();
        }
        for (int attempt = 0; m_linksRead && attempt < kDumpAttempts; ++attempt) {
            // The reading is written over the one the caller hands back,
            // which held the same links two updates ago.
            std::size_t filled = 0;
            bool unknownLink = false;
            if_stats_msg request{};
            request.family = AF_UNSPEC;
            request.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
            const auto result =
                m_socket.dumpWith(RTM_GETSTATS, &request, sizeof request, [&](const nlmsghdr* nlh) {
                    if (nlh->nlmsg_type == RTM_NEWSTATS && !addLink(nlh, links, filled))
                        unknownLink = true;
                    return MNL_CB_OK;
                });
            links.resize(filled);
            if (result == nl::DumpResult::Failed)
                break;
            if (result == nl::DumpResult::Interrupted)
                continue;
            const bool last = attempt + 1 == kDumpAttempts;
            // Announcements during the dump: the links it gave may be the
            // ones before or after the change. The last attempt gives what
            // it has and carries nothing over.
            if (m_notices.drain()) {
                if (last) {
                    m_notices.forget();
                    return true;
                }
                m_linksRead = readLinks();
                continue;
            }
            // A link that came after the names were read is left out on the
            // last attempt: it is counted from its next reading on, like any
            // link that appears.
            if (!unknownLink || last) {
                markRemade(links);
                return true;
            }
            m_linksRead = readLinks();
        }
        links.clear();
        m_notices.forget();
        return false;
    }

private:
    // Marks the links that were deleted and made again under their index
    // and name since the last read, then forgets the deletes.
    void markRemade(std::vector<LinkCounters>& links)
    {
        const auto& ended = m_notices.ended();
        if (ended.empty())
            return;
        for (LinkCounters& link : links) {
            const auto found = ended.find(link.index);
            if (found == ended.end() || !found->second.madeAgain)
                continue;
            const auto known = m_links.find(link.index);
            if (known == m_links.end() || known->second.rawName != found->second.name)
                continue;
            link.remade = true;
            link.endedReceived = found->second.received;
            link.endedSent = found->second.sent;
            link.laterReceived = found->second.laterReceived;
            link.laterSent = found->second.laterSent;
        }
        m_notices.forget();
    }

    // The known link of an index, found through the one at the same place
    // of the last reading (the kernel lists the links in the same order
    // each time); null for an index without a known name.
    const KnownLink* knownLink(std::uint32_t index, std::size_t place)
    {
        if (place < m_byPlace.size() && m_byPlace[place].first == index)
            return m_byPlace[place].second;
        const auto found = m_links.find(index);
        const KnownLink* link = found == m_links.end() ? nullptr : &found->second;
        if (place >= m_byPlace.size())
            m_byPlace.resize(place + 1);
        m_byPlace[place] = {index, link};
        return link;
    }

    // Writes a link's counters at place filled of the reading.
    static void put(std::vector<LinkCounters>& links, std::size_t& filled, const KnownLink& known,
                    std::uint32_t index, std::uint64_t received, std::uint64_t sent)
    {
        if (filled == links.size()) {
            links.push_back(LinkCounters{known.name, index, known.type, received, sent});
            ++filled;
            return;
        }
        LinkCounters& link = links[filled++];
        // The name text is shared: kept (moved, so its count is not touched)
        // while it is the same, taken again only when it is another.
        const bool sameName =
            link.name.constData() == known.name.constData() && link.name.size() == known.name.size();
        link = LinkCounters{sameName ? std::move(link.name) : known.name, index, known.type, received, sent};
    }

    // Adds the link of one statistics message; false when its index has no
    // known name.
    bool addLink(const nlmsghdr* nlh, std::vector<LinkCounters>& links, std::size_t& filled)
    {
        if (nlh->nlmsg_len < mnl_nlmsg_size(sizeof(if_stats_msg)))
            return true;
        const auto* header = static_cast<const if_stats_msg*>(mnl_nlmsg_get_payload(nlh));
        const KnownLink* known = knownLink(header->ifindex, filled);
        if (known == nullptr)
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
            put(links, filled, *known, header->ifindex, received, sent);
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
                m_byPlace.clear();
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
    LinkNotices m_notices;
    std::unordered_map<std::uint32_t, KnownLink> m_links; // by ifindex
    // The index and known link at each place of the last reading.
    std::vector<std::pair<std::uint32_t, const KnownLink*>> m_byPlace;
    bool m_linksRead = false;
};

} // namespace

std::unique_ptr<CounterSource> makeLinuxCounterSource()
{
    return std::make_unique<LinuxCounterSource>();
}

} // namespace ft
