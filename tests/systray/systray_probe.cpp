// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Loads the tray icon component from the folder beside this executable, the
// way the program does, and reports what it found. Exit status 0 when the
// component loaded, 1 otherwise.
#include <nwsystray/SysTrayLoader.h>

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QString error;
    QObject* tray = nwsystray::loadSysTray(QString(), &error, &app);
    if (!tray) {
        out << "error: " << error << Qt::endl;
        return 1;
    }
    tray->setProperty("TrayTip", QStringLiteral("probe"));
    out << "loaded " << nwsystray::kProgId << " from " << nwsystray::defaultPluginDir()
        << " tip=" << tray->property("TrayTip").toString() << Qt::endl;
    return 0;
}
