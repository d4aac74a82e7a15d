// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrafficCounter.h"

#include <cstddef>
#include <utility>

namespace ft {

namespace {

bool sameInterface(const LinkCounters& a, const LinkCounters& b)
{
    // The source hands out the same shared name text for a link until its
    // name changes, so the texts are rarely compared.
    return a.index == b.index && (a.name.constData() == b.name.constData() || a.name == b.name);
}

void shiftIn(std::array<float, 16>& window, float newest)
{
    for (std::size_t i = window.size() - 1; i > 0; --i) {
        window[i] = window[i - 1];
    }
    window[0] = newest;
}

Failure noInterfaceAt()
{
    return Failure(ErrInvalidIndex,
                   QStringLiteral("Invalid procedure call or argument: no interface at that position"));
}

} // namespace

TrafficCounter::TrafficCounter(CounterSource& source) : m_source(source) {}

TrafficCounter::Growth TrafficCounter::growthBetween(const std::vector<LinkCounters>& before,
                                                     const std::vector<LinkCounters>& after,
                                                     std::vector<TrafficTick::InterfaceDelta>* perInterface,
                                                     const CountedLinks* counted)
{
    Growth growth;
    const auto count = static_cast<std::ptrdiff_t>(before.size());
    // Links keep the table's order, so the one that matches link i is nearly
    // always at i plus the shift caused by links that came or went before
    // it. Only a miss searches the whole earlier reading.
    std::ptrdiff_t shift = 0;
    std::ptrdiff_t i = 0;
    for (const LinkCounters& now : after) {
        const std::ptrdiff_t hint = i + shift;
        const LinkCounters* match = nullptr;
        if (hint >= 0 && hint < count && sameInterface(before[static_cast<std::size_t>(hint)], now)) {
            match = &before[static_cast<std::size_t>(hint)];
        } else {
            for (std::ptrdiff_t j = 0; j < count; ++j) {
                if (sameInterface(before[static_cast<std::size_t>(j)], now)) {
                    match = &before[static_cast<std::size_t>(j)];
                    shift = j - i;
                    break;
                }
            }
        }
        // A link whose counters stood still adds nothing anywhere: only the
        // links that moved are asked whether they count and handed on.
        if (match != nullptr && (now.remade || match->received != now.received || match->sent != now.sent)) {
            std::uint64_t recv = 0;
            std::uint64_t sent = 0;
            if (now.remade) {
                // The old link's last growth, all of the links between, and
                // the new link's bytes from zero.
                recv = counterGrowth(match->received, now.endedReceived) + now.laterReceived + now.received;
                sent = counterGrowth(match->sent, now.endedSent) + now.laterSent + now.sent;
            } else {
                recv = counterGrowth(match->received, now.received);
                sent = counterGrowth(match->sent, now.sent);
            }
            if (counted == nullptr || counted->counts(now)) {
                growth.recv += static_cast<double>(recv);
                growth.sent += static_cast<double>(sent);
            }
            if (perInterface != nullptr && (recv != 0 || sent != 0)) {
                perInterface->push_back({now.name, static_cast<std::int32_t>(now.type), recv, sent});
            }
        }
        ++i;
    }
    return growth;
}

void TrafficCounter::addToPeriods(TrafficHistory& history, const QDateTime& now, double recvDelta,
                                  double sentDelta)
{
    // The bytes belong to the periods as they stand; only then does a new
    // day or month begin.
    history.SentToday += sentDelta;
    history.RecvToday += recvDelta;
    history.SentMonth += sentDelta;
    history.RecvMonth += recvDelta;
    history.SentTotal += sentDelta;
    history.RecvTotal += recvDelta;

    // Any other calendar day starts a new Today, also one before the stored
    // day when the clock was set back.
    const QDate today = now.date();
    if (history.DateToday.date() != today) {
        history.SentToday = 0;
        history.RecvToday = 0;
        history.DateToday = now;
    }

    const int month = today.month();
    if (month != history.DateMonth) {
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
        history.DateMonth = static_cast<std::int16_t>(month);
    }
}

TrafficTick TrafficCounter::update(TrafficHistory& history, const AppSettings& settings, const QDateTime& now)
{
    TrafficTick tick;

    // Count the reading of the previous update against the last good one. A
    // failed reading is skipped, and the baseline stays so the bytes it
    // missed are counted by the next good one.
    const bool countLatest = m_latestRead;
    const QDateTime counted = countLatest ? m_latestWhen : now;
    m_counted.setChoice(settings.counting);
    if (countLatest) {
        const Growth growth = growthBetween(m_baseline, m_latest, &tick.interfaceDeltas, &m_counted);
        tick.recvDelta = growth.recv;
        tick.sentDelta = growth.sent;
    }

    // The next reading, and the interface whose type is shown.
    bool read = false;
    try {
        read = m_source.readCounters(m_reading);
    } catch (const std::exception&) {
        // A source that throws is counters that could not be read this time.
        read = false;
    }
    std::int32_t interfaceType = m_interfaceType;
    if (!read || m_reading.empty()) {
        // Nothing could be read: keep showing the type found last time
        // rather than reporting the setting as wrong.
        read = false;
        m_reading.clear();
        tick.readFailed = true;
    } else if (settings.Interface >= 1 && static_cast<std::size_t>(settings.Interface) <= m_reading.size()) {
        interfaceType =
            static_cast<std::int32_t>(m_reading[static_cast<std::size_t>(settings.Interface) - 1].type);
    } else {
        interfaceType = 0;
        tick.interfaceFailure = noInterfaceAt();
    }

    // Nothing below can fail: the update takes effect as a whole.
    addToPeriods(history, now, tick.recvDelta, tick.sentDelta);
    shiftIn(m_downTicks, static_cast<float>(tick.recvDelta / 1024.0));
    shiftIn(m_upTicks, static_cast<float>(tick.sentDelta / 1024.0));
    tick.recvActive = tick.recvDelta > 0;
    tick.sentActive = tick.sentDelta > 0;
    tick.interfaceType = interfaceType;
    tick.when = counted;
    m_interfaceType = interfaceType;
    if (countLatest) {
        // The reading just counted becomes the baseline; its storage is
        // reused for the one after next.
        std::swap(m_baseline, m_latest);
    }
    std::swap(m_latest, m_reading);
    m_latestRead = read;
    m_latestWhen = now;
    return tick;
}

TrafficTick TrafficCounter::finish(TrafficHistory& history, const QDateTime& now)
{
    TrafficTick tick;
    tick.interfaceType = m_interfaceType;
    tick.when = m_latestRead ? m_latestWhen : now;
    if (!m_latestRead) {
        return tick;
    }
    const Growth growth = growthBetween(m_baseline, m_latest, &tick.interfaceDeltas, &m_counted);
    tick.recvDelta = growth.recv;
    tick.sentDelta = growth.sent;
    addToPeriods(history, now, growth.recv, growth.sent);
    tick.recvActive = growth.recv > 0;
    tick.sentActive = growth.sent > 0;
    std::swap(m_baseline, m_latest);
    m_latestRead = false;
    return tick;
}

} // namespace ft
