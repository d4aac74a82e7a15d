// The notification area of the desktop, as the component talks to it: one icon
// with picture and tip shown, changed and removed for one window, and the
// icon's mouse activity delivered to that window as TrayMessageEvents.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

class QTimer;

namespace nwsystray {

// Turns the activations a StatusNotifierItem host reports into mouse messages.
// Such hosts report a click as one activation and a double click as two, so a
// second left activation within the double-click interval becomes a double
// click, the way a desktop that reports every press and release delivers it.
class ActivationMapper
{
public:
    QList<int> messagesFor(QSystemTrayIcon::ActivationReason reason, qint64 msecNow, int msecDoubleClick);

private:
    qint64 m_lastTrigger = -1;
};

// Mouse message of a press, release or double click on an XEmbed icon window;
// 0 for other events.
int messageForMouseEvent(const QEvent* event);

// True when both icons would show the same picture.
bool sameIcon(const QIcon& a, const QIcon& b);

class TrayHost : public QObject
{
    Q_OBJECT
public:
    explicit TrayHost(QObject* parent = nullptr);
    ~TrayHost() override;

    // Shows the icon for window. Only what differs from what the host already
    // shows is sent.
    void add(QWidget* window, const QIcon& icon, const QByteArray& tip);
    void modifyIcon(const QIcon& icon);
    void modifyTip(const QByteArray& tip);
    void remove();

    bool isShown() const;
    QString shownTip() const;
    QRect geometry() const;
    // Calls that reached the tray host since creation.
    int messagesSent() const { return m_messages; }

    // Delivers one mouse message to the window of the last add.
    void deliver(int lParam);

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    QSystemTrayIcon* ensureIcon();

    QSystemTrayIcon* m_icon = nullptr;
    QPointer<QWidget> m_window;
    ActivationMapper m_mapper;
    int m_messages = 0;
};

// Tells which tray host is running, so that the component notices when the
// desktop's tray has been restarted. The identity is the D-Bus owner of the
// StatusNotifierItem watcher when there is one, else, on X11, a count of the
// tray manager announcements seen (a restarted tray may reuse the window id of
// the old one).
// An empty identity means no tray host at all. One per process. It says
// changed() when the identity may have changed, so nobody needs to poll it.
class TrayHostWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    static TrayHostWatch* instance();

    QString identity() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private:
    explicit TrayHostWatch(QObject* parent);
    ~TrayHostWatch() override;

    QTimer* m_settle = nullptr;
    QString m_sniOwner;
    quint32 m_managerAtom = 0;
    quint32 m_selectionAtom = 0;
    quint32 m_announcements = 0;
};

} // namespace nwsystray
