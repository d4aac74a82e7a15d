#include "TrafficCounter.h"

#include <cstddef>

namespace ft {

namespace {

bool sameInterface(const CInterface& a, const CInterface& b)
{
    return a.InterfaceIndex() == b.InterfaceIndex() && a.InterfaceName() == b.InterfaceName();
}

// The growth of a 32-bit counter. Unsigned subtraction is taken modulo 2^32,
// which is exactly the growth across a wrap when the new reading is lower.
std::uint32_t counterGrowth(std::int32_t before, std::int32_t after)
{
    return static_cast<std::uint32_t>(after) - static_cast<std::uint32_t>(before);
}

void shiftIn(std::array<float, 16>& window, float newest)
{
    for (std::size_t i = window.size() - 1; i > 0; --i) {
        window[i] = window[i - 1];
    }
    window[0] = newest;
}

} // namespace

TrafficCounter::TrafficCounter(CIpHelper& objIpHelper, const Clock& clock)
    : m_objIpHelper(objIpHelper), m_clock(clock)
{
}

TrafficCounter::Growth TrafficCounter::growthBetween(const CInterfaces* before, const CInterfaces* after,
                                                     std::vector<TrafficTick::InterfaceDelta>* perInterface)
{
    Growth growth;
    if (before == nullptr || after == nullptr) {
        return growth;
    }
    const auto first = before->begin();
    const auto last = before->end();
    const std::ptrdiff_t count = last - first;
    // Rows keep the table's order, so the record that matches row i is
    // nearly always at i plus the shift caused by links that came or went
    // before it. Only a miss searches the whole earlier snapshot.
    std::ptrdiff_t shift = 0;
    std::ptrdiff_t i = 0;
    for (const auto& now : *after) {
        const std::ptrdiff_t hint = i + shift;
        const CInterface* match = nullptr;
        if (hint >= 0 && hint < count && sameInterface(**(first + hint), *now)) {
            match = (first + hint)->get();
        } else {
            for (auto it = first; it != last; ++it) {
                if (sameInterface(**it, *now)) {
                    match = it->get();
                    shift = (it - first) - i;
                    break;
                }
            }
        }
        if (match != nullptr) {
            const std::uint32_t recv = counterGrowth(match->OctetsReceived(), now->OctetsReceived());
            const std::uint32_t sent = counterGrowth(match->OctetsSent(), now->OctetsSent());
            growth.dblRecv += recv;
            growth.dblSent += sent;
            if (perInterface != nullptr && (recv != 0 || sent != 0))
                perInterface->push_back({now->InterfaceName(), now->InterfaceType(), recv, sent});
        }
        ++i;
    }
    return growth;
}

void TrafficCounter::addToPeriods(TrafficHistory& history, const QDateTime& datNow, double dblRecvDelta,
                                  double dblSentDelta)
{
    // Any other calendar day starts a new Today, also one before the stored
    // day when the clock was set back.
    const QDate today = datNow.date();
    if (history.DateToday.date() == today) {
        history.SentToday += dblSentDelta;
        history.RecvToday += dblRecvDelta;
    } else {
        history.SentToday = 0;
        history.RecvToday = 0;
        history.DateToday = datNow;
    }

    const int intMonth = today.month();
    if (intMonth == history.DateMonth) {
        history.SentMonth += dblSentDelta;
        history.RecvMonth += dblRecvDelta;
    } else {
        if (today.addMonths(-1).month() == history.DateMonth) {
            history.SentLast = history.SentMonth;
            history.RecvLast = history.RecvMonth;
        } else {
            history.SentLast = 0;
            history.RecvLast = 0;
        }
        history.DateLast = history.DateMonth;
        history.SentMonth = 0;
        history.RecvMonth = 0;
        history.DateMonth = static_cast<std::int16_t>(intMonth);
    }

    history.SentTotal += dblSentDelta;
    history.RecvTotal += dblRecvDelta;
}

TrafficTick TrafficCounter::update(TrafficHistory& history, const AppSettings& settings)
{
    TrafficTick tick;

    // Count the snapshot of the previous update against the last good one.
    // A failed snapshot is empty: it is skipped, and the baseline stays so
    // the bytes it missed are counted by the next good one.
    std::shared_ptr<CInterfaces> baseline = m_baseline;
    if (m_latest && m_latest->Count() > 0) {
        const Growth growth = growthBetween(m_baseline.get(), m_latest.get(), &tick.interfaceDeltas);
        tick.dblRecvDelta = growth.dblRecv;
        tick.dblSentDelta = growth.dblSent;
        baseline = m_latest;
    }

    // The next snapshot, and the record whose type is shown.
    std::shared_ptr<CInterfaces> snapshot = m_objIpHelper.Interfaces();
    std::shared_ptr<CInterface> objInterface = m_objInterface;
    if (!snapshot || snapshot->Count() == 0) {
        // Nothing could be read: keep showing the record found last time
        // rather than reporting the setting as wrong.
        tick.blnSnapshotFailed = true;
    } else {
        try {
            objInterface = snapshot->Item(settings.Interface);
        } catch (const Failure& failure) {
            objInterface.reset();
            tick.interfaceFailure = failure;
        }
    }
    const QDateTime datNow = m_clock.now();

    // Nothing below can fail: the update takes effect as a whole.
    addToPeriods(history, datNow, tick.dblRecvDelta, tick.dblSentDelta);
    shiftIn(m_sngDownTick, static_cast<float>(tick.dblRecvDelta / 1024.0));
    shiftIn(m_sngUpTick, static_cast<float>(tick.dblSentDelta / 1024.0));
    tick.blnRecvActive = tick.dblRecvDelta > 0;
    tick.blnSentActive = tick.dblSentDelta > 0;
    tick.objInterface = objInterface;
    tick.when = datNow;
    tick.lngInterfaceType = objInterface ? objInterface->InterfaceType() : 0;
    m_objInterface = std::move(objInterface);
    m_baseline = std::move(baseline);
    m_latest = std::move(snapshot);
    return tick;
}

} // namespace ft
