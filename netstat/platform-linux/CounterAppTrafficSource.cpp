// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppTrafficSource.h"

#include "BpfMap.h"
#include "CounterMaps.h"

#include <linux/bpf.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>
#include <utility>

#ifndef SO_NETNS_COOKIE
#define SO_NETNS_COOKIE 71
#endif

namespace ft {

namespace {

constexpr int kLoopbackIndex = 1;
// An entry that a reading did not find is kept this many readings before it
// is forgotten: walking a map that the kernel adds to may step over an entry.
constexpr std::uint64_t kForgetAfter = 3;

std::uint64_t bootNs()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

Fd pinned(const std::string& path, bool writable)
{
    return Fd(bpf::openPinned(path.c_str(), writable));
}

std::uint32_t mapId(int fd)
{
    bpf_map_info info{};
    std::uint32_t length = sizeof info;
    if (bpf::mapInfo(fd, &info, &length) != 0)
        return 0;
    return info.id;
}

struct Snapshot
{
    std::uint64_t rxPackets = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t txPackets = 0;
    std::uint64_t txBytes = 0;
    std::uint64_t lastSeen = 0;
};

struct KeyHash
{
    std::size_t operator()(const ft_counter_key& k) const
    {
        return std::hash<std::uint64_t>()(k.cgroup_id * 1000003U ^ k.netns * 31U ^ k.ifindex);
    }
};
struct KeyEqual
{
    bool operator()(const ft_counter_key& a, const ft_counter_key& b) const
    {
        return a.cgroup_id == b.cgroup_id && a.netns == b.netns && a.ifindex == b.ifindex;
    }
};

std::uint64_t grown(std::uint64_t now, std::uint64_t before)
{
    return now > before ? now - before : 0;
}

class CounterAppTrafficSource final : public AppTrafficSource
{
public:
    explicit CounterAppTrafficSource(std::string pinDir)
        : m_dir(std::move(pinDir)), m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        // The namespace this source was built in, which the interfaces'
        // counters it is set against belong to.
        socklen_t length = sizeof m_netns;
        if (!m_socket || getsockopt(m_socket.get(), SOL_SOCKET, SO_NETNS_COOKIE, &m_netns, &length) != 0)
            m_netns = 0;
        const int cpus = bpf::possibleCpus();
        m_cpus = cpus > 0 ? static_cast<std::size_t>(cpus) : 1;
        m_batchKeys.resize(kBatch);
        m_batchValues.resize(kBatch * m_cpus);
    }

    ~CounterAppTrafficSource() override
    {
        if (m_acks) {
            const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
            bpf::remove(m_acks.get(), &pid);
        }
    }

    bool readGrowth(std::vector<CgroupGrowth>& growth) override
    {
        growth.clear();
        if (!attach()) {
            forget();
            return false;
        }
        ft_counter_state state{};
        const std::uint32_t zero = 0;
        if (bpf::lookup(m_state.get(), &zero, &state) != 0 || !fresh(state)) {
            forget();
            return false;
        }
        const bool stocking = m_reading == 0;
        ++m_reading;

        std::map<std::pair<std::uint64_t, bool>, std::pair<std::uint64_t, std::uint64_t>> byCgroup;
        const auto take = [&](const ft_counter_key& key, const ft_counter_value* perCpu) {
            if (state.netns_known != 0 && m_netns != 0 && key.netns != m_netns)
                return;
            Snapshot now;
            for (std::size_t cpu = 0; cpu < m_cpus; ++cpu) {
                const ft_counter_value& v = perCpu[cpu];
                now.rxPackets += v.rx_packets;
                now.rxBytes += v.rx_bytes;
                now.txPackets += v.tx_packets;
                now.txBytes += v.tx_bytes;
            }
            now.lastSeen = m_reading;
            auto [it, inserted] = m_known.try_emplace(key, Snapshot{});
            const Snapshot before = it->second;
            it->second = now;
            if (stocking)
                return;
            // The link-layer header, not seen by the program, once per packet.
            const std::uint64_t header = linkHeader(key.ifindex);
            const std::uint64_t received =
                grown(now.rxBytes, before.rxBytes) + header * grown(now.rxPackets, before.rxPackets);
            const std::uint64_t sent =
                grown(now.txBytes, before.txBytes) + header * grown(now.txPackets, before.txPackets);
            if (received == 0 && sent == 0)
                return;
            auto& bytes = byCgroup[{key.cgroup_id, key.ifindex == kLoopbackIndex}];
            bytes.first += received;
            bytes.second += sent;
        };
        if (!readBatches(take))
            readOneByOne(take);
        std::erase_if(m_known,
                      [this](const auto& entry) { return m_reading - entry.second.lastSeen > kForgetAfter; });

        if (m_acks) {
            const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
            const ft_counter_ack ack{state.generation, bootNs()};
            bpf::update(m_acks.get(), &pid, &ack, BPF_ANY);
        }
        growth.reserve(byCgroup.size());
        for (const auto& [k, bytes] : byCgroup)
            growth.push_back(CgroupGrowth{k.first, k.second, bytes.first, bytes.second});
        return true;
    }

private:
    template <typename Take> bool readBatches(const Take& take)
    {
        // Many entries a call where the kernel can; the walk one by one
        // costs two calls an entry.
        if (!m_batches)
            return false;
        std::uint64_t token = 0;
        bool first = true;
        for (;;) {
            std::uint32_t count = kBatch;
            const int result = bpf::lookupBatch(m_counts.get(), first ? nullptr : &token, &token,
                                                m_batchKeys.data(), m_batchValues.data(), &count);
            const int error = result != 0 ? errno : 0;
            if (result != 0 && error != ENOENT) {
                if (first && (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP)) {
                    m_batches = false; // not for this kernel's maps: one by one from now on
                    return false;
                }
                return true; // what was read stays; the rest waits for the next reading
            }
            for (std::uint32_t i = 0; i < count; ++i)
                take(m_batchKeys[i], &m_batchValues[static_cast<std::size_t>(i) * m_cpus]);
            if (error == ENOENT)
                return true;
            first = false;
        }
    }

    template <typename Take> void readOneByOne(const Take& take)
    {
        ft_counter_key key{};
        ft_counter_key next{};
        const ft_counter_key* previous = nullptr;
        while (bpf::nextKey(m_counts.get(), previous, &next) == 0) {
            key = next;
            previous = &key;
            // Removed meanwhile: it was read before it was removed.
            if (bpf::lookup(m_counts.get(), &key, m_batchValues.data()) == 0)
                take(key, m_batchValues.data());
        }
    }

    // Opens the pinned maps, again at every reading: a service started anew
    // pins new maps, whose counts start from nothing.
    bool attach()
    {
        Fd counts = pinned(m_dir + "/" FT_COUNTER_COUNTS, false);
        if (!counts)
            return false;
        const std::uint32_t id = mapId(counts.get());
        if (id != 0 && id == m_countsId && m_state)
            return true;
        Fd state = pinned(m_dir + "/" FT_COUNTER_STATE, false);
        if (!state)
            return false;
        forget();
        m_counts = std::move(counts);
        m_state = std::move(state);
        m_countsId = id;
        // Without a place for its acknowledgements the reader still reads;
        // an ended cgroup's last bytes may then go to Other.
        m_acks = pinned(m_dir + "/" FT_COUNTER_ACKS, true);
        return true;
    }

    // A service that stopped without removing its maps (it was killed) keeps
    // no count: its maps are not read once its sweeps have stopped.
    static bool fresh(const ft_counter_state& state)
    {
        const std::uint64_t now = bootNs();
        const std::uint64_t allowed = 3 * state.sweep_ns + 1000000000ULL;
        return state.heartbeat_ns != 0 && (now < state.heartbeat_ns || now - state.heartbeat_ns <= allowed);
    }

    void forget()
    {
        m_known.clear();
        m_reading = 0;
        m_countsId = 0;
        m_counts.reset();
        m_state.reset();
        m_acks.reset();
    }

    std::uint64_t linkHeader(std::uint32_t ifindex)
    {
        const auto found = m_headers.find(ifindex);
        if (found != m_headers.end())
            return found->second;
        // Ethernet-like interfaces count their 14-byte header; loopback
        // counts from the network header, as do tunnels and point-to-point
        // links.
        std::uint64_t header = 0;
        ifreq request{};
        request.ifr_ifindex = static_cast<int>(ifindex);
        if (ifindex != kLoopbackIndex && m_socket && ioctl(m_socket.get(), SIOCGIFNAME, &request) == 0 &&
            ioctl(m_socket.get(), SIOCGIFHWADDR, &request) == 0 &&
            request.ifr_hwaddr.sa_family == ARPHRD_ETHER)
            header = 14;
        m_headers.emplace(ifindex, header);
        return header;
    }

    std::string m_dir;
    Fd m_socket;
    std::uint64_t m_netns = 0;
    Fd m_counts;
    Fd m_state;
    Fd m_acks;
    std::uint32_t m_countsId = 0;
    std::uint64_t m_reading = 0;
    static constexpr std::uint32_t kBatch = 256;
    std::size_t m_cpus = 1;
    bool m_batches = true;
    std::vector<ft_counter_key> m_batchKeys;
    std::vector<ft_counter_value> m_batchValues;
    std::unordered_map<ft_counter_key, Snapshot, KeyHash, KeyEqual> m_known;
    std::unordered_map<std::uint32_t, std::uint64_t> m_headers;
};

} // namespace

std::unique_ptr<AppTrafficSource> makeCounterAppTrafficSource(const std::string& pinDir)
{
    return std::make_unique<CounterAppTrafficSource>(pinDir);
}

std::unique_ptr<AppTrafficSource> makeCounterAppTrafficSource()
{
    return makeCounterAppTrafficSource(FT_COUNTER_PIN_DIR);
}

} // namespace ft
