// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

namespace ft {

// A minimal HTTP/1.1 server for answering scrapes: one request per
// connection, no request body, the answer computed at once. It runs on a
// thread of its own waiting on poll() for every connection, so idle and slow
// clients cost a descriptor each and never a thread, and the program never
// loads an HTTP or TLS library for a page of plain text.
//
// A hostile client is bounded in every way it could hold the server:
// - the whole request (line and headers) must arrive within requestTime of
//   the connection's start, however the bytes are dripped in;
// - the answer must be taken within the same time again;
// - a request is at most maxRequestBytes long (431 beyond);
// - at most maxConnections are open; when all are taken, the connection that
//   has waited longest without completing its request gives way, so a new
//   client always finds room and many slow clients cannot lock the others
//   out.
class HttpServer
{
public:
    struct Request
    {
        QByteArray method; // "GET"
        QByteArray path;   // "/metrics", without the query
    };
    struct Response
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QByteArray allow; // for 405: the methods that are allowed
    };
    using Handler = std::function<Response(const Request&)>;

    struct Limits
    {
        std::size_t maxConnections = 512;
        std::chrono::milliseconds requestTime{10'000};
        std::size_t maxRequestBytes = 16 * 1024;
    };

    // Takes over listenFd (bound, listening, non-blocking) and serves on it
    // until destroyed. handler runs on the server's thread.
    HttpServer(int listenFd, Handler handler, Limits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // False when the thread could not be started (then nothing is served).
    bool running() const { return m_thread.joinable(); }

private:
    void run();

    int m_listenFd;
    int m_wakeFd;
    Handler m_handler;
    Limits m_limits;
    std::thread m_thread;
};

} // namespace ft
