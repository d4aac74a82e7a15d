// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CInterfaces.h"
#include "IfTableSource.h"

#include <cstdint>
#include <memory>

namespace ft {

// Takes snapshots of the interface table and keeps the byte totals of the
// latest one. The totals are unsigned sums modulo 2^32 over every row
// (loopback and virtual interfaces included), handed out as the same 32 bits
// in a signed integer, so they wrap exactly as the system's 32-bit counters.
class CIpHelper
{
public:
    explicit CIpHelper(std::unique_ptr<IfTableSource> source = makeLinuxIfTableSource());

    // Replaces the held collection; the totals stay as they are.
    void setInterfaces(std::shared_ptr<CInterfaces> vData);

    // Takes a new snapshot and returns it. A collection returned earlier is
    // left as it was. When the table cannot be read the snapshot is empty and
    // both totals are 0; the next call tries again.
    std::shared_ptr<CInterfaces> Interfaces();

    // Totals of the snapshot taken by the latest Interfaces() call; 0 before
    // the first one. Reading them takes no snapshot.
    std::int32_t BytesReceived() const { return m_lngBytesReceived; }
    std::int32_t BytesSent() const { return m_lngBytesSent; }

private:
    void Refresh();

    std::unique_ptr<IfTableSource> m_source;
    std::vector<IfRow> m_rows; // reused between snapshots to save allocations
    std::shared_ptr<CInterfaces> m_colInterfaces;
    std::int32_t m_lngBytesReceived = 0;
    std::int32_t m_lngBytesSent = 0;
};

} // namespace ft
