// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppTrafficSource.h"

#include <memory>
#include <vector>

namespace ft {

// Application growth the test sets, for tests and sample screens. The queue
// is shared with the test, so it can add readings after handing the source
// over; an empty queue reads as no traffic.
class FakeAppTrafficSource : public AppTrafficSource
{
public:
    struct State
    {
        std::vector<std::vector<CgroupGrowth>> readings; // handed out front first
        int failNextReads = 0;
        int reads = 0;
    };

    FakeAppTrafficSource() : m_state(std::make_shared<State>()) {}
    explicit FakeAppTrafficSource(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    const std::shared_ptr<State>& state() const { return m_state; }

    bool readGrowth(std::vector<CgroupGrowth>& growth) override
    {
        ++m_state->reads;
        growth.clear();
        if (m_state->failNextReads > 0) {
            --m_state->failNextReads;
            return false;
        }
        if (!m_state->readings.empty()) {
            growth = std::move(m_state->readings.front());
            m_state->readings.erase(m_state->readings.begin());
        }
        return true;
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace ft
