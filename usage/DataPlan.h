// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "InterfaceKind.h"
#include "PlanSettings.h"
#include "PlanStatus.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace ft {

// One billing period: the days from start to end, both included.
struct BillingPeriod
{
    QDate start;
    QDate end;

    int days() const { return static_cast<int>(start.daysTo(end)) + 1; }
    bool contains(QDate day) const { return day >= start && day <= end; }
    friend bool operator==(const BillingPeriod&, const BillingPeriod&) = default;
};

// The billing period that holds day. A period starts on billingDay of a
// month, or on that month's last day when the month is shorter, and ends the
// day before the next period starts.
BillingPeriod billingPeriodOf(QDate day, int billingDay);

// The use at the period's end if the rest of the period goes on as the part
// until now went. The time so far is measured in real seconds (a day of a
// clock change counts its 23 or 25 hours) and taken as at least one day, so
// the first minutes of a period do not predict absurd amounts.
std::uint64_t projectedUse(std::uint64_t used, const BillingPeriod& period, const QDateTime& now);

// Whether the plan counts an interface, and the bytes of it that it counts.
bool planCountsInterface(const PlanSettings& plan, const QString& name, InterfaceKind kind);
// Whether a plan of networks counts the traffic filed under this network.
bool planCountsNetwork(const PlanSettings& plan, const QString& networkKey);
std::uint64_t planCountedBytes(const PlanSettings& plan, std::uint64_t received, std::uint64_t sent);

// Fills the status of a period from the bytes counted in it so far.
PlanStatus planStatusOf(const PlanSettings& plan, const BillingPeriod& period, std::uint64_t used,
                        const QDateTime& now);

// An alert the plan gives.
struct PlanAlert
{
    enum class Kind
    {
        Threshold,  // use passed a percentage of the allowance
        Projection, // the projection to the period's end passed the allowance
    };
    Kind kind = Kind::Threshold;
    int threshold = 0; // percent, for Kind::Threshold
    PlanStatus status;
};

// The alerts a status calls for that memory has not yet given, each
// threshold once per period and the projection once per period. Use that
// passed several thresholds at once gives one alert, for the highest. memory
// is brought up to date; it starts afresh when the period changed, but a
// period that ended before the remembered one began (the clock was set back)
// gives no alerts and leaves memory as it is, so the real period's alerts are
// not repeated when the clock is right again. A changed allowance forgets
// the alerts that no longer hold under it.
QList<PlanAlert> dueAlerts(const PlanSettings& plan, const PlanStatus& status, PlanAlertMemory& memory);

// The share of the allowance used, as every place shows it: one decimal,
// rounded down, the locale's separator, without the "%" sign ("95.3").
QString planPercentUsed(const PlanStatus& status, const QLocale& locale = QLocale());

// The texts of an alert, for a notification.
QString planAlertSummary(const PlanAlert& alert);
QString planAlertBody(const PlanAlert& alert);

} // namespace ft
