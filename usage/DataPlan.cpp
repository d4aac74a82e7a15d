// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DataPlan.h"

#include "ByteFormat.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace ft {

namespace {

QDate billingStartIn(int year, int month, int billingDay)
{
    const QDate first(year, month, 1);
    return QDate(year, month, std::min(std::clamp(billingDay, 1, 31), first.daysInMonth()));
}

} // namespace

BillingPeriod billingPeriodOf(QDate day, int billingDay)
{
    QDate start = billingStartIn(day.year(), day.month(), billingDay);
    if (day < start) {
        const QDate previous = day.addMonths(-1);
        start = billingStartIn(previous.year(), previous.month(), billingDay);
    }
    const QDate following = QDate(start.year(), start.month(), 1).addMonths(1);
    const QDate next = billingStartIn(following.year(), following.month(), billingDay);
    return {start, next.addDays(-1)};
}

std::uint64_t projectedUse(std::uint64_t used, const BillingPeriod& period, const QDateTime& now)
{
    const QDateTime begin = period.start.startOfDay();
    const QDateTime finish = period.end.addDays(1).startOfDay();
    const double total = static_cast<double>(begin.secsTo(finish));
    const double elapsed = std::clamp(static_cast<double>(begin.secsTo(now)), 86400.0, total);
    if (total <= 0 || elapsed >= total)
        return used;
    const double projected = std::round(static_cast<double>(used) * total / elapsed);
    // Past 2^64 is beyond any period's use; keep the figure in range.
    return projected >= 18446744073709549568.0 ? UINT64_MAX : static_cast<std::uint64_t>(projected);
}

bool planCountsInterface(const PlanSettings& plan, const QString& name, InterfaceKind kind)
{
    switch (plan.interfaces) {
    case PlanInterfaces::All:
        return true;
    case PlanInterfaces::Hardware:
        return kind == InterfaceKind::Hardware;
    case PlanInterfaces::Chosen:
        return plan.chosen.contains(name);
    case PlanInterfaces::Networks:
        // Counted by network, not by interface (planCountsNetwork).
        return false;
    }
    return false;
}

bool planCountsNetwork(const PlanSettings& plan, const QString& networkKey)
{
    return plan.interfaces == PlanInterfaces::Networks && plan.networks.contains(networkKey);
}

std::uint64_t planCountedBytes(const PlanSettings& plan, std::uint64_t received, std::uint64_t sent)
{
    switch (plan.direction) {
    case PlanDirection::Download:
        return received;
    case PlanDirection::Upload:
        return sent;
    case PlanDirection::Both:
        break;
    }
    return received + sent;
}

PlanStatus planStatusOf(const PlanSettings& plan, const BillingPeriod& period, std::uint64_t used,
                        const QDateTime& now)
{
    PlanStatus status;
    status.periodStart = period.start;
    status.periodEnd = period.end;
    status.usedBytes = used;
    status.allowance = plan.allowance;
    status.projectedBytes = projectedUse(used, period, now);
    // Today counts as a day left: on the period's last day there is still
    // one day to use, and the per-day figure is divided by the same number.
    status.daysLeft = static_cast<int>(std::max<qint64>(0, now.date().daysTo(period.end) + 1));
    return status;
}

QList<PlanAlert> dueAlerts(const PlanSettings& plan, const PlanStatus& status, PlanAlertMemory& memory)
{
    QList<PlanAlert> alerts;
    if (memory.periodStart.isValid() && status.periodEnd < memory.periodStart)
        return alerts; // the clock went back into an earlier period
    if (memory.periodStart != status.periodStart || memory.periodEnd != status.periodEnd)
        memory = {status.periodStart, status.periodEnd, {}, false, 0};
    if (!status.hasAllowance())
        return alerts;

    const double percent = status.percentUsed();
    if (memory.allowance != *status.allowance) {
        // A new allowance: what was said of the old one and no longer holds
        // is forgotten, so its thresholds alert again when reached; what
        // still holds is not said twice.
        memory.thresholdsDone.removeIf([&](int threshold) { return percent < threshold; });
        memory.projectionDone = memory.projectionDone && status.projectedBytes > *status.allowance;
        memory.allowance = *status.allowance;
    }
    int highest = 0;
    for (const int threshold : plan.thresholds) {
        if (percent >= threshold && !memory.thresholdsDone.contains(threshold)) {
            memory.thresholdsDone.append(threshold);
            highest = std::max(highest, threshold);
        }
    }
    if (highest > 0)
        alerts.append({PlanAlert::Kind::Threshold, highest, status});
    // Once the allowance itself is used up, a projection past it says nothing new.
    if (!memory.projectionDone && status.projectedBytes > *status.allowance) {
        memory.projectionDone = true;
        if (status.usedBytes < *status.allowance)
            alerts.append({PlanAlert::Kind::Projection, 0, status});
    }
    return alerts;
}

// The alert texts are shown on the desktop in the user's language: the
// program installs its translations, the report command none.
QString planPercentUsed(const PlanStatus& status, const QLocale& locale)
{
    // Tenths of a percent, rounded down on whole numbers (an allowance not
    // used up never reads 100.0 %, and 193921.2 % stays that, not 193921.1).
    std::uint64_t tenths = 0;
    if (status.hasAllowance()) {
        const std::uint64_t allowance = *status.allowance;
        const std::uint64_t rest = status.usedBytes % allowance;
        tenths = status.usedBytes / allowance * 1000 +
                 static_cast<std::uint64_t>(static_cast<long double>(rest) * 1000 / allowance);
    }
    QLocale plain(locale);
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(static_cast<double>(tenths) / 10, 'f', 1);
}

// The title gives the share actually used, not the threshold that was
// passed: use that jumps past several thresholds at once (a first count
// after a long time off) would otherwise read "100 %" above a body that says
// far more.
QString planAlertSummary(const PlanAlert& alert)
{
    if (alert.kind == PlanAlert::Kind::Projection)
        return QCoreApplication::translate("ft::PlanAlert", "Data plan: on course to exceed the allowance");
    return QCoreApplication::translate("ft::PlanAlert", "Data plan: %1 % of the allowance used")
        .arg(planPercentUsed(alert.status));
}

QString planAlertBody(const PlanAlert& alert)
{
    const PlanStatus& s = alert.status;
    const QString used =
        QCoreApplication::translate("ft::PlanAlert", "%1 of %2 used (%3 %) in the period %4 to %5.")
            .arg(planAmount(s.usedBytes), planAmount(s.allowance.value_or(0)), planPercentUsed(s),
                 s.periodStart.toString(Qt::ISODate), s.periodEnd.toString(Qt::ISODate));
    if (alert.kind == PlanAlert::Kind::Projection)
        return used + u' ' +
               QCoreApplication::translate("ft::PlanAlert", "At this rate the period ends at %1.")
                   .arg(planAmount(s.projectedBytes));
    return used + u' ' +
           (s.daysLeft == 1 ? QCoreApplication::translate("ft::PlanAlert", "1 day left.")
                            : QCoreApplication::translate("ft::PlanAlert", "%1 days left.").arg(s.daysLeft));
}

} // namespace ft
