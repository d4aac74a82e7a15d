// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ApplicationRows.h"

#include "Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace ft {

struct ApplicationRows::Statements
{
    Statement upsert;
    Statement id;
    Statement addHour;
    Statement addDay;
    Statement prune;

    int prepare(sqlite3* db)
    {
        const StatementText all[] = {
            {&upsert, "INSERT INTO applications(key, name, icon) VALUES(?1, ?2, ?3) "
                      "ON CONFLICT(key) DO UPDATE SET name = excluded.name, icon = excluded.icon "
                      "WHERE name <> excluded.name OR icon <> excluded.icon"},
            {&id, "SELECT id FROM applications WHERE key = ?1"},
            {&addHour, "INSERT INTO app_hours(hour, application, loopback, received, sent) "
                       "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(hour, application, loopback) DO UPDATE SET "
                       "received = received + excluded.received, sent = sent + excluded.sent"},
            {&addDay, "INSERT INTO app_days(day, application, loopback, received, sent) "
                      "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(day, application, loopback) DO UPDATE SET "
                      "received = received + excluded.received, sent = sent + excluded.sent"},
            {&prune, "DELETE FROM app_hours WHERE hour < ?1"},
        };
        return prepareAll(db, all);
    }
};

ApplicationRows::ApplicationRows() = default;
ApplicationRows::~ApplicationRows() = default;

void ApplicationRows::add(std::int64_t hourKey, const Who& who, bool loopback, std::uint64_t received,
                          std::uint64_t sent)
{
    auto& bytes = m_pending[{hourKey, who.key, loopback}];
    bytes.first = addSaturated(bytes.first, received);
    bytes.second = addSaturated(bytes.second, sent);
    m_who[who.key] = who;
}

void ApplicationRows::forgetStatements()
{
    m_statements.reset();
    m_ids.clear();
    m_db = nullptr;
}

int ApplicationRows::write(sqlite3* db, std::int64_t oldestHourKept)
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
    std::map<std::tuple<std::int64_t, std::int64_t, bool>, std::pair<std::uint64_t, std::uint64_t>> days;
    for (const auto& [key, bytes] : m_pending) {
        const auto& [hour, appKey, loopback] = key;
        auto found = m_ids.find(appKey);
        if (found == m_ids.end()) {
            const Who& who = m_who[appKey];
            bindText(s.upsert, 1, appKey);
            bindText(s.upsert, 2, who.name.isEmpty() ? appKey : who.name);
            bindText(s.upsert, 3, who.icon);
            int rc = step(s.upsert);
            if (rc != SQLITE_DONE)
                return rc;
            bindText(s.id, 1, appKey);
            rc = sqlite3_step(s.id);
            if (rc != SQLITE_ROW) {
                sqlite3_reset(s.id);
                return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
            }
            found = m_ids.emplace(appKey, sqlite3_column_int64(s.id, 0)).first;
            sqlite3_reset(s.id);
        }
        sqlite3_bind_int64(s.addHour, 1, hour);
        sqlite3_bind_int64(s.addHour, 2, found->second);
        sqlite3_bind_int(s.addHour, 3, loopback ? 1 : 0);
        sqlite3_bind_int64(s.addHour, 4, clampBytes(bytes.first));
        sqlite3_bind_int64(s.addHour, 5, clampBytes(bytes.second));
        const int rc = step(s.addHour);
        if (rc != SQLITE_DONE)
            return rc;
        auto& day = days[{hour / 100, found->second, loopback}];
        day.first = addSaturated(day.first, bytes.first);
        day.second = addSaturated(day.second, bytes.second);
    }
    for (const auto& [key, bytes] : days) {
        sqlite3_bind_int64(s.addDay, 1, std::get<0>(key));
        sqlite3_bind_int64(s.addDay, 2, std::get<1>(key));
        sqlite3_bind_int(s.addDay, 3, std::get<2>(key) ? 1 : 0);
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
