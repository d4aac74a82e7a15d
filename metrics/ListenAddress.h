// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <QString>
#include <array>
#include <cstdint>

#include <optional>

namespace ft {

// Where the metrics are served: exactly this address and port.
struct ListenAddress
{
    bool ipv6 = false;
    // The address in network order: the first four bytes for IPv4.
    std::array<std::uint8_t, 16> bytes{};
    quint16 port = 0;

    // "127.0.0.1:9477", "[::1]:9477".
    QString text() const;
};

// Reads the Listen setting of the metrics:
//   empty or blanks         -> none, and nothing said: the metrics are off
//   "9477"                  -> 127.0.0.1:9477 (loopback unless named otherwise)
//   "127.0.0.1:9477"        -> that IPv4 address ("localhost" is 127.0.0.1)
//   "[::1]:9477"            -> that IPv6 address
// The address must be numeric (no name is looked up) and the port 1 to 65535.
// Anything else gives none and sets *why to a sentence that says why.
std::optional<ListenAddress> parseListenAddress(const QString& value, QString* why);

} // namespace ft
