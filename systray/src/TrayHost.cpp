// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "TrayHost.h"

#include "TrayMessage.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#ifdef NWSYSTRAY_HAVE_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace nwsystray {

namespace {

#ifdef NWSYSTRAY_HAVE_XCB
// The X connection when the program runs on X11 (other platforms, the
// offscreen one among them, may still answer the X11 interface with nothing).
xcb_connection_t* xcbConnection()
{
    if (!qApp || QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
#endif

const QLatin1StringView kWatcherService("org.kde.StatusNotifierWatcher");

qint64 monotonicMsecs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// Every live TrayHost, so that mouse events on Qt's XEmbed icon windows can be
// routed to the icon they belong to.
QList<TrayHost*>& liveHosts()
{
    static QList<TrayHost*> hosts;
    return hosts;
}

// On XEmbed trays Qt draws the icon in a small window of its own and only
// reports clicks on it as activations, losing the difference between press,
// release and double click. This filter sees the raw mouse events of those
// windows first and turns them into mouse messages; it eats them so that Qt
// does not report them a second time as activations.
class XEmbedClickFilter : public QObject
{
public:
    using QObject::QObject;

    static void ensureInstalled()
    {
        static QPointer<XEmbedClickFilter> filter;
        if (!filter && qApp) {
            filter = new XEmbedClickFilter(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every event of the application passes here: look at the type first.
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Enter:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys"))
            return false;
        auto* iconWindow = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show || event->type() == QEvent::Enter) {
            // Moves over the icon count as messages too, not only drags.
            iconWindow->setMouseTracking(true);
            return false;
        }
        const int lParam = messageForMouseEvent(event);
        if (lParam == 0)
            return false;
        if (TrayHost* host = hostFor(iconWindow))
            host->deliver(lParam);
        return true;
    }

private:
    // The icon whose window was clicked: each icon knows the window Qt made
    // for it. A click is never handed to another icon.
    static TrayHost* hostFor(const QWidget* iconWindow)
    {
        for (TrayHost* host : liveHosts()) {
            if (host->isShown() && host->iconWindow() == iconWindow)
                return host;
        }
        return nullptr;
    }
};

} // namespace

QList<int> ActivationMapper::messagesFor(QSystemTrayIcon::ActivationReason reason, qint64 msecNow,
                                         int msecDoubleClick)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        if (m_lastTrigger >= 0 && msecNow - m_lastTrigger <= msecDoubleClick) {
            m_lastTrigger = -1; // a third activation starts a new click
            return {};
        }
        m_lastTrigger = msecNow;
        return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::DoubleClick:
        m_lastTrigger = -1;
        return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::Context:
        return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case QSystemTrayIcon::MiddleClick:
        return {WM_MBUTTONDOWN, WM_MBUTTONUP};
    case QSystemTrayIcon::Unknown:
        break;
    }
    return {};
}

int messageForMouseEvent(const QEvent* event)
{
    int base = 0;
    switch (event->type()) {
    case QEvent::MouseMove:
        return WM_MOUSEMOVE;
    case QEvent::MouseButtonPress:
        base = WM_LBUTTONDOWN;
        break;
    case QEvent::MouseButtonRelease:
        base = WM_LBUTTONUP;
        break;
    case QEvent::MouseButtonDblClick:
        base = WM_LBUTTONDBLCLK;
        break;
    default:
        return 0;
    }
    switch (static_cast<const QMouseEvent*>(event)->button()) {
    case Qt::LeftButton:
        return base;
    case Qt::RightButton:
        return base + 3;
    case Qt::MiddleButton:
        return base + 6;
    default:
        return 0;
    }
}

bool sameIcon(const QIcon& a, const QIcon& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.cacheKey() == b.cacheKey())
        return true;
    QList<QSize> sizes = a.availableSizes() + b.availableSizes();
    if (sizes.isEmpty())
        sizes = {QSize(22, 22), QSize(48, 48)};
    for (const QSize& size : std::as_const(sizes)) {
        const QImage imageA = a.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage imageB = b.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (imageA != imageB)
            return false;
    }
    return true;
}

TrayHost::TrayHost(QObject* parent) : QObject(parent)
{
    liveHosts().append(this);
    XEmbedClickFilter::ensureInstalled();
}

TrayHost::~TrayHost()
{
    liveHosts().removeAll(this);
    // While the application object is being torn down the icon's own window
    // can no longer be deleted safely; it goes with the process.
    if (!QCoreApplication::closingDown())
        delete m_icon;
}

QSystemTrayIcon* TrayHost::ensureIcon()
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon();
        connect(m_icon, &QSystemTrayIcon::activated, this, &TrayHost::onActivated);
        if (m_menu)
            m_icon->setContextMenu(m_menu);
    }
    return m_icon;
}

void TrayHost::add(QWidget* window, const QIcon& icon, const QByteArray& tipBytes)
{
    m_window = window;
    QSystemTrayIcon* trayIcon = ensureIcon();
    if (!sameIcon(trayIcon->icon(), icon)) {
        trayIcon->setIcon(icon);
        ++m_messages;
    }
    const QString tip = QString::fromUtf8(tipBytes);
    if (trayIcon->toolTip() != tip) {
        trayIcon->setToolTip(tip);
        ++m_messages;
    }
    if (!trayIcon->isVisible()) {
        trayIcon->show();
        ++m_messages;
    }
    claimIconWindow();
}

void TrayHost::claimIconWindow()
{
    // Qt creates the window when the icon is shown in an XEmbed tray, and
    // gives no public way from icon to window: the new one, not yet claimed by
    // another icon, is this icon's.
    if (m_iconWindow || !m_icon || !m_icon->isVisible())
        return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->inherits("QSystemTrayIconSys"))
            continue;
        const bool taken =
            std::any_of(liveHosts().cbegin(), liveHosts().cend(),
                        [widget](const TrayHost* host) { return host->m_iconWindow == widget; });
        if (!taken) {
            m_iconWindow = widget;
            return;
        }
    }
}

void TrayHost::exportMenu(QMenu* menu)
{
    if (menu == m_menu)
        return;
    m_menu = menu;
    if (!m_icon)
        return; // handed over when the icon is made
    if (menu || !TrayHostWatch::overDBus()) {
        m_icon->setContextMenu(menu);
        return;
    }
    // Once Qt exports a menu for an icon it goes on exporting it; only a new
    // icon exports none.
    const bool shown = m_icon->isVisible();
    const QIcon icon = m_icon->icon();
    const QString tip = m_icon->toolTip();
    QSystemTrayIcon* old = std::exchange(m_icon, nullptr);
    old->hide();
    old->deleteLater();
    QSystemTrayIcon* fresh = ensureIcon();
    fresh->setIcon(icon);
    fresh->setToolTip(tip);
    if (shown)
        fresh->show();
}

void TrayHost::modifyIcon(const QIcon& icon)
{
    QSystemTrayIcon* trayIcon = ensureIcon();
    if (sameIcon(trayIcon->icon(), icon))
        return;
    trayIcon->setIcon(icon);
    if (trayIcon->isVisible())
        ++m_messages;
}

void TrayHost::modifyTip(const QByteArray& tipBytes)
{
    QSystemTrayIcon* trayIcon = ensureIcon();
    const QString tip = QString::fromUtf8(tipBytes);
    if (trayIcon->toolTip() == tip)
        return;
    trayIcon->setToolTip(tip);
    if (trayIcon->isVisible())
        ++m_messages;
}

void TrayHost::remove()
{
    if (m_icon && m_icon->isVisible()) {
        m_icon->hide();
        ++m_messages;
    }
}

bool TrayHost::isShown() const
{
    return m_icon && m_icon->isVisible();
}

QString TrayHost::shownTip() const
{
    return m_icon ? m_icon->toolTip() : QString();
}

QRect TrayHost::geometry() const
{
    return m_icon ? m_icon->geometry() : QRect();
}

void TrayHost::deliver(int lParam)
{
    if (!m_window)
        return;
    TrayMessageEvent event(this, lParam);
    QCoreApplication::sendEvent(m_window, &event);
}

void TrayHost::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    const QList<int> messages =
        m_mapper.messagesFor(reason, monotonicMsecs(), QApplication::doubleClickInterval());
    QPointer<TrayHost> alive(this);
    for (int lParam : messages) {
        if (!alive)
            return;
        deliver(lParam);
    }
}

TrayHostWatch* TrayHostWatch::instance()
{
    static QPointer<TrayHostWatch> watch;
    if (!watch)
        watch = new TrayHostWatch(qApp);
    return watch;
}

TrayHostWatch::TrayHostWatch(QObject* parent) : QObject(parent), m_settle(new QTimer(this))
{
    // A restarting host announces itself more than once (its D-Bus name, its
    // X selection, one after the other): the change is told once, when the
    // announcements have settled, and from the event loop rather than from
    // inside the X event filter.
    m_settle->setSingleShot(true);
    m_settle->setInterval(1000);
    connect(m_settle, &QTimer::timeout, this, &TrayHostWatch::changed);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Follow the watcher's owner as the bus reports it rather than asking
        // on every tick of the taskbar watch.
        auto* serviceWatcher =
            new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    m_sniOwner = newOwner;
                    emit changed();
                });
        const QDBusReply<QString> owner = bus.interface()->serviceOwner(kWatcherService);
        if (owner.isValid())
            m_sniOwner = owner.value();
    }
#ifdef NWSYSTRAY_HAVE_XCB
    if (xcb_connection_t* connection = xcbConnection()) {
        const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(0);
        const xcb_intern_atom_cookie_t managerCookie = xcb_intern_atom(connection, 0, 7, "MANAGER");
        const xcb_intern_atom_cookie_t selectionCookie =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(selection.size()), selection.constData());
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> managerReply(
            xcb_intern_atom_reply(connection, managerCookie, nullptr), &std::free);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> selectionReply(
            xcb_intern_atom_reply(connection, selectionCookie, nullptr), &std::free);
        if (managerReply && selectionReply) {
            m_managerAtom = managerReply->atom;
            m_selectionAtom = selectionReply->atom;
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
#endif
}

TrayHostWatch::~TrayHostWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TrayHostWatch::overDBus()
{
    // Qt decides once per process, at the first icon, whether icons go over
    // D-Bus; it then gives every icon's menu a D-Bus twin. The answer is read
    // off the menu of an icon that has one, else off that of an icon made to
    // ask (never shown).
    static std::optional<bool> overDBus;
    if (!overDBus) {
        for (const TrayHost* host : liveHosts()) {
            if (QMenu* menu = host->iconMenu()) {
                overDBus = menu->platformMenu() != nullptr;
                return *overDBus;
            }
        }
        QMenu menu;
        QSystemTrayIcon probe;
        probe.setContextMenu(&menu);
        overDBus = menu.platformMenu() != nullptr;
    }
    return *overDBus;
}

QString TrayHostWatch::identity() const
{
    if (overDBus())
        return m_sniOwner.isEmpty() ? QString() : QStringLiteral("sni:") + m_sniOwner;
    if (xembedTrayOwned())
        return QStringLiteral("xembed:") + QString::number(m_announcements);
    return {};
}

bool TrayHostWatch::hostPresent() const
{
    if (!overDBus())
        return xembedTrayOwned();
    if (m_sniOwner.isEmpty())
        return false;
    // A watcher may run with no panel that draws the items.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierWatcher")
         << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    return reply.isValid() && reply.value().variant().toBool();
}

bool TrayHostWatch::xembedTrayOwned() const
{
#ifdef NWSYSTRAY_HAVE_XCB
    if (m_selectionAtom != 0) {
        if (xcb_connection_t* connection = xcbConnection()) {
            std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
                xcb_get_selection_owner_reply(connection,
                                              xcb_get_selection_owner(connection, m_selectionAtom), nullptr),
                &std::free);
            return reply && reply->owner != XCB_NONE;
        }
    }
#endif
    return false;
}

bool TrayHostWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
#ifdef NWSYSTRAY_HAVE_XCB
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->type == m_managerAtom && client->format == 32 && client->data.data32[1] == m_selectionAtom) {
        ++m_announcements;
        m_settle->start();
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}

} // namespace nwsystray
