// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The per-tick costs of traffic accounting: one snapshot of the interface
// table alone, one full accounting update (which reads the counters once),
// and one speed sample before and at the series' cap.
#include "CIpHelper.h"
#include "Clock.h"
#include "CounterSource.h"
#include "FakeCounterSource.h"
#include "Settings.h"
#include "SpeedSampler.h"
#include "TrafficCounter.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace ft;

namespace {

// A snapshot of this machine's own interfaces over rtnetlink.
void BM_SnapshotOnly(benchmark::State& state)
{
    CIpHelper helper;
    for (auto _ : state) {
        benchmark::DoNotOptimize(helper.Interfaces());
    }
}
BENCHMARK(BM_SnapshotOnly);

// One update: one reading of this machine's counters plus the per-interface
// counting, the periods, the rollover checks and the tick windows.
void BM_AccountingTick(benchmark::State& state)
{
    const std::unique_ptr<CounterSource> source = makeLinuxCounterSource();
    SystemClock clock;
    TrafficCounter counter(*source);
    TrafficHistory history;
    history.DateToday = clock.now();
    history.DateMonth = static_cast<std::int16_t>(history.DateToday.date().month());
    AppSettings settings;
    settings.Interface = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(counter.update(history, settings, clock.now()));
    }
}
BENCHMARK(BM_AccountingTick);

// The local time that every update reads for the day and month checks.
void BM_SystemClockNow(benchmark::State& state)
{
    SystemClock clock;
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock.now());
    }
}
BENCHMARK(BM_SystemClockNow);

// The counting alone between two snapshots of n interfaces, once with the
// rows in the same order and once after the first row went away (which
// shifts every later row by one place).
void BM_GrowthBetween(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool firstRemoved = state.range(1) != 0;
    std::vector<LinkCounters> before;
    std::vector<LinkCounters> after;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("veth%1").arg(i);
        const auto index = static_cast<std::uint32_t>(i + 1);
        before.push_back(FakeCounterSource::link(name, index, 1000U * index, 500U * index));
        if (!(firstRemoved && i == 0)) {
            after.push_back(FakeCounterSource::link(name, index, 1000U * index + 64, 500U * index + 32));
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(TrafficCounter::growthBetween(before, after));
    }
}
BENCHMARK(BM_GrowthBetween)->Args({4, 0})->Args({101, 0})->Args({101, 1});

// One sample tick after `range(0)` earlier samples: before the cap, just at
// it and long past it. The cost must not depend on the length.
void BM_SamplerTick(benchmark::State& state)
{
    SpeedSampler sampler;
    std::array<float, 16> down{};
    down.fill(1.5F);
    std::array<float, 16> up{};
    up.fill(0.25F);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        sampler.tick(down, up);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sampler.tick(down, up));
    }
}
BENCHMARK(BM_SamplerTick)->Arg(100)->Arg(32767)->Arg(100000);

// Appending to a series that is full: the ring's part of the sampler tick.
void BM_SeriesAppendAtCap(benchmark::State& state)
{
    SpeedSeries series;
    for (int i = 0; i < SpeedSeries::kCapacity; ++i) {
        series.append(i);
    }
    std::int32_t sample = 0;
    for (auto _ : state) {
        series.append(++sample);
        benchmark::DoNotOptimize(series.at(SpeedSeries::kCapacity - 1));
    }
}
BENCHMARK(BM_SeriesAppendAtCap);

} // namespace

BENCHMARK_MAIN();
