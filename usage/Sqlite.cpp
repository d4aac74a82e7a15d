// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace ft {

// Wraps the SQLite calls the ledger code shares: owning a connection or a statement, preparing a
// list of statements, and fitting counts and text to what SQLite stores. Both owners release what
// they hold before they take something new, so they can be reused.
int Database::open(const char* file, int flags)
{
    close();
    return sqlite3_open_v2(file, &m_db, flags, nullptr);
}

void Database::close()
{
    if (m_db != nullptr) {
        // The v2 call puts off the real closing while statements are still open, so owners may end
        // in either order.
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

std::uint64_t addSaturated(std::uint64_t a, std::uint64_t b)
{
    // Compares b with the room left above a, since a + b could already have wrapped.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

std::int64_t clampBytes(std::uint64_t bytes)
{
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max()));
}

int step(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    // After the reset a row's columns can no longer be read, so this suits statements run for
    // their result code alone.
    sqlite3_reset(stmt);
    return rc;
}

void bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace ft
