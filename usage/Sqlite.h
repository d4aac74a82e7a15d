// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <span>

struct sqlite3;
struct sqlite3_stmt;

namespace ft {

// A connection to an SQLite database, closed with its owner. It converts to
// the raw handle for the calls of the SQLite API; like sqlite3_open_v2, a
// failed open keeps the handle, so the failure's text can be read, until
// close() or the owner's end.
class Database
{
public:
    Database() = default;
    ~Database() { close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file (a path in the file system's encoding) with the flags
    // of sqlite3_open_v2, closing any connection held before. Returns the
    // SQLite result code.
    int open(const char* file, int flags);
    void close();
    sqlite3* get() const { return m_db; }
    operator sqlite3*() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement, finalized with its owner.
class Statement
{
public:
    Statement() = default;
    ~Statement() { finalize(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares sql on db, finalizing any statement held before. A
    // persistent statement is one kept for many runs. Returns the SQLite
    // result code.
    int prepare(sqlite3* db, const char* sql, bool persistent = false);
    void finalize();
    sqlite3_stmt* get() const { return m_stmt; }
    operator sqlite3_stmt*() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// A statement and the SQL it is to run.
struct StatementText
{
    Statement* statement;
    const char* sql;
};

// Prepares each statement to be kept for many runs; stops at the first that
// fails and returns its SQLite result code (SQLITE_OK when all were made).
int prepareAll(sqlite3* db, std::span<const StatementText> all);

// Byte counts as the ledger keeps them: sums stop at the largest count
// instead of wrapping, and a count is stored as SQLite's signed integer.
std::uint64_t addSaturated(std::uint64_t a, std::uint64_t b);
std::int64_t clampBytes(std::uint64_t bytes);

// Runs a kept statement once and makes it ready for the next run.
int step(sqlite3_stmt* stmt);
// Binds text as UTF-8 (copied by SQLite).
void bindText(sqlite3_stmt* stmt, int index, const QString& text);

} // namespace ft
