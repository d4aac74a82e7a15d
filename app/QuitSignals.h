// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace ft {

// Turns SIGTERM, SIGINT and SIGHUP into the signal quitRequested, delivered in
// the event loop, so the program ends the same way as through its Exit item,
// and SIGUSR1 into saveRequested, so a backup script or a test can have the
// periods and the usage history written now instead of at the next minute.
// A SIGHUP that is ignored when the object is made (the program was started
// under nohup) stays ignored.
// The handler only writes the signal number into a pipe; everything else runs
// in the event loop. The old handlers come back when the object is destroyed.
// One instance at a time.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

signals:
    void quitRequested(int signalNumber);
    void saveRequested();

private:
    void readPipe();
    void restore();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    struct Handled
    {
        int signalNumber = 0;
        bool installed = false;
        struct sigaction old
        {
        };
    };
    Handled m_handled[4] = {{SIGTERM}, {SIGINT}, {SIGHUP}, {SIGUSR1}};
};

} // namespace ft
