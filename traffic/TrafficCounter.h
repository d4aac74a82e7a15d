// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Error.h"
#include "Settings.h"

#include "CountedLinks.h"
#include "CounterSource.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ft {

// What one traffic update counted and found, for the display steps that
// follow it.
struct TrafficTick
{
    double recvDelta = 0; // bytes added to the periods
    double sentDelta = 0;
    bool recvActive = false; // bytes were received during this update
    bool sentActive = false;
    // The type code of the interface at the position of the "Interface"
    // setting in the reading just taken; 0 (no caption) when that position
    // names no interface.
    std::int32_t interfaceType = 0;
    // Set when the "Interface" setting names no interface of the reading.
    // The counting went on regardless; the caller reports it once until an
    // update finds the interface again.
    std::optional<Failure> interfaceFailure;
    // The reading taken by this update failed. It counts nothing and spoils
    // nothing: the next good reading is compared with the last good one.
    bool readFailed = false;

    // Each interface's exact traffic, whether counted into the deltas above
    // or not (the ledger and the metrics keep every interface), and the time the
    // reading that brought them was taken (for the usage ledger): the bytes
    // crossed before it, so they are filed under its hour and day, as the
    // periods take them.
    struct InterfaceDelta
    {
        QString name;
        std::int32_t type = 0;
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };
    std::vector<InterfaceDelta> interfaceDeltas;
    QDateTime when;
};

// Turns the interface counters into traffic for the four periods, once per
// traffic update (every 250 ms and once at start-up).
//
// Each update counts the growth between the last two readings and then takes
// the next one, so the first two updates count nothing: traffic from before
// the program started is never counted, and none after the first reading is
// lost.
//
// Traffic is the growth of each interface's own 64-bit counters, for the
// interfaces present in both readings (the same index and name). A counter
// that went down on the same interface was reset (a driver reset, a link made
// again under the same name and index): the traffic since the reset is its
// new reading. The kernel's counters do not wrap, so nothing is taken for a
// wrap, and a long stall (a suspended or stopped program) loses nothing. An
// interface that appears contributes from its second reading on; one that
// disappears (an unplugged adapter, a deleted virtual link) contributes
// nothing more.
//
// An update either completes or changes nothing: all that can fail happens
// before the periods and the baseline are touched, and both are advanced in
// the same call, so nothing that fails after it (the display) can make the
// next update count the same bytes again.
class TrafficCounter
{
public:
    explicit TrafficCounter(CounterSource& source);

    // One update at the moment now (read once by the caller for the whole
    // update).
    TrafficTick update(TrafficHistory& history, const AppSettings& settings, const QDateTime& now);

    // The end of the counting: counts the reading the last update took
    // without taking another, so a run of update() then finish() counts the
    // traffic up to the moment of that update. Nothing more is counted
    // after it.
    TrafficTick finish(TrafficHistory& history, const QDateTime& now);

    // Kilobytes received and sent during each of the last 16 updates, slot 0
    // the newest; read by the speed sampler.
    const std::array<float, 16>& downTicks() const { return m_downTicks; }
    const std::array<float, 16>& upTicks() const { return m_upTicks; }

    // Adds one update's bytes to the periods, rolling Today over when the
    // calendar day differs from the day it began (in either direction) and
    // Month into Last when the month number changes. The year plays no part
    // in the month: Last keeps Month's bytes only when the stored month is
    // the one before the present month. The bytes of an update that rolls a
    // period over crossed the network before the turn (they were read by
    // the update before): they go to the old day and month, so Last takes
    // them with Month, and the new period starts at zero.
    static void addToPeriods(TrafficHistory& history, const QDateTime& now, double recvDelta,
                             double sentDelta);

    struct Growth
    {
        double recv = 0;
        double sent = 0;
    };
    // The traffic between two readings of the counters, by the rules above,
    // of the links counted (every link without counted). perInterface, when
    // given, receives each grown interface's part, counted or not.
    static Growth growthBetween(const std::vector<LinkCounters>& before,
                                const std::vector<LinkCounters>& after,
                                std::vector<TrafficTick::InterfaceDelta>* perInterface = nullptr,
                                const CountedLinks* counted = nullptr);

    // The growth of one 64-bit counter between two readings of the same
    // interface: a lower reading means the counter was reset.
    static std::uint64_t counterGrowth(std::uint64_t before, std::uint64_t after)
    {
        return after >= before ? after - before : after;
    }

private:
    CounterSource& m_source;
    CountedLinks m_counted;
    // The reading taken by the previous update (the one this update counts)
    // and whether it succeeded.
    std::vector<LinkCounters> m_latest;
    bool m_latestRead = false;
    QDateTime m_latestWhen;
    // The last good reading counted or adopted: what the next one is compared
    // with. Empty before the first good reading.
    std::vector<LinkCounters> m_baseline;
    // Storage for the next reading, kept to save allocations.
    std::vector<LinkCounters> m_reading;
    std::int32_t m_interfaceType = 0;
    std::array<float, 16> m_downTicks{};
    std::array<float, 16> m_upTicks{};
};

} // namespace ft
