// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PlanNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMessageBox>
#include <QVariantMap>

namespace ft {

// Hands alerts to the desktop's notification service without waiting for it, and shows them in a
// message box when there is no session bus or the call fails. Both public notify methods go
// through send(), whose reply handler runs later from the event loop. The ids returned for
// notifications with actions are kept, so that a click signalled by the service can be matched to
// this object's own notifications.
PlanNotifier::PlanNotifier(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(QStringLiteral("org.freedesktop.Notifications"),
                    QStringLiteral("/org/freedesktop/Notifications"),
                    QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
    }
}

void PlanNotifier::onActionInvoked(uint id, const QString& key)
{
    // The service's signal can also concern other programs' notifications, so only ids recorded
    // from our own replies are passed on.
    if (m_withActions.contains(id))
        emit actionInvoked(key);
}

PlanNotifier::~PlanNotifier()
{
    // The window has no parent to delete it; the pointer is null if it has already been closed,
    // and deleting null does nothing.
    delete m_fallback.data();
}

void PlanNotifier::notify(const PlanAlert& alert)
{
    const QString summary = planAlertSummary(alert);
    const QString body = planAlertBody(alert);
    const QStringList actions = m_actionsFor ? m_actionsFor(alert) : QStringList();
    // Urgency 2 is critical and 1 normal: a threshold alert at 80 goes out as 1, at 100 as 2, and
    // other kinds as 1 whatever their threshold.
    send(summary, body, actions, alert.kind == PlanAlert::Kind::Threshold && alert.threshold >= 100 ? 2 : 1);
}

void PlanNotifier::notifyText(const QString& summary, const QString& body, const QStringList& actions)
{
    send(summary, body, actions, 1);
}

void PlanNotifier::send(const QString& summary, const QString& body, const QStringList& actions,
                        uchar urgency)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        showWindow(summary, body);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // The type is given explicitly because the service expects a byte; a plain int would travel as
    // a 32-bit integer.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(urgency));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("flowtally"));
    // Order and types must match the Notify signature. The 0u asks for a new notification instead
    // of replacing one, and -1 leaves the display time to the service.
    call << QStringLiteral("Flowtally") << 0u << QStringLiteral("network-transmit-receive") << summary << body
         << actions << hints << -1;
    // Asynchronous, so a service that is slow to start never holds up the
    // counting; no answer within the time limit counts as no service.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), this);
    // The texts are captured by copy because send() has returned by the time the reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, summary, body, actions] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            showWindow(summary, body);
            return;
        }
        if (!actions.isEmpty())
            m_withActions.insert(reply.value());
        emit shown(true);
    });
}

void PlanNotifier::showWindow(const QString& summary, const QString& body)
{
    // Null before the first use and again after closing, which deletes the window. While it is
    // open, a further alert replaces its text.
    if (m_fallback.isNull()) {
        m_fallback = new QMessageBox(QMessageBox::Information, tr("Data Plan"), QString(), QMessageBox::Ok);
        m_fallback->setObjectName(QStringLiteral("frmPlanAlert"));
        m_fallback->setModal(false);
        m_fallback->setWindowModality(Qt::NonModal);
        m_fallback->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_fallback->setText(summary);
    m_fallback->setInformativeText(body);
    m_fallback->show();
    m_fallback->raise();
    emit shown(false);
}

} // namespace ft
