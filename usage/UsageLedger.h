// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "InterfaceKind.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include "ApplicationRows.h"
#include "NetworkRows.h"
#include "Sqlite.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace ft {

// The usage ledger kept beside a settings file: usage.db in its folder.
QString ledgerPathBeside(const QString& settingsPath);

// The keys the ledger files traffic under: the local hour as yyyymmddhh and
// the local day as yyyymmdd. A day with 23 or 25 hours is one day; the
// repeated hour of the autumn change adds to the same hour.
std::int64_t usageHourKey(const QDateTime& when);
std::int64_t usageDayKey(QDate day);
QDate usageDayFromKey(std::int64_t dayKey);

// The mark a save leaves in the ledger beside its rows: the save's number,
// the number settings.ini had on disk when it was made, and the periods the
// same save gives settings.ini (its HYSTORY section as key=value lines). A
// start compares it with settings.ini to bring the two files level.
struct SaveMark
{
    std::uint64_t number = 0;
    std::uint64_t settings = 0;
    QString periods;
};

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
    static constexpr int kSchemaVersion = 4;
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
    // The same, with the mark of the save written in the same transaction
    // (also when no bytes wait), so the rows and the periods they belong to
    // go to disk together.
    bool save(const SaveMark& mark);

    // The mark of the last save the ledger holds, read when it is opened
    // (number 0 when it holds none). Returns false when the ledger cannot be
    // opened; the failure is then handed out by takeProblem().
    bool readMark(SaveMark* mark);
    // Opens the ledger, making it when there is none yet (readMark does not):
    // false as for readMark.
    bool make() { return open(); }
    // The number of the last save written to the file or read from it, or
    // -1 while the file has not been read in this run.
    std::int64_t knownNumber() const { return m_knownNumber; }

    // What could not be written, kept beside the ledger until a later save
    // writes it: path + ".recovery", a text file with the bytes waiting, the
    // mark they were to be saved with and the number of the ledger's last
    // save at the time (the rows belong to the ledger only while it has not
    // moved past that save). Written whole or not at all. Returns false with
    // why set when it could not be written.
    QString recoveryPath() const { return m_path + QStringLiteral(".recovery"); }
    bool writeRecovery(const SaveMark& mark, QString* why);
    struct Recovery
    {
        std::int64_t ledgerNumber = -1; // -1: the ledger could not be read when it was written
        SaveMark mark;
        int rows = 0;
    };
    // Reads the recovery file: its rows are added to the bytes waiting when
    // addRows. Returns false when there is none or it cannot be read (why
    // then says which, empty for none).
    bool readRecovery(Recovery* recovery, bool addRows, QString* why);

    // The reason the last write or open failed (kept until a save succeeds),
    // for a report that must name it again.
    const QString& lastFailure() const { return m_lastFailure; }

    // Files bytes of one application (or of the rest, under
    // ApplicationRows::kOtherKey) at the given local time; see ApplicationRows.
    void addApplication(const QDateTime& when, const ApplicationRows::Who& who, bool loopback,
                        std::uint64_t received, std::uint64_t sent);
    const ApplicationRows& applications() const { return m_applications; }

    // Files the bytes one interface carried over one network at the given
    // local time, beside the same bytes given to add(); see NetworkRows.
    void addNetwork(const QDateTime& when, const NetworkRows::Who& who, const QString& interfaceName,
                    std::uint64_t received, std::uint64_t sent);
    const NetworkRows& networks() const { return m_networks; }

    // True while bytes wait for a save.
    bool hasPending() const { return !m_pending.empty() || !m_applications.empty() || !m_networks.empty(); }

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
    bool write(QString* why, bool* damaged, const SaveMark* mark);
    bool saveWith(const SaveMark* mark);
    bool loadMark();
    void problem(const QString& text);
    void addHour(std::int64_t hour, const QString& interfaceName, InterfaceKind kind, std::uint64_t received,
                 std::uint64_t sent);

    QString m_path;
    Database m_db;
    std::unique_ptr<Statements> m_statements;
    std::map<QString, std::int64_t> m_interfaceIds;
    // (hour key, interface name) -> bytes not yet written.
    std::map<std::pair<std::int64_t, QString>, Pending> m_pending;
    ApplicationRows m_applications;
    NetworkRows m_networks;
    std::int64_t m_newestHour = 0;
    QString m_problem;
    QString m_lastProblem;
    QString m_lastFailure;
    std::int64_t m_knownNumber = -1;
    SaveMark m_mark;
    QString m_lastSetAside;
};

} // namespace ft
