// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace ft {

// The hardware address of each interface's default gateway, from the
// kernel's IPv4 route table (the default route's gateway and device) and its
// neighbour table (the gateway's link-layer address). The tables are read
// again only after the kernel announced a change to them.
class GatewayTable
{
public:
    GatewayTable();
    ~GatewayTable();
    GatewayTable(const GatewayTable&) = delete;
    GatewayTable& operator=(const GatewayTable&) = delete;

    // "aa:bb:cc:dd:ee:ff", or empty when the interface has no default
    // gateway or its address is not known (yet).
    QString gatewayAddress(const QString& interfaceName);

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
    QHash<QString, QString> m_addresses;
};

} // namespace ft
