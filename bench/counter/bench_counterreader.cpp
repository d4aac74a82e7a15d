// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One reading of flowtally-counterd's maps by the program's reader, at 100
// and 1,000 cgroups (two interfaces each, so 200 and 2,000 entries), in CPU
// time. The maps are made here with the service's layout and pinned in a
// folder of their own, so the figures do not depend on the machine's
// traffic or a running service. Needs root (it creates BPF maps) and a BPF
// file system at /sys/fs/bpf (mounted here for the run when there is none).

#include "AppTrafficSource.h"
#include "CounterMaps.h"

#include <benchmark/benchmark.h>
#include <bpf/bpf.h>
#include <bpf/libbpf.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#ifndef SO_NETNS_COOKIE
#define SO_NETNS_COOKIE 71
#endif

namespace {

std::uint64_t bootNs()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint64_t ownNetns()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    std::uint64_t cookie = 0;
    socklen_t length = sizeof cookie;
    getsockopt(fd, SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &length);
    close(fd);
    return cookie;
}

// Maps of the service's layout with cgroups cgroups, pinned under dir.
class Maps
{
public:
    Maps(const std::string& dir, int cgroups) : m_dir(dir)
    {
        mkdir(dir.c_str(), 0755);
        m_counts = bpf_map_create(BPF_MAP_TYPE_PERCPU_HASH, "counts", sizeof(ft_counter_key),
                                  sizeof(ft_counter_value), FT_COUNTER_MAX_ENTRIES, nullptr);
        m_state = bpf_map_create(BPF_MAP_TYPE_ARRAY, "state", sizeof(std::uint32_t), sizeof(ft_counter_state),
                                 1, nullptr);
        m_acks = bpf_map_create(BPF_MAP_TYPE_HASH, "acks", sizeof(std::uint32_t), sizeof(ft_counter_ack),
                                FT_COUNTER_MAX_READERS, nullptr);
        const int cpus = libbpf_num_possible_cpus();
        std::vector<ft_counter_value> values(static_cast<std::size_t>(cpus),
                                             ft_counter_value{1, 1500, 1, 100});
        const std::uint64_t netns = ownNetns();
        for (int c = 0; c < cgroups; ++c) {
            for (const std::uint32_t ifindex : {1U, 2U}) {
                ft_counter_key key{};
                key.cgroup_id = 10000 + static_cast<std::uint64_t>(c);
                key.netns = netns;
                key.ifindex = ifindex;
                bpf_map_update_elem(m_counts, &key, values.data(), BPF_ANY);
            }
        }
        beat(netns != 0);
        m_ok = m_counts >= 0 && m_state >= 0 && m_acks >= 0 &&
               bpf_obj_pin(m_counts, (dir + "/" FT_COUNTER_COUNTS).c_str()) == 0 &&
               bpf_obj_pin(m_state, (dir + "/" FT_COUNTER_STATE).c_str()) == 0 &&
               bpf_obj_pin(m_acks, (dir + "/" FT_COUNTER_ACKS).c_str()) == 0;
    }
    ~Maps()
    {
        for (const char* name : {FT_COUNTER_COUNTS, FT_COUNTER_STATE, FT_COUNTER_ACKS})
            unlink((m_dir + "/" + name).c_str());
        rmdir(m_dir.c_str());
        for (const int fd : {m_counts, m_state, m_acks})
            if (fd >= 0)
                close(fd);
    }
    bool ok() const { return m_ok; }

    // What the service's sweep writes: the counters are kept.
    void beat(bool netnsKnown = true)
    {
        const ft_counter_state state{++m_generation, bootNs(), 3600ULL * 1000000000ULL,
                                     netnsKnown ? 1ULL : 0ULL};
        const std::uint32_t zero = 0;
        bpf_map_update_elem(m_state, &zero, &state, BPF_ANY);
    }

private:
    std::string m_dir;
    int m_counts = -1;
    int m_state = -1;
    int m_acks = -1;
    std::uint64_t m_generation = 0;
    bool m_ok = false;
};

bool g_mounted = false;

void BM_CounterReading(benchmark::State& state)
{
    const int cgroups = static_cast<int>(state.range(0));
    const std::string dir = "/sys/fs/bpf/ft-bench-" + std::to_string(getpid());
    Maps maps(dir, cgroups);
    if (!maps.ok()) {
        state.SkipWithError("cannot create the maps (needs root and a BPF file system)");
        return;
    }
    const auto source = ft::makeCounterAppTrafficSource(dir);
    std::vector<ft::CgroupGrowth> growth;
    if (!source->readGrowth(growth)) {
        state.SkipWithError("the reader cannot read the maps");
        return;
    }
    for (auto _ : state) {
        if (!source->readGrowth(growth))
            state.SkipWithError("a reading failed");
        benchmark::DoNotOptimize(growth.data());
    }
    state.counters["entries"] = 2.0 * cgroups;
}
BENCHMARK(BM_CounterReading)
    ->Arg(100)
    ->Arg(1000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    struct statfs fs
    {
    };
    if (statfs("/sys/fs/bpf", &fs) == 0 && fs.f_type != BPF_FS_MAGIC && geteuid() == 0)
        g_mounted = mount("bpf", "/sys/fs/bpf", "bpf", 0, nullptr) == 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_mounted)
        umount("/sys/fs/bpf");
    return 0;
}
