#pragma once

#include "Clock.h"
#include "Error.h"
#include "Settings.h"

#include "CInterface.h"
#include "CInterfaces.h"
#include "CIpHelper.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ft {

// What one traffic update counted and found, for the display steps that
// follow it.
struct TrafficTick
{
    double dblRecvDelta = 0; // bytes added to the periods
    double dblSentDelta = 0;
    bool blnRecvActive = false; // bytes were received during this update
    bool blnSentActive = false;
    // The record at the position of the "Interface" setting in the snapshot
    // just taken; empty when that position names no record.
    std::shared_ptr<CInterface> objInterface;
    std::int32_t lngInterfaceType = 0; // its type code; 0 (no caption) without a record
    // Set when the "Interface" setting names no record of the snapshot. The
    // counting went on regardless; the caller reports it once until an update
    // finds the record again.
    std::optional<Failure> interfaceFailure;
    // The snapshot taken by this update could not be read. It counts nothing
    // and spoils nothing: the next good snapshot is compared with the last
    // good one.
    bool blnSnapshotFailed = false;

    // Usage ledger feed: each interface's exact part of the deltas above and
    // the time they were added to the periods.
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

// Turns the interface counters into traffic for the four periods. The main
// window calls update() every 250 ms and once when it loads.
//
// Each update counts the growth between the last two snapshots and then takes
// the next one, so the call at load and the first timer update count nothing:
// traffic from before the program started is never counted, and none after
// the load is lost.
//
// Traffic is the growth of each interface's own counters, for the interfaces
// present in both snapshots (the same index and name). A counter that went
// down on a live interface wrapped around its 32 bits and the growth is taken
// across the wrap. An interface that appears contributes from its second
// reading on; one that disappears (an unplugged adapter, a deleted virtual
// link) contributes nothing, rather than the drop of the summed totals being
// taken for a wrap of 4 GiB.
//
// An update either completes or changes nothing: all that can fail happens
// before the periods and the baseline are touched, and both are advanced in
// the same call, so nothing that fails after it (the display) can make the
// next update count the same bytes again.
class TrafficCounter
{
public:
    TrafficCounter(CIpHelper& objIpHelper, const Clock& clock);

    TrafficTick update(TrafficHistory& history, const AppSettings& settings);

    // Kilobytes received and sent during each of the last 16 updates, slot 0
    // the newest; read by the speed sampler.
    const std::array<float, 16>& downTicks() const { return m_sngDownTick; }
    const std::array<float, 16>& upTicks() const { return m_sngUpTick; }

    // Adds one update's bytes to the periods, rolling Today over when the
    // calendar day differs from the day it began (in either direction) and
    // Month into Last when the month number changes. The year plays no part
    // in the month: Last keeps Month's bytes only when the stored month is
    // the one before the present month. The bytes of an update that rolls a
    // period over are not added to that period.
    static void addToPeriods(TrafficHistory& history, const QDateTime& datNow, double dblRecvDelta,
                             double dblSentDelta);

    struct Growth
    {
        double dblRecv = 0;
        double dblSent = 0;
    };
    // The traffic between two snapshots of the interface table, by the rules
    // above. Either may be empty or null. perInterface, when given, receives
    // each grown interface's part.
    static Growth growthBetween(const CInterfaces* before, const CInterfaces* after,
                                std::vector<TrafficTick::InterfaceDelta>* perInterface = nullptr);

private:
    CIpHelper& m_objIpHelper;
    const Clock& m_clock;
    // The snapshot taken by the previous update: the one this update counts.
    std::shared_ptr<CInterfaces> m_latest;
    // The last good snapshot counted or adopted: what the next one is
    // compared with.
    std::shared_ptr<CInterfaces> m_baseline;
    std::shared_ptr<CInterface> m_objInterface;
    std::array<float, 16> m_sngDownTick{};
    std::array<float, 16> m_sngUpTick{};
};

} // namespace ft
