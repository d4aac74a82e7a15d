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

// The networks' part of the usage ledger: the bytes each interface carried
// over each network per local hour and day, waiting in memory until the
// ledger's next save writes them in its own transaction. Every interface's
// bytes are filed under exactly one network (kUnknownKey when none is
// known), so the networks of an interface add up to the interface's own
// rows. A network is known by its key; its name, type, UUID and SSID are
// kept as last seen.
class NetworkRows
{
public:
    static constexpr QLatin1String kUnknownKey{"*unknown"};

    struct Who
    {
        QString key;
        QString name;
        QString type;
        QString uuid;
        QString ssid;
    };

    NetworkRows();
    ~NetworkRows();
    NetworkRows(const NetworkRows&) = delete;
    NetworkRows& operator=(const NetworkRows&) = delete;

    void add(std::int64_t hourKey, const Who& who, const QString& interfaceName, std::uint64_t received,
             std::uint64_t sent);
    bool empty() const { return m_pending.empty(); }

    // Calls fn(hourKey, networkKey, interfaceName, received, sent) for the
    // bytes not yet saved.
    template <class Fn> void forEachPending(Fn&& fn) const
    {
        for (const auto& [k, bytes] : m_pending)
            fn(std::get<0>(k), std::get<1>(k), std::get<2>(k), bytes.first, bytes.second);
    }
    // The shown name of a network with bytes not yet saved.
    QString pendingName(const QString& key) const;

    // Writes the pending rows inside the caller's open transaction, with the
    // interfaces' ids the ledger has just written (interfaceIds), and drops
    // hours before oldestHourKept (none when 0). Returns SQLITE_DONE, or the
    // failing SQLite code; the pending rows stay until clearPending().
    int write(sqlite3* db, const std::map<QString, std::int64_t>& interfaceIds, std::int64_t oldestHourKept);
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

    std::map<std::tuple<std::int64_t, QString, QString>, std::pair<std::uint64_t, std::uint64_t>> m_pending;
    std::map<QString, Who> m_who;
    std::map<QString, std::int64_t> m_ids;
    std::unique_ptr<Statements> m_statements;
    sqlite3* m_db = nullptr;
};

} // namespace ft
