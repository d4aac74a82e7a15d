// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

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
class QMenu;

namespace nwsystray {

// Turns the activations a StatusNotifierItem host reports into mouse messages.
// Such hosts report a single left click as one activation (the item's
// "Activate"): it is how a user opens every other program there, and some
// hosts never report a double click at all. So one activation is delivered as
// a whole double click (press, release, double click, release: a click and a
// double click, in the order a desktop that reports every press and release
// gives them), and the owner opens its window on it as it would on a double
// click. A second activation within the double-click interval is the rest of
// a real double click, already answered, and is dropped, so the owner does not
// open its window twice; a third starts a new click.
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
    // Hands menu to hosts that draw an icon's menu themselves (nullptr: none).
    // Hosts that report clicks instead never show it: the owner pops it up.
    void exportMenu(QMenu* menu);
    QMenu* exportedMenu() const { return m_menu; }

    bool isShown() const;
    QString shownTip() const;
    QRect geometry() const;
    // Calls that reached the tray host since creation.
    int messagesSent() const { return m_messages; }

    // Delivers one mouse message to the window of the last add.
    void deliver(int lParam);

    // The window Qt docks into an XEmbed tray for this icon, if any.
    QWidget* iconWindow() const { return m_iconWindow; }
    // The menu given to Qt's icon, once there is an icon.
    QMenu* iconMenu() const { return m_icon != nullptr ? m_icon->contextMenu() : nullptr; }

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    QSystemTrayIcon* ensureIcon();
    void claimIconWindow();

    QSystemTrayIcon* m_icon = nullptr;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_iconWindow;
    QPointer<QMenu> m_menu;
    ActivationMapper m_mapper;
    int m_messages = 0;
};

// Tells which tray host is running, so that the component notices when the
// desktop's tray has been restarted. Qt shows every icon of a process one way:
// as a StatusNotifierItem over D-Bus, or (X11 only) docked into an XEmbed tray.
// The identity is that of the host of that way only: the D-Bus owner of the
// StatusNotifierItem watcher, or a count of the XEmbed tray manager
// announcements seen (a restarted tray may reuse the window id of the old
// one). A panel that is both kinds of host (xfce4-panel) announces its two
// sides at different moments; looking at both would see one restart as two.
// An empty identity means no tray host at all. One per process. It says
// changed() when the identity may have changed, so nobody needs to poll it.
class TrayHostWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    static TrayHostWatch* instance();

    QString identity() const;
    // Whether a host is running now that shows this process's icons.
    bool hostPresent() const;
    // Whether Qt shows this process's icons over D-Bus (decided once per process).
    static bool overDBus();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private:
    explicit TrayHostWatch(QObject* parent);
    ~TrayHostWatch() override;

    QTimer* m_settle = nullptr;
    bool xembedTrayOwned() const;

    QString m_sniOwner;
    quint32 m_managerAtom = 0;
    quint32 m_selectionAtom = 0;
    quint32 m_announcements = 0;
};

} // namespace nwsystray
