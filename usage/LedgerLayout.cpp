// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LedgerLayout.h"

#include <sqlite3.h>

#include <limits>
#include <map>

namespace ft::ledger {

namespace {

// Reads byte counts for a range of days and hands them to a callback in a single ordered pass.
// forEachCell picks the query by grain and network and forwards hour and day rows as they arrive.
// For months it sums day rows per interface and hands a month on once a row of another month
// appears, which relies on the queries ordering by key. Negative stored counts are read as zero,
// and monthly sums stop at the largest value instead of wrapping.
std::uint64_t columnBytes(sqlite3_stmt* stmt, int column)
{
    const std::int64_t value = sqlite3_column_int64(stmt, column);
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

std::uint64_t addSaturated(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

} // namespace

int forEachCell(sqlite3* db, Grain grain, std::int64_t firstDay, std::int64_t lastDay, std::int64_t network,
                const std::function<int(std::int64_t)>& indexOf,
                const std::function<void(const Cell&)>& visit)
{
    const char* sql = grain == Grain::Hour ? sql::kHourCells : sql::kDayCells;
    std::int64_t low = firstDay;
    std::int64_t high = lastDay;
    // Days 20260301 to 20260302 become hours 2026030100 to 2026030299; the 99 lies past any real
    // hour, so the last day is read whole.
    if (grain == Grain::Hour) {
        low = low * 100;
        high = high * 100 + 99;
    }
    // One network's own rows, which split the interfaces' rows.
    if (network != 0)
        sql = grain == Grain::Hour ? sql::kNetworkHourCells : sql::kNetworkDayCells;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_int64(stmt, 1, low);
        sqlite3_bind_int64(stmt, 2, high);
        if (network != 0)
            sqlite3_bind_int64(stmt, 3, network);
    }
    // The month being added up, its sums by interface id.
    std::int64_t month = 0;
    std::map<std::int64_t, Cell> sums;
    const auto endMonth = [&] {
        for (const auto& [id, cell] : sums)
            visit(cell);
        sums.clear();
    };
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // SQLITE_ROW is turned back into SQLITE_OK, or the loop would end after one row.
        rc = SQLITE_OK;
        const std::int64_t id = sqlite3_column_int64(stmt, 1);
        const int index = indexOf(id);
        if (index < 0)
            continue;
        const Cell cell{sqlite3_column_int64(stmt, 0), index, columnBytes(stmt, 2), columnBytes(stmt, 3)};
        if (grain != Grain::Month) {
            visit(cell);
            continue;
        }
        if (cell.key / 100 != month) {
            endMonth();
            month = cell.key / 100;
        }
        Cell& sum = sums.try_emplace(id, Cell{month, cell.interfaceIndex, 0, 0}).first->second;
        sum.received = addSaturated(sum.received, cell.received);
        sum.sent = addSaturated(sum.sent, cell.sent);
    }
    sqlite3_finalize(stmt);
    // No later row closes the last month, so it is handed on here; after an error its incomplete
    // sums are held back.
    if (rc == SQLITE_DONE)
        endMonth();
    return rc;
}

} // namespace ft::ledger
