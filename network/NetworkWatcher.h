// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "GatewayTable.h"
#include "Network.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

class QDBusMessage;
class QDBusServiceWatcher;

namespace ft {

// Follows which network each interface is on.
//
// NetworkManager is asked over the system bus once at the start and again
// only when it announces a change (a property of one of its objects, a
// connection's settings, the service coming or going): never on a timer.
// For each device with an active connection it keeps the connection's id,
// UUID, type, the SSID on Wi-Fi and the device's metered state.
//
// An interface NetworkManager has no connection for, and every interface
// when there is no NetworkManager or no system bus, is named by its default
// gateway's hardware address where the kernel's tables give one, else
// "unknown". Nothing here ever shows a window: the counting goes on the same
// with or without a network's name.
class NetworkWatcher : public QObject
{
    Q_OBJECT

public:
    explicit NetworkWatcher(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~NetworkWatcher() override;

    // The network of an interface now (cheap: called for every interface at
    // every counted update).
    Network networkOf(const QString& interfaceName);

    // The networks NetworkManager has active now, by interface.
    const QHash<QString, Network>& active() const { return m_active; }

    // True while NetworkManager answers on the bus.
    bool hasNetworkManager() const { return m_managerPresent; }

    // Asks NetworkManager to take the active connection down (only ever on
    // the user's request). The answer comes as deactivated() or
    // deactivateFailed().
    void deactivate(const Network& network);

signals:
    // The active networks or their metered state changed.
    void changed();
    void deactivated(const QString& name);
    void deactivateFailed(const QString& name, const QString& why);

private slots:
    void onPropertiesChanged(const QDBusMessage& message);

private:
    void scheduleRead();
    void read();

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_serviceWatcher = nullptr;
    QTimer m_readSoon;
    QHash<QString, Network> m_active;
    bool m_managerPresent = false;
    GatewayTable m_gateways;
};

} // namespace ft
