// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
bool sameUser(const QLocalSocket& socket)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &length) !=
        0) {
        return false;
    }
    return cred.uid == ::geteuid();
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
    if (m_server) {
        m_server->close();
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
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket left by a copy that crashed is stale.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        m_lastError = QStringLiteral("Cannot listen on %1: %2").arg(m_socketPath, m_server->errorString());
        m_server.reset();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::answer);
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request is one short line; anything longer is not one of ours.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            if (socket->readLine() == kRequest) {
                emit activationRequested();
                socket->write(kReply);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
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
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        // Qt names a missing socket "Invalid name"; the plain fact is that
        // nothing listens there.
        return notAnswering(socket.error() == QLocalSocket::ServerNotFoundError
                                ? QStringLiteral("nothing listens there")
                                : socket.errorString());
    }
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return notAnswering(socket.errorString());
    }
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(timeoutMs)) {
        answer += socket.readAll();
    }
    if (answer != kReply) {
        return notAnswering(QStringLiteral("no reply"));
    }
    return true;
}

} // namespace ft
