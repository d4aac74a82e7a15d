// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes pictures of the Applications page and of the data plan's top
// applications over a sample ledger, for the README:
//   apps_page_shot docs/applications.png docs/plan-top-applications.png
#include "ApplicationsPage.h"
#include "UsageShot.h"

#include <QApplication>
#include <QTabWidget>

using namespace ft;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        qWarning("usage: apps_page_shot <applications.png> <plan.png>");
        return 2;
    }
    struct App
    {
        const char* key;
        const char* name;
        const char* icon;
        double received; // GB a day
        double sent;
    };
    static const App apps[] = {
        {"org.mozilla.firefox", "Firefox", "firefox-esr", 0.9, 0.05},
        {"org.telegram.desktop", "Telegram", "telegram", 0.25, 0.08},
        {"org.gnome.Evolution", "Evolution", "evolution", 0.04, 0.01},
        {"system", "System services", "", 0.03, 0.01},
        {"com.valvesoftware.Steam", "Steam", "steam", 0.2, 0.002},
    };
    shot::UsageScene scene([](UsageLedger& ledger, const QDateTime& when, const shot::DayBytes& bytes) {
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        for (const App& a : apps) {
            ledger.addApplication(
                when, {QString::fromLatin1(a.key), QString::fromLatin1(a.name), QString::fromLatin1(a.icon)},
                false, bytes(a.received), bytes(a.sent));
            received += bytes(a.received);
            sent += bytes(a.sent);
        }
        ledger.addApplication(when, {QString(ApplicationRows::kOtherKey), QString(), QString()}, false,
                              bytes(1.6) - received, bytes(0.18) - sent);
        ledger.add(when, QStringLiteral("enp3s0"), InterfaceKind::Hardware, bytes(1.6), bytes(0.18));
    });
    UsageWindow& window = scene.window();
    window.setSpan(UsageWindow::Span::Month);
    if (!scene.show(900, 620))
        return 1;
    window.findChild<QTabWidget*>(QStringLiteral("tabUsage"))->setCurrentWidget(window.applicationsPage());
    if (!scene.save(argv[1]))
        return 1;
    window.showPlanPage();
    window.resize(900, 760);
    return scene.save(argv[2]) ? 0 : 1;
}
