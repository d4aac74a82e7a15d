#include "MetricsServer.h"

#include "Error.h"
#include "TrafficService.h"

#include <microhttpd.h>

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

MHD_Result queueText(MHD_Connection* connection, unsigned int status, const QByteArray& body,
                     const char* contentType, const char* allow = nullptr)
{
    MHD_Response* response = MHD_create_response_from_buffer(
        static_cast<std::size_t>(body.size()), const_cast<char*>(body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    if (allow) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    }
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

// One request, on the server's thread. The answer is queued at once: no
// request body is ever read.
MHD_Result answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char* /*version*/, const char* /*uploadData*/, std::size_t* /*uploadDataSize*/,
                  void** /*connectionState*/)
{
    const auto* server = static_cast<const MetricsServer*>(cls);
    if (std::strcmp(url, "/metrics") != 0) {
        return queueText(connection, MHD_HTTP_NOT_FOUND, QByteArrayLiteral("Not found: try /metrics\n"),
                         "text/plain; charset=utf-8");
    }
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
        return queueText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, QByteArrayLiteral("Only GET and HEAD\n"),
                         "text/plain; charset=utf-8", "GET, HEAD");
    }
    // For HEAD the library sends the headers of this answer without its body.
    return queueText(connection, MHD_HTTP_OK, server->render(), kContentType);
}

} // namespace

void MetricsServer::DaemonStop::operator()(MHD_Daemon* daemon) const
{
    MHD_stop_daemon(daemon);
}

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
    const bool blnIpv6 = address.host.protocol() == QAbstractSocket::IPv6Protocol;
    const QString strWhere = address.text();
    const auto failed = [&](const char* what) {
        return Failure::fromErrno(errno, QStringLiteral("The metrics cannot be served on %1 (%2)")
                                             .arg(strWhere, QString::fromLatin1(what)));
    };

    // The socket is made here rather than by the library, so a port in use
    // or an address that is not this machine's is told in the system's own
    // words.
    SocketFd fd(::socket(blnIpv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        throw failed("socket");
    }
    const int on = 1;
    // A restart may bind the port while old connections are still closing.
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (blnIpv6) {
        // Exactly the address given: "::" then means IPv6 only.
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        const Q_IPV6ADDR bytes = address.host.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof in6->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(address.port);
        in4->sin_addr.s_addr = htonl(address.host.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        throw failed("bind");
    }
    if (::listen(fd.get(), 64) != 0) {
        throw failed("listen");
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    quint16 port = address.port;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
        port = ntohs(blnIpv6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                             : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    }

    // One thread of the library's own, waiting on epoll for every
    // connection, so idle and slow clients cost a descriptor each and never
    // a thread. The library answers malformed and oversized requests itself
    // (400, 414, 431) and closes those connections.
    unsigned int flags = MHD_USE_AUTO_INTERNAL_THREAD;
    if (blnIpv6) {
        flags |= MHD_USE_IPv6;
    }
    const int listenFd = fd.get();
    MHD_Daemon* daemon =
        MHD_start_daemon(flags, 0, nullptr, nullptr, &answer, this, MHD_OPTION_LISTEN_SOCKET, listenFd,
                         MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_CONNECTION_TIMEOUT,
                         kIdleTimeout, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kRequestMemory, MHD_OPTION_END);
    if (!daemon) {
        // Whether the library closed the socket on its way out is not
        // known: it is given up rather than risk closing a descriptor that
        // was already reused.
        fd.release();
        throw Failure(ErrNotAvailable,
                      QStringLiteral("The metrics cannot be served on %1: the HTTP server did not start")
                          .arg(strWhere));
    }
    // From here on the library owns the socket and closes it when stopped.
    fd.release();
    m_daemon.reset(daemon);
    m_port = port;
}

void MetricsServer::stop()
{
    m_daemon.reset();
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

QByteArray MetricsServer::render() const
{
    MetricsSnapshot snapshot;
    {
        const std::lock_guard lock(m_mutex);
        snapshot = m_snapshot;
    }
    return renderMetrics(snapshot, m_version);
}

std::unique_ptr<MetricsServer> startMetrics(const QString& strListen, const TrafficService& service,
                                            const std::function<void(const Failure&)>& tell)
{
    QString strError;
    const std::optional<ListenAddress> address = parseListenAddress(strListen, &strError);
    if (!address) {
        if (!strError.isEmpty()) {
            tell(Failure(ErrInvalidData, strError));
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
