// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

struct sqlite3;

namespace ft {

// The applications' part of the usage ledger: the bytes of each application
// per local hour and day, waiting in memory until the ledger's next save
// writes them in its own transaction. An application is known by its key
// (its application id, or a name for what is no application); its shown
// name and icon are kept as last seen. The rest of the counted traffic, what
// no application's TCP connections explain (UDP, QUIC, the system's own),
// is filed under kOtherKey so that the applications and the rest add up to
// the interfaces' total.
class ApplicationRows
{
public:
    static constexpr QLatin1String kOtherKey{"*other"};

    struct Who
    {
        QString key;
        QString name;
        QString icon;
    };

    ApplicationRows();
    ~ApplicationRows();
    ApplicationRows(const ApplicationRows&) = delete;
    ApplicationRows& operator=(const ApplicationRows&) = delete;

    void add(std::int64_t hourKey, const Who& who, bool loopback, std::uint64_t received, std::uint64_t sent);
    bool empty() const { return m_pending.empty(); }

    // Calls fn(hourKey, key, loopback, received, sent) for the bytes not yet
    // saved.
    template <class Fn> void forEachPending(Fn&& fn) const
    {
        for (const auto& [k, bytes] : m_pending)
            fn(std::get<0>(k), std::get<1>(k), std::get<2>(k), bytes.first, bytes.second);
    }

    // The name and icon last seen for a key with bytes waiting (nullptr
    // for none).
    const Who* who(const QString& key) const
    {
        const auto found = m_who.find(key);
        return found == m_who.end() ? nullptr : &found->second;
    }

    // Writes the pending rows inside the caller's open transaction and drops
    // hours before oldestHourKept (none when 0). Returns SQLITE_DONE, or the
    // failing SQLite code; the pending rows stay until clearPending().
    int write(sqlite3* db, std::int64_t oldestHourKept);
    void clearPending()
    {
        m_pending.clear();
        m_who.clear();
    }
    // After a rolled-back transaction: ids found in it may not exist.
    void forgetIds() { m_ids.clear(); }
    // Before the connection closes.
    void forgetStatements();

private:
    struct Statements;

    std::map<std::tuple<std::int64_t, QString, bool>, std::pair<std::uint64_t, std::uint64_t>> m_pending;
    std::map<QString, Who> m_who;
    std::map<QString, std::int64_t> m_ids;
    std::unique_ptr<Statements> m_statements;
    sqlite3* m_db = nullptr;
};

} // namespace ft
