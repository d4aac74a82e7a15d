// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace ft {

// The host's protocol counters, one record per protocol, with the fields in
// the order the statistics window lists them. Every field is a 32-bit value;
// a counter the system does not keep is 0. Larger kernel counters keep their
// low 32 bits and wrap like the counters themselves.

struct MibTcpStats
{
    std::uint32_t dwRtoAlgorithm = 0;
    std::uint32_t dwRtoMin = 0;
    std::uint32_t dwRtoMax = 0;
    std::uint32_t dwMaxConn = 0; // 0xFFFFFFFF (-1): no fixed maximum
    std::uint32_t dwActiveOpens = 0;
    std::uint32_t dwPassiveOpens = 0;
    std::uint32_t dwAttemptFails = 0;
    std::uint32_t dwEstabResets = 0;
    std::uint32_t dwCurrEstab = 0;
    std::uint32_t dwInSegs = 0;
    std::uint32_t dwOutSegs = 0;
    std::uint32_t dwRetransSegs = 0;
    std::uint32_t dwInErrs = 0;
    std::uint32_t dwOutRsts = 0;
    std::uint32_t dwNumConns = 0;
};

struct MibIpStats
{
    std::uint32_t dwForwarding = 0; // 1 forwarding, 2 not forwarding
    std::uint32_t dwDefaultTTL = 0;
    std::uint32_t dwInReceives = 0;
    std::uint32_t dwInHdrErrors = 0;
    std::uint32_t dwInAddrErrors = 0;
    std::uint32_t dwForwDatagrams = 0;
    std::uint32_t dwInUnknownProtos = 0;
    std::uint32_t dwInDiscards = 0;
    std::uint32_t dwInDelivers = 0;
    std::uint32_t dwOutRequests = 0;
    std::uint32_t dwRoutingDiscards = 0;
    std::uint32_t dwOutDiscards = 0;
    std::uint32_t dwOutNoRoutes = 0;
    std::uint32_t dwReasmTimeout = 0;
    std::uint32_t dwReasmReqds = 0;
    std::uint32_t dwReasmOks = 0;
    std::uint32_t dwReasmFails = 0;
    std::uint32_t dwFragOks = 0;
    std::uint32_t dwFragFails = 0;
    std::uint32_t dwFragCreates = 0;
    std::uint32_t dwNumIf = 0;
    std::uint32_t dwNumAddr = 0;
    std::uint32_t dwNumRoutes = 0;
};

struct MibUdpStats
{
    std::uint32_t dwInDatagrams = 0;
    std::uint32_t dwNoPorts = 0;
    std::uint32_t dwInErrors = 0;
    std::uint32_t dwOutDatagrams = 0;
    std::uint32_t dwNumAddrs = 0;
};

struct MibIcmpInfo
{
    std::uint32_t dwMsgs = 0;
    std::uint32_t dwErrors = 0;
    std::uint32_t dwDestUnreachs = 0;
    std::uint32_t dwTimeExcds = 0;
    std::uint32_t dwParmProbs = 0;
    std::uint32_t dwSrcQuenchs = 0;
    std::uint32_t dwRedirects = 0;
    std::uint32_t dwEchos = 0;
    std::uint32_t dwEchoReps = 0;
    std::uint32_t dwTimestamps = 0;
    std::uint32_t dwTimestampReps = 0;
    std::uint32_t dwAddrMasks = 0;
    std::uint32_t dwAddrMaskReps = 0;
};

struct MibIcmpStats
{
    MibIcmpInfo icmpInStats;
    MibIcmpInfo icmpOutStats;
};

// The four queries. Each fills the whole record and returns 0 when every
// counter was read, else an errno value. When the protocol's counters cannot
// be read at all the record is all zero; when only a count (interfaces,
// addresses, routes, sockets) cannot be read, that count is 0, the other
// fields are filled and the status still says what went wrong.
class ProtocolStatsSource
{
public:
    virtual ~ProtocolStatsSource() = default;

    virtual std::int32_t GetTcpStatistics(MibTcpStats& stats) = 0;
    virtual std::int32_t GetIpStatistics(MibIpStats& stats) = 0;
    virtual std::int32_t GetUdpStatistics(MibUdpStats& stats) = 0;
    virtual std::int32_t GetIcmpStatistics(MibIcmpStats& stats) = 0;
};

// The running kernel's counters, read from the proc file system under
// procRoot (tests point it at captured files) and from rtnetlink.
std::unique_ptr<ProtocolStatsSource> makeLinuxProtocolStatsSource(QString procRoot = QStringLiteral("/proc"));

} // namespace ft
