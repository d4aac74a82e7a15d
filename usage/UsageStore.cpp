// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageStore.h"

#include "LedgerLayout.h"
#include "UsageSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

namespace ft {

// Opens a usage ledger for reading and hands out its traffic cells. open checks the path, connects
// read-only and has load read the interfaces, the networks and the first and last day into the
// members. These are read once, so what a writer adds to them later is not seen by this store.
// forEachCell then queries the ledger on every call, using the loaded interfaces to apply the
// filter, and cells gathers its results in a list.
UsageStore::~UsageStore() = default;

// The reasons are shown in the Usage window, in the user's language where
// the program has installed a translation.
std::unique_ptr<UsageStore> UsageStore::open(const QString& path, OpenError* error, QString* why)
{
    *error = OpenError::None;
    const QFileInfo info(path);
    // Tested first so that a ledger that does not exist yet is told apart from one that cannot be
    // read. QFileInfo::exists follows links, so a link whose target is gone counts as missing too.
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
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<UsageStore> store(new UsageStore);
    const QByteArray file = QFile::encodeName(path);
    const int rc = store->m_db.open(file.constData(), UsageSchema::openFlags(path, SQLITE_OPEN_READONLY));
    if (rc != SQLITE_OK) {
        *error = OpenError::Unreadable;
        *why = QCoreApplication::translate("ft::UsageStore", "cannot open %1: %2")
                   .arg(path, QString::fromUtf8(sqlite3_errstr(rc)));
        return nullptr;
    }
    // Lets SQLite retry a locked file for up to 2000 ms before giving up with SQLITE_BUSY. It is
    // set before load, which makes the first reads.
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

// Accepts versions from 1 to kVersion as they are, since a read-only connection cannot migrate. It
// appends to the lists without clearing them, so it may run only once per store; after a failure
// open drops the store with whatever was loaded.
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
    int rc = stmt.prepare(m_db, ledger::sql::kInterfaces);
    // Setting rc back to SQLITE_OK after each row keeps the loop going. It leaves with SQLITE_DONE
    // after the last row or with an error code, and a failed prepare skips it, so one test below
    // covers all three.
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
    // The networks table exists from version 4 on. For an older ledger the list stays empty, and
    // networkUsage then finds nothing.
    if (version >= 4 && !loadNetworks(why))
        return false;
    // Each on its own, so that SQLite reads them off the ends of the key
    // instead of going over every day.
    rc = stmt.prepare(m_db, "SELECT (SELECT min(day) FROM days), (SELECT max(day) FROM days)");
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        // The query gives one row even when days is empty, with NULL in both columns, so testing
        // the first is enough. Both dates then stay invalid.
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
    // A read can fail after some cells were appended, so they are dropped rather than passed off
    // as the whole span.
    if (!read)
        out.clear();
    return read;
}

bool UsageStore::forEachCell(UsageGrain grain, QDate from, QDate to, const UsageFilter& filter,
                             const std::function<void(const UsageCell&)>& visit, QString* why) const
{
    QHash<std::int64_t, int> index;
    // Maps an interface's id in the ledger to its position in m_interfaces, which is what a cell
    // carries. With ids 3, 7 and 9 and a filter that takes only 7, the map holds 7 -> 1, and the
    // lookup below answers -1 for the other two.
    for (int i = 0; i < m_interfaces.size(); ++i) {
        if (filter.matches(m_interfaces[i]))
            index.insert(m_interfaces[i].id, i);
    }
    // A filter that takes no interface, an invalid date or a reversed span is an empty result and
    // not a failure: visit is not called and why is left alone.
    if (index.isEmpty() || !from.isValid() || !to.isValid() || from > to)
        return true;

    const int rc = ledger::forEachCell(
        m_db, grain, usageDayKey(from), usageDayKey(to), filter.network,
        [&index](std::int64_t id) { return index.value(id, -1); }, visit);
    if (rc != SQLITE_DONE) {
        *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    return true;
}

} // namespace ft
