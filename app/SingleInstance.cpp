// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace ft {

namespace {

const QByteArray kRequest = QByteArrayLiteral("show\n");
const QByteArray kReply = QByteArrayLiteral("shown\n");

// The socket lives in the user's private runtime folder when there is one;
// its name is a digest of the folder, so every data folder has its own and
// the name stays short enough for a socket address.
QString socketPathFor(const QString& folder)
{
    QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) {
        canonical = QDir::cleanPath(QDir(folder).absolutePath());
    }
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256).toHex().left(24);
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        base = QDir::tempPath();
    }
    return base + QStringLiteral("/flowtally-%1-%2.sock").arg(::geteuid()).arg(QString::fromLatin1(digest));
}

// Only a copy run by the same user may ask for the window.
bool sameUser(int fd)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
        return false;
    }
    return cred.uid == ::geteuid();
}

// The socket's address; false when the path does not fit one.
bool socketAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray name = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return true;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Waits until fd is ready for events, at most until the deadline.
bool waitFor(int fd, short events, qint64 deadline)
{
    for (;;) {
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Who holds the folder's lock, from the kernel's table of locks: "process
// 1234 (/usr/bin/flowtally)", or an empty text when it cannot be told.
QString lockHolder(const QString& folder)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        return QString();
    }
    // The table names a file as major:minor:inode, the device numbers in hex.
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(st.st_ino);
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // Read whole: a file of /proc tells no size, so it is read to its end.
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        // "1: FLOCK ADVISORY WRITE 1234 00:2a:5678 0 EOF"; a waiting lock has "->" before its id.
        const qsizetype type = fields.indexOf(QStringLiteral("FLOCK"));
        if (type < 0 || fields.size() < type + 5 || fields.at(type + 4) != file) {
            continue;
        }
        const QString pid = fields.at(type + 3);
        const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                 : QStringLiteral("process %1, %2").arg(pid, program);
    }
    return QString();
}

} // namespace

SingleInstance::SingleInstance(QString dataFolder, QObject* parent)
    : QObject(parent), m_folder(std::move(dataFolder)), m_socketPath(socketPathFor(m_folder))
{
}

SingleInstance::~SingleInstance()
{
    while (!m_clients.empty()) {
        dropClient(m_clients.begin()->first);
    }
    if (m_listenFd >= 0) {
        m_listenNotifier.reset();
        ::close(m_listenFd);
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

bool SingleInstance::acquire()
{
    if (m_lockFd >= 0) {
        return true;
    }
    const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        m_lastError =
            QStringLiteral("Cannot lock %1: %2").arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            m_lastError = QStringLiteral("Another copy of the program is running on %1").arg(m_folder);
            return false;
        }
        m_lastError =
            QStringLiteral("Cannot lock %1: %2").arg(m_folder, QString::fromLocal8Bit(std::strerror(error)));
        return true;
    }
    m_lockFd = fd;
    listen();
    return true;
}

void SingleInstance::listen()
{
    const auto failed = [this](int error) {
        m_lastError = QStringLiteral("Cannot listen on %1: %2").arg(m_socketPath, systemError(error));
    };
    sockaddr_un address{};
    if (!socketAddress(m_socketPath, address)) {
        failed(ENAMETOOLONG);
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        failed(errno);
        return;
    }
    // The lock is ours, so a socket left by a copy that crashed is stale.
    ::unlink(address.sun_path);
    // Only the user may connect: the socket keeps no rights for anybody
    // else (and a connection from another user is turned away regardless).
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 8) != 0) {
        failed(errno);
        ::close(fd);
        return;
    }
    m_listenFd = fd;
    m_listenNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_listenNotifier.get(), &QSocketNotifier::activated, this, &SingleInstance::answer);
}

void SingleInstance::answer()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        if (!sameUser(fd)) {
            ::close(fd);
            continue;
        }
        Client& client = m_clients[fd];
        client.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(client.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { readRequest(fd); });
    }
}

void SingleInstance::readRequest(int fd)
{
    const auto found = m_clients.find(fd);
    if (found == m_clients.end()) {
        return;
    }
    char buffer[128];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (got <= 0) {
        dropClient(fd);
        return;
    }
    QByteArray& received = found->second.received;
    received.append(buffer, got);
    // A request is one short line; anything longer is not one of ours.
    if (received.size() > 64) {
        dropClient(fd);
        return;
    }
    if (!received.contains('\n')) {
        return;
    }
    if (received == kRequest) {
        emit activationRequested();
        // The reply fits the socket's buffer of a fresh connection.
        [[maybe_unused]] const ssize_t sent = ::send(fd, kReply.constData(), kReply.size(), MSG_NOSIGNAL);
    }
    dropClient(fd);
}

void SingleInstance::dropClient(int fd)
{
    const auto found = m_clients.find(fd);
    if (found == m_clients.end()) {
        return;
    }
    found->second.notifier.reset();
    m_clients.erase(found);
    ::close(fd);
}

bool SingleInstance::activateRunningCopy(int timeoutMs) const
{
    // What the user needs to find the copy in the way: which process holds
    // the data folder, and which folder.
    const auto notAnswering = [this](const QString& why) {
        const QString holder = lockHolder(m_folder);
        m_lastError =
            QStringLiteral("Another copy of the program (%1) is using the data folder %2 and does not "
                           "answer on %3: %4")
                .arg(holder.isEmpty() ? QStringLiteral("process unknown") : holder, m_folder, m_socketPath,
                     why);
        return false;
    };
    sockaddr_un address{};
    if (!socketAddress(m_socketPath, address)) {
        return notAnswering(systemError(ENAMETOOLONG));
    }
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return notAnswering(systemError(errno));
    }
    const auto closed = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ECONNREFUSED) {
            return notAnswering(QStringLiteral("nothing listens there"));
        }
        if (error != EINPROGRESS && error != EAGAIN) {
            return notAnswering(systemError(error));
        }
        int pending = 0;
        socklen_t length = sizeof pending;
        if (!waitFor(fd, POLLOUT, deadline) ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0) {
            return notAnswering(systemError(pending != 0 ? pending : errno));
        }
    }
    if (::send(fd, kRequest.constData(), kRequest.size(), MSG_NOSIGNAL) != kRequest.size()) {
        return notAnswering(systemError(errno));
    }
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() <= 64) {
        if (!waitFor(fd, POLLIN, deadline)) {
            break;
        }
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        answer.append(buffer, got);
    }
    if (answer != kReply) {
        return notAnswering(QStringLiteral("no reply"));
    }
    return true;
}

} // namespace ft
