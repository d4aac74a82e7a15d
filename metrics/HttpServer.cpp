// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HttpServer.h"

#include <QList>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <optional>
#include <system_error>
#include <vector>

namespace ft {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Connection
{
    int fd = -1;
    SteadyClock::time_point deadline;
    bool answering = false; // the request is in; the answer is being sent
    QByteArray in;
    QByteArray out;
    qsizetype sent = 0;
};

const char* reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Internal Server Error";
    }
}

QByteArray rendered(const HttpServer::Response& response, bool withBody)
{
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!response.allow.isEmpty()) {
        out += "Allow: " + response.allow + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (withBody) {
        out += response.body;
    }
    return out;
}

HttpServer::Response plain(int status, const QByteArray& text)
{
    return {status, QByteArrayLiteral("text/plain; charset=utf-8"), text, {}};
}

bool isToken(const QByteArray& text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The answer to a complete request head, or none when the bytes are not
// HTTP at all (the connection is then closed without a word).
std::optional<QByteArray> answerTo(const QByteArray& head, const HttpServer::Handler& handler)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    const QList<QByteArray> parts = lines.value(0).split(' ');
    if (parts.size() < 2 || !isToken(parts.at(0))) {
        return std::nullopt;
    }
    const bool isHead = parts.at(0) == "HEAD";
    if (parts.size() != 3 || !parts.at(1).startsWith('/')) {
        return rendered(plain(400, "Bad request\n"), !isHead);
    }
    if (!parts.at(2).startsWith("HTTP/")) {
        return rendered(plain(400, "Bad request\n"), !isHead);
    }
    if (parts.at(2) != "HTTP/1.1" && parts.at(2) != "HTTP/1.0") {
        return rendered(plain(505, "Only HTTP/1.0 and HTTP/1.1\n"), !isHead);
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty()) {
            continue;
        }
        // Every header is "Name: value"; a folded line (leading white space)
        // is obsolete and refused like any other malformed one.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.front() == ' ' || line.front() == '\t') {
            return rendered(plain(400, "Bad request\n"), !isHead);
        }
    }
    HttpServer::Request request;
    request.method = parts.at(0);
    const qsizetype query = parts.at(1).indexOf('?');
    request.path = query < 0 ? parts.at(1) : parts.at(1).left(query);
    return rendered(handler(request), !isHead);
}

// The end of the request head: the blank line after the headers.
qsizetype headEnd(const QByteArray& in)
{
    const qsizetype crlf = in.indexOf("\r\n\r\n");
    const qsizetype lf = in.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf + 2 <= lf)) {
        return crlf + 4;
    }
    return lf >= 0 ? lf + 2 : -1;
}

void closeConnection(Connection& c)
{
    if (c.fd >= 0) {
        // Bytes the client sent that were never read would turn the close
        // into a reset that can cut off the answer just sent.
        char drain[512];
        while (::recv(c.fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
        }
        ::close(c.fd);
        c.fd = -1;
    }
}

// Sends what the socket takes now; true when the connection is done with.
bool writeSome(Connection& c)
{
    while (c.sent < c.out.size()) {
        const ssize_t n =
            ::send(c.fd, c.out.constData() + c.sent, static_cast<std::size_t>(c.out.size() - c.sent),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        }
        if (n <= 0) {
            return true;
        }
        c.sent += n;
    }
    ::shutdown(c.fd, SHUT_WR);
    return true;
}

} // namespace

HttpServer::HttpServer(int listenFd, Handler handler, Limits limits)
    : m_listenFd(listenFd), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_handler(std::move(handler)),
      m_limits(limits)
{
    if (m_wakeFd < 0) {
        return;
    }
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Not running: the caller sees running() false.
    }
}

HttpServer::~HttpServer()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        // An eventfd write of 8 bytes cannot be short; a failure would
        // leave the thread waiting, so it is retried on interruption.
        while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
    ::close(m_listenFd);
}

void HttpServer::run()
{
    std::list<Connection> connections; // oldest first
    std::vector<pollfd> fds;
    std::vector<Connection*> polled;
    SteadyClock::time_point acceptPausedUntil;

    const auto readSome = [this](Connection& c) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return false;
            }
            if (n <= 0) {
                return true; // closed by the client, or broken
            }
            c.in.append(buffer, n);
            const qsizetype end = headEnd(c.in);
            if (end < 0 && c.in.size() <= static_cast<qsizetype>(m_limits.maxRequestBytes)) {
                continue;
            }
            std::optional<QByteArray> answer;
            if (end < 0 || end > static_cast<qsizetype>(m_limits.maxRequestBytes)) {
                answer = rendered(plain(431, "Request too large\n"), true);
            } else {
                answer = answerTo(c.in.left(end), m_handler);
            }
            if (!answer) {
                return true;
            }
            c.in = QByteArray();
            c.out = std::move(*answer);
            c.answering = true;
            // The answer gets the same time to be taken as the request had
            // to arrive: a client that stops reading is closed all the same.
            c.deadline = SteadyClock::now() + m_limits.requestTime;
            return writeSome(c);
        }
    };

    // Makes room for one more: the connection that has waited longest for
    // its request goes. False when every connection is being answered.
    const auto evictOldestWaiting = [&connections] {
        const auto oldest = std::find_if(connections.begin(), connections.end(),
                                         [](const Connection& c) { return !c.answering; });
        if (oldest == connections.end()) {
            return false;
        }
        closeConnection(*oldest);
        connections.erase(oldest);
        return true;
    };

    const auto acceptAll = [&] {
        for (;;) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if ((errno == EMFILE || errno == ENFILE) && evictOldestWaiting()) {
                    continue;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    // Out of descriptors with nothing to give way: wait a
                    // moment rather than spin on a socket that stays ready.
                    acceptPausedUntil = SteadyClock::now() + std::chrono::milliseconds(100);
                }
                return;
            }
            if (connections.size() >= m_limits.maxConnections && !evictOldestWaiting()) {
                ::close(fd);
                continue;
            }
            Connection c;
            c.fd = fd;
            c.deadline = SteadyClock::now() + m_limits.requestTime;
            connections.push_back(std::move(c));
        }
    };

    for (;;) {
        const SteadyClock::time_point now = SteadyClock::now();
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->deadline <= now) {
                closeConnection(*it);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }

        fds.clear();
        polled.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        const bool accepting = now >= acceptPausedUntil;
        fds.push_back({accepting ? m_listenFd : -1, POLLIN, 0});
        SteadyClock::time_point next = accepting ? SteadyClock::time_point::max() : acceptPausedUntil;
        for (Connection& c : connections) {
            fds.push_back({c.fd, static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
            polled.push_back(&c);
            next = std::min(next, c.deadline);
        }
        int timeout = -1;
        if (next != SteadyClock::time_point::max()) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            timeout = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60'000));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            continue; // EINTR; nothing else is expected of valid descriptors
        }
        if (fds[0].revents != 0) {
            break;
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const short events = fds[i + 2].revents;
            if (events == 0) {
                continue;
            }
            Connection& c = *polled[i];
            const bool done = c.answering ? writeSome(c) : readSome(c);
            if (done) {
                closeConnection(c);
            }
        }
        connections.remove_if([](const Connection& c) { return c.fd < 0; });
        if (accepting && (fds[1].revents & POLLIN) != 0) {
            acceptAll();
        }
    }
    for (Connection& c : connections) {
        closeConnection(c);
    }
}

} // namespace ft
