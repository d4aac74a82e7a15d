// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "InterfaceKind.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include "ApplicationRows.h"
#include "Sqlite.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace ft {

// The keys the ledger files traffic under: the local hour as yyyymmddhh and
// the local day as yyyymmdd. A day with 23 or 25 hours is one day; the
// repeated hour of the autumn change adds to the same hour.
std::int64_t usageHourKey(const QDateTime& when);
std::int64_t usageDayKey(QDate day);
QDate usageDayFromKey(std::int64_t dayKey);

// The per-interface usage ledger, usage.db: received and sent bytes of each
// interface per local hour (kept for the last 62 days) and per local day
// (kept for ever), in SQLite with write-ahead logging.
//
// add() only accumulates in memory; save() writes everything accumulated in
// one transaction. Whatever cannot be written stays in memory and goes with
// the next save, so the counting never stops for the ledger. A file that
// cannot be opened or is damaged is renamed aside ("usage.db.broken-<time>")
// and a new ledger started; each such event is handed out once by
// takeProblem() for the caller to report.
class UsageLedger
{
public:
    static constexpr int kSchemaVersion = 2;
    static constexpr int kHourDays = 62;

    explicit UsageLedger(QString path);
    ~UsageLedger();
    UsageLedger(const UsageLedger&) = delete;
    UsageLedger& operator=(const UsageLedger&) = delete;

    const QString& path() const { return m_path; }

    // Files bytes received and sent by one interface at the given local time.
    void add(const QDateTime& when, const QString& interfaceName, InterfaceKind kind, std::uint64_t received,
             std::uint64_t sent);

    // Writes what was added since the last good save in one transaction and
    // drops hours older than 62 days before the newest day added. Returns
    // false when the ledger could not be written; the bytes are then kept for
    // the next save.
    bool save();

    // Files bytes of one application (or of the rest, under
    // ApplicationRows::kOtherKey) at the given local time; see ApplicationRows.
    void addApplication(const QDateTime& when, const ApplicationRows::Who& who, bool loopback,
                        std::uint64_t received, std::uint64_t sent);
    const ApplicationRows& applications() const { return m_applications; }

    // True while bytes wait for a save.
    bool hasPending() const { return !m_pending.empty() || !m_applications.empty(); }

    // Calls fn(hourKey, interfaceName, kind, received, sent) for the bytes
    // added and not yet saved, so readers can add them to the saved rows.
    template <class Fn> void forEachPending(Fn&& fn) const
    {
        for (const auto& [key, bytes] : m_pending)
            fn(key.first, key.second, bytes.kind, bytes.received, bytes.sent);
    }

    // A failure of the ledger not yet reported, or an empty text. Each
    // distinct failure is handed out once until a save succeeds again.
    QString takeProblem();

    // The name a damaged ledger was last renamed to (empty when none was).
    const QString& lastSetAside() const { return m_lastSetAside; }

private:
    struct Pending
    {
        InterfaceKind kind = InterfaceKind::Virtual;
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };
    struct Statements;

    bool open();
    bool openExisting(QString* why, bool* damaged);
    bool create(QString* why);
    // Opens the file with the flags of sqlite3_open_v2 and makes it ready for
    // writing; damaged says whether a failure came from the file itself.
    bool openWith(int flags, QString* why, bool* damaged);
    void close();
    bool setAside(const QString& why);
    bool write(QString* why, bool* damaged);
    void problem(const QString& text);

    QString m_path;
    Database m_db;
    std::unique_ptr<Statements> m_statements;
    std::map<QString, std::int64_t> m_interfaceIds;
    // (hour key, interface name) -> bytes not yet written.
    std::map<std::pair<std::int64_t, QString>, Pending> m_pending;
    ApplicationRows m_applications;
    std::int64_t m_newestHour = 0;
    QString m_problem;
    QString m_lastProblem;
    QString m_lastSetAside;
};

} // namespace ft
