// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CounterSource.h"

#include <memory>
#include <vector>

namespace ft {

// Interface counters the test sets, for tests and sample screens. The links
// are shared with the test through a state object, so a test can change them
// or make the next reads fail after handing the source over.
class FakeCounterSource : public CounterSource
{
public:
    struct State
    {
        std::vector<LinkCounters> links;
        int failNextReads = 0; // this many reads fail before the links are given again
        int reads = 0;         // reads so far, failed ones included
    };

    explicit FakeCounterSource(std::vector<LinkCounters> links = {}) : m_state(std::make_shared<State>())
    {
        m_state->links = std::move(links);
    }
    explicit FakeCounterSource(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    const std::shared_ptr<State>& state() const { return m_state; }

    bool readCounters(std::vector<LinkCounters>& links) override
    {
        ++m_state->reads;
        links.clear();
        if (m_state->failNextReads > 0) {
            --m_state->failNextReads;
            return false;
        }
        links = m_state->links;
        return true;
    }

    // An Ethernet link with a name, an index and its two byte counters.
    static LinkCounters link(const QString& name, std::uint32_t index, std::uint64_t received = 0,
                             std::uint64_t sent = 0, std::uint32_t type = 6)
    {
        return LinkCounters{name, index, type, received, sent};
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace ft
