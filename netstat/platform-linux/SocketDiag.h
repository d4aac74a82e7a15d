// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The kernel's socket diagnostics over netlink (what "ss" reads): a dump of
// the TCP sockets of this network namespace, and the announcements of TCP
// sockets that close. Neither needs any privilege.

#include <libmnl/libmnl.h>
#include <sys/socket.h>

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace ft::nl {

// The kernel's TCP state numbers.
constexpr std::uint8_t kStateListen = 10;

// A local address and port, IPv4 addresses in the first word.
struct Endpoint
{
    std::uint8_t family = 0;
    std::uint16_t port = 0;
    std::array<std::uint32_t, 4> address{};

    Endpoint anyAddress() const
    {
        Endpoint any = *this;
        any.address = {};
        return any;
    }
    auto operator<=>(const Endpoint&) const = default;
};

struct SocketRecord
{
    std::uint64_t cookie = 0; // the kernel's id of the socket, never reused while it runs
    std::uint64_t cgroupId = 0;
    // Bytes sent and received as the other end counts them: the payload and
    // one for the close.
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    Endpoint local;
    std::uint8_t state = 0;
    bool hasInfo = false;  // the byte counters are present
    bool loopback = false; // both ends on this machine
};

// Fills record from one SOCK_DIAG_BY_FAMILY message; false when it is not one
// or is too short.
bool parseSocketMessage(const nlmsghdr* nlh, SocketRecord& record);

struct MnlSocketCloser
{
    void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
};
using MnlSocket = std::unique_ptr<mnl_socket, MnlSocketCloser>;

class SocketDiag
{
public:
    SocketDiag();
    bool open();

    // Dumps the TCP sockets of one family (AF_INET or AF_INET6) with their
    // byte counters and cgroup, except those in TIME_WAIT or half-open
    // (they carry neither), handing each to onRecord. After a failure the
    // socket is closed, so no late answer is taken for the next dump's.
    template <typename F> bool dumpTcp(std::uint8_t family, F&& onRecord)
    {
        using Fn = std::remove_reference_t<F>;
        const auto callback = [](const nlmsghdr* nlh, void* data) -> int {
            auto* context = static_cast<Context<Fn>*>(data);
            if (parseSocketMessage(nlh, context->record))
                (*context->fn)(context->record);
            return MNL_CB_OK;
        };
        Context<Fn> context{&onRecord, SocketRecord{}};
        return dumpRaw(family, callback, &context);
    }

private:
    template <typename F> struct Context
    {
        F* fn;
        SocketRecord record;
    };
    bool dumpRaw(std::uint8_t family, mnl_cb_t callback, void* data);

    MnlSocket m_socket;
    std::uint32_t m_portId = 0;
    std::uint32_t m_sequence = 0;
    std::vector<char> m_buffer;
};

// The announcements of closing TCP sockets (IPv4 and IPv6), with their final
// counters. The announcement carries no cgroup: the socket must have been
// seen alive to know whose it was.
class ClosingWatch
{
public:
    ClosingWatch();
    bool open();

    // Appends every announcement queued since the last call; never blocks.
    // Returns false when announcements were lost (the queue overflowed).
    bool drain(std::vector<SocketRecord>& closed);

private:
    MnlSocket m_socket;
    std::vector<char> m_buffer;
};

} // namespace ft::nl
