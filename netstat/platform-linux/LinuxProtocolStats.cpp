// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Protocol counters of the running kernel.
//
// The MIB-II counters come from /proc/net/snmp, matched by field name. The
// counts the table needs besides (connections, listeners, interfaces,
// addresses, routes) come from /proc/net/sockstat(6) and rtnetlink dumps.
// Counters Linux does not keep (RoutingDiscards) stay 0.

#include "Netlink.h"
#include "ProcFile.h"
#include "ProtocolStats.h"
#include "SnmpParser.h"

#include <QFile>

#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <string>

namespace ft {

namespace {

constexpr int kDumpAttempts = 3;

// The four queries of one refresh run back to back; within this time they
// share one reading of each file, so they report one moment.
constexpr std::chrono::milliseconds kShareReadingFor{10};

// Who reads a shared file: each query once per reading.
enum Reader : unsigned
{
    TcpReader = 1,
    IpReader = 2,
    UdpReader = 4,
    IcmpReader = 8,
};

class LinuxProtocolStatsSource final : public ProtocolStatsSource
{
public:
    explicit LinuxProtocolStatsSource(const QString& procRoot)
        : m_snmp(QFile::encodeName(procRoot).toStdString() + "/net/snmp"),
          m_sockstat(QFile::encodeName(procRoot).toStdString() + "/net/sockstat"),
          m_sockstat6(QFile::encodeName(procRoot).toStdString() + "/net/sockstat6")
    {
    }

    std::int32_t GetTcpStatistics(MibTcpStats& stats) override
    {
        stats = {};
        const snmp::Field fields[] = {
            {"RtoAlgorithm", &stats.dwRtoAlgorithm},
            {"RtoMin", &stats.dwRtoMin},
            {"RtoMax", &stats.dwRtoMax},
            {"MaxConn", &stats.dwMaxConn},
            {"ActiveOpens", &stats.dwActiveOpens},
            {"PassiveOpens", &stats.dwPassiveOpens},
            {"AttemptFails", &stats.dwAttemptFails},
            {"EstabResets", &stats.dwEstabResets},
            {"CurrEstab", &stats.dwCurrEstab},
            {"InSegs", &stats.dwInSegs},
            {"OutSegs", &stats.dwOutSegs},
            {"RetransSegs", &stats.dwRetransSegs},
            {"InErrs", &stats.dwInErrs},
            {"OutRsts", &stats.dwOutRsts},
        };
        if (const int status = readSnmp(TcpReader, "Tcp", fields); status != 0) {
            stats = {};
            return status;
        }
        // Sockets in use over both address families, plus those in TIME-WAIT,
        // which the connection table also lists.
        std::uint32_t inUse = 0;
        std::uint32_t timeWait = 0;
        std::uint32_t inUse6 = 0;
        const int status =
            readSockstat(TcpReader, m_sockstat, "TCP", {{"inuse", &inUse}, {"tw", &timeWait}}, true);
        readSockstat(TcpReader, m_sockstat6, "TCP6", {{"inuse", &inUse6}}, false);
        stats.dwNumConns = inUse + timeWait + inUse6;
        return status;
    }

    std::int32_t GetIpStatistics(MibIpStats& stats) override
    {
        stats = {};
        const snmp::Field fields[] = {
            {"Forwarding", &stats.dwForwarding},
            {"DefaultTTL", &stats.dwDefaultTTL},
            {"InReceives", &stats.dwInReceives},
            {"InHdrErrors", &stats.dwInHdrErrors},
            {"InAddrErrors", &stats.dwInAddrErrors},
            {"ForwDatagrams", &stats.dwForwDatagrams},
            {"InUnknownProtos", &stats.dwInUnknownProtos},
            {"InDiscards", &stats.dwInDiscards},
            {"InDelivers", &stats.dwInDelivers},
            {"OutRequests", &stats.dwOutRequests},
            {"OutDiscards", &stats.dwOutDiscards},
            {"OutNoRoutes", &stats.dwOutNoRoutes},
            {"ReasmTimeout", &stats.dwReasmTimeout},
            {"ReasmReqds", &stats.dwReasmReqds},
            {"ReasmOKs", &stats.dwReasmOks},
            {"ReasmFails", &stats.dwReasmFails},
            {"FragOKs", &stats.dwFragOks},
            {"FragFails", &stats.dwFragFails},
            {"FragCreates", &stats.dwFragCreates},
        };
        if (const int status = readSnmp(IpReader, "Ip", fields); status != 0) {
            stats = {};
            return status;
        }
        // Counting takes three dumps. The kernel announces every change of
        // those tables, so they are counted again only after one. The watch
        // is asked first: on the first call that opens it before counting,
        // so no change after the count can go unseen.
        const bool changed = m_tableWatch.changed();
        if (changed || !m_countsValid)
            m_countsValid = countTables();
        stats.dwNumIf = m_numIf;
        stats.dwNumAddr = m_numAddr;
        stats.dwNumRoutes = m_numRoutes;
        return m_countsValid ? 0 : EIO;
    }

    std::int32_t GetUdpStatistics(MibUdpStats& stats) override
    {
        stats = {};
        const snmp::Field fields[] = {
            {"InDatagrams", &stats.dwInDatagrams},
            {"NoPorts", &stats.dwNoPorts},
            {"InErrors", &stats.dwInErrors},
            {"OutDatagrams", &stats.dwOutDatagrams},
        };
        if (const int status = readSnmp(UdpReader, "Udp", fields); status != 0) {
            stats = {};
            return status;
        }
        std::uint32_t inUse = 0;
        std::uint32_t inUse6 = 0;
        const int status = readSockstat(UdpReader, m_sockstat, "UDP", {{"inuse", &inUse}}, true);
        readSockstat(UdpReader, m_sockstat6, "UDP6", {{"inuse", &inUse6}}, false);
        stats.dwNumAddrs = inUse + inUse6;
        return status;
    }

    std::int32_t GetIcmpStatistics(MibIcmpStats& stats) override
    {
        stats = {};
        MibIcmpInfo& in = stats.icmpInStats;
        MibIcmpInfo& out = stats.icmpOutStats;
        // Linux adds checksum and rate-limit counters to these; they have no
        // place in the record and are left out.
        const snmp::Field fields[] = {
            {"InMsgs", &in.dwMsgs},
            {"InErrors", &in.dwErrors},
            {"InDestUnreachs", &in.dwDestUnreachs},
            {"InTimeExcds", &in.dwTimeExcds},
            {"InParmProbs", &in.dwParmProbs},
            {"InSrcQuenchs", &in.dwSrcQuenchs},
            {"InRedirects", &in.dwRedirects},
            {"InEchos", &in.dwEchos},
            {"InEchoReps", &in.dwEchoReps},
            {"InTimestamps", &in.dwTimestamps},
            {"InTimestampReps", &in.dwTimestampReps},
            {"InAddrMasks", &in.dwAddrMasks},
            {"InAddrMaskReps", &in.dwAddrMaskReps},
            {"OutMsgs", &out.dwMsgs},
            {"OutErrors", &out.dwErrors},
            {"OutDestUnreachs", &out.dwDestUnreachs},
            {"OutTimeExcds", &out.dwTimeExcds},
            {"OutParmProbs", &out.dwParmProbs},
            {"OutSrcQuenchs", &out.dwSrcQuenchs},
            {"OutRedirects", &out.dwRedirects},
            {"OutEchos", &out.dwEchos},
            {"OutEchoReps", &out.dwEchoReps},
            {"OutTimestamps", &out.dwTimestamps},
            {"OutTimestampReps", &out.dwTimestampReps},
            {"OutAddrMasks", &out.dwAddrMasks},
            {"OutAddrMaskReps", &out.dwAddrMaskReps},
        };
        if (const int status = readSnmp(IcmpReader, "Icmp", fields); status != 0) {
            stats = {};
            return status;
        }
        return 0;
    }

private:
    template <std::size_t N>
    int readSnmp(Reader reader, std::string_view section, const snmp::Field (&fields)[N])
    {
        std::string_view text;
        if (const int status = m_snmp.read(text, reader, kShareReadingFor); status != 0)
            return status;
        return snmp::readSection(text, section, fields);
    }

    // A missing file is no failure where it is optional: a kernel without
    // IPv6 has no sockstat6, and then has no IPv6 sockets either.
    int readSockstat(Reader reader, proc::ProcFile& file, std::string_view section,
                     std::initializer_list<snmp::Field> keys, bool required)
    {
        std::string_view text;
        const int status = file.read(text, reader, kShareReadingFor);
        if (status != 0)
            return required ? status : 0;
        for (const snmp::Field& key : keys) {
            if (!snmp::sockstatValue(text, section, key.name, *key.target) && required)
                return ENODATA;
        }
        return 0;
    }

    bool countTables()
    {
        // Links of every kind; counters are not needed to count them.
        const bool links = countDump(RTM_GETLINK, AF_UNSPEC, sizeof(ifinfomsg), RTM_NEWLINK, m_numIf,
                                     RTEXT_FILTER_SKIP_STATS);
        const bool addresses = countDump(RTM_GETADDR, AF_INET, sizeof(ifaddrmsg), RTM_NEWADDR, m_numAddr);
        // Every IPv4 route of every table (main, local, policy tables).
        const bool routes = countDump(RTM_GETROUTE, AF_INET, sizeof(rtmsg), RTM_NEWROUTE, m_numRoutes);
        return links && addresses && routes;
    }

    bool countDump(std::uint16_t request, std::uint8_t family, std::size_t headerSize, std::uint16_t answer,
                   std::uint32_t& count, std::uint32_t extMask = 0)
    {
        for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
            count = 0;
            const auto result = m_socket.dump(
                request, family, headerSize,
                [&](const nlmsghdr* nlh) {
                    if (nlh->nlmsg_type == answer)
                        ++count;
                    return MNL_CB_OK;
                },
                extMask);
            if (result == nl::DumpResult::Ok)
                return true;
            if (result == nl::DumpResult::Failed)
                break;
        }
        count = 0;
        return false;
    }

    proc::ProcFile m_snmp;
    proc::ProcFile m_sockstat;
    proc::ProcFile m_sockstat6;
    nl::RouteSocket m_socket;
    nl::TableChangeWatch m_tableWatch;
    bool m_countsValid = false;
    std::uint32_t m_numIf = 0;
    std::uint32_t m_numAddr = 0;
    std::uint32_t m_numRoutes = 0;
};

} // namespace

std::unique_ptr<ProtocolStatsSource> makeLinuxProtocolStatsSource(QString procRoot)
{
    return std::make_unique<LinuxProtocolStatsSource>(procRoot);
}

} // namespace ft
