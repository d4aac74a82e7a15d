// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ListenAddress.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace ft {

// Gives the form that parseListenAddress() reads back to the same address and port. An IPv6
// address comes out in its short form, so one entered as [0:0:0:0:0:0:0:1]:9477 is shown as
// [::1]:9477.
QString ListenAddress::text() const
{
    char buffer[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer);
    const QString hostText = QString::fromLatin1(buffer);
    return (ipv6 ? u'[' + hostText + u']' : hostText) + u':' + QString::number(port);
}

// A blank value and a malformed one both return none; only the malformed one writes to why, which
// may be null. A caller that passes an empty string can therefore tell the two apart.
std::optional<ListenAddress> parseListenAddress(const QString& value, QString* why)
{
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const auto malformed = [&](const QString& fault) -> std::optional<ListenAddress> {
        if (why) {
            *why = QStringLiteral("The metrics address \"%1\" ([METRICS] Listen) %2; it takes an address and "
                                  "port such as 127.0.0.1:9477. The metrics stay off")
                       .arg(text, fault);
        }
        return std::nullopt;
    };

    // A port alone, host:port or [v6]:port.
    static const QRegularExpression portOnly(QStringLiteral("^([0-9]{1,5})$"));
    // Group 1 is a bracketed host, group 2 a bare one and group 3 the port. A bare host may hold
    // no colon, so ::1:9477 is refused instead of being split at a guess.
    static const QRegularExpression hostPort(
        QStringLiteral("^(?:\\[([^\\]]+)\\]|([^:\\[\\]]+)):([0-9]{1,5})$"));
    QRegularExpressionMatch match = portOnly.match(text);
    const bool isPortOnly = match.hasMatch();
    if (!isPortOnly) {
        match = hostPort.match(text);
        if (!match.hasMatch()) {
            return malformed(QStringLiteral("is not an address and a port"));
        }
    }
    // The port is the last group of either pattern, 1 or 3. Five digits at most always fit a uint,
    // so 70000 reaches the range check unchanged.
    const uint port = match.captured(match.lastCapturedIndex()).toUInt();
    if (port < 1 || port > 65535) {
        return malformed(QStringLiteral("has a port outside 1 to 65535"));
    }

    ListenAddress address;
    address.port = static_cast<quint16>(port);
    // In a port-only match group 1 holds the port itself, so without the first test "9477" would
    // pass for a bracketed host.
    const bool bracketed = !isPortOnly && match.capturedLength(1) > 0;
    const QString hostText = bracketed ? match.captured(1) : match.captured(2);
    if (isPortOnly || hostText.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0) {
        address.bytes = {127, 0, 0, 1};
        return address;
    }
    // An IPv6 address needs its brackets, an IPv4 address has none. A
    // scoped IPv6 address (fe80::1%eth0) is refused: the address alone must
    // say where the metrics are.
    address.ipv6 = bracketed;
    // inet_pton() returns 1 only for a complete numeric address and fills 4 or 16 bytes, which the
    // array holds either way.
    if (::inet_pton(bracketed ? AF_INET6 : AF_INET, hostText.toLatin1().constData(), address.bytes.data()) !=
        1) {
        return malformed(QStringLiteral("does not name a numeric address"));
    }
    return address;
}

} // namespace ft
