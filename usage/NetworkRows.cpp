// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkRows.h"

#include "Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace ft {

struct NetworkRows::Statements
{
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* id = nullptr;
    sqlite3_stmt* addHour = nullptr;
    sqlite3_stmt* addDay = nullptr;
    sqlite3_stmt* prune = nullptr;

    ~Statements()
    {
        for (sqlite3_stmt* stmt : {upsert, id, addHour, addDay, prune})
            sqlite3_finalize(stmt);
    }

    int prepare(sqlite3* db)
    {
        const std::pair<sqlite3_stmt**, const char*> all[] = {
            {&upsert, "INSERT INTO networks(key, name, type, uuid, ssid) VALUES(?1, ?2, ?3, ?4, ?5) "
                      "ON CONFLICT(key) DO UPDATE SET name = excluded.name, type = excluded.type, "
                      "uuid = excluded.uuid, ssid = excluded.ssid WHERE name <> excluded.name OR "
                      "type <> excluded.type OR uuid <> excluded.uuid OR ssid <> excluded.ssid"},
            {&id, "SELECT id FROM networks WHERE key = ?1"},
            {&addHour, "INSERT INTO net_hours(hour, network, interface, received, sent) "
                       "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(hour, network, interface) DO UPDATE SET "
                       "received = received + excluded.received, sent = sent + excluded.sent"},
            {&addDay, "INSERT INTO net_days(day, network, interface, received, sent) "
                      "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(day, network, interface) DO UPDATE SET "
                      "received = received + excluded.received, sent = sent + excluded.sent"},
            {&prune, "DELETE FROM net_hours WHERE hour < ?1"},
        };
        for (const auto& [stmt, sql] : all) {
            const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
            if (rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }
};

NetworkRows::NetworkRows() = default;
NetworkRows::~NetworkRows() = default;

void NetworkRows::add(std::int64_t hourKey, const Who& who, const QString& interfaceName,
                      std::uint64_t received, std::uint64_t sent)
{
    const QString key = who.key.isEmpty() ? QString(kUnknownKey) : who.key;
    auto& bytes = m_pending[{hourKey, key, interfaceName}];
    bytes.first = addSaturated(bytes.first, received);
    bytes.second = addSaturated(bytes.second, sent);
    Who& kept = m_who[key];
    kept = who;
    kept.key = key;
}

QString NetworkRows::pendingName(const QString& key) const
{
    const auto found = m_who.find(key);
    return found == m_who.end() ? QString() : found->second.name;
}

void NetworkRows::forgetStatements()
{
    m_statements.reset();
    m_ids.clear();
    m_db = nullptr;
}

int NetworkRows::write(sqlite3* db, const std::map<QString, std::int64_t>& interfaceIds,
                       std::int64_t oldestHourKept)
{
    if (m_db != db || !m_statements) {
        forgetStatements();
        auto statements = std::make_unique<Statements>();
        const int rc = statements->prepare(db);
        if (rc != SQLITE_OK)
            return rc;
        m_statements = std::move(statements);
        m_db = db;
    }
    Statements& s = *m_statements;
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::pair<std::uint64_t, std::uint64_t>>
        days;
    for (const auto& [key, bytes] : m_pending) {
        const auto& [hour, networkKey, interfaceName] = key;
        const auto interface = interfaceIds.find(interfaceName);
        if (interface == interfaceIds.end())
            return SQLITE_CORRUPT; // every interface here was written just before
        auto found = m_ids.find(networkKey);
        if (found == m_ids.end()) {
            const Who& who = m_who[networkKey];
            bindText(s.upsert, 1, networkKey);
            bindText(s.upsert, 2, who.name);
            bindText(s.upsert, 3, who.type);
            bindText(s.upsert, 4, who.uuid);
            bindText(s.upsert, 5, who.ssid);
            int rc = step(s.upsert);
            if (rc != SQLITE_DONE)
                return rc;
            bindText(s.id, 1, networkKey);
            rc = sqlite3_step(s.id);
            if (rc != SQLITE_ROW) {
                sqlite3_reset(s.id);
                return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
            }
            found = m_ids.emplace(networkKey, sqlite3_column_int64(s.id, 0)).first;
            sqlite3_reset(s.id);
        }
        sqlite3_bind_int64(s.addHour, 1, hour);
        sqlite3_bind_int64(s.addHour, 2, found->second);
        sqlite3_bind_int64(s.addHour, 3, interface->second);
        sqlite3_bind_int64(s.addHour, 4, clampBytes(bytes.first));
        sqlite3_bind_int64(s.addHour, 5, clampBytes(bytes.second));
        const int rc = step(s.addHour);
        if (rc != SQLITE_DONE)
            return rc;
        auto& day = days[{hour / 100, found->second, interface->second}];
        day.first = addSaturated(day.first, bytes.first);
        day.second = addSaturated(day.second, bytes.second);
    }
    for (const auto& [key, bytes] : days) {
        sqlite3_bind_int64(s.addDay, 1, std::get<0>(key));
        sqlite3_bind_int64(s.addDay, 2, std::get<1>(key));
        sqlite3_bind_int64(s.addDay, 3, std::get<2>(key));
        sqlite3_bind_int64(s.addDay, 4, clampBytes(bytes.first));
        sqlite3_bind_int64(s.addDay, 5, clampBytes(bytes.second));
        const int rc = step(s.addDay);
        if (rc != SQLITE_DONE)
            return rc;
    }
    if (oldestHourKept > 0) {
        sqlite3_bind_int64(s.prune, 1, oldestHourKept);
        const int rc = step(s.prune);
        if (rc != SQLITE_DONE)
            return rc;
    }
    return SQLITE_DONE;
}

} // namespace ft
