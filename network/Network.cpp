// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Network.h"

namespace ft {

Network Network::byGateway(const QString& hardwareAddress)
{
    Network network;
    network.key = QStringLiteral("gw:") + hardwareAddress.toLower();
    // Kept in the ledger as it is, in no one language.
    network.name = QStringLiteral("Gateway %1").arg(hardwareAddress.toLower());
    return network;
}

QString displayName(const Network& network)
{
    if (!network.known() || network.name.isEmpty())
        return QStringLiteral("unknown");
    return network.name;
}

} // namespace ft
