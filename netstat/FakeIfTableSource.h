// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "IfTableSource.h"

#include <memory>
#include <vector>

namespace ft {

// An interface table with given rows, for tests and sample screens. The rows
// are shared with the test through a state object, so a test can change them
// or make the next reads fail after handing the source to a CIpHelper.
class FakeIfTableSource : public IfTableSource
{
public:
    struct State
    {
        std::vector<IfRow> rows;
        int failNextReads = 0; // this many reads fail before rows are given again
        int reads = 0;         // reads so far, failed ones included
    };

    explicit FakeIfTableSource(std::vector<IfRow> rows = {}) : m_state(std::make_shared<State>())
    {
        m_state->rows = std::move(rows);
    }
    explicit FakeIfTableSource(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    const std::shared_ptr<State>& state() const { return m_state; }

    bool readTable(std::vector<IfRow>& rows) override
    {
        ++m_state->reads;
        rows.clear();
        if (m_state->failNextReads > 0) {
            --m_state->failNextReads;
            return false;
        }
        rows = m_state->rows;
        return true;
    }

    // A row with a name, an index and the two octet counters; the rest default.
    static IfRow row(const QString& name, std::uint32_t index, std::uint32_t inOctets = 0,
                     std::uint32_t outOctets = 0)
    {
        IfRow r;
        r.name = name;
        r.description = name;
        r.index = index;
        r.type = 6;
        r.mtu = 1500;
        r.adminStatus = 1;
        r.operStatus = 5;
        r.inOctets = inOctets;
        r.outOctets = outOctets;
        return r;
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace ft
