// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HourRows.h"
#include "LedgerLayout.h"

#include <QString>

#include <cstdint>

struct sqlite3;

namespace ft {

// An application as the ledger files it: its key, and its shown name and
// icon as last seen.
struct ApplicationIdentity
{
    QString key;
    QString name;
    QString icon;
};

// The applications' part of the usage ledger: the bytes of each application
// per local hour and day, waiting in memory until the ledger's next save
// writes them in its own transaction. An application is known by its key
// (its application id, or a name for what is no application); its shown
// name and icon are kept as last seen. The rest of the counted traffic, what
// no application's TCP connections explain (UDP, QUIC, the system's own),
// is filed under kOtherKey so that the applications and the rest add up to
// the interfaces' total.
class ApplicationRows : public PendingHours<bool, ApplicationIdentity>
{
public:
    // With its length given: the sanitizers leave no constant test of the
    // shared text's address against null, which the one-argument form makes.
    static constexpr QLatin1String kOtherKey{ledger::kOtherAppKey, sizeof ledger::kOtherAppKey - 1};

    using Who = ApplicationIdentity;

    ApplicationRows();

    void add(std::int64_t hourKey, const Who& who, bool loopback, std::uint64_t received, std::uint64_t sent)
    {
        addBytes(hourKey, who, loopback, received, sent);
    }

    // Writes the pending rows inside the caller's open transaction and drops
    // hours before oldestHourKept (none when 0). Returns SQLITE_DONE, or the
    // failing SQLite code; the pending rows stay until clearPending().
    int write(sqlite3* db, std::int64_t oldestHourKept);
};

} // namespace ft
