// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CIpHelper.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace ft {

namespace {

// The physical address as uppercase hexadecimal byte pairs joined by "-".
QString adapterAddress(const IfRow& row)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The length is cut to the size of the array, so a row claiming more bytes cannot make the
    // loop read past it. Length 0 gives an empty string.
    const std::uint32_t length = std::min<std::uint32_t>(row.physAddrLen, row.physAddr.size());
    QString text;
    // Two digits and a separator per byte, one more than needed: 6 bytes make 17 characters and 18
    // are reserved.
    text.reserve(static_cast<qsizetype>(length) * 3);
    for (std::uint32_t i = 0; i < length; ++i) {
        if (i > 0)
            text += u'-';
        // The high half goes first and zeros are kept, so byte 0x0A becomes "0A".
        text += QLatin1Char(kDigits[row.physAddr[i] >> 4]);
        text += QLatin1Char(kDigits[row.physAddr[i] & 0x0F]);
    }
    return text;
}

// Keeps the 32 bits and changes only how they are read: 4294967295 becomes -1.
std::int32_t bits(std::uint32_t value)
{
    return static_cast<std::int32_t>(value);
}

} // namespace

CIpHelper::CIpHelper(std::unique_ptr<IfTableSource> source) : m_source(std::move(source)) {}

void CIpHelper::setInterfaces(std::shared_ptr<CInterfaces> vData)
{
    // A null pointer may be stored here, because Interfaces() puts a new collection in place
    // before Refresh() uses it.
    m_colInterfaces = std::move(vData);
}

std::shared_ptr<CInterfaces> CIpHelper::Interfaces()
{
    // A new collection every time: whoever kept the previous one still sees
    // that snapshot unchanged.
    m_colInterfaces = std::make_shared<CInterfaces>();
    // Refresh() appends to the held collection without clearing or checking it, so the new one
    // must be in place first.
    Refresh();
    return m_colInterfaces;
}

void CIpHelper::Refresh()
{
    // Zeroed before the read, so the early return below leaves both totals at 0.
    m_lngBytesReceived = 0;
    m_lngBytesSent = 0;

    bool read = false;
    try {
        // A missing source counts as a failed read.
        read = m_source && m_source->readTable(m_rows);
    } catch (const std::exception&) {
        // A source that throws is a table that could not be read this time.
        read = false;
    }
    if (!read) {
        // A source that threw may have left some rows behind.
        m_rows.clear();
        return;
    }

    std::uint32_t received = 0;
    std::uint32_t sent = 0;
    for (const IfRow& row : m_rows) {
        // Made anew for each row, since Add() takes the pointer over and leaves it empty.
        auto objInterface = std::make_shared<CInterface>();
        objInterface->setInterfaceDescription(row.description);
        objInterface->setAdapterAddress(adapterAddress(row));
        objInterface->setInterfaceIndex(bits(row.index));
        objInterface->setInterfaceType(bits(row.type));
        objInterface->setMaximumTransmissionUnit(bits(row.mtu));
        objInterface->setSpeed(bits(row.speed));
        objInterface->setAdminStatus(bits(row.adminStatus));
        objInterface->setOperationalStatus(bits(row.operStatus));
        objInterface->setLastChange(bits(row.lastChange));
        objInterface->setOctetsReceived(bits(row.inOctets));
        objInterface->setUnicastPacketsReceived(bits(row.inUcastPkts));
        objInterface->setNonunicastPacketsReceived(bits(row.inNUcastPkts));
        objInterface->setDiscardedIncomingPackets(bits(row.inDiscards));
        objInterface->setIncomingErrors(bits(row.inErrors));
        objInterface->setUnknownProtocolPackets(bits(row.inUnknownProtos));
        objInterface->setOctetsSent(bits(row.outOctets));
        objInterface->setUnicastPacketsSent(bits(row.outUcastPkts));
        objInterface->setNonunicastPacketsSent(bits(row.outNUcastPkts));
        objInterface->setDiscardedOutgoingPackets(bits(row.outDiscards));
        objInterface->setOutgoingErrors(bits(row.outErrors));
        objInterface->setOutputQueueLength(bits(row.outQLen));
        objInterface->setInterfaceName(row.name);

        // Unsigned arithmetic wraps modulo 2^32, exactly like the counters.
        received += row.inOctets;
        sent += row.outOctets;
        m_colInterfaces->Add(objInterface);
    }
    // Converted only once the sum is complete, as signed overflow would be undefined: 3000000000
    // is stored as -1294967296.
    m_lngBytesReceived = bits(received);
    m_lngBytesSent = bits(sent);
}

} // namespace ft
