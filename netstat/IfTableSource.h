// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ft {

// One row of the interface table as the operating system gives it. Every
// number is the unsigned 32-bit value of the table; counters are cumulative
// and wrap at 2^32. A field the source cannot read stays at its default.
struct IfRow
{
    QString name;
    std::uint32_t index = 0;
    std::uint32_t type = 0; // IANA ifType
    std::uint32_t mtu = 0;
    std::uint32_t speed = 0;       // bits per second
    std::uint32_t physAddrLen = 0; // bytes of physAddr in use, at most 8
    std::array<std::uint8_t, 8> physAddr{};
    std::uint32_t adminStatus = 0; // 1 up, 2 down, 3 testing
    std::uint32_t operStatus = 0;
    std::uint32_t lastChange = 0; // hundredths of a second since boot
    std::uint32_t inOctets = 0;
    std::uint32_t inUcastPkts = 0;
    std::uint32_t inNUcastPkts = 0;
    std::uint32_t inDiscards = 0;
    std::uint32_t inErrors = 0;
    std::uint32_t inUnknownProtos = 0;
    std::uint32_t outOctets = 0;
    std::uint32_t outUcastPkts = 0;
    std::uint32_t outNUcastPkts = 0;
    std::uint32_t outDiscards = 0;
    std::uint32_t outErrors = 0;
    std::uint32_t outQLen = 0;
    QString description;
};

// Where the interface table comes from. The Linux implementation asks the
// kernel; tests and sample screens use FakeIfTableSource.
class IfTableSource
{
public:
    virtual ~IfTableSource() = default;

    // Replaces rows with the table's rows in the table's own order. Returns
    // false when the table could not be read; rows are then empty.
    virtual bool readTable(std::vector<IfRow>& rows) = 0;
};

// The kernel's interface table, read over rtnetlink.
std::unique_ptr<IfTableSource> makeLinuxIfTableSource();

} // namespace ft
