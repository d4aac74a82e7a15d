// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ft {

// Bytes one control group moved since the previous reading (its TCP
// connections' payload, or with the exact counters every packet it sent or
// received). Traffic whose two ends are both on this machine runs over the
// loopback interface and is kept apart, so it can be set against the
// loopback interface's counters rather than the network's.
struct CgroupGrowth
{
    std::uint64_t cgroupId = 0; // the cgroup2 id (the inode of its folder)
    bool loopback = false;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;

    friend bool operator==(const CgroupGrowth&, const CgroupGrowth&) = default;
};

// Where the application usage comes from, by the cgroup of the process that
// owns the traffic. The socket diagnostics source gives the payload bytes of
// every TCP connection of this network namespace, each counted once over its
// whole life: the growth of a live connection at each reading, and what is
// left when it closes. The counters source gives every packet.
class AppTrafficSource
{
public:
    virtual ~AppTrafficSource() = default;

    // Replaces growth with the bytes each cgroup moved since the previous
    // reading, one entry per cgroup and path, none with nothing moved. The
    // first reading only takes stock: traffic before it belongs to no
    // counted period. Returns false when the source could not be read; for
    // the connections the next good reading then gives the growth since the
    // last good one, for the counters it takes stock afresh.
    virtual bool readGrowth(std::vector<CgroupGrowth>& growth) = 0;

    // Takes in what the kernel announced about closed connections since the
    // last call, so its queue never overflows between two readings. Cheap
    // enough to call on every traffic update.
    virtual void collectClosed() {}
};

// The running kernel's socket diagnostics of the calling thread's network
// namespace (no privilege needed). The sockets are opened here, so a test
// that builds it inside a namespace reads that namespace for good.
std::unique_ptr<AppTrafficSource> makeLinuxAppTrafficSource();

// The exact counters of flowtally-counterd: every packet of every protocol,
// headers included, by cgroup, read from the maps the service pins read-only
// under pinDir. A reading fails while the maps are missing, unreadable or
// no longer kept by a running service; the first good reading after that
// only takes stock again. Built in the network namespace whose interfaces
// the growth is set against (the counters of other namespaces are left out
// where the kernel tells them apart).
std::unique_ptr<AppTrafficSource> makeCounterAppTrafficSource(const std::string& pinDir);
std::unique_ptr<AppTrafficSource> makeCounterAppTrafficSource();

// Which source the application figures come from.
enum class AppCounting
{
    Connections, // TCP payload from socket diagnostics; the rest is Other
    Counters,    // every protocol, from flowtally-counterd
};

// Prefers counters while they can be read and falls back to connections
// otherwise. A switch takes effect at the reading after the one that found
// the counters back (that reading takes their stock and still gives the
// connections' growth), or at once when they vanish (that reading's traffic
// is left to Other): no interval is counted by both.
class PreferredAppTrafficSource final : public AppTrafficSource
{
public:
    PreferredAppTrafficSource(std::unique_ptr<AppTrafficSource> counters,
                              std::unique_ptr<AppTrafficSource> connections);

    bool readGrowth(std::vector<CgroupGrowth>& growth) override;
    void collectClosed() override;

    AppCounting counting() const { return m_counting; }

private:
    std::unique_ptr<AppTrafficSource> m_counters;
    std::unique_ptr<AppTrafficSource> m_connections;
    std::vector<CgroupGrowth> m_scratch;
    AppCounting m_counting = AppCounting::Connections;
};

// The source the program's recorder used at its last reading (for the
// Applications page); Connections until a reading said otherwise.
AppCounting appCountingInUse();
void setAppCountingInUse(AppCounting counting);

} // namespace ft
