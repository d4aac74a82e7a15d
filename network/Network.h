// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace ft {

// Whether a connection is charged by the amount (NetworkManager's values).
enum class Metered
{
    Unknown = 0,
    Yes = 1,
    No = 2,
    GuessYes = 3,
    GuessNo = 4,
};

// The network an interface carries traffic over.
//
// Under NetworkManager it is the interface's active connection, known by its
// UUID (key "nm:<uuid>") and shown by its name (the connection's id). Without
// it, the network is named by its default gateway's hardware address (key
// "gw:<address>"), and where there is none either it is "unknown".
struct Network
{
    static constexpr QLatin1String kUnknownKey{"*unknown"};

    QString key = kUnknownKey;
    QString name; // what the user sees; see displayName()
    QString uuid; // the connection's UUID (NetworkManager only)
    QString type; // "802-3-ethernet", "802-11-wireless", "gsm", ... (NetworkManager only)
    QString ssid; // the access point's name on Wi-Fi
    // The active connection's object on the system bus, for deactivating it.
    QString activePath;
    Metered metered = Metered::Unknown;

    bool known() const { return key != kUnknownKey; }
    // Yes and a guessed yes both count as metered.
    bool isMetered() const { return metered == Metered::Yes || metered == Metered::GuessYes; }
    bool operator==(const Network&) const = default;

    // A network named by its gateway's hardware address.
    static Network byGateway(const QString& hardwareAddress);
};

// The name shown for a network: its name, or "unknown".
QString displayName(const Network& network);

} // namespace ft
