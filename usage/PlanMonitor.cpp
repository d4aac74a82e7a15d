// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PlanMonitor.h"

#include "Clock.h"
#include "IniFile.h"
#include "SettingsStore.h"
#include "UsageLedger.h"
#include "UsageStore.h"

namespace ft {

// Works out how much of a data plan the current billing period has used and raises the alerts due.
// refresh() reads the saved day rows into m_savedDays; finish() copies them, adds the ledger's
// pending bytes and derives the status and alerts from the sum. updateLive() goes straight to
// finish() unless the period has moved, so m_savedDays and m_periodStart must be set together. The
// constructor only loads the plan and the alert memory: there are no figures until the first
// recompute.
PlanMonitor::PlanMonitor(const UsageLedger& ledger, IniFile& ini, const Clock& clock, QObject* parent)
    : QObject(parent), m_ledger(ledger), m_ini(ini), m_clock(clock)
{
    QStringList problems;
    SettingsStore store(m_ini);
    m_plan = store.loadPlan(&problems);
    m_settingsProblem = problems.join(u'\n');
    m_memory = store.loadPlanAlerts();
}

bool PlanMonitor::setPlan(const PlanSettings& plan, QString* why)
{
    m_plan = plan;
    // The text described the plan just replaced. refresh() copies it into m_problem, so it has to
    // be cleared first.
    m_settingsProblem.clear();
    const bool saved = SettingsStore(m_ini).savePlan(plan, why) == 0;
    refresh();
    return saved;
}

namespace {

// A day's slot is its distance from the period's start: with a start on 10 March, 12 March is slot
// 2. This needs days to hold one entry per day of the period in order, as refresh() builds it; the
// contains() check keeps other dates from indexing outside the vector.
void addTo(std::vector<PlanMonitor::Day>& days, const BillingPeriod& period, const PlanSettings& plan,
           QDate day, std::uint64_t received, std::uint64_t sent)
{
    if (!period.contains(day))
        return;
    PlanMonitor::Day& d = days[static_cast<std::size_t>(period.start.daysTo(day))];
    d.received += received;
    d.sent += sent;
    d.counted += planCountedBytes(plan, received, sent);
}

} // namespace

void PlanMonitor::refresh()
{
    // Starting from the settings problem drops a ledger problem left by an earlier refresh; a read
    // error below replaces it.
    m_problem = m_settingsProblem;
    const QDateTime now = m_clock.now();
    const BillingPeriod period = billingPeriodOf(now.date(), m_plan.billingDay);
    m_periodStart = period.start;

    m_savedDays.clear();
    // Days without traffic get an entry too, since addTo() finds a day by its position.
    for (QDate d = period.start; d <= period.end; d = d.addDays(1))
        m_savedDays.push_back({d, 0, 0, 0});

    UsageStore::OpenError error = UsageStore::OpenError::None;
    QString why;
    const std::unique_ptr<UsageStore> store = UsageStore::open(m_ledger.path(), &error, &why);
    if (store) {
        QList<UsageCell> cells;
        if (m_plan.interfaces == PlanInterfaces::Networks) {
            // Each network's own rows, over every interface.
            for (const UsageNetwork& n : store->networks()) {
                if (!planCountsNetwork(m_plan, n.key))
                    continue;
                UsageFilter only;
                only.network = n.id;
                if (!store->cells(UsageGrain::Day, period.start, period.end, only, cells, &why)) {
                    // The days added from earlier networks stay, and finish() still runs on them,
                    // with m_problem telling why the rest is not there.
                    m_problem = why;
                    break;
                }
                for (const UsageCell& c : cells)
                    addTo(m_savedDays, period, m_plan, usageDayFromKey(c.key), c.received, c.sent);
            }
        } else if (store->cells(UsageGrain::Day, period.start, period.end, UsageFilter{}, cells, &why)) {
            for (const UsageCell& c : cells) {
                const UsageInterface& i = store->interfaces().at(c.interfaceIndex);
                if (planCountsInterface(m_plan, i.name, i.kind))
                    addTo(m_savedDays, period, m_plan, usageDayFromKey(c.key), c.received, c.sent);
            }
        } else {
            m_problem = why;
        }
    } else if (error != UsageStore::OpenError::Missing) {
        // A missing ledger does not come here: it only means that nothing has been saved yet, and
        // the pending bytes are then the whole use.
        m_problem = why;
    }
    finish(now);
}

QList<PlanMonitor::NetworkChoice> PlanMonitor::networkChoices() const
{
    QList<NetworkChoice> choices;
    // The first entry for a key wins, so the order of the sources below matters: an active network
    // stays marked as current although the ledger lists it too. A network without a name is shown
    // by its key.
    const auto add = [&choices](const QString& key, const QString& name, bool current) {
        if (key.isEmpty() || key == NetworkRows::kUnknownKey)
            return;
        for (const NetworkChoice& c : choices) {
            if (c.key == key)
                return;
        }
        choices.append({key, name.isEmpty() ? key : name, current});
    };
    if (m_currentNetworks) {
        for (const NetworkRows::Who& who : m_currentNetworks())
            add(who.key, who.name, true);
    }
    UsageStore::OpenError error = UsageStore::OpenError::None;
    QString why;
    if (const std::unique_ptr<UsageStore> store = UsageStore::open(m_ledger.path(), &error, &why)) {
        for (const UsageNetwork& n : store->networks())
            add(n.key, n.name, false);
    }
    // Brings in networks whose first bytes have not been saved yet, which the store cannot list.
    m_ledger.networks().forEachPending(
        [&](std::int64_t, const QString& key, const QString&, std::uint64_t, std::uint64_t) {
            const NetworkRows::Who* who = m_ledger.networks().who(key);
            add(key, who != nullptr ? who->name : QString(), false);
        });
    return choices;
}

void PlanMonitor::updateLive()
{
    if (!m_plan.enabled)
        return;
    const QDateTime now = m_clock.now();
    // Once the billing day arrives, the saved share belongs to the old period and must be read
    // anew. An empty m_savedDays means no refresh has run.
    if (billingPeriodOf(now.date(), m_plan.billingDay).start != m_periodStart || m_savedDays.empty()) {
        refresh();
        return;
    }
    finish(now);
}

void PlanMonitor::finish(const QDateTime& now)
{
    // Derived from m_periodStart, the date m_savedDays is indexed from, so that addTo() finds the
    // right slots.
    const BillingPeriod period = billingPeriodOf(m_periodStart, m_plan.billingDay);
    // Works on a copy: pending bytes added to m_savedDays itself would be counted again with each
    // live update.
    m_days = m_savedDays;
    m_ledger.forEachPending([&](std::int64_t hourKey, const QString& name, InterfaceKind kind,
                                std::uint64_t received, std::uint64_t sent) {
        // The last two digits of an hour key are the hour: 2025031417 / 100 gives the day key
        // 20250314.
        if (planCountsInterface(m_plan, name, kind))
            addTo(m_days, period, m_plan, usageDayFromKey(hourKey / 100), received, sent);
    });
    m_ledger.networks().forEachPending([&](std::int64_t hourKey, const QString& key, const QString&,
                                           std::uint64_t received, std::uint64_t sent) {
        if (planCountsNetwork(m_plan, key))
            addTo(m_days, period, m_plan, usageDayFromKey(hourKey / 100), received, sent);
    });

    if (!m_plan.enabled) {
        m_status.reset();
        emit statusChanged(m_status);
        return;
    }
    std::uint64_t used = 0;
    for (const Day& d : m_days)
        used += d.counted;
    m_status = planStatusOf(m_plan, period, used, now);
    emit statusChanged(m_status);

    // Compared after dueAlerts() to see whether the memory has changed and needs saving.
    const PlanAlertMemory before = m_memory;
    const QList<PlanAlert> alerts = dueAlerts(m_plan, *m_status, m_memory);
    if (m_memory != before || m_memoryUnsaved) {
        // Remembered before the alerts go out: a crash between the two costs
        // an alert, never repeats one. A failed write keeps the memory for
        // this session and is tried again with the next refresh.
        m_memoryUnsaved = SettingsStore(m_ini).savePlanAlerts(m_memory) != 0;
    }
    for (const PlanAlert& a : alerts)
        emit alert(a);
}

} // namespace ft
