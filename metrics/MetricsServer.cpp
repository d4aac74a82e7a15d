// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MetricsServer.h"

#include "Error.h"
#include "TrafficService.h"

#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ft {

namespace {

constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

// A socket closed on every way out unless handed over.
class SocketFd
{
public:
    explicit SocketFd(int fd) : m_fd(fd) {}
    ~SocketFd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// One request, on the server's thread.
HttpServer::Response answer(const MetricsServer& server, const HttpServer::Request& request)
{
    if (request.path != "/metrics") {
        return {404,
                QByteArrayLiteral("text/plain; charset=utf-8"),
                QByteArrayLiteral("Not found: try /metrics\n"),
                {}};
    }
    if (request.method != "GET" && request.method != "HEAD") {
        return {405, QByteArrayLiteral("text/plain; charset=utf-8"), QByteArrayLiteral("Only GET and HEAD\n"),
                QByteArrayLiteral("GET, HEAD")};
    }
    // For HEAD the server sends the headers of this answer without its body.
    return {200, QByteArray(kContentType), server.render(), {}};
}

} // namespace

MetricsServer::MetricsServer(QString version, QObject* parent)
    : QObject(parent), m_version(std::move(version))
{
}

MetricsServer::~MetricsServer()
{
    stop();
}

void MetricsServer::listen(const ListenAddress& address)
{
    stop();
    const bool ipv6 = address.ipv6;
    const QString where = address.text();
    const auto failed = [&](const char* what) {
        return Failure::fromErrno(
            errno,
            QStringLiteral("The metrics cannot be served on %1 (%2)").arg(where, QString::fromLatin1(what)));
    };

    // The socket is made here, before the server's thread starts, so a port in use
    // or an address that is not this machine's is told in the system's own
    // words.
    SocketFd fd(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        throw failed("socket");
    }
    const int on = 1;
    // A restart may bind the port while old connections are still closing.
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        // Exactly the address given: "::" then means IPv6 only.
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        std::memcpy(&in6->sin6_addr, address.bytes.data(), sizeof in6->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(address.port);
        std::memcpy(&in4->sin_addr, address.bytes.data(), sizeof in4->sin_addr);
        length = sizeof(sockaddr_in);
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        throw failed("bind");
    }
    // A deep queue of connections waiting to be accepted: when it is full the
    // kernel drops new connection requests, and a scraper's would be retried
    // only a second later.
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        throw failed("listen");
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    quint16 port = address.port;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
        port = ntohs(ipv6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                          : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    }

    HttpServer::Limits limits;
    limits.maxConnections = kConnectionLimit;
    limits.requestTime = std::chrono::seconds(kRequestTime);
    limits.maxRequestBytes = kRequestMemory;
    auto server = std::make_unique<HttpServer>(
        fd.release(), [this](const HttpServer::Request& request) { return answer(*this, request); }, limits);
    if (!server->running()) {
        throw Failure(
            ErrNotAvailable,
            QStringLiteral("The metrics cannot be served on %1: the HTTP server did not start").arg(where));
    }
    m_http = std::move(server);
    m_port = port;
}

void MetricsServer::stop()
{
    m_http.reset();
    m_port = 0;
}

void MetricsServer::follow(const TrafficService& service)
{
    connect(&service, &TrafficService::counted, this, &MetricsServer::addCounted);
    connect(&service, &TrafficService::updated, this, [this, &service] { setView(service.view()); });
    setView(service.view());
}

void MetricsServer::addCounted(const TrafficTick& tick)
{
    if (tick.interfaceDeltas.empty()) {
        return;
    }
    for (const TrafficTick::InterfaceDelta& delta : tick.interfaceDeltas) {
        DeviceBytes& total = m_totals[delta.name];
        total.device = delta.name;
        total.received += delta.received;
        total.sent += delta.sent;
    }
    auto devices = std::make_shared<std::vector<DeviceBytes>>();
    devices->reserve(m_totals.size());
    for (const auto& [name, bytes] : m_totals) {
        devices->push_back(bytes);
    }
    m_pendingDevices = std::move(devices);
}

void MetricsServer::setView(std::shared_ptr<const TrafficView> view)
{
    // The interfaces' bytes and the periods of one update are published
    // together, so a scrape never sees the one ahead of the other.
    const std::lock_guard lock(m_mutex);
    m_snapshot.view = std::move(view);
    if (m_pendingDevices) {
        m_snapshot.devices = std::move(m_pendingDevices);
        m_pendingDevices.reset();
    }
}

void MetricsServer::setPlanStatus(const std::optional<PlanStatus>& status)
{
    const std::lock_guard lock(m_mutex);
    m_snapshot.plan = status;
}

void MetricsServer::setApplications(std::shared_ptr<const std::vector<AppBytes>> applications)
{
    const std::lock_guard lock(m_mutex);
    m_snapshot.applications = std::move(applications);
}

void MetricsServer::setNetworks(std::shared_ptr<const std::vector<NetworkBytes>> networks)
{
    const std::lock_guard lock(m_mutex);
    m_snapshot.networks = std::move(networks);
}

QByteArray MetricsServer::render() const
{
    MetricsSnapshot snapshot;
    {
        const std::lock_guard lock(m_mutex);
        snapshot = m_snapshot;
    }
    return renderMetrics(snapshot, m_version);
}

std::unique_ptr<MetricsServer> startMetrics(const QString& listenText, const TrafficService& service,
                                            const std::function<void(const Failure&)>& tell)
{
    QString error;
    const std::optional<ListenAddress> address = parseListenAddress(listenText, &error);
    if (!address) {
        if (!error.isEmpty()) {
            tell(Failure(ErrInvalidData, error));
        }
        return nullptr;
    }
    auto server = std::make_unique<MetricsServer>(QStringLiteral(FT_VERSION));
    try {
        server->listen(*address);
    } catch (const Failure& failure) {
        tell(failure);
        return nullptr;
    }
    server->follow(service);
    return server;
}

} // namespace ft
