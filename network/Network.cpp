// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Network.h"

#include <QCoreApplication>

namespace ft {

Network Network::byGateway(const QString& hardwareAddress)
{
    Network network;
    network.key = QStringLiteral("gw:") + hardwareAddress.toLower();
    network.name = QCoreApplication::translate("Network", "Gateway %1").arg(hardwareAddress.toLower());
    return network;
}

QString displayName(const Network& network)
{
    if (!network.known() || network.name.isEmpty())
        return QCoreApplication::translate("Network", "unknown");
    return network.name;
}

} // namespace ft
