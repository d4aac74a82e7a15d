// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <functional>

struct sqlite3;

// What the readers of usage.db share, in plain C++ so that the report,
// which runs without Qt, reads the file as the Usage window does: the keys
// of the rows and the queries (UsageSchema.h describes the tables).
namespace ft::ledger {

// The newest layout this program knows (PRAGMA user_version).
constexpr int kVersion = 4;

// A day's key, yyyymmdd; an hour's is the day's times 100 plus the hour.
constexpr std::int64_t dayKey(int year, int month, int day)
{
    return std::int64_t{year} * 10000 + month * 100 + day;
}

enum class Grain
{
    Hour,  // keys yyyymmddhh
    Day,   // keys yyyymmdd
    Month, // keys yyyymm
};

// The bytes of one interface in one hour, day or month.
struct Cell
{
    std::int64_t key = 0;
    int interfaceIndex = 0; // the reader's index of the interface
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// Hands visit the cells of the days firstDay..lastDay (day keys) in the
// order of their keys and then their interfaces, one at a time, a month's
// added up from its days: a reader of years of them holds none. indexOf
// gives the reader's index of an interface id, or -1 for an interface it
// does not take; network is 0 for every network's bytes, else the one
// network's. Returns SQLite's result: SQLITE_DONE when every cell was read.
int forEachCell(sqlite3* db, Grain grain, std::int64_t firstDay, std::int64_t lastDay, std::int64_t network,
                const std::function<int(std::int64_t)>& indexOf,
                const std::function<void(const Cell&)>& visit);

// Whether the interfaces the program counts into its periods take an
// interface of the ledger: counted is the setting's number ([COUNTING]
// Interfaces: 0 all but loopback, 1 all, 2 hardware only, 3 the chosen
// ones), kind the interface's code (0 hardware, 1 virtual, 2 loopback) and
// named whether the setting's list of chosen interfaces names it.
constexpr bool countedTakes(int counted, int kind, bool named)
{
    switch (counted) {
    case 0:
        return kind != 2;
    case 1:
        return true;
    case 2:
        return kind == 0;
    case 3:
        return named;
    default:
        return false;
    }
}

// The application key the rest of the counted traffic is filed under.
inline constexpr char kOtherAppKey[] = "*other";

// The queries the readers run. Each cells query takes the first and last
// key (?1, ?2) and, for one network, the network (?3); each gives key,
// interface, received and sent, ordered by key and then interface.
namespace sql {

inline constexpr char kInterfaces[] = "SELECT id, name, kind FROM interfaces ORDER BY name";
inline constexpr char kNetworks[] = "SELECT id, key, name, type, uuid, ssid FROM networks ORDER BY name";
inline constexpr char kHourCells[] =
    "SELECT hour, interface, received, sent FROM hours WHERE hour BETWEEN ?1 AND ?2 "
    "ORDER BY hour, interface";
// Months are added up by the reader from the days, which come in the order
// of the table's key: grouped by SQLite, every day of the range would be
// sorted in memory first.
inline constexpr char kDayCells[] =
    "SELECT day, interface, received, sent FROM days WHERE day BETWEEN ?1 AND ?2 "
    "ORDER BY day, interface";
inline constexpr char kNetworkHourCells[] =
    "SELECT hour, interface, received, sent FROM net_hours WHERE hour BETWEEN ?1 AND ?2 "
    "AND network = ?3 ORDER BY hour, interface";
inline constexpr char kNetworkDayCells[] =
    "SELECT day, interface, received, sent FROM net_days WHERE day BETWEEN ?1 AND ?2 "
    "AND network = ?3 ORDER BY day, interface";
// The applications' bytes of the days ?1..?2, connections within the
// machine only when ?3: key, name, icon, received, sent.
inline constexpr char kApplications[] =
    "SELECT a.key, a.name, a.icon, sum(d.received), sum(d.sent) FROM app_days d "
    "JOIN applications a ON a.id = d.application "
    "WHERE d.day BETWEEN ?1 AND ?2 AND (?3 OR d.loopback = 0) GROUP BY a.id";
// The networks' bytes of the days ?1..?2: network, interface, received, sent.
inline constexpr char kNetworkUsage[] = "SELECT network, interface, sum(received), sum(sent) FROM net_days "
                                        "WHERE day BETWEEN ?1 AND ?2 GROUP BY network, interface";

} // namespace sql

} // namespace ft::ledger
