// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The scene the README's pictures of the Usage window show: a sample ledger
// of 22 days from 15 November 2026, each day's figures a wave around their
// mean, and a 50 GB plan over the network adapters from the 15th, seen on
// 6 December 2026 at 21:00.
#include "Clock.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "SettingsStore.h"
#include "UsageLedger.h"
#include "UsageWindow.h"

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace ft::shot {

// Bytes of a day: the mean in GB, times the day's wave.
using DayBytes = std::function<std::uint64_t(double gb)>;

class UsageScene
{
public:
    // fillDay files one day's traffic in the ledger; the ledger is saved
    // before the window opens. ok() is false when anything failed.
    explicit UsageScene(const std::function<void(UsageLedger&, const QDateTime&, const DayBytes&)>& fillDay)
        : m_ledger(m_dir.filePath(QStringLiteral("usage.db"))),
          m_ini(m_dir.filePath(QStringLiteral("settings.ini"))),
          m_clock(QDateTime(QDate(2026, 12, 6), QTime(21, 0)))
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        const QDate start(2026, 11, 15);
        for (int day = 0; day < 22; ++day) {
            const double wave = 1.0 + 0.6 * std::sin(day / 2.3);
            fillDay(m_ledger, QDateTime(start.addDays(day), QTime(20, 0)),
                    [wave](double gb) { return static_cast<std::uint64_t>(gb * wave * 1e9); });
        }
        PlanSettings plan;
        plan.enabled = true;
        plan.billingDay = 15;
        plan.allowance = 50'000'000'000ULL;
        plan.interfaces = PlanInterfaces::Hardware;
        m_ok = m_ledger.save() && SettingsStore(m_ini).savePlan(plan) == 0;
        m_monitor = std::make_unique<PlanMonitor>(m_ledger, m_ini, m_clock);
        m_monitor->refresh();
        m_window = std::make_unique<UsageWindow>(m_ledger.path(), m_clock.now().date());
        m_window->setPlanMonitor(m_monitor.get());
    }

    UsageWindow& window() { return *m_window; }

    // Shows the window at the size given and waits until it is drawn.
    bool show(int width, int height)
    {
        m_window->resize(width, height);
        m_window->show();
        return m_ok && QTest::qWaitForWindowExposed(m_window.get());
    }

    // Saves a picture of the window once the page shown has settled.
    bool save(const char* file)
    {
        QTest::qWait(300);
        return m_window->grab().save(QString::fromLocal8Bit(file));
    }

private:
    QTemporaryDir m_dir;
    UsageLedger m_ledger;
    IniFile m_ini;
    ManualClock m_clock;
    std::unique_ptr<PlanMonitor> m_monitor;
    std::unique_ptr<UsageWindow> m_window;
    bool m_ok = false;
};

} // namespace ft::shot
