// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace ft {

// Which direction of traffic a data plan counts.
enum class PlanDirection : int
{
    Both = 0,
    Download = 1,
    Upload = 2,
};

// Which interfaces a data plan counts.
enum class PlanInterfaces : int
{
    All = 0,
    Hardware = 1, // network adapters only: no loopback, bridges, tunnels or veth
    Chosen = 2,   // the interfaces named in PlanSettings::chosen
    Networks = 3, // the networks named in PlanSettings::networks, on any interface
};

// The user's data plan, kept in its own section of settings.ini. The four
// periods of the main window stay calendar periods over the counted
// interfaces; the plan is counted beside them, from the usage ledger. A new
// plan counts network adapters only: a bridge and its port, or a macvlan and
// its parent, carry the same datagrams twice, and loopback none that a
// provider bills.
struct PlanSettings
{
    bool enabled = false;
    // The day of the month a billing period starts (1 to 31). A day past the
    // end of a short month means that month's last day.
    int billingDay = 1;
    // Bytes per billing period, in the provider's units (1 GB = 10^9 bytes);
    // none when not set.
    std::optional<std::uint64_t> allowance;
    PlanDirection direction = PlanDirection::Both;
    PlanInterfaces interfaces = PlanInterfaces::Hardware;
    QStringList chosen; // interface names, for PlanInterfaces::Chosen
    // The networks' keys ("nm:<uuid>", "gw:<address>"), for
    // PlanInterfaces::Networks: a plan of one hotspot, whichever interface
    // reaches it.
    QStringList networks;
    QList<int> thresholds{80, 100}; // percent of the allowance, ascending

    friend bool operator==(const PlanSettings&, const PlanSettings&) = default;
};

// The alerts already given in one billing period, kept across restarts so a
// restart does not repeat them.
struct PlanAlertMemory
{
    QDate periodStart; // invalid when no alert was given yet
    QDate periodEnd;
    QList<int> thresholdsDone;
    bool projectionDone = false;
    std::uint64_t allowance = 0; // the allowance the alerts were given for

    friend bool operator==(const PlanAlertMemory&, const PlanAlertMemory&) = default;
};

} // namespace ft
