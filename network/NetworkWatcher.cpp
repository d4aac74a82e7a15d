// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkWatcher.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace ft {

namespace {

// Keeps a snapshot of the active connections by interface name and answers lookups from it. D-Bus
// signals and a change of the service's owner both lead to scheduleRead(), whose short timer runs
// read(). That builds the whole map anew with blocking calls and emits changed() only if the
// result differs from the stored one. networkOf() looks in the map first and turns to the gateway
// table for interfaces it lacks. deactivate() makes an asynchronous call and leaves the map alone,
// which follows once the service announces the change.
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallTimeoutMs = 2000;
constexpr std::uint32_t kWifiDevice = 2;

// All properties of one object's interface; empty when it cannot be read
// (the object went away meanwhile, or the service did).
QVariantMap properties(QDBusConnection& bus, const QString& path, const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("GetAll"));
    call << interface;
    // A NetworkManager that is not running is not started for us.
    call.setAutoStartService(false);
    // Blocks the calling thread for up to two seconds per object. A timeout comes back as an error
    // message, so it ends in the same empty map as a refusal.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

// D-Bus has no empty object path, so "/" stands for "none". Both "/" and a missing property come
// out as an empty string, and callers need only isEmpty().
QString objectPath(const QVariant& value)
{
    const QString path = value.value<QDBusObjectPath>().path();
    return path == QLatin1String("/") ? QString() : path;
}

QList<QDBusObjectPath> objectPaths(const QVariant& value)
{
    // QtDBus leaves an array of object paths packed in a QDBusArgument, which has to be unpacked
    // here. A missing property gives an empty list.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

} // namespace

NetworkWatcher::NetworkWatcher(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    // Announcements come in bursts (a switch changes a dozen properties on
    // several objects): one reading after each burst.
    m_readSoon.setSingleShot(true);
    m_readSoon.setInterval(20);
    connect(&m_readSoon, &QTimer::timeout, this, &NetworkWatcher::read);
    // Without a bus nothing is subscribed and no read is ever scheduled: the map stays empty and
    // networkOf() relies on the gateway table alone.
    if (!m_bus.isConnected())
        return;
    m_serviceWatcher =
        new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &NetworkWatcher::scheduleRead);
    // Any object of the service: devices, active connections, access points
    // and the manager itself all announce their changes this way.
    m_bus.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QDBusMessage)));
    m_bus.connect(kService, QString(), QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection"),
                  QStringLiteral("Updated"), this, SLOT(onPropertiesChanged(QDBusMessage)));
    // Comes after the subscriptions, so a change during this first reading still schedules
    // another. Nobody can be connected to changed() yet; the owner takes the first state from
    // active().
    read();
}

NetworkWatcher::~NetworkWatcher() = default;

void NetworkWatcher::onPropertiesChanged(const QDBusMessage& message)
{
    Q_UNUSED(message);
    scheduleRead();
}

void NetworkWatcher::scheduleRead()
{
    // A running timer is not restarted, so a steady stream of signals cannot put the reading off.
    // Signals at 0, 5 and 15 ms give one reading at about 20 ms; one at 30 ms starts the next
    // wait.
    if (!m_readSoon.isActive())
        m_readSoon.start();
}

void NetworkWatcher::read()
{
    QHash<QString, Network> active;
    const QVariantMap manager = properties(m_bus, kManagerPath, kService);
    // With no answer the device loop has nothing to go through, so the map comes out empty and
    // earlier entries are dropped.
    const bool present = !manager.isEmpty();
    for (const QDBusObjectPath& device : objectPaths(manager.value(QStringLiteral("Devices")))) {
        const QVariantMap d = properties(m_bus, device.path(), kService + QStringLiteral(".Device"));
        const QString interface = d.value(QStringLiteral("Interface")).toString();
        const QString activePath = objectPath(d.value(QStringLiteral("ActiveConnection")));
        if (interface.isEmpty() || activePath.isEmpty())
            continue;
        const QVariantMap c = properties(m_bus, activePath, kService + QStringLiteral(".Connection.Active"));
        const QString uuid = c.value(QStringLiteral("Uuid")).toString();
        // The connection may have ended between the two calls; its properties are then empty and
        // the device is left out.
        if (uuid.isEmpty())
            continue;
        Network network;
        // Built on the UUID rather than the name, so renaming a connection keeps its key.
        network.key = QStringLiteral("nm:") + uuid;
        network.uuid = uuid;
        network.name = c.value(QStringLiteral("Id")).toString();
        network.type = c.value(QStringLiteral("Type")).toString();
        network.activePath = activePath;
        const std::uint32_t metered = d.value(QStringLiteral("Metered")).toUInt();
        // The cast needs Metered to use the service's own numbers 0 to 4. A missing property reads
        // as 0, and a value such as 7 becomes Unknown.
        network.metered = metered <= 4 ? static_cast<Metered>(metered) : Metered::Unknown;
        if (d.value(QStringLiteral("DeviceType")).toUInt() == kWifiDevice) {
            const QVariantMap w =
                properties(m_bus, device.path(), kService + QStringLiteral(".Device.Wireless"));
            const QString point = objectPath(w.value(QStringLiteral("ActiveAccessPoint")));
            if (!point.isEmpty()) {
                const QVariantMap ap = properties(m_bus, point, kService + QStringLiteral(".AccessPoint"));
                // An SSID is raw bytes, not necessarily text; bytes that are not UTF-8 turn into
                // replacement characters.
                network.ssid = QString::fromUtf8(ap.value(QStringLiteral("Ssid")).toByteArray());
            }
        }
        active.insert(interface, network);
    }
    if (active != m_active || present != m_managerPresent) {
        // Both members are set before the signal, so a handler that calls active() or
        // hasNetworkManager() sees the new state.
        m_active = std::move(active);
        m_managerPresent = present;
        emit changed();
    }
}

Network NetworkWatcher::networkOf(const QString& interfaceName)
{
    const auto found = m_active.constFind(interfaceName);
    if (found != m_active.cend())
        return *found;
    const QString gateway = m_gateways.gatewayAddress(interfaceName);
    return gateway.isEmpty() ? Network() : Network::byGateway(gateway);
}

void NetworkWatcher::deactivate(const Network& network)
{
    // Taken now because the reply handler runs later and must not depend on the caller's network
    // object.
    const QString name = displayName(network);
    if (network.activePath.isEmpty() || !m_bus.isConnected()) {
        emit deactivateFailed(name, tr("NetworkManager does not manage this connection."));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kService,
                                                       QStringLiteral("DeactivateConnection"));
    call << QVariant::fromValue(QDBusObjectPath(network.activePath));
    // Does not block; after ten seconds without an answer the call finishes as an error and is
    // reported through deactivateFailed().
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name] {
        // The watcher is still emitting its signal here, so it may only be deleted once control is
        // back in the event loop.
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError())
            emit deactivateFailed(name, reply.error().message());
        else
            emit deactivated(name);
    });
}

} // namespace ft
