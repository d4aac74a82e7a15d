// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SocketDiag.h"

#include "Netlink.h"

#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

namespace ft::nl {

namespace {

// A large buffer lets the kernel pack more sockets into one message batch;
// at ten thousand sockets that halves the system calls of a dump.
constexpr std::size_t kDumpBufferSize = 65536;
constexpr std::size_t kClosingBufferSize = 16384;
// Room for the announcements of a few thousand closings between two drains.
constexpr int kClosingQueueBytes = 4 * 1024 * 1024;

constexpr std::uint8_t kStateSynRecv = 3;
constexpr std::uint8_t kStateTimeWait = 6;
constexpr std::uint8_t kStateNewSynRecv = 12;
constexpr std::uint32_t kAllStates = 0xffffffffU;
// One bit per state number: clearing bits 3, 6 and 12 leaves 0xffffefb7.
constexpr std::uint32_t kDumpedStates =
    kAllStates & ~((1U << kStateSynRecv) | (1U << kStateTimeWait) | (1U << kStateNewSynRecv));

// Kernels append fields to tcp_info, so the attribute's length tells which exist. These ends mark
// how long it must be for the acknowledged and received counters, and for the sent and
// retransmitted ones.
constexpr std::size_t kCountersEnd = offsetof(tcp_info, tcpi_bytes_received) + sizeof(std::uint64_t);
constexpr std::size_t kSentEnd = offsetof(tcp_info, tcpi_bytes_retrans) + sizeof(std::uint64_t);

// Copied bytewise because netlink aligns attributes to 4 bytes only, which is too little for a
// direct 64-bit read. The caller must have checked the length.
std::uint64_t field64(const char* info, std::size_t offset)
{
    std::uint64_t value = 0;
    std::memcpy(&value, info + offset, sizeof value);
    return value;
}

bool isLoopback4(std::uint32_t networkOrder)
{
    return (ntohl(networkOrder) >> 24) == 127;
}

bool isLoopbackAddress(std::uint8_t family, const std::uint32_t* address)
{
    if (family == AF_INET)
        return isLoopback4(address[0]);
    // The words are in network order, so the constants are converted too. The mapped form is an
    // IPv4 address in the last word behind 0xffff, and the whole 127 block counts there as well.
    const bool ipv6Loopback = address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == htonl(1);
    const bool mapped = address[0] == 0 && address[1] == 0 && address[2] == htonl(0xffff);
    return ipv6Loopback || (mapped && isLoopback4(address[3]));
}

bool sameAddress(std::uint8_t family, const std::uint32_t* a, const std::uint32_t* b)
{
    // For IPv4 only the first word holds the address; the others must not affect the result.
    return std::memcmp(a, b, family == AF_INET ? 4 : 16) == 0;
}

bool openDiagSocket(MnlSocket& out, int flags, unsigned int groups)
{
    // Held locally until the bind succeeds: a failure closes it here and leaves out unchanged.
    MnlSocket socket(mnl_socket_open2(NETLINK_SOCK_DIAG, SOCK_CLOEXEC | flags));
    if (!socket || mnl_socket_bind(socket.get(), groups, MNL_SOCKET_AUTOPID) < 0)
        return false;
    out = std::move(socket);
    return true;
}

} // namespace

bool parseSocketMessage(const nlmsghdr* nlh, SocketRecord& record)
{
    // The length must be checked before the fixed header is copied out.
    if (nlh->nlmsg_type != SOCK_DIAG_BY_FAMILY || mnl_nlmsg_get_payload_len(nlh) < sizeof(inet_diag_msg))
        return false;
    inet_diag_msg msg;
    std::memcpy(&msg, mnl_nlmsg_get_payload(nlh), sizeof msg);
    if (msg.idiag_family != AF_INET && msg.idiag_family != AF_INET6)
        return false;
    // dumpTcp() passes the same record for each message, so without this reset a socket lacking an
    // attribute would keep the counters or cgroup of the one before it.
    record = SocketRecord{};
    // The low word comes first: words 5 and 1 make 4294967301.
    record.cookie = std::uint64_t{msg.id.idiag_cookie[0]} | std::uint64_t{msg.id.idiag_cookie[1]} << 32;
    record.state = msg.idiag_state;
    record.local.family = msg.idiag_family;
    record.local.port = ntohs(msg.id.idiag_sport);
    std::memcpy(record.local.address.data(), msg.id.idiag_src, sizeof msg.id.idiag_src);
    // Endpoint compares all four words, so the unused ones are zeroed to make equal IPv4 addresses
    // compare equal.
    if (msg.idiag_family == AF_INET)
        record.local.address[1] = record.local.address[2] = record.local.address[3] = 0;
    // Equal source and destination catches a machine talking to itself through one of its ordinary
    // addresses.
    record.loopback = isLoopbackAddress(msg.idiag_family, msg.id.idiag_dst) ||
                      sameAddress(msg.idiag_family, msg.id.idiag_src, msg.id.idiag_dst);

    const char* const tail = static_cast<const char*>(mnl_nlmsg_get_payload_tail(nlh));
    for (auto* attr = static_cast<const nlattr*>(mnl_nlmsg_get_payload_offset(nlh, sizeof(inet_diag_msg)));
         mnl_attr_ok(attr, static_cast<int>(tail - reinterpret_cast<const char*>(attr)));
         attr = mnl_attr_next(attr)) {
        const std::uint16_t type = mnl_attr_get_type(attr);
        const std::size_t length = mnl_attr_get_payload_len(attr);
        const auto* payload = static_cast<const char*>(mnl_attr_get_payload(attr));
        if (type == INET_DIAG_INFO && length >= kCountersEnd) {
            // The acknowledged sequence space: payload plus the close (FIN),
            // which is what the peer counts as received, plus the opening
            // (SYN) on the side that connected. Capped by the payload first
            // sent plus the close, it is what the peer received, exactly
            // once the connection has closed.
            const std::uint64_t acked = field64(payload, offsetof(tcp_info, tcpi_bytes_acked));
            record.sent = acked;
            // A shorter tcp_info has no sent counters, and the acknowledged count then stands
            // uncapped.
            if (length >= kSentEnd) {
                const std::uint64_t sent = field64(payload, offsetof(tcp_info, tcpi_bytes_sent));
                const std::uint64_t retransmitted = field64(payload, offsetof(tcp_info, tcpi_bytes_retrans));
                // Guards the unsigned subtraction against wrapping. With 1000 bytes sent, 200 of
                // them again, the cap is 801; a closed connecting side that had 802 acknowledged
                // (800, SYN and FIN) is thus recorded as 801.
                if (sent >= retransmitted)
                    record.sent = std::min(acked, sent - retransmitted + 1);
            }
            record.received = field64(payload, offsetof(tcp_info, tcpi_bytes_received));
            record.hasInfo = true;
        } else if (type == INET_DIAG_CGROUP_ID && length >= sizeof(std::uint64_t)) {
            std::memcpy(&record.cgroupId, payload, sizeof record.cgroupId);
        }
    }
    return true;
}

SocketDiag::SocketDiag() : m_buffer(kDumpBufferSize) {}

bool SocketDiag::open()
{
    if (m_socket)
        return true;
    if (!openDiagSocket(m_socket, 0, 0))
        return false;
    // Set before any request goes out, so the first dump is already bounded.
    nl::limitAnswerWait(m_socket.get());
    m_portId = mnl_socket_get_portid(m_socket.get());
    m_sequence = static_cast<std::uint32_t>(std::time(nullptr));
    return true;
}

bool SocketDiag::dumpRaw(std::uint8_t family, mnl_cb_t callback, void* data)
{
    if (!open())
        return false;
    // Zeroed and aligned because the netlink header is built in place at its start.
    alignas(nlmsghdr) char request[128] = {};
    nlmsghdr* nlh = mnl_nlmsg_put_header(request);
    nlh->nlmsg_type = SOCK_DIAG_BY_FAMILY;
    nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // Raised for each request, so answers to successive dumps on one socket can be told apart.
    nlh->nlmsg_seq = ++m_sequence;
    inet_diag_req_v2 req{};
    req.sdiag_family = family;
    req.sdiag_protocol = IPPROTO_TCP;
    // Extensions are requested by bit, numbered from one, hence the subtraction.
    req.idiag_ext = 1U << (INET_DIAG_INFO - 1);
    req.idiag_states = kDumpedStates;
    // Reserving the extra header also adds its size to the message length, so the kernel sees the
    // whole request.
    std::memcpy(mnl_nlmsg_put_extra_header(nlh, sizeof req), &req, sizeof req);

    if (nl::runDump(m_socket.get(), nlh, m_buffer, m_portId, callback, data))
        return true;
    // The next dump opens a new socket, with its own port id and a restarted sequence.
    m_socket.reset();
    return false;
}

ClosingWatch::ClosingWatch() : m_buffer(kClosingBufferSize) {}

bool ClosingWatch::open()
{
    if (m_socket)
        return true;
    // The bind takes a bit mask in which group n is bit n - 1.
    const unsigned int groups =
        (1U << (SKNLGRP_INET_TCP_DESTROY - 1)) | (1U << (SKNLGRP_INET6_TCP_DESTROY - 1));
    if (!openDiagSocket(m_socket, SOCK_NONBLOCK, groups))
        return false;
    // Capped by the system's limit for an ordinary user; as much as allowed.
    setsockopt(mnl_socket_get_fd(m_socket.get()), SOL_SOCKET, SO_RCVBUF, &kClosingQueueBytes,
               sizeof kClosingQueueBytes);
    return true;
}

bool ClosingWatch::drain(std::vector<SocketRecord>& closed)
{
    // The first call opens the watch, so closings before it are not reported.
    if (!open())
        return false;
    bool complete = true;
    for (;;) {
        const ssize_t received =
            ::recv(mnl_socket_get_fd(m_socket.get()), m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            // The kernel dropped announcements, but those already queued are still readable.
            // Draining goes on and only the result records the gap.
            if (errno == ENOBUFS) {
                complete = false;
                continue;
            }
            // An empty queue is the normal way out. Any other error drops the socket, and the next
            // call opens a new one; closings in between are missed, which the false result
            // signals.
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                complete = false;
                m_socket.reset();
            }
            return complete;
        }
        // One datagram can hold several messages; mnl_nlmsg_next() lowers left as it steps, and
        // the loop ends when no whole message remains.
        int left = static_cast<int>(received);
        for (auto* nlh = reinterpret_cast<const nlmsghdr*>(m_buffer.data()); mnl_nlmsg_ok(nlh, left);
             nlh = mnl_nlmsg_next(nlh, &left)) {
            SocketRecord record;
            // Messages of another kind or without counters are skipped and do not make the result
            // false.
            if (parseSocketMessage(nlh, record) && record.hasInfo)
                closed.push_back(record);
        }
    }
}

} // namespace ft::nl
