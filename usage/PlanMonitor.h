// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DataPlan.h"
#include "NetworkRows.h"
#include "PlanSettings.h"
#include "PlanStatus.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace ft {

class Clock;
class IniFile;
class UsageLedger;

// Keeps the data plan's figures current: the use of the billing period so
// far from the usage ledger (its saved rows and the bytes still waiting in
// memory), the projection, and the alerts. It has no window: the Usage
// window, the desktop overlay and the metrics all listen to statusChanged.
//
// refresh() reads the ledger's saved rows of the period once (the owner calls
// it after each ledger save, and setPlan() at once, so a new billing day or
// another choice of interfaces shows the period's new figures straight
// away); updateLive() adds only the bytes still waiting in memory to that
// share, cheaply enough to run with every speed sample, so the figures and
// the alerts follow the traffic within a second rather than a minute.
class PlanMonitor : public QObject
{
    Q_OBJECT

public:
    // The bytes the plan counted on one day of the period.
    struct Day
    {
        QDate date;
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        std::uint64_t counted = 0;
    };

    // Reads the plan and the alerts already given from ini.
    PlanMonitor(const UsageLedger& ledger, IniFile& ini, const Clock& clock, QObject* parent = nullptr);

    const PlanSettings& plan() const { return m_plan; }

    // The networks a plan may name: those active now (current set), then
    // those the ledger has filed traffic under, each once, "unknown" left
    // out.
    struct NetworkChoice
    {
        QString key;
        QString name;
        bool current = false;
    };
    QList<NetworkChoice> networkChoices() const;
    // Where networkChoices() learns the networks active now.
    void setCurrentNetworks(std::function<QList<NetworkRows::Who>()> current)
    {
        m_currentNetworks = std::move(current);
    }
    // Saves a new plan and recomputes. Returns false with why set when the
    // settings file could not be written; the plan is then still used for
    // this session.
    bool setPlan(const PlanSettings& plan, QString* why = nullptr);

    // Recomputes from the ledger and gives the alerts due.
    void refresh();
    // Recomputes from the saved share of the last refresh and the ledger's
    // pending bytes, and gives the alerts due. Does nothing while no plan is
    // followed; refreshes in full when the billing period has turned.
    void updateLive();

    // The current status; nullopt while no plan is set.
    const std::optional<PlanStatus>& status() const { return m_status; }
    // The days of the current period with what the plan counted on each.
    const std::vector<Day>& days() const { return m_days; }
    // Why the plan or the ledger could not be read as a whole (empty when
    // they could): unreadable plan settings, a damaged ledger.
    const QString& problem() const { return m_problem; }
    // What was wrong with the plan's settings when they were read, with the
    // values used instead; empty when nothing was.
    const QString& settingsProblem() const { return m_settingsProblem; }
    const PlanAlertMemory& alertMemory() const { return m_memory; }

signals:
    void statusChanged(const std::optional<ft::PlanStatus>& status);
    // An alert to give to the user, at most once per threshold and period.
    void alert(const ft::PlanAlert& alert);

private:
    void finish(const QDateTime& now);

    const UsageLedger& m_ledger;
    IniFile& m_ini;
    const Clock& m_clock;
    PlanSettings m_plan;
    std::function<QList<NetworkRows::Who>()> m_currentNetworks;
    PlanAlertMemory m_memory;
    bool m_memoryUnsaved = false;
    std::optional<PlanStatus> m_status;
    std::vector<Day> m_days;
    // The period's days from the saved rows alone, as the last refresh read
    // them.
    std::vector<Day> m_savedDays;
    QDate m_periodStart;
    QString m_settingsProblem;
    QString m_problem;
};

} // namespace ft
