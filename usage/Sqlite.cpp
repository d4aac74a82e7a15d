// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Sqlite.h"

#include <sqlite3.h>

namespace ft {

int Database::open(const char* file, int flags)
{
    close();
    return sqlite3_open_v2(file, &m_db, flags, nullptr);
}

void Database::close()
{
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

int Statement::prepare(sqlite3* db, const char* sql, bool persistent)
{
    finalize();
    return sqlite3_prepare_v3(db, sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &m_stmt, nullptr);
}

void Statement::finalize()
{
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

int prepareAll(sqlite3* db, std::span<const StatementText> all)
{
    for (const StatementText& s : all) {
        const int rc = s.statement->prepare(db, s.sql, true);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace ft
