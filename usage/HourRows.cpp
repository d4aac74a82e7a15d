// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HourRows.h"

#include <sqlite3.h>

namespace ft {

// Adds hour rows and their day sums to the tables through five statements prepared once and reused
// while the same connection is passed in. write turns each owner's key into a row id through
// ownerId, adds the hours, then the days, and prunes last. The first failing code ends the run,
// and what was written before it is left to the caller's transaction. Statements and cached ids
// belong to one connection, so both are dropped together when another is passed.
struct HourRowWriter::Statements
{
    Statement upsert;
    Statement id;
    Statement addHour;
    Statement addDay;
    Statement prune;
};

HourRowWriter::HourRowWriter(const Sql& sql) : m_sql(sql) {}
HourRowWriter::~HourRowWriter() = default;

void HourRowWriter::forgetStatements()
{
    m_statements.reset();
    m_ids.clear();
    m_db = nullptr;
}

int HourRowWriter::ownerId(const QString& key, const BindOwner& bindOwner, std::int64_t& id)
{
    if (const auto found = m_ids.find(key); found != m_ids.end()) {
        id = found->second;
        return SQLITE_DONE;
    }
    Statements& s = *m_statements;
    bindText(s.upsert, 1, key);
    bindOwner(s.upsert, key);
    int rc = step(s.upsert);
    if (rc != SQLITE_DONE)
        return rc;
    bindText(s.id, 1, key);
    rc = sqlite3_step(s.id);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(s.id);
        // The upsert has just succeeded, so finding no row is an error; passing SQLITE_DONE on
        // would look like success while id was never set.
        return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    }
    // The column has to be read before the reset, which ends the current row.
    id = sqlite3_column_int64(s.id, 0);
    m_ids.emplace(key, id);
    sqlite3_reset(s.id);
    return SQLITE_DONE;
}

int HourRowWriter::write(sqlite3* db, const std::vector<HourBytes>& hours, const BindOwner& bindOwner,
                         std::int64_t oldestHourKept)
{
    if (m_db != db || !m_statements) {
        forgetStatements();
        // Prepared into a local first: if one fails, m_statements stays null and the next call
        // prepares them all again.
        auto statements = std::make_unique<Statements>();
        const StatementText all[] = {
            {&statements->upsert, m_sql.upsert},   {&statements->id, m_sql.id},
            {&statements->addHour, m_sql.addHour}, {&statements->addDay, m_sql.addDay},
            {&statements->prune, m_sql.prune},
        };
        const int rc = prepareAll(db, all);
        if (rc != SQLITE_OK)
            return rc;
        m_statements = std::move(statements);
        m_db = db;
    }
    Statements& s = *m_statements;
    // Rows of a day are summed first, so each day row is written once.
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::pair<std::uint64_t, std::uint64_t>>
        days;
    const auto add = [](sqlite3_stmt* stmt, std::int64_t when, std::int64_t owner, std::int64_t part,
                        std::uint64_t received, std::uint64_t sent) {
        sqlite3_bind_int64(stmt, 1, when);
        sqlite3_bind_int64(stmt, 2, owner);
        sqlite3_bind_int64(stmt, 3, part);
        sqlite3_bind_int64(stmt, 4, clampBytes(received));
        sqlite3_bind_int64(stmt, 5, clampBytes(sent));
        return step(stmt);
    };
    for (const HourBytes& h : hours) {
        if (!h.part)
            return SQLITE_CORRUPT;
        std::int64_t owner = 0;
        int rc = ownerId(h.key, bindOwner, owner);
        if (rc != SQLITE_DONE)
            return rc;
        rc = add(s.addHour, h.hour, owner, *h.part, h.received, h.sent);
        if (rc != SQLITE_DONE)
            return rc;
        // Dividing by 100 cuts off the hour, so 2026031407 and 2026031422 both add to day
        // 20260314.
        auto& day = days[{h.hour / 100, owner, *h.part}];
        day.first = addSaturated(day.first, h.received);
        day.second = addSaturated(day.second, h.sent);
    }
    for (const auto& [key, bytes] : days) {
        const int rc =
            add(s.addDay, std::get<0>(key), std::get<1>(key), std::get<2>(key), bytes.first, bytes.second);
        if (rc != SQLITE_DONE)
            return rc;
    }
    // Pruning follows the adding, so a pending hour older than the limit still counts in its day
    // even though its hour row goes.
    if (oldestHourKept > 0) {
        sqlite3_bind_int64(s.prune, 1, oldestHourKept);
        const int rc = step(s.prune);
        if (rc != SQLITE_DONE)
            return rc;
    }
    return SQLITE_DONE;
}

} // namespace ft
