// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace ft {

// The byte counters of one interface as the kernel keeps them: 64 bits, so
// they do not wrap in the life of a machine. An interface is known by its
// index and its name together: a link deleted and made again gets a new
// index, a renamed one keeps its index but is a different interface to count.
struct LinkCounters
{
    QString name;
    std::uint32_t index = 0;
    std::uint32_t type = 0; // IANA ifType, as in the interface records
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// Where the traffic update reads its counters. Unlike the interface table
// (IfTableSource) it gives only what counting needs, so it can be read four
// times a second at any number of links. The Linux implementation asks the
// kernel; tests use FakeCounterSource.
class CounterSource
{
public:
    virtual ~CounterSource() = default;

    // Replaces links with the counters of every interface, in the table's
    // own order (the order of the interface records). Returns false when the
    // counters could not be read; links are then empty.
    virtual bool readCounters(std::vector<LinkCounters>& links) = 0;
};

// The running kernel's counters, read over rtnetlink.
std::unique_ptr<CounterSource> makeLinuxCounterSource();

} // namespace ft
