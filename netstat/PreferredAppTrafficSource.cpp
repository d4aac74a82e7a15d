// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppTrafficSource.h"

#include <atomic>

namespace ft {

namespace {

std::atomic<AppCounting> g_counting{AppCounting::Connections};

} // namespace

AppCounting appCountingInUse()
{
    return g_counting.load(std::memory_order_relaxed);
}

void setAppCountingInUse(AppCounting counting)
{
    g_counting.store(counting, std::memory_order_relaxed);
}

PreferredAppTrafficSource::PreferredAppTrafficSource(std::unique_ptr<AppTrafficSource> counters,
                                                     std::unique_ptr<AppTrafficSource> connections)
    : m_counters(std::move(counters)), m_connections(std::move(connections))
{
}

bool PreferredAppTrafficSource::readGrowth(std::vector<CgroupGrowth>& growth)
{
    growth.clear();
    // A counters reading that fails leaves them unread; the next good one
    // takes stock afresh, so nothing from the gap comes back later.
    const bool countersRead = m_counters->readGrowth(m_scratch);
    if (m_counting == AppCounting::Counters) {
        if (countersRead) {
            growth.swap(m_scratch);
            return true;
        }
        // The connections have not been read while the counters were: this
        // reading brings them up to date and its growth is dropped (it
        // spans the whole time the counters were in use). The interval's
        // traffic stays with Other.
        m_counting = AppCounting::Connections;
        setAppCountingInUse(m_counting);
        m_connections->readGrowth(m_scratch);
        m_scratch.clear();
        return true;
    }
    const bool connectionsRead = m_connections->readGrowth(growth);
    if (countersRead) {
        // That was the counters' stock-taking; from the next reading on
        // their growth replaces the connections'.
        m_counting = AppCounting::Counters;
        setAppCountingInUse(m_counting);
    }
    m_scratch.clear();
    return connectionsRead;
}

void PreferredAppTrafficSource::collectClosed()
{
    // Closed connections matter only while the connections are counted;
    // announcements missed meanwhile are dropped with the first reading
    // after a switch back.
    if (m_counting == AppCounting::Connections)
        m_connections->collectClosed();
}

} // namespace ft
