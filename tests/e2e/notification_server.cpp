// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A notification service for the tests, on the session bus: takes the
// org.freedesktop.Notifications name, prints each Notify call's summary and
// actions on stdout (one line: "notify <id> <summary> | <key> <label> ..."),
// and when the actions hold the key given as the first argument, answers as
// a user's click would, with ActionInvoked(id, key) some time later (half a
// second, or the milliseconds given as the second argument).
//
//   notification_server [action key to click [delay in ms]]

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>
#include <cstdlib>

namespace {

class Server : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    Server(QString click, int delayMs) : m_click(std::move(click)), m_delayMs(delayMs) {}

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification_server");
    }

    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(appName);
        Q_UNUSED(icon);
        Q_UNUSED(body);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        std::printf("notify %u %s | %s\n", id, qPrintable(summary), qPrintable(actions.join(u' ')));
        std::fflush(stdout);
        for (qsizetype i = 0; i + 1 < actions.size(); i += 2) {
            if (!m_click.isEmpty() && actions[i] == m_click) {
                QTimer::singleShot(m_delayMs, this, [this, id] {
                    QDBusMessage signal = QDBusMessage::createSignal(
                        QStringLiteral("/org/freedesktop/Notifications"),
                        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
                    signal << id << m_click;
                    QDBusConnection::sessionBus().send(signal);
                    std::printf("clicked %u %s\n", id, qPrintable(m_click));
                    std::fflush(stdout);
                });
            }
        }
        return id;
    }

    void CloseNotification(uint id) { Q_UNUSED(id); }

private:
    QString m_click;
    int m_delayMs = 500;
    uint m_lastId = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Server server(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(),
                  argc > 2 ? std::atoi(argv[2]) : 500);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification_server: cannot take the service: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}

#include "notification_server.moc"
