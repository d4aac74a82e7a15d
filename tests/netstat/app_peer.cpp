// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One end of the TCP connections the application tests measure, run as its
// own process so it can sit in a cgroup of the test's making and in either
// network namespace:
//
//   app_peer [--cgroup DIR] [--netns NAME] serve PORT RESULTS
//   app_peer [--cgroup DIR] [--netns NAME] connect ADDRESS PORT SEND ASK COUNT RESULTS [--hold]
//
// A connection: the connecting side sends SEND and ASK (8 bytes each) and
// SEND bytes; the serving side answers with ASK bytes. Both sides then close
// their sending half, read to the end, and wait until the kernel has the
// connection closed, so the counters they read then are its final ones:
// one line "received sent" per connection is appended to RESULTS, received
// as the kernel counted it and sent as this end wrote it, each with one for
// the close (FIN) the kernel counts in its sequence space. With
// --hold the first connection waits for a line on standard input before
// closing, so a reading can see it alive. "ready" on standard output says
// the server listens.

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kStateClose = 7; // the kernel's TCP_CLOSE

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "app_peer: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool sendBytes(int fd, std::uint64_t count)
{
    static const std::vector<char> block(65536, 'x');
    while (count > 0) {
        const std::size_t chunk = count < block.size() ? static_cast<std::size_t>(count) : block.size();
        if (!writeAll(fd, block.data(), chunk))
            return false;
        count -= chunk;
    }
    return true;
}

// Reads exactly count bytes (or to the end when count is max).
std::uint64_t readBytes(int fd, std::uint64_t count, char* into = nullptr)
{
    std::vector<char> buffer(65536);
    std::uint64_t got = 0;
    while (got < count) {
        const std::size_t want =
            count - got < buffer.size() ? static_cast<std::size_t>(count - got) : buffer.size();
        const ssize_t n = ::recv(fd, buffer.data(), want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (into)
            std::memcpy(into + got, buffer.data(), static_cast<std::size_t>(n));
        got += static_cast<std::uint64_t>(n);
    }
    return got;
}

void finish(int fd, const char* results, std::uint64_t written)
{
    ::shutdown(fd, SHUT_WR);
    readBytes(fd, UINT64_MAX);
    tcp_info info{};
    for (int tries = 0; tries < 1000; ++tries) {
        socklen_t length = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            fail("TCP_INFO");
        if (info.tcpi_state == kStateClose)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    FILE* out = std::fopen(results, "a");
    if (!out)
        fail("results");
    std::fprintf(out, "%llu %llu\n", static_cast<unsigned long long>(info.tcpi_bytes_received),
                 static_cast<unsigned long long>(written + 1));
    std::fclose(out);
}

void serve(int port, const char* results)
{
    const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        fail("socket");
    const int off = 0;
    const int on = 1;
    ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<std::uint16_t>(port));
    address.sin6_addr = in6addr_any;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0)
        fail("listen");
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A held connection must not keep the others waiting.
        std::thread([fd, results] {
            std::uint64_t header[2] = {};
            std::uint64_t written = 0;
            if (readBytes(fd, sizeof header, reinterpret_cast<char*>(header)) == sizeof header) {
                readBytes(fd, header[0]);
                if (sendBytes(fd, header[1]))
                    written = header[1];
            }
            finish(fd, results, written);
        }).detach();
    }
}

void connectTo(const char* host, int port, std::uint64_t send, std::uint64_t ask, int count,
               const char* results, bool hold)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, host, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, host, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v6;
    } else {
        fail("address");
    }
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
            fail("connect");
        const std::uint64_t header[2] = {send, ask};
        if (!writeAll(fd, reinterpret_cast<const char*>(header), sizeof header) || !sendBytes(fd, send))
            fail("send");
        if (readBytes(fd, ask) != ask)
            fail("receive");
        if (hold && i == 0) {
            std::printf("holding\n");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                fail("stdin");
        }
        finish(fd, results, sizeof header + send);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    while (args.size() >= 2 && (args[0] == "--cgroup" || args[0] == "--netns")) {
        if (args[0] == "--cgroup") {
            // Sockets take the cgroup of the process that opens them.
            const std::string procs = args[1] + "/cgroup.procs";
            FILE* f = std::fopen(procs.c_str(), "w");
            if (!f || std::fprintf(f, "%d\n", static_cast<int>(::getpid())) < 0 || std::fclose(f) != 0)
                fail("cgroup.procs");
        } else {
            const std::string path = "/run/netns/" + args[1];
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
                fail("setns");
            ::close(fd);
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() == 3 && args[0] == "serve") {
        serve(std::atoi(args[1].c_str()), args[2].c_str());
    } else if ((args.size() == 7 || args.size() == 8) && args[0] == "connect") {
        connectTo(args[1].c_str(), std::atoi(args[2].c_str()), std::strtoull(args[3].c_str(), nullptr, 10),
                  std::strtoull(args[4].c_str(), nullptr, 10), std::atoi(args[5].c_str()), args[6].c_str(),
                  args.size() == 8 && args[7] == "--hold");
    } else {
        std::fprintf(stderr, "usage: see the comment at the top of app_peer.cpp\n");
        return 2;
    }
    return 0;
}
