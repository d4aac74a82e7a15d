// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A small rtnetlink client on top of libmnl: one socket, one receive buffer,
// dump requests answered message by message.

#include <libmnl/libmnl.h>
#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace ft::nl {

// Bounds every wait for an answer on socket to one second: a kernel that
// never answers must not hang the caller for good.
void limitAnswerWait(mnl_socket* socket);

// Sends a dump request on socket and hands each answer to callback (with
// data) until the dump ends. Returns false when the request could not be
// sent or an answer did not come or could not be read; the caller then
// closes the socket, so no late answer can be taken for the next dump's.
bool runDump(mnl_socket* socket, nlmsghdr* request, std::vector<char>& buffer, std::uint32_t portId,
             mnl_cb_t callback, void* data);

enum class DumpResult
{
    Ok,
    Interrupted, // the kernel's table changed during the dump: ask again
    Failed,
};

class RouteSocket
{
public:
    RouteSocket();

    // Opens and binds the socket if it is not open yet.
    bool open();
    bool isOpen() const { return m_socket != nullptr; }
    void close();

    // Sends one dump request (type, with a zeroed family header of
    // headerSize bytes whose first byte is family) and hands every answer to
    // onMessage, which returns MNL_CB_OK to go on. extMask, when non-zero, is
    // sent as IFLA_EXT_MASK. After a failure the socket is closed, so no late
    // answer can be mistaken for the next dump's.
    template <typename F>
    DumpResult dump(std::uint16_t type, std::uint8_t family, std::size_t headerSize, F&& onMessage,
                    std::uint32_t extMask = 0)
    {
        std::uint8_t header[32] = {};
        header[0] = family;
        return dumpWith(type, header, headerSize, std::forward<F>(onMessage), extMask);
    }

    // The same with a family header given whole (headerSize bytes at header,
    // at most 32), for requests whose header carries more than the family.
    template <typename F>
    DumpResult dumpWith(std::uint16_t type, const void* header, std::size_t headerSize, F&& onMessage,
                        std::uint32_t extMask = 0)
    {
        struct Context
        {
            F* fn;
            bool interrupted;
        } context{&onMessage, false};
        const auto callback = [](const nlmsghdr* nlh, void* data) -> int {
            auto* ctx = static_cast<Context*>(data);
            if (nlh->nlmsg_flags & NLM_F_DUMP_INTR)
                ctx->interrupted = true;
            return (*ctx->fn)(nlh);
        };
        const bool ok = dumpRaw(type, header, headerSize, extMask, callback, &context);
        if (!ok)
            return DumpResult::Failed;
        return context.interrupted ? DumpResult::Interrupted : DumpResult::Ok;
    }

private:
    bool dumpRaw(std::uint16_t type, const void* header, std::size_t headerSize, std::uint32_t extMask,
                 mnl_cb_t callback, void* data);

    struct SocketCloser
    {
        void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
    };
    std::unique_ptr<mnl_socket, SocketCloser> m_socket;
    std::uint32_t m_portId = 0;
    std::uint32_t m_sequence = 0;
    std::vector<char> m_buffer;
};

// Listens to the kernel's announcements of changes to the link, IPv4
// address and IPv4 route tables (or the groups given), so a count of them
// needs to be taken again only after a change.
class TableChangeWatch
{
public:
    TableChangeWatch();
    explicit TableChangeWatch(unsigned int groups) : m_groups(groups) {}

    // True when the tables may have changed since the previous call: the
    // kernel announced a change, announcements were lost, or there is no
    // watch (the first call opens it, and says true). Never blocks.
    bool changed();

    // The same, reading each announcement into buffer and handing it whole
    // to onMessage. onLost is called where the announcements cannot be
    // followed on from what came before: when the watch is opened or given
    // up, when some were lost, and for one cut short by the buffer's size.
    bool read(std::span<char> buffer, const std::function<void(const char*, std::size_t)>& onMessage,
              const std::function<void()>& onLost);

private:
    struct SocketCloser
    {
        void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
    };
    unsigned int m_groups;
    std::unique_ptr<mnl_socket, SocketCloser> m_socket;
};

} // namespace ft::nl
