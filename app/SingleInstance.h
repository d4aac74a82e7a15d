// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

namespace ft {

// One running copy per data folder. Two copies counting into one settings
// file would each save their own totals and the last writer would erase the
// other's traffic, so the first copy holds a lock on the folder for its whole
// life and listens on a local socket named after the folder; a second copy
// on the same folder asks it to show its window and ends. Copies on
// different folders (two portable copies) do not meet.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QString dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder's lock. True when this is the only copy on the folder
    // (also when the folder cannot be locked at all: then nothing can tell,
    // and counting matters more). Once taken, the lock is held until this
    // object goes, and activation requests are listened for.
    bool acquire();

    // For a second copy: asks the copy holding the lock to bring its main
    // window forward. True when it answered within timeoutMs.
    bool activateRunningCopy(int timeoutMs = 5000) const;

    // The local socket's full path for this folder.
    const QString& socketPath() const { return m_socketPath; }
    // Why the last acquire or activation did not work as hoped, for a message.
    const QString& lastError() const { return m_lastError; }

signals:
    // Another copy started on this folder and asks for the main window.
    void activationRequested();

private:
    void listen();
    void answer();
    void readRequest(int fd);
    void dropClient(int fd);

    QString m_folder;
    QString m_socketPath;
    int m_lockFd = -1;
    // The listening socket (a plain Unix socket: the program needs no more
    // than this one line's exchange) and the copies talking to it, with what
    // each has said so far.
    int m_listenFd = -1;
    std::unique_ptr<QSocketNotifier> m_listenNotifier;
    struct Client
    {
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray received;
    };
    std::map<int, Client> m_clients;
    mutable QString m_lastError;
};

} // namespace ft
