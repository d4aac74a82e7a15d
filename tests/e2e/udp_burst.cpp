// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Sends a burst of UDP datagrams as fast as the kernel takes them, for the
// end-to-end tests that need a lot of traffic at a known moment.
//
//   udp_burst <IPv4 address> <port> <total payload bytes>
//
// Exits 0 once every datagram has been handed to the kernel.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: udp_burst <address> <port> <bytes>\n");
        return 2;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10)));
    if (inet_pton(AF_INET, argv[1], &to.sin_addr) != 1) {
        std::fprintf(stderr, "udp_burst: not an IPv4 address: %s\n", argv[1]);
        return 2;
    }
    long long left = std::strtoll(argv[3], nullptr, 10);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("udp_burst: socket");
        return 1;
    }
    // One Ethernet frame's worth per datagram: no fragments.
    const std::vector<char> payload(1472, 'x');
    while (left > 0) {
        const auto size = static_cast<std::size_t>(left < 1472 ? left : 1472);
        if (sendto(fd, payload.data(), size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
            if (errno == ENOBUFS || errno == EAGAIN || errno == EINTR)
                continue;
            std::perror("udp_burst: sendto");
            close(fd);
            return 1;
        }
        left -= static_cast<long long>(size);
    }
    close(fd);
    return 0;
}
