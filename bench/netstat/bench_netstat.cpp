// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Cost of one interface table snapshot and one protocol counter refresh,
// against the bare rtnetlink link dump they build on.

#include "CIpHelper.h"
#include "ProtocolStats.h"
#include "platform-linux/Netlink.h"

#include <benchmark/benchmark.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace {

// The floor: one RTM_GETLINK dump, every message received and walked, nothing
// parsed.
void BM_BareLinkDump(benchmark::State& state)
{
    ft::nl::RouteSocket socket;
    std::size_t links = 0;
    for (auto _ : state) {
        links = 0;
        const auto result = socket.dump(RTM_GETLINK, AF_UNSPEC, sizeof(ifinfomsg), [&](const nlmsghdr* nlh) {
            links += nlh->nlmsg_type == RTM_NEWLINK;
            return MNL_CB_OK;
        });
        if (result != ft::nl::DumpResult::Ok)
            state.SkipWithError("link dump failed");
        benchmark::DoNotOptimize(links);
    }
    state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_BareLinkDump);

// One read of Interfaces(): the dump plus every row turned into a record with
// all its properties, and the totals.
void BM_InterfacesSnapshot(benchmark::State& state)
{
    ft::CIpHelper helper;
    helper.Interfaces(); // the first sighting of each link looks up its description
    std::int32_t count = 0;
    for (auto _ : state) {
        const auto table = helper.Interfaces();
        count = table->Count();
        benchmark::DoNotOptimize(helper.BytesReceived());
    }
    state.counters["links"] = count;
}
BENCHMARK(BM_InterfacesSnapshot);

// What the statistics window does every half second: the four queries.
void BM_ProtocolRefresh(benchmark::State& state)
{
    const auto source = ft::makeLinuxProtocolStatsSource();
    ft::MibTcpStats tcp;
    ft::MibIpStats ip;
    ft::MibUdpStats udp;
    ft::MibIcmpStats icmp;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source->GetTcpStatistics(tcp));
        benchmark::DoNotOptimize(source->GetIpStatistics(ip));
        benchmark::DoNotOptimize(source->GetUdpStatistics(udp));
        benchmark::DoNotOptimize(source->GetIcmpStatistics(icmp));
    }
}
BENCHMARK(BM_ProtocolRefresh);

} // namespace

BENCHMARK_MAIN();
