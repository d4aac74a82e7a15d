// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageStore.h"

#include "UsageSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <map>

#include <sqlite3.h>

namespace ft {

namespace {

std::uint64_t columnBytes(sqlite3_stmt* stmt, int column)
{
    const std::int64_t value = sqlite3_column_int64(stmt, column);
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// The days of one network (?3), as the query of the interfaces' days gives
// them.
const char* networkCellsQuery(UsageGrain grain)
{
    if (grain == UsageGrain::Hour) {
        return "SELECT hour, interface, received, sent FROM net_hours WHERE hour BETWEEN ?1 AND ?2 "
               "AND network = ?3 ORDER BY hour, interface";
    }
    return "SELECT day, interface, received, sent FROM net_days WHERE day BETWEEN ?1 AND ?2 "
           "AND network = ?3 ORDER BY day, interface";
}

} // namespace

UsageStore::~UsageStore() = default;

// The reasons are shown in the Usage window, in the user's language where
// the program has installed a translation.
std::unique_ptr<UsageStore> UsageStore::open(const QString& path, OpenError* error, QString* why)
{
    *error = OpenError::None;
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = OpenError::Missing;
        *why = QCoreApplication::translate("ft::UsageStore", "no usage ledger at %1").arg(path);
        return nullptr;
    }
    if (const QString refusal = UsageSchema::unsafeFile(path); !refusal.isEmpty()) {
        *error = OpenError::Unreadable;
        *why = QCoreApplication::translate("ft::UsageStore", "cannot open %1: %2").arg(path, refusal);
        return nullptr;
    }
    std::unique_ptr<UsageStore> store(new UsageStore);
    const QByteArray file = QFile::encodeName(path);
    const int rc = store->m_db.open(file.constData(), UsageSchema::openFlags(path, SQLITE_OPEN_READONLY));
    if (rc != SQLITE_OK) {
        *error = OpenError::Unreadable;
        *why = QCoreApplication::translate("ft::UsageStore", "cannot open %1: %2")
                   .arg(path, QString::fromUtf8(sqlite3_errstr(rc)));
        return nullptr;
    }
    sqlite3_busy_timeout(store->m_db, 2000);
    QString reason;
    if (!store->load(&reason)) {
        *error = OpenError::Unreadable;
        *why = QCoreApplication::translate("ft::UsageStore", "cannot read %1: %2").arg(path, reason);
        return nullptr;
    }
    return store;
}

void UsageStore::setCacheKiB(int kib)
{
    // A failure leaves SQLite's default, which costs only memory.
    const QByteArray sql = "PRAGMA cache_size=" + QByteArray::number(-kib);
    sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
}

bool UsageStore::load(QString* why)
{
    const int version = UsageSchema::storedVersion(m_db);
    if (version < 0) {
        *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    if (version == 0) {
        *why = QCoreApplication::translate("ft::UsageStore", "it is not a usage ledger");
        return false;
    }
    if (version > UsageSchema::kVersion) {
        *why = QCoreApplication::translate("ft::UsageStore",
                                           "it was written by a newer version of Flowtally (layout %1)")
                   .arg(version);
        return false;
    }
    Statement stmt;
    int rc = stmt.prepare(m_db, "SELECT id, name, kind FROM interfaces ORDER BY name");
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        UsageInterface i;
        i.id = sqlite3_column_int64(stmt, 0);
        i.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        i.kind = interfaceKindFromCode(sqlite3_column_int(stmt, 2));
        m_interfaces.append(i);
        rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) {
        *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    if (version >= 4 && !loadNetworks(why))
        return false;
    // Each on its own, so that SQLite reads them off the ends of the key
    // instead of going over every day.
    rc = stmt.prepare(m_db, "SELECT (SELECT min(day) FROM days), (SELECT max(day) FROM days)");
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
            m_firstDay = usageDayFromKey(sqlite3_column_int64(stmt, 0));
            m_lastDay = usageDayFromKey(sqlite3_column_int64(stmt, 1));
        }
        rc = SQLITE_DONE;
    }
    stmt.finalize();
    if (rc != SQLITE_DONE) {
        *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    return true;
}

bool UsageStore::cells(UsageGrain grain, QDate from, QDate to, const UsageFilter& filter,
                       QList<UsageCell>& out, QString* why) const
{
    out.clear();
    const bool read = forEachCell(
        grain, from, to, filter, [&out](const UsageCell& cell) { out.append(cell); }, why);
    if (!read)
        out.clear();
    return read;
}

bool UsageStore::forEachCell(UsageGrain grain, QDate from, QDate to, const UsageFilter& filter,
                             const std::function<void(const UsageCell&)>& visit, QString* why) const
{
    QHash<std::int64_t, int> index;
    for (int i = 0; i < m_interfaces.size(); ++i) {
        if (filter.matches(m_interfaces[i]))
            index.insert(m_interfaces[i].id, i);
    }
    if (index.isEmpty() || !from.isValid() || !to.isValid() || from > to)
        return true;

    const char* sql = nullptr;
    std::int64_t low = usageDayKey(from);
    std::int64_t high = usageDayKey(to);
    switch (grain) {
    case UsageGrain::Hour:
        sql = "SELECT hour, interface, received, sent FROM hours WHERE hour BETWEEN ?1 AND ?2 "
              "ORDER BY hour, interface";
        low = low * 100;
        high = high * 100 + 99;
        break;
    case UsageGrain::Day:
    case UsageGrain::Month:
        // Months are added up here from the days, which come in the order
        // of the table's key: grouped by SQLite, every day of the range
        // would be sorted in memory first.
        sql = "SELECT day, interface, received, sent FROM days WHERE day BETWEEN ?1 AND ?2 "
              "ORDER BY day, interface";
        break;
    }
    // One network's own rows, which split the interfaces' rows.
    if (filter.network != 0)
        sql = networkCellsQuery(grain);
    Statement stmt;
    int rc = stmt.prepare(m_db, sql);
    if (rc == SQLITE_OK) {
        sqlite3_bind_int64(stmt, 1, low);
        sqlite3_bind_int64(stmt, 2, high);
        if (filter.network != 0)
            sqlite3_bind_int64(stmt, 3, filter.network);
    }
    // The month being added up, its sums by interface id.
    std::int64_t month = 0;
    std::map<std::int64_t, UsageCell> sums;
    const auto endMonth = [&] {
        for (const auto& [id, cell] : sums)
            visit(cell);
        sums.clear();
    };
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const std::int64_t id = sqlite3_column_int64(stmt, 1);
        const auto found = index.constFind(id);
        if (found == index.constEnd())
            continue;
        const UsageCell cell{sqlite3_column_int64(stmt, 0), found.value(), columnBytes(stmt, 2),
                             columnBytes(stmt, 3)};
        if (grain != UsageGrain::Month) {
            visit(cell);
            continue;
        }
        if (cell.key / 100 != month) {
            endMonth();
            month = cell.key / 100;
        }
        UsageCell& sum = sums.try_emplace(id, UsageCell{month, cell.interfaceIndex, 0, 0}).first->second;
        sum.received = addSaturated(sum.received, cell.received);
        sum.sent = addSaturated(sum.sent, cell.sent);
    }
    stmt.finalize();
    if (rc != SQLITE_DONE) {
        *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    endMonth();
    return true;
}

} // namespace ft
