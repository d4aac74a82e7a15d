#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace ft {

// Turns SIGTERM, SIGINT and SIGHUP into the signal quitRequested, delivered in
// the event loop, so the program ends the same way as through its Exit item.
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

private:
    void readPipe();
    void restore();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    int m_installed = 0; // how many of the three handlers are ours
    struct sigaction m_oldTerm
    {
    };
    struct sigaction m_oldInt
    {
    };
    struct sigaction m_oldHup
    {
    };
};

} // namespace ft
