// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageStore.h"

#include "LedgerLayout.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace ft {

namespace {

using StatementPtr = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// Copies the text, since SQLite's pointer is valid only until the next step or finalize. A NULL
// column gives a null QString.
QString columnText(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
}

} // namespace

bool UsageStore::loadNetworks(QString* why)
{
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db, ledger::sql::kNetworks, -1, &raw, nullptr);
    // Finalizes the statement on every return. A failed prepare leaves raw null, which
    // sqlite3_finalize accepts.
    const StatementPtr stmt(raw, sqlite3_finalize);
    while (rc == SQLITE_OK && (rc = sqlite3_step(raw)) == SQLITE_ROW) {
        m_networks.append(UsageNetwork{sqlite3_column_int64(raw, 0), columnText(raw, 1), columnText(raw, 2),
                                       columnText(raw, 3), columnText(raw, 4), columnText(raw, 5)});
        rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) {
        *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        m_networks.clear();
        return false;
    }
    return true;
}

// Goes over the list twice so that a key or UUID anywhere in it wins over a name, even one earlier
// in the list. Of several networks with the same name the first is given. The pointer leads into
// m_networks and must not outlive the store.
const UsageNetwork* UsageStore::findNetwork(const QString& nameOrUuid) const
{
    for (const UsageNetwork& n : m_networks) {
        // Without the test for an empty UUID, an empty argument would match the first network that
        // has none.
        if (n.key == nameOrUuid ||
            (!n.uuid.isEmpty() && n.uuid.compare(nameOrUuid, Qt::CaseInsensitive) == 0))
            return &n;
    }
    for (const UsageNetwork& n : m_networks) {
        if (n.name == nameOrUuid)
            return &n;
    }
    return nullptr;
}

// Adds up, per network, the rows of the interfaces the filter takes. out is filled only after the
// last row was read, so it stays empty on failure.
bool UsageStore::networkUsage(QDate from, QDate to, const UsageFilter& filter, QList<NetworkUsage>& out,
                              QString* why) const
{
    out.clear();
    if (m_networks.isEmpty() || !from.isValid() || !to.isValid() || from > to)
        return true;
    QHash<std::int64_t, bool> interfaces;
    for (const UsageInterface& i : m_interfaces)
        interfaces.insert(i.id, filter.matches(i));
    QHash<std::int64_t, int> index;
    for (int n = 0; n < m_networks.size(); ++n)
        index.insert(m_networks[n].id, n);

    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db, ledger::sql::kNetworkUsage, -1, &raw, nullptr);
    const StatementPtr stmt(raw, sqlite3_finalize);
    QHash<int, NetworkUsage> sums;
    if (rc == SQLITE_OK) {
        sqlite3_bind_int64(raw, 1, usageDayKey(from));
        sqlite3_bind_int64(raw, 2, usageDayKey(to));
    }
    while (rc == SQLITE_OK && (rc = sqlite3_step(raw)) == SQLITE_ROW) {
        // Reset before the continues below: a skipped row that left SQLITE_ROW here would end the
        // loop early and look like a failed read.
        rc = SQLITE_OK;
        // An id that is not among the loaded networks or interfaces, such as one added since the
        // store was opened, is passed over; value gives false for an unknown interface.
        const auto network = index.constFind(sqlite3_column_int64(raw, 0));
        if (network == index.constEnd() || !interfaces.value(sqlite3_column_int64(raw, 1)))
            continue;
        if (filter.network != 0 && m_networks[*network].id != filter.network)
            continue;
        // The first row of a network creates its entry with zero bytes. If it received 300 on one
        // interface and 200 on another, the entry ends at 500.
        NetworkUsage& usage = sums[*network];
        usage.network = m_networks[*network];
        usage.received +=
            static_cast<std::uint64_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(raw, 2)));
        usage.sent += static_cast<std::uint64_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(raw, 3)));
    }
    if (rc != SQLITE_DONE) {
        if (why)
            *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    for (const NetworkUsage& usage : sums) {
        if (usage.total() > 0)
            out.append(usage);
    }
    // QHash gives its entries in no fixed order, so the order of the result comes from this sort
    // alone, with names deciding between equal totals.
    std::sort(out.begin(), out.end(), [](const NetworkUsage& a, const NetworkUsage& b) {
        if (a.total() != b.total())
            return a.total() > b.total();
        return a.network.name.localeAwareCompare(b.network.name) < 0;
    });
    return true;
}

} // namespace ft
