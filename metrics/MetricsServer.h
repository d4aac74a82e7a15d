// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Exposition.h"
#include "ListenAddress.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace ft {

class Failure;
class HttpServer;
class TrafficService;
struct TrafficTick;

// Serves what the traffic service counts to Prometheus: GET or HEAD of
// /metrics answers in the text exposition format; any other path is 404 and
// any other method 405. The HTTP side runs on a thread of its own, so a slow
// or hostile client never holds up the counting or the windows; requests are
// bounded in size and in time (however slowly they are dripped in), and the
// number of connections is capped without locking new clients out.
//
// The server never touches the service: the service's thread hands it each
// update's immutable view and per-interface bytes, and a scrape renders the
// latest of them.
class MetricsServer : public QObject
{
    Q_OBJECT

public:
    // Limits for clients.
    static constexpr unsigned kConnectionLimit = 512;        // open connections at a time
    static constexpr unsigned kRequestTime = 10;             // seconds for a whole request, however dripped
    static constexpr std::size_t kRequestMemory = 16 * 1024; // request line and headers, per connection

    explicit MetricsServer(QString version, QObject* parent = nullptr);
    ~MetricsServer() override;

    // Starts serving on exactly that address (port 0: a free port, see
    // port()). Throws ft::Failure when it cannot listen there (the port is
    // in use, the address is not this machine's).
    void listen(const ListenAddress& address);
    // The port listened on; 0 when not listening.
    quint16 port() const { return m_port; }
    // Stops serving; open connections are closed.
    void stop();

    // Follows a service: its counted updates add to the per-interface bytes
    // and its views replace the one served.
    void follow(const TrafficService& service);
    // Adds one update's per-interface bytes; they are served from the next
    // setView() on, together with that update's view.
    void addCounted(const TrafficTick& tick);
    void setView(std::shared_ptr<const TrafficView> view);
    // The data plan's status to show, or none for no plan metrics. Safe to
    // call from any thread.
    void setPlanStatus(const std::optional<PlanStatus>& status);
    // The applications' bytes so far (null: none shown). Safe to call from
    // any thread.
    void setApplications(std::shared_ptr<const std::vector<AppBytes>> applications);
    // Each network's bytes, served only when the user asked for them.
    void setNetworks(std::shared_ptr<const std::vector<NetworkBytes>> networks);

    // What a scrape answers now. Safe to call from any thread.
    QByteArray render() const;

private:
    const QString m_version;
    // The service's thread only: the per-interface totals so far.
    std::map<QString, DeviceBytes> m_totals;
    std::shared_ptr<const std::vector<DeviceBytes>> m_pendingDevices; // not yet served
    // Shared with the server's thread, under the lock.
    mutable std::mutex m_mutex;
    MetricsSnapshot m_snapshot;
    quint16 m_port = 0;
    // Last: stopped (its thread joined) before anything it reads goes.
    std::unique_ptr<HttpServer> m_http;
};

// Starts the metrics when the Listen setting asks for them: nothing for an
// empty value; otherwise a server that follows the service. A malformed
// value or an address that cannot be listened on is told once through
// tell() and leaves the metrics off; the counting goes on regardless.
std::unique_ptr<MetricsServer> startMetrics(const QString& listenText, const TrafficService& service,
                                            const std::function<void(const Failure&)>& tell);

} // namespace ft
