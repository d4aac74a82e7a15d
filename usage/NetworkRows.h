// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HourRows.h"

#include <QString>

#include <cstdint>
#include <map>

struct sqlite3;

namespace ft {

// A network as the ledger files it: its key, and its name, type, UUID and
// SSID as last seen.
struct NetworkIdentity
{
    QString key;
    QString name;
    QString type;
    QString uuid;
    QString ssid;
};

// The networks' part of the usage ledger: the bytes each interface carried
// over each network per local hour and day, waiting in memory until the
// ledger's next save writes them in its own transaction. Every interface's
// bytes are filed under exactly one network (kUnknownKey when none is
// known), so the networks of an interface add up to the interface's own
// rows. A network is known by its key; its name, type, UUID and SSID are
// kept as last seen. The part of a network's bytes is the interface's name.
class NetworkRows : public PendingHours<QString, NetworkIdentity>
{
public:
    static constexpr QLatin1String kUnknownKey{"*unknown"};

    using Who = NetworkIdentity;

    NetworkRows();

    void add(std::int64_t hourKey, const Who& who, const QString& interfaceName, std::uint64_t received,
             std::uint64_t sent);

    // Writes the pending rows inside the caller's open transaction, with the
    // interfaces' ids the ledger has just written (interfaceIds), and drops
    // hours before oldestHourKept (none when 0). Returns SQLITE_DONE, or the
    // failing SQLite code; the pending rows stay until clearPending().
    int write(sqlite3* db, const std::map<QString, std::int64_t>& interfaceIds, std::int64_t oldestHourKept);
};

} // namespace ft
