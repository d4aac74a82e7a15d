// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppTrafficSource.h"

#include "SocketDiag.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace ft {

namespace {

using nl::SocketRecord;

// A connection seen alive, with the bytes counted for it so far.
struct Known
{
    std::uint64_t cgroupId = 0;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    std::uint64_t lastSeen = 0; // the reading that last saw it
    bool loopback = false;
};

// A connection whose close was never announced (the announcements overflowed)
// is forgotten after this many readings without it; its last bytes since the
// previous reading are lost, not counted twice.
constexpr std::uint64_t kForgetAfter = 3;

std::uint64_t grown(std::uint64_t now, std::uint64_t before)
{
    // A counter never goes back for the same connection; should the kernel
    // ever say so, nothing is counted rather than a wrapped huge number.
    return now > before ? now - before : 0;
}

class LinuxAppTrafficSource final : public AppTrafficSource
{
public:
    LinuxAppTrafficSource()
    {
        // The announcements are heard from before the first stock-taking, so
        // no connection can close unheard between the two.
        m_closings.open();
        m_dump.open();
    }

    bool readGrowth(std::vector<CgroupGrowth>& growth) override
    {
        growth.clear();
        m_live.clear();
        m_listenersNow.clear();
        const auto take = [this](const SocketRecord& r) {
            if (r.state == nl::kStateListen)
                m_listenersNow.emplace(r.local, r.cgroupId);
            else if (r.hasInfo)
                m_live.push_back(r);
        };
        // Closings are taken before the dump: a connection that closes after
        // this point may still be in the dump, and its announcement then
        // finds it known at the next reading instead of counting it twice.
        m_closings.drain(m_closed);
        if (!m_dump.dumpTcp(AF_INET, take) || !m_dump.dumpTcp(AF_INET6, take))
            return false;

        ++m_reading;
        std::map<std::pair<std::uint64_t, bool>, std::pair<std::uint64_t, std::uint64_t>> byCgroup;
        const auto add = [&](std::uint64_t cgroupId, bool loopback, std::uint64_t received,
                             std::uint64_t sent) {
            if (cgroupId == 0 || (received == 0 && sent == 0))
                return;
            auto& bytes = byCgroup[{cgroupId, loopback}];
            bytes.first += received;
            bytes.second += sent;
        };

        for (const SocketRecord& r : m_closed) {
            const auto found = m_known.find(r.cookie);
            if (found != m_known.end()) {
                const Known& k = found->second;
                add(k.cgroupId, k.loopback, grown(r.received, k.received), grown(r.sent, k.sent));
                m_known.erase(found);
            } else if (m_reading > 1) {
                // Opened and closed between two readings: its cgroup is not in
                // the announcement. An accepted connection belongs to the
                // cgroup of the socket that listened for it.
                add(listenerOf(r.local), r.loopback, r.received, r.sent);
            }
        }
        m_closed.clear();

        for (const SocketRecord& r : m_live) {
            auto [it, inserted] = m_known.try_emplace(r.cookie);
            Known& k = it->second;
            if (inserted) {
                k.cgroupId = r.cgroupId;
                k.loopback = r.loopback;
                // Stock taken at the first reading counts nothing; a
                // connection that is new since then counts from its start.
                if (m_reading > 1)
                    add(r.cgroupId, r.loopback, r.received, r.sent);
            } else {
                add(k.cgroupId, k.loopback, grown(r.received, k.received), grown(r.sent, k.sent));
            }
            k.sent = std::max(k.sent, r.sent);
            k.received = std::max(k.received, r.received);
            k.lastSeen = m_reading;
        }
        std::erase_if(m_known,
                      [this](const auto& entry) { return m_reading - entry.second.lastSeen > kForgetAfter; });

        m_listenersBefore = std::move(m_listenersNow);
        m_listenersNow = {};

        growth.reserve(byCgroup.size());
        for (const auto& [key, bytes] : byCgroup)
            growth.push_back(CgroupGrowth{key.first, key.second, bytes.first, bytes.second});
        return true;
    }

    void collectClosed() override { m_closings.drain(m_closed); }

private:
    std::uint64_t listenerOf(const nl::Endpoint& local) const
    {
        for (const nl::Endpoint& candidate : {local, local.anyAddress()}) {
            for (const auto* listeners : {&m_listenersNow, &m_listenersBefore}) {
                const auto found = listeners->find(candidate);
                if (found != listeners->end())
                    return found->second;
            }
        }
        return 0;
    }

    nl::SocketDiag m_dump;
    nl::ClosingWatch m_closings;
    std::unordered_map<std::uint64_t, Known> m_known;
    std::map<nl::Endpoint, std::uint64_t> m_listenersNow;
    std::map<nl::Endpoint, std::uint64_t> m_listenersBefore;
    std::vector<SocketRecord> m_live;
    std::vector<SocketRecord> m_closed;
    std::uint64_t m_reading = 0;
};

} // namespace

std::unique_ptr<AppTrafficSource> makeLinuxAppTrafficSource()
{
    return std::make_unique<LinuxAppTrafficSource>();
}

} // namespace ft
