// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Sqlite.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ft {

// Writes bytes per hour, and their sums per day, under an owner (an
// application, a network) and a part of the owner's traffic (loopback or
// not, an interface), in the caller's open transaction. An owner is known by
// a text key and stored by the id of its row in its own table; the ids are
// looked up once per connection.
class HourRowWriter
{
public:
    // The statements of one kind of rows. upsert writes an owner: its key
    // is ?1, its other fields follow. id gives the owner's id for the key
    // ?1. addHour and addDay add (hour or day, owner id, part, received,
    // sent) to what a row holds. prune drops the hours before ?1.
    struct Sql
    {
        const char* upsert;
        const char* id;
        const char* addHour;
        const char* addDay;
        const char* prune;
    };

    // The bytes of an hour (yyyymmddhh) under an owner's key, and the part as
    // its column holds it; a part without a value cannot be written.
    struct HourBytes
    {
        std::int64_t hour = 0;
        QString key;
        std::optional<std::int64_t> part;
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };

    // Binds an owner's other fields, from ?2 on, to the upsert.
    using BindOwner = std::function<void(sqlite3_stmt* upsert, const QString& key)>;

    explicit HourRowWriter(const Sql& sql);
    ~HourRowWriter();
    HourRowWriter(const HourRowWriter&) = delete;
    HourRowWriter& operator=(const HourRowWriter&) = delete;

    // Writes the hours in their order, an owner the first time this
    // connection meets it, then the days they make up, and drops hours before
    // oldestHourKept (none when 0). Returns SQLITE_DONE, or the failing
    // SQLite code (SQLITE_CORRUPT for a part without a value).
    int write(sqlite3* db, const std::vector<HourBytes>& hours, const BindOwner& bindOwner,
              std::int64_t oldestHourKept);

    // After a rolled-back transaction: ids found in it may not exist.
    void forgetIds() { m_ids.clear(); }
    // Before the connection closes.
    void forgetStatements();

private:
    struct Statements;

    int ownerId(const QString& key, const BindOwner& bindOwner, std::int64_t& id);

    Sql m_sql;
    std::unique_ptr<Statements> m_statements;
    std::map<QString, std::int64_t> m_ids;
    sqlite3* m_db = nullptr;
};

// The bytes per hour that wait in memory for the ledger's next save, under
// an owner's key and a part (Part), with each owner as last seen (Who, which
// has its key). The kinds of rows build on it.
template <class Part, class Who> class PendingHours
{
public:
    bool empty() const { return m_pending.empty(); }

    // Calls fn(hourKey, key, part, received, sent) for the bytes not yet
    // saved.
    template <class Fn> void forEachPending(Fn&& fn) const
    {
        for (const auto& [k, bytes] : m_pending)
            fn(std::get<0>(k), std::get<1>(k), std::get<2>(k), bytes.first, bytes.second);
    }

    // The owner last seen for a key with bytes waiting (nullptr for none).
    const Who* who(const QString& key) const
    {
        const auto found = m_who.find(key);
        return found == m_who.end() ? nullptr : &found->second;
    }

    void clearPending()
    {
        m_pending.clear();
        m_who.clear();
    }
    // After a rolled-back transaction: ids found in it may not exist.
    void forgetIds() { m_writer.forgetIds(); }
    // Before the connection closes.
    void forgetStatements() { m_writer.forgetStatements(); }

protected:
    explicit PendingHours(const HourRowWriter::Sql& sql) : m_writer(sql) {}
    ~PendingHours() = default;
    PendingHours(const PendingHours&) = delete;
    PendingHours& operator=(const PendingHours&) = delete;

    void addBytes(std::int64_t hourKey, const Who& who, const Part& part, std::uint64_t received,
                  std::uint64_t sent)
    {
        auto& bytes = m_pending[{hourKey, who.key, part}];
        bytes.first = addSaturated(bytes.first, received);
        bytes.second = addSaturated(bytes.second, sent);
        m_who[who.key] = who;
    }

    // Writes the pending bytes (see HourRowWriter::write); partColumn gives
    // a part as its column holds it, or nothing when it cannot be written,
    // and bindOwner binds an owner's other fields.
    template <class PartColumn>
    int writePending(sqlite3* db, std::int64_t oldestHourKept, PartColumn&& partColumn,
                     const HourRowWriter::BindOwner& bindOwner)
    {
        std::vector<HourRowWriter::HourBytes> hours;
        hours.reserve(m_pending.size());
        for (const auto& [k, bytes] : m_pending)
            hours.push_back(
                {std::get<0>(k), std::get<1>(k), partColumn(std::get<2>(k)), bytes.first, bytes.second});
        return m_writer.write(db, hours, bindOwner, oldestHourKept);
    }

    // The owner last seen for a key with bytes waiting.
    const Who& pendingWho(const QString& key) { return m_who[key]; }

private:
    std::map<std::tuple<std::int64_t, QString, Part>, std::pair<std::uint64_t, std::uint64_t>> m_pending;
    std::map<QString, Who> m_who;
    HourRowWriter m_writer;
};

} // namespace ft
