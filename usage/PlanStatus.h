// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace ft {

// Where the data plan stands in its current billing period: what the windows,
// the desktop overlay and the metrics show. Filled from the usage ledger.
struct PlanStatus
{
    QDate periodStart;                      // first day of the billing period
    QDate periodEnd;                        // last day of the billing period
    std::uint64_t usedBytes = 0;            // counted so far in the period
    std::optional<std::uint64_t> allowance; // bytes, none when no allowance is set
    std::uint64_t projectedBytes = 0;       // at the period's end, from the period so far
    int daysLeft = 0;                       // days until the period ends, today included

    bool hasAllowance() const { return allowance.has_value() && *allowance > 0; }
    // Percent of the allowance used (0 when no allowance is set).
    double percentUsed() const
    {
        return hasAllowance() ? 100.0 * static_cast<double>(usedBytes) / static_cast<double>(*allowance)
                              : 0.0;
    }
    // What may still be used per day of the days left to stay within the
    // allowance (0 when it is used up or not set). Divided by the very
    // figure shown as the days left, so the two agree on the screen.
    std::uint64_t remainingPerDay() const
    {
        if (!hasAllowance() || usedBytes >= *allowance)
            return 0;
        return (*allowance - usedBytes) / static_cast<std::uint64_t>(std::max(daysLeft, 1));
    }
};

} // namespace ft
