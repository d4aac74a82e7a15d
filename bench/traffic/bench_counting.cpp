// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The counting cost of one traffic update at 10, 100 and 1000 links, beside
// the floor it builds on: one bare RTM_GETSTATS dump of the same links (every
// message received and walked, nothing parsed), taken over and over and
// taken at the updates' own pace, and beside the full interface-table
// snapshot that the counting used to take.
//
// The links are veth pairs in a network namespace that this benchmark makes
// and deletes (needs root and the "ip" tool). Each size has its own
// namespace, made once.

#include "CIpHelper.h"
#include "Clock.h"
#include "CounterSource.h"
#include "LinksNamespace.h"
#include "Settings.h"
#include "TrafficCounter.h"
#include "platform-linux/Netlink.h"

#include <benchmark/benchmark.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <QCoreApplication>

#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

using namespace ft;
using ft::bench::namespaceWithLinks;
using ft::test::Netns;

namespace {

// One RTM_GETSTATS dump asking for the 64-bit link statistics, every
// message received and counted, nothing parsed.
class BareStatsDump
{
public:
    explicit BareStatsDump(const Netns& ns)
        : m_socket(ns.run([] {
              auto s = std::make_unique<nl::RouteSocket>();
              s->open();
              return s;
          }))
    {
        m_request.family = AF_UNSPEC;
        m_request.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    }

    // The links the dump gave; 0 when it failed.
    std::size_t run()
    {
        std::size_t links = 0;
        const auto result =
            m_socket->dumpWith(RTM_GETSTATS, &m_request, sizeof m_request, [&](const nlmsghdr* nlh) {
                links += nlh->nlmsg_type == RTM_NEWSTATS;
                return MNL_CB_OK;
            });
        return result == nl::DumpResult::Ok ? links : 0;
    }

private:
    std::unique_ptr<nl::RouteSocket> m_socket;
    if_stats_msg m_request{};
};

// The dump, with a pause (not timed) after each one.
void runStatsDumps(benchmark::State& state, std::chrono::milliseconds pause)
{
    const Netns* ns = namespaceWithLinks(static_cast<int>(state.range(0)), state);
    if (ns == nullptr) {
        return;
    }
    BareStatsDump dump(*ns);
    std::size_t links = 0;
    for (auto _ : state) {
        links = dump.run();
        if (links == 0) {
            state.SkipWithError("stats dump failed");
        }
        benchmark::DoNotOptimize(links);
        if (pause.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(pause);
            state.ResumeTiming();
        }
    }
    state.counters["links"] = static_cast<double>(links);
}

// The floor: the dump, over and over.
void BM_BareStatsDump(benchmark::State& state)
{
    runStatsDumps(state, std::chrono::milliseconds(0));
}
BENCHMARK(BM_BareStatsDump)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same dump at the pace of the traffic updates, one every 250 ms. Taken
// over and over, the dump finds the links' data in the processor's caches;
// at this pace, as in the running program, it finds it evicted by whatever
// ran in between, and each link costs the kernel several times as much.
void BM_BareStatsDumpPaced(benchmark::State& state)
{
    runStatsDumps(state, std::chrono::milliseconds(250));
}
BENCHMARK(BM_BareStatsDumpPaced)->Arg(10)->Arg(1000)->Iterations(40)->Unit(benchmark::kMicrosecond);

// The counting part of one update: the reading of the counters, the growth
// per link, the periods and the tick windows.
void BM_CountingUpdate(benchmark::State& state)
{
    const Netns* ns = namespaceWithLinks(static_cast<int>(state.range(0)), state);
    if (ns == nullptr) {
        return;
    }
    std::unique_ptr<CounterSource> source = ns->run([] {
        std::unique_ptr<CounterSource> s = makeLinuxCounterSource();
        std::vector<LinkCounters> links;
        s->readCounters(links);
        return s;
    });
    TrafficCounter counter(*source);
    const QDateTime now = QDateTime::currentDateTime();
    TrafficHistory history;
    history.DateToday = now;
    history.DateMonth = static_cast<std::int16_t>(now.date().month());
    AppSettings settings;
    settings.Interface = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(counter.update(history, settings, now));
    }
}
BENCHMARK(BM_CountingUpdate)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// What an update used to cost: a full snapshot of the interface table.
void BM_InterfacesSnapshot(benchmark::State& state)
{
    const Netns* ns = namespaceWithLinks(static_cast<int>(state.range(0)), state);
    if (ns == nullptr) {
        return;
    }
    std::unique_ptr<IfTableSource> source = ns->run([] {
        std::unique_ptr<IfTableSource> s = makeLinuxIfTableSource();
        std::vector<IfRow> rows;
        s->readTable(rows);
        return s;
    });
    CIpHelper helper(std::move(source));
    for (auto _ : state) {
        benchmark::DoNotOptimize(helper.Interfaces());
    }
}
BENCHMARK(BM_InterfacesSnapshot)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
