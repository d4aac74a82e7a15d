// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ApplicationRows.h"

#include "Sqlite.h"

namespace ft {

namespace {

// Saves pending application traffic in the ledger through the SQL below, whose parameter numbers
// have to match the order in which HourRowWriter and the callback in write bind their values. The
// WHERE of the first statement skips the update when name and icon are unchanged, so the id is
// read by a SELECT of its own.
const HourRowWriter::Sql kSql{
    "INSERT INTO applications(key, name, icon) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET name = excluded.name, icon = excluded.icon "
    "WHERE name <> excluded.name OR icon <> excluded.icon",
    "SELECT id FROM applications WHERE key = ?1",
    "INSERT INTO app_hours(hour, application, loopback, received, sent) "
    "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(hour, application, loopback) DO UPDATE SET "
    "received = received + excluded.received, sent = sent + excluded.sent",
    "INSERT INTO app_days(day, application, loopback, received, sent) "
    "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(day, application, loopback) DO UPDATE SET "
    "received = received + excluded.received, sent = sent + excluded.sent",
    "DELETE FROM app_hours WHERE hour < ?1",
};

} // namespace

ApplicationRows::ApplicationRows() : PendingHours(kSql) {}

int ApplicationRows::write(sqlite3* db, std::int64_t oldestHourKept)
{
    return writePending(
        db, oldestHourKept, [](bool loopback) { return std::optional<std::int64_t>(loopback ? 1 : 0); },
        [this](sqlite3_stmt* upsert, const QString& key) {
            const Who& who = pendingWho(key);
            // An application without a name is stored under its key; ?1 was already bound by
            // ownerId.
            bindText(upsert, 2, who.name.isEmpty() ? key : who.name);
            bindText(upsert, 3, who.icon);
        });
}

} // namespace ft
