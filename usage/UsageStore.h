// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LedgerLayout.h"
#include "Settings.h"
#include "UsageLedger.h"

#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace ft {

struct UsageInterface
{
    std::int64_t id = 0;
    QString name;
    InterfaceKind kind = InterfaceKind::Virtual;
};

// Which interfaces a view adds up.
struct UsageFilter
{
    enum class Scope
    {
        All,
        Hardware,
        One,
        // The interfaces the four periods count ("Counted interfaces" in the
        // settings), so a view's totals equal the periods'.
        Counted,
    };
    Scope scope = Scope::All;
    QString name; // for One
    // Only the bytes filed under this network (an id of
    // UsageStore::networks()); 0 for every network.
    std::int64_t network = 0;
    CountingSettings counting; // for Counted

    static UsageFilter counted(const CountingSettings& choice)
    {
        UsageFilter filter;
        filter.scope = Scope::Counted;
        filter.counting = choice;
        return filter;
    }

    bool matches(const UsageInterface& i) const
    {
        switch (scope) {
        case Scope::All:
            return true;
        case Scope::Hardware:
            return i.kind == InterfaceKind::Hardware;
        case Scope::One:
            return i.name == name;
        case Scope::Counted:
            return ledger::countedTakes(static_cast<int>(counting.interfaces), static_cast<int>(i.kind),
                                        counting.interfaces == CountedInterfaces::Chosen &&
                                            counting.chosen.contains(i.name));
        }
        return false;
    }
};

// Hours, days or months; keys yyyymmddhh, yyyymmdd or yyyymm.
using UsageGrain = ledger::Grain;

// The bytes of one interface in one hour, day or month; its interface an
// index into UsageStore::interfaces().
using UsageCell = ledger::Cell;

// One application's bytes over a span of days, or the rest of the counted
// traffic (other set), which no application's TCP connections explain.
struct AppUsage
{
    QString key;
    QString name;
    QString icon;
    bool other = false;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;

    std::uint64_t total() const { return received + sent; }
};

// A network the ledger has filed traffic under (see NetworkRows).
struct UsageNetwork
{
    std::int64_t id = 0;
    QString key;
    QString name;
    QString type;
    QString uuid;
    QString ssid;
};

// One network's bytes over a span of days.
struct NetworkUsage
{
    UsageNetwork network;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;

    std::uint64_t total() const { return received + sent; }
};

// Reads usage.db without ever writing it (the program may be writing it at
// the same time; write-ahead logging lets both go on).
class UsageStore
{
public:
    enum class OpenError
    {
        None,
        Missing,
        Unreadable,
    };

    // Null with error and why set when the file is missing or cannot be read.
    static std::unique_ptr<UsageStore> open(const QString& path, OpenError* error, QString* why);
    ~UsageStore();
    UsageStore(const UsageStore&) = delete;
    UsageStore& operator=(const UsageStore&) = delete;

    const QList<UsageInterface>& interfaces() const { return m_interfaces; }

    // Keeps at most kib KiB of the file's pages in memory instead of
    // SQLite's 2000: a reader that goes over the cells once, as the report
    // does, reads each page once whatever it keeps.
    void setCacheKiB(int kib);

    // The cells of the days from..to (inclusive) for the interfaces the
    // filter takes, ordered by key and then interface. Hours exist only for
    // the last 62 days. Returns false with why set on a read failure.
    bool cells(UsageGrain grain, QDate from, QDate to, const UsageFilter& filter, QList<UsageCell>& out,
               QString* why) const;
    // The same cells handed to visit one at a time, in the same order, as
    // the ledger gives them: a reader of years of them holds none. Returns
    // false with why set on a read failure, which may come after some cells.
    bool forEachCell(UsageGrain grain, QDate from, QDate to, const UsageFilter& filter,
                     const std::function<void(const UsageCell&)>& visit, QString* why) const;

    // The applications' bytes of the days from..to (inclusive), most used
    // first, the rest last; connections within the machine only when
    // withLoopback. Empty for a ledger written before applications were
    // recorded. Returns false with why set on a read failure.
    bool applications(QDate from, QDate to, bool withLoopback, QList<AppUsage>& out, QString* why) const;

    // The networks traffic was filed under, by name; empty for a ledger
    // written before networks were recorded.
    const QList<UsageNetwork>& networks() const { return m_networks; }
    // The network a name, a UUID or a key names (a key or UUID first), or
    // nullptr.
    const UsageNetwork* findNetwork(const QString& nameOrUuid) const;

    // The networks' bytes of the days from..to (inclusive) on the
    // interfaces the filter takes, most used first. Returns false with why
    // set on a read failure.
    bool networkUsage(QDate from, QDate to, const UsageFilter& filter, QList<NetworkUsage>& out,
                      QString* why) const;

    // The first and last day with any traffic (invalid when there is none).
    QDate firstDay() const { return m_firstDay; }
    QDate lastDay() const { return m_lastDay; }

private:
    UsageStore() = default;
    bool load(QString* why);
    bool loadNetworks(QString* why);

    Database m_db;
    QList<UsageInterface> m_interfaces;
    QList<UsageNetwork> m_networks;
    QDate m_firstDay;
    QDate m_lastDay;
};

} // namespace ft
