// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Netlink.h"

#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace ft::nl {

namespace {

// Large enough for the biggest batch the kernel packs into one dump message;
// a smaller buffer would make the kernel truncate answers.
constexpr std::size_t kReceiveBufferSize = 32768;

} // namespace

// Bounds each single receive, not the whole dump: after one second without data the receive fails,
// and runDump gives up instead of blocking forever.
void limitAnswerWait(mnl_socket* socket)
{
    const timeval timeout{1, 0};
    setsockopt(mnl_socket_get_fd(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// Sends one request, then hands each received batch to mnl_cb_run, which calls the callback per
// message. A dump spans several batches, so the loop ends only on a stop result or a failure.
bool runDump(mnl_socket* socket, nlmsghdr* request, std::vector<char>& buffer, std::uint32_t portId,
             mnl_cb_t callback, void* data)
{
    if (mnl_socket_sendto(socket, request, request->nlmsg_len) < 0)
        return false;
    for (;;) {
        const ssize_t received = mnl_socket_recvfrom(socket, buffer.data(), buffer.size());
        if (received <= 0)
            return false;
        const int result = mnl_cb_run(buffer.data(), static_cast<std::size_t>(received), request->nlmsg_seq,
                                      portId, callback, data);
        if (result == MNL_CB_STOP)
            return true;
        if (result < 0)
            return false;
    }
}

RouteSocket::RouteSocket() : m_buffer(kReceiveBufferSize) {}

bool RouteSocket::open()
{
    if (m_socket)
        return true;
    // A local owner holds the socket until it is bound, so an early return closes it and m_socket
    // is never left half set up.
    std::unique_ptr<mnl_socket, SocketCloser> socket(mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC));
    if (!socket)
        return false;
    if (mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0)
        return false;
    limitAnswerWait(socket.get());
    m_portId = mnl_socket_get_portid(socket.get());
    m_sequence = static_cast<std::uint32_t>(std::time(nullptr));
    m_socket = std::move(socket);
    return true;
}

void RouteSocket::close()
{
    m_socket.reset();
}

bool RouteSocket::dumpRaw(std::uint16_t type, const void* header, std::size_t headerSize,
                          std::uint32_t extMask, mnl_cb_t callback, void* data)
{
    if (!open())
        return false;

    // Must hold the netlink header, the caller's header and the optional mask attribute: for a
    // link dump 16 + 16 + 8 = 40 bytes.
    alignas(nlmsghdr) char request[128] = {};
    nlmsghdr* nlh = mnl_nlmsg_put_header(request);
    nlh->nlmsg_type = type;
    nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // A fresh number per dump lets mnl_cb_run reject answers that belong to another request.
    nlh->nlmsg_seq = ++m_sequence;
    std::memcpy(mnl_nlmsg_put_extra_header(nlh, headerSize), header, headerSize);
    if (extMask != 0)
        mnl_attr_put_u32(nlh, IFLA_EXT_MASK, extMask);

    if (runDump(m_socket.get(), nlh, m_buffer, m_portId, callback, data))
        return true;
    // A dump that broke off may leave answers queued. Closing discards them, and the next dump
    // opens a new socket.
    close();
    return false;
}

TableChangeWatch::TableChangeWatch() : m_groups(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE) {}

bool TableChangeWatch::changed()
{
    // Only the arrival matters, not the content: a longer message is cut.
    char buffer[512];
    return read(buffer, {}, {});
}

// Drains the queue without blocking. True means that something was announced or may have been
// missed, so the caller must read its tables again.
bool TableChangeWatch::read(std::span<char> buffer,
                            const std::function<void(const char*, std::size_t)>& onMessage,
                            const std::function<void()>& onLost)
{
    const auto lost = [&onLost] {
        if (onLost)
            onLost();
    };
    // Changes made before the bind were not announced, so the opening call reports loss. If
    // opening fails, every call does so and tries again.
    if (!m_socket) {
        std::unique_ptr<mnl_socket, SocketCloser> socket(
            mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (socket && mnl_socket_bind(socket.get(), m_groups, MNL_SOCKET_AUTOPID) == 0)
            m_socket = std::move(socket);
        lost();
        return true;
    }
    bool announced = false;
    for (;;) {
        // MSG_TRUNC returns the message's full length even when it was cut: 700 bytes into a
        // 512-byte buffer yields 700, which the size check below detects.
        const ssize_t received =
            ::recv(mnl_socket_get_fd(m_socket.get()), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (received >= 0) {
            announced = true;
            if (!onMessage)
                continue;
            if (static_cast<std::size_t>(received) > buffer.size())
                lost(); // cut short: what it said cannot be trusted
            else
                onMessage(buffer.data(), static_cast<std::size_t>(received));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return announced;
        if (errno == ENOBUFS) {
            // The queue overflowed: announcements were lost.
            announced = true;
            lost();
            continue;
        }
        // Any other error drops the socket; the next call reopens it and reports a change once
        // more.
        m_socket.reset();
        lost();
        return true;
    }
}

} // namespace ft::nl
