// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The yardstick of the footprint comparison: the least a Qt tray meter can
// do. It reads /proc/net/dev every 250 ms, sums the received and sent bytes
// and puts them into its tray icon's tip. Nothing else: no window, no
// settings, no history.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &tray, [&tray] {
        QFile file(QStringLiteral("/proc/net/dev"));
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        unsigned long long recv = 0;
        unsigned long long sent = 0;
        file.readLine();
        file.readLine();
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            const QList<QByteArray> fields = line.mid(line.indexOf(':') + 1).simplified().split(' ');
            if (fields.size() >= 9) {
                recv += fields[0].toULongLong();
                sent += fields[8].toULongLong();
            }
        }
        tray.setToolTip(QStringLiteral("Recv: %1\nSent: %2").arg(recv).arg(sent));
    });
    timer.start(250);
    return QApplication::exec();
}
