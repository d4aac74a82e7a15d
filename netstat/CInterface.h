// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace ft {

// One row of the interface table as the program keeps it. Numbers hold the
// table's unsigned 32-bit values bit for bit: a counter of 2^31 or more reads
// as a negative number. A new record holds 0 and empty strings; the snapshot
// taker fills it once and nothing writes it afterwards.
class CInterface
{
public:
    // The text getters return a reference into the record, so it must not be kept beyond the
    // record's life; copy the QString to hold on to it.
    const QString& InterfaceDescription() const { return m_description; }
    // The setters only store: no range check, no lock and no notice to readers. A record must
    // therefore be filled completely before another thread can see it.
    void setInterfaceDescription(const QString& strNewValue) { m_description = strNewValue; }

    std::int32_t OutputQueueLength() const { return m_outQLen; }
    void setOutputQueueLength(std::int32_t lngNewValue) { m_outQLen = lngNewValue; }

    std::int32_t OutgoingErrors() const { return m_outErrors; }
    void setOutgoingErrors(std::int32_t lngNewValue) { m_outErrors = lngNewValue; }

    std::int32_t DiscardedOutgoingPackets() const { return m_outDiscards; }
    void setDiscardedOutgoingPackets(std::int32_t lngNewValue) { m_outDiscards = lngNewValue; }

    std::int32_t NonunicastPacketsSent() const { return m_outNUcastPkts; }
    void setNonunicastPacketsSent(std::int32_t lngNewValue) { m_outNUcastPkts = lngNewValue; }

    std::int32_t UnicastPacketsSent() const { return m_outUcastPkts; }
    void setUnicastPacketsSent(std::int32_t lngNewValue) { m_outUcastPkts = lngNewValue; }

    // To widen a counter, go through the unsigned 32-bit type first. A stored -1 stands for
    // 4294967295, but converted straight to 64 bits it becomes 18446744073709551615.
    std::int32_t OctetsSent() const { return m_outOctets; }
    void setOctetsSent(std::int32_t lngNewValue) { m_outOctets = lngNewValue; }

    std::int32_t UnknownProtocolPackets() const { return m_inUnknownProtos; }
    void setUnknownProtocolPackets(std::int32_t lngNewValue) { m_inUnknownProtos = lngNewValue; }

    std::int32_t IncomingErrors() const { return m_inErrors; }
    void setIncomingErrors(std::int32_t lngNewValue) { m_inErrors = lngNewValue; }

    std::int32_t DiscardedIncomingPackets() const { return m_inDiscards; }
    void setDiscardedIncomingPackets(std::int32_t lngNewValue) { m_inDiscards = lngNewValue; }

    std::int32_t NonunicastPacketsReceived() const { return m_inNUcastPkts; }
    void setNonunicastPacketsReceived(std::int32_t lngNewValue) { m_inNUcastPkts = lngNewValue; }

    std::int32_t MaximumTransmissionUnit() const { return m_mtu; }
    void setMaximumTransmissionUnit(std::int32_t lngNewValue) { m_mtu = lngNewValue; }

    std::int32_t UnicastPacketsReceived() const { return m_inUcastPkts; }
    void setUnicastPacketsReceived(std::int32_t lngNewValue) { m_inUcastPkts = lngNewValue; }

    // Growth between two readings has to be taken in unsigned 32-bit arithmetic. When the counter
    // steps from 2147483647 to 2147483648, the second reads as -2147483648; a signed subtraction
    // overflows, while the unsigned one gives 1. It also gives the right growth across one wrap
    // past zero.
    std::int32_t OctetsReceived() const { return m_inOctets; }
    void setOctetsReceived(std::int32_t lngNewValue) { m_inOctets = lngNewValue; }

    std::int32_t LastChange() const { return m_lastChange; }
    void setLastChange(std::int32_t lngNewValue) { m_lastChange = lngNewValue; }

    // The raw number of the table, not an enum, so a value the program has no name for is kept as
    // it is.
    std::int32_t OperationalStatus() const { return m_operStatus; }
    void setOperationalStatus(std::int32_t NewValue) { m_operStatus = NewValue; }

    std::int32_t AdminStatus() const { return m_adminStatus; }
    void setAdminStatus(std::int32_t NewValue) { m_adminStatus = NewValue; }

    const QString& AdapterAddress() const { return m_adapterAddress; }
    void setAdapterAddress(const QString& strNewValue) { m_adapterAddress = strNewValue; }

    // Not a counter, yet the same sign rule holds: 3000000000 reads as -1294967296, so a test such
    // as Speed() > 0 would miss a fast interface.
    std::int32_t Speed() const { return m_speed; }
    void setSpeed(std::int32_t lngNewValue) { m_speed = lngNewValue; }

    std::int32_t InterfaceType() const { return m_type; }
    void setInterfaceType(std::int32_t NewValue) { m_type = NewValue; }

    // 0 is also what a record holds before it is filled, so this value alone does not show whether
    // the index was set.
    std::int32_t InterfaceIndex() const { return m_index; }
    void setInterfaceIndex(std::int32_t lngNewValue) { m_index = lngNewValue; }

    const QString& InterfaceName() const { return m_name; }
    void setInterfaceName(const QString& strNewValue) { m_name = strNewValue; }

private:
    QString m_name;
    // The numbers need their initializers, since a plain integer member would otherwise start out
    // indeterminate; the QString members start empty by themselves.
    std::int32_t m_index = 0;
    std::int32_t m_type = 0;
    std::int32_t m_speed = 0;
    QString m_adapterAddress;
    std::int32_t m_adminStatus = 0;
    std::int32_t m_operStatus = 0;
    std::int32_t m_lastChange = 0;
    // Kept at the table's own width: in a wider field the wrap at 2^32 would look like a huge drop
    // instead of cancelling out in 32-bit arithmetic.
    std::int32_t m_inOctets = 0;
    std::int32_t m_inUcastPkts = 0;
    std::int32_t m_mtu = 0;
    std::int32_t m_inNUcastPkts = 0;
    std::int32_t m_inDiscards = 0;
    std::int32_t m_inErrors = 0;
    std::int32_t m_inUnknownProtos = 0;
    std::int32_t m_outOctets = 0;
    std::int32_t m_outUcastPkts = 0;
    std::int32_t m_outNUcastPkts = 0;
    std::int32_t m_outDiscards = 0;
    std::int32_t m_outErrors = 0;
    std::int32_t m_outQLen = 0;
    QString m_description;
};

} // namespace ft
