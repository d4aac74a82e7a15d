// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "QuitSignals.h"

#include "Error.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ft {

namespace {

// A signal handler is given no object, so it finds the pipe's write end here; -1 means that no
// QuitSignals is active.
std::atomic<int> g_writeFd{-1};

// Only async-signal-safe calls here.
extern "C" void onQuitSignal(int signalNumber)
{
    // The handler can interrupt code that is about to check errno, and write may change it.
    const int savedErrno = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // The pipe does not block: when it is full the byte is dropped instead of the handler
        // hanging.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void install(int signalNumber, struct sigaction& old)
{
    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    if (::sigaction(signalNumber, &action, &old) != 0) {
        throw Failure::fromErrno(errno,
                                 QStringLiteral("Cannot install the handler of signal %1").arg(signalNumber));
    }
}

bool isIgnored(int signalNumber)
{
    struct sigaction current
    {
    };
    // A null new action only queries the current one. If the query fails, the signal counts as not
    // ignored.
    return ::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw Failure::fromErrno(errno, QStringLiteral("Cannot create the signal pipe"));
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    int expected = -1;
    // Claims the single slot only while it holds -1. A second object closes its own pipe and
    // throws, leaving the first one's handlers and pipe as they were.
    if (!g_writeFd.compare_exchange_strong(expected, m_writeFd)) {
        ::close(m_readFd);
        ::close(m_writeFd);
        throw Failure(ErrUnexpected, QStringLiteral("The quit signals are already handled"));
    }
    // Moves the work from the handler to the event loop, where emitting Qt signals is allowed.
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    try {
        for (Handled& handled : m_handled) {
            // Started under nohup, the program is meant to outlive its
            // terminal: a SIGHUP ignored at start stays ignored.
            if (handled.signalNumber == SIGHUP && isIgnored(SIGHUP)) {
                continue;
            }
            install(handled.signalNumber, handled.old);
            // Set only after install succeeded, so restore() after a failure halfway touches just
            // the handlers already replaced.
            handled.installed = true;
        }
    } catch (const Failure&) {
        // The destructor does not run for a constructor that throws.
        restore();
        throw;
    }
}

QuitSignals::~QuitSignals()
{
    restore();
}

void QuitSignals::restore()
{
    // Only the handlers that were replaced are put back: a signal ignored
    // before (as under nohup) stays ignored.
    for (Handled& handled : m_handled) {
        if (handled.installed) {
            ::sigaction(handled.signalNumber, &handled.old, nullptr);
            handled.installed = false;
        }
    }
    // Comes after the handlers are put back and before the pipe is closed, so that a later signal
    // does not write to a closed or reused descriptor.
    g_writeFd.store(-1);
    // The notifier must go before the descriptor it watches is closed.
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_readFd);
    ::close(m_writeFd);
}

void QuitSignals::readPipe()
{
    unsigned char buffer[16];
    for (;;) {
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Once the pipe is drained, the non-blocking read fails with EAGAIN and ends the loop; a
        // blocking one would stall the event loop here.
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            // Each byte is one signal number: SIGUSR1 asks for a save, and another value is passed
            // on, so 15 becomes quitRequested(15).
            if (buffer[i] == SIGUSR1) {
                emit saveRequested();
            } else {
                emit quitRequested(buffer[i]);
            }
        }
    }
}

} // namespace ft
