// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ApplicationRows.h"
#include "LedgerLayout.h"
#include "UsageStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace ft {

// Lists the bytes of each application over a span of days. The query gets the two day keys and the
// loopback choice, each row with any bytes becomes an AppUsage, and the list is sorted at the end.
// out is emptied first and again when reading fails, and why may be null.
bool UsageStore::applications(QDate from, QDate to, bool withLoopback, QList<AppUsage>& out,
                              QString* why) const
{
    out.clear();
    Statement stmt;
    int rc = stmt.prepare(m_db, ledger::sql::kApplications);
    sqlite3_stmt* raw = stmt;
    // SQLite has no result code of its own for a missing table, only the general SQLITE_ERROR, so
    // the message has to tell.
    if (rc != SQLITE_OK) {
        // A ledger from before applications were recorded has no such table.
        if (QString::fromUtf8(sqlite3_errmsg(m_db)).contains(QLatin1String("no such table")))
            return true;
        if (why)
            *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    sqlite3_bind_int64(raw, 1, usageDayKey(from));
    sqlite3_bind_int64(raw, 2, usageDayKey(to));
    sqlite3_bind_int(raw, 3, withLoopback ? 1 : 0);
    const auto text = [raw](int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, column)));
    };
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        AppUsage usage;
        usage.key = text(0);
        usage.name = text(1);
        usage.icon = text(2);
        usage.other = usage.key == ApplicationRows::kOtherKey;
        // A negative count is taken as 0; cast directly, -5 would become 18446744073709551611.
        usage.received = static_cast<std::uint64_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(raw, 3)));
        usage.sent = static_cast<std::uint64_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(raw, 4)));
        if (usage.total() > 0)
            out.append(usage);
    }
    if (rc != SQLITE_DONE) {
        if (why)
            *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        out.clear();
        return false;
    }
    // The rest goes last whatever its size: with 900 bytes it still follows an application with
    // 10.
    std::stable_sort(out.begin(), out.end(), [](const AppUsage& a, const AppUsage& b) {
        if (a.other != b.other)
            return !a.other;
        if (a.total() != b.total())
            return a.total() > b.total();
        return a.name.localeAwareCompare(b.name) < 0;
    });
    return true;
}

} // namespace ft
