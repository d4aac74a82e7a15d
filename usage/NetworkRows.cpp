// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkRows.h"

#include "Sqlite.h"

namespace ft {

namespace {

// Files each network's bytes per hour and day, split by interface, on top of the pending store
// that PendingHours provides. add() collects bytes in memory; write() hands the base class two
// callbacks, one turning an interface name into its row id and one binding a network's descriptive
// columns. The hour and day upserts add to the stored counts, while the networks upsert touches a
// row only when its name, type, UUID or SSID differs.
const HourRowWriter::Sql kSql{
    "INSERT INTO networks(key, name, type, uuid, ssid) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key) DO UPDATE SET name = excluded.name, type = excluded.type, "
    "uuid = excluded.uuid, ssid = excluded.ssid WHERE name <> excluded.name OR "
    "type <> excluded.type OR uuid <> excluded.uuid OR ssid <> excluded.ssid",
    "SELECT id FROM networks WHERE key = ?1",
    "INSERT INTO net_hours(hour, network, interface, received, sent) "
    "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(hour, network, interface) DO UPDATE SET "
    "received = received + excluded.received, sent = sent + excluded.sent",
    "INSERT INTO net_days(day, network, interface, received, sent) "
    "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(day, network, interface) DO UPDATE SET "
    "received = received + excluded.received, sent = sent + excluded.sent",
    "DELETE FROM net_hours WHERE hour < ?1",
};

} // namespace

NetworkRows::NetworkRows() : PendingHours(kSql) {}

void NetworkRows::add(std::int64_t hourKey, const Who& who, const QString& interfaceName,
                      std::uint64_t received, std::uint64_t sent)
{
    Who kept = who;
    // Changed on a copy, so bytes without a known network share one row instead of getting an
    // empty key.
    if (kept.key.isEmpty())
        kept.key = kUnknownKey;
    addBytes(hourKey, kept, interfaceName, received, sent);
}

int NetworkRows::write(sqlite3* db, const std::map<QString, std::int64_t>& interfaceIds,
                       std::int64_t oldestHourKept)
{
    return writePending(
        db, oldestHourKept,
        [&interfaceIds](const QString& interfaceName) -> std::optional<std::int64_t> {
            // Every interface here was written just before.
            const auto found = interfaceIds.find(interfaceName);
            if (found == interfaceIds.end())
                return std::nullopt;
            return found->second;
        },
        [this](sqlite3_stmt* upsert, const QString& key) {
            // Parameters 2 to 5 match ?2 to ?5 of the networks upsert; the key, ?1, is not bound
            // here.
            const Who& who = pendingWho(key);
            bindText(upsert, 2, who.name);
            bindText(upsert, 3, who.type);
            bindText(upsert, 4, who.uuid);
            bindText(upsert, 5, who.ssid);
        });
}

} // namespace ft
