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
//
// A link may also be deleted and made again under the same index and name
// (`ip link add ... index N`) between two readings, say while the program is
// stopped or the machine suspended. Its counters then start again from zero,
// and the bytes the old link carried after the last reading would be lost;
// the source says so with remade, and gives what the kernel announced when
// the old link was deleted.
struct LinkCounters
{
    QString name;
    std::uint32_t index = 0;
    std::uint32_t type = 0; // IANA ifType, as in the interface records
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    // Set when this reading's link is not the one the previous reading gave
    // under this index and name: endedReceived/endedSent are the counters
    // the earlier link had when it was deleted, laterReceived/laterSent all
    // that links made and deleted again under the same index and name in
    // between carried.
    bool remade = false;
    std::uint64_t endedReceived = 0;
    std::uint64_t endedSent = 0;
    std::uint64_t laterReceived = 0;
    std::uint64_t laterSent = 0;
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
