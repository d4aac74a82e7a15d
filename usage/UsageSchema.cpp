// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageSchema.h"

#include "SafeFile.h"
#include "Sqlite.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <array>

namespace ft::UsageSchema {

namespace {

// migrations[n] brings a file from version n to version n + 1.
constexpr std::array<const char*, kVersion> kMigrations = {
    "CREATE TABLE interfaces("
    "  id INTEGER PRIMARY KEY,"
    "  name TEXT NOT NULL UNIQUE,"
    "  kind INTEGER NOT NULL);"
    "CREATE TABLE hours("
    "  hour INTEGER NOT NULL,"
    "  interface INTEGER NOT NULL REFERENCES interfaces(id),"
    "  received INTEGER NOT NULL,"
    "  sent INTEGER NOT NULL,"
    "  PRIMARY KEY(hour, interface)) WITHOUT ROWID;"
    "CREATE TABLE days("
    "  day INTEGER NOT NULL,"
    "  interface INTEGER NOT NULL REFERENCES interfaces(id),"
    "  received INTEGER NOT NULL,"
    "  sent INTEGER NOT NULL,"
    "  PRIMARY KEY(day, interface)) WITHOUT ROWID;",
    "CREATE TABLE applications("
    "  id INTEGER PRIMARY KEY,"
    "  key TEXT NOT NULL UNIQUE,"
    "  name TEXT NOT NULL,"
    "  icon TEXT NOT NULL);"
    "CREATE TABLE app_hours("
    "  hour INTEGER NOT NULL,"
    "  application INTEGER NOT NULL REFERENCES applications(id),"
    "  loopback INTEGER NOT NULL,"
    "  received INTEGER NOT NULL,"
    "  sent INTEGER NOT NULL,"
    "  PRIMARY KEY(hour, application, loopback)) WITHOUT ROWID;"
    "CREATE TABLE app_days("
    "  day INTEGER NOT NULL,"
    "  application INTEGER NOT NULL REFERENCES applications(id),"
    "  loopback INTEGER NOT NULL,"
    "  received INTEGER NOT NULL,"
    "  sent INTEGER NOT NULL,"
    "  PRIMARY KEY(day, application, loopback)) WITHOUT ROWID;",
    "CREATE TABLE saves("
    "  id INTEGER PRIMARY KEY CHECK(id = 1),"
    "  number INTEGER NOT NULL,"
    "  settings INTEGER NOT NULL,"
    "  periods TEXT NOT NULL);",
    "CREATE TABLE networks("
    "  id INTEGER PRIMARY KEY,"
    "  key TEXT NOT NULL UNIQUE,"
    "  name TEXT NOT NULL,"
    "  type TEXT NOT NULL,"
    "  uuid TEXT NOT NULL,"
    "  ssid TEXT NOT NULL);"
    "CREATE TABLE net_hours("
    "  hour INTEGER NOT NULL,"
    "  network INTEGER NOT NULL REFERENCES networks(id),"
    "  interface INTEGER NOT NULL REFERENCES interfaces(id),"
    "  received INTEGER NOT NULL,"
    "  sent INTEGER NOT NULL,"
    "  PRIMARY KEY(hour, network, interface)) WITHOUT ROWID;"
    "CREATE TABLE net_days("
    "  day INTEGER NOT NULL,"
    "  network INTEGER NOT NULL REFERENCES networks(id),"
    "  interface INTEGER NOT NULL REFERENCES interfaces(id),"
    "  received INTEGER NOT NULL,"
    "  sent INTEGER NOT NULL,"
    "  PRIMARY KEY(day, network, interface)) WITHOUT ROWID;",
};

// Runs one or more statements whose rows nobody needs. why must not be null and is written only on
// failure, so text from an earlier failure survives a later success; code, when given, is set
// either way. SQLite allocates the message, so it is copied into why before it is freed, and
// sqlite3_errstr stands in when there is none.
bool exec(sqlite3* db, const char* sql, QString* why, int* code = nullptr)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (code)
        *code = rc;
    if (rc != SQLITE_OK) {
        *why = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Compares only the low byte, where SQLite keeps the primary code, so extended codes count too:
// SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff is 11, SQLITE_CORRUPT.
bool isDamage(int rc)
{
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// Gives the first column of the first row, and SQLITE_OK in code only when there was a row. A
// query without rows leaves SQLITE_DONE there, which callers testing for SQLITE_OK treat as a
// failure. The text is copied while the row is current, because SQLite's pointer does not outlive
// it.
QString firstText(sqlite3* db, const char* sql, int* code)
{
    Statement stmt;
    QString text;
    *code = stmt.prepare(db, sql);
    if (*code == SQLITE_OK) {
        *code = sqlite3_step(stmt);
        if (*code == SQLITE_ROW) {
            text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            *code = SQLITE_OK;
        }
    }
    return text;
}

} // namespace

// Needs both a row and a text that parses as a number. SQLite gives 0 for a database whose
// user_version was never set, so 0 means "no layout yet" and not a failure.
int storedVersion(sqlite3* db)
{
    int code = 0;
    const QString text = firstText(db, "PRAGMA user_version", &code);
    bool ok = false;
    const int version = text.toInt(&ok);
    return code == SQLITE_OK && ok ? version : -1;
}

// Goes from reading to writing: version, quick_check and the test for foreign tables come first,
// then the journal mode, which is stored in the file, and last the migrations. Keep that order, or
// a file that is refused would already have been changed. Each return other than Ready sets why.
Check prepareForWriting(sqlite3* db, QString* why)
{
    int code = 0;
    // The first read of the file: a file that is no database fails here.
    // Nothing is changed before the file is known to be a ledger this
    // program may write.
    const int version = storedVersion(db);
    if (version < 0) {
        *why = QString::fromUtf8(sqlite3_errmsg(db));
        // storedVersion tells only that it failed, so the cause is taken from the connection
        // before another call on db replaces it. SQLITE_CANTOPEN counts as damage at this first
        // read only; the later steps do not treat it so.
        const int rc = sqlite3_extended_errcode(db);
        return isDamage(rc) || (rc & 0xff) == SQLITE_CANTOPEN ? Check::Damaged : Check::Unusable;
    }
    const QString verdict = firstText(db, "PRAGMA quick_check", &code);
    if (code != SQLITE_OK) {
        *why = QString::fromUtf8(sqlite3_errmsg(db));
        return isDamage(code) || isDamage(sqlite3_extended_errcode(db)) ? Check::Damaged : Check::Unusable;
    }
    // quick_check reports the faults it finds as rows of text, not as an error code, so a damaged
    // file can arrive here with SQLITE_OK. Only its first row is kept for the reason.
    if (verdict != QLatin1String("ok")) {
        *why = QStringLiteral("damaged: ") + verdict;
        return Check::Damaged;
    }
    if (version > kVersion) {
        *why = QStringLiteral("it was written by a newer version of Flowtally (layout %1)").arg(version);
        return Check::Unusable;
    }
    if (version == 0) {
        // A file without a version must be empty: anything else is not ours.
        const QString tables = firstText(db, "SELECT count(*) FROM sqlite_schema", &code);
        // A database of another program that never set user_version also reads as version 0, but
        // its count is 1 or more, so it is turned away before any ledger table is created in it.
        if (code != SQLITE_OK || tables != QLatin1String("0")) {
            *why = QStringLiteral("it is not a usage ledger");
            return Check::Damaged;
        }
    }

    const QString mode = firstText(db, "PRAGMA journal_mode=WAL", &code);
    if (code != SQLITE_OK) {
        *why = QString::fromUtf8(sqlite3_errmsg(db));
        return isDamage(code) || isDamage(sqlite3_extended_errcode(db)) ? Check::Damaged : Check::Unusable;
    }
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *why = QStringLiteral("write-ahead logging is not available");
        return Check::Unusable;
    }
    // Every commit reaches the disk, like the settings file's saves.
    if (!exec(db, "PRAGMA synchronous=FULL", why, &code))
        return isDamage(code) ? Check::Damaged : Check::Unusable;
    // A file at version 2 runs kMigrations[2] and is stamped 3, then runs kMigrations[3] and is
    // stamped 4. The stamp is committed together with its tables, so an interrupted run leaves a
    // whole earlier version, from which the next call goes on. A file already at kVersion skips
    // the loop.
    for (int step = version; step < kVersion; ++step) {
        const QByteArray sql = QByteArray("BEGIN IMMEDIATE;") + kMigrations[static_cast<std::size_t>(step)] +
                               "PRAGMA user_version=" + QByteArray::number(step + 1) + ";COMMIT;";
        if (!exec(db, sql.constData(), why, &code)) {
            // sqlite3_exec stops at the first statement that fails, so COMMIT was not reached and
            // the transaction may still be open. ROLLBACK fails in turn if BEGIN itself had
            // failed; its message goes to a separate string and its code is not taken, so why and
            // code keep the first cause.
            QString ignored;
            exec(db, "ROLLBACK", &ignored);
            return isDamage(code) ? Check::Damaged : Check::Unusable;
        }
    }
    return Check::Ready;
}

QString unsafeFile(const QString& path)
{
    // Every SQLite database starts with these sixteen bytes.
    static const QByteArray magic("SQLite format 3", 16);
    const FileCheck ledger = checkOpenableFile(path, magic);
    if (!ledger.refusal.isEmpty())
        return ledger.refusal;
    for (const QLatin1String suffix :
         {QLatin1String("-wal"), QLatin1String("-shm"), QLatin1String("-journal")}) {
        const FileCheck side = checkOpenableFile(path + suffix, QByteArray());
        if (!side.refusal.isEmpty())
            return QStringLiteral("%1%2: %3").arg(path, suffix, side.refusal);
        // The side files are held to a stricter rule than the ledger: being a link is enough to
        // refuse one of these, while for the ledger itself that is left to openFlags.
        if (side.link)
            return QStringLiteral("%1%2 is a link, which SQLite would write through").arg(path, suffix);
    }
    return QString();
}

// Adds to the caller's flags and removes none, so read-only stays read-only. The path is looked at
// anew on each call, so call this right before opening.
int openFlags(const QString& path, int flags)
{
    return QFileInfo(path).isSymLink() ? flags : flags | SQLITE_OPEN_NOFOLLOW;
}

} // namespace ft::UsageSchema
