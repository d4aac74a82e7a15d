// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageLedger.h"

#include "LedgerLayout.h"
#include "SafeFile.h"
#include "Sqlite.h"
#include "UsageSchema.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace ft {

namespace {

// Collects traffic in memory by hour and writes it to an SQLite file in one transaction. The add
// methods fill the pending stores; save() opens the file when needed, calls write() and clears the
// stores only after the commit, so a failed save can be repeated. Opening may move a damaged file
// aside and start a new one. A SaveMark can be stored along with the bytes, and the recovery
// methods carry pending bytes through a text file instead. isDamage() masks its code because
// extended SQLite codes keep the primary code in the low byte.
bool isDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

// The statements of one connection. They are prepared together in openWith() and dropped in
// close() before the connection itself.
struct UsageLedger::Statements
{
    Statement begin;
    Statement commit;
    Statement rollback;
    Statement upsertInterface;
    Statement interfaceId;
    Statement addHour;
    Statement addDay;
    Statement prune;
    Statement readMark;
    Statement writeMark;

    int prepare(sqlite3* db)
    {
        // BEGIN IMMEDIATE takes the write lock at once, so a locked database stops a save before
        // any row is worked on. The hour and day upserts add to the stored row: 100 stored and 50
        // new make 150. The same pending bytes must therefore be committed only once.
        const StatementText all[] = {
            {&begin, "BEGIN IMMEDIATE"},
            {&commit, "COMMIT"},
            {&rollback, "ROLLBACK"},
            {&upsertInterface,
             "INSERT INTO interfaces(name, kind) VALUES(?1, ?2) "
             "ON CONFLICT(name) DO UPDATE SET kind = excluded.kind WHERE kind <> excluded.kind"},
            {&interfaceId, "SELECT id FROM interfaces WHERE name = ?1"},
            {&addHour, "INSERT INTO hours(hour, interface, received, sent) VALUES(?1, ?2, ?3, ?4) "
                       "ON CONFLICT(hour, interface) DO UPDATE SET received = received + excluded.received, "
                       "sent = sent + excluded.sent"},
            {&addDay, "INSERT INTO days(day, interface, received, sent) VALUES(?1, ?2, ?3, ?4) "
                      "ON CONFLICT(day, interface) DO UPDATE SET received = received + excluded.received, "
                      "sent = sent + excluded.sent"},
            {&prune, "DELETE FROM hours WHERE hour < ?1"},
            {&readMark, "SELECT number, settings, periods FROM saves WHERE id = 1"},
            {&writeMark, "INSERT INTO saves(id, number, settings, periods) VALUES(1, ?1, ?2, ?3) "
                         "ON CONFLICT(id) DO UPDATE SET number = excluded.number, "
                         "settings = excluded.settings, periods = excluded.periods"},
        };
        return prepareAll(db, all);
    }
};

QString ledgerPathBeside(const QString& settingsPath)
{
    // Only the folder of settingsPath is used: /x/a.ini gives /x/usage.db.
    return QFileInfo(settingsPath).absolutePath() + QStringLiteral("/usage.db");
}

std::int64_t usageDayKey(QDate day)
{
    return ledger::dayKey(day.year(), day.month(), day.day());
}

// The hour takes the last two digits: 14 March 2025 at 17:20 gives 20250314 * 100 + 17 =
// 2025031417. Keys thus sort by time, and dividing by 100 gives the day key back, which write()
// relies on for its day sums.
std::int64_t usageHourKey(const QDateTime& when)
{
    return usageDayKey(when.date()) * 100 + when.time().hour();
}

// Takes the digits apart: 20250314 / 10000 is 2025, 202503 % 100 is 3 and 20250314 % 100 is 14.
// Digits that form no real date give an invalid QDate.
QDate usageDayFromKey(std::int64_t dayKey)
{
    return QDate(static_cast<int>(dayKey / 10000), static_cast<int>(dayKey / 100 % 100),
                 static_cast<int>(dayKey % 100));
}

UsageLedger::UsageLedger(QString path) : m_path(std::move(path)) {}

UsageLedger::~UsageLedger()
{
    close();
}

void UsageLedger::add(const QDateTime& when, const QString& interfaceName, InterfaceKind kind,
                      std::uint64_t received, std::uint64_t sent)
{
    if (!when.isValid())
        return;
    addHour(usageHourKey(when), interfaceName, kind, received, sent);
}

// Takes an hour key rather than a time because recovered rows come in this way too. Zero traffic
// is dropped, so an idle interface makes no rows. Bytes for the same hour and name add up, and the
// kind given last wins.
void UsageLedger::addHour(std::int64_t hour, const QString& interfaceName, InterfaceKind kind,
                          std::uint64_t received, std::uint64_t sent)
{
    if (interfaceName.isEmpty() || (received == 0 && sent == 0))
        return;
    Pending& pending = m_pending[{hour, interfaceName}];
    pending.kind = kind;
    pending.received = addSaturated(pending.received, received);
    pending.sent = addSaturated(pending.sent, sent);
    // write() counts the days to keep back from this hour, not from the clock, so the limit moves
    // only when newer traffic is filed.
    m_newestHour = std::max(m_newestHour, hour);
}

void UsageLedger::addApplication(const QDateTime& when, const ApplicationRows::Who& who, bool loopback,
                                 std::uint64_t received, std::uint64_t sent)
{
    if (!when.isValid() || who.key.isEmpty() || (received == 0 && sent == 0))
        return;
    const std::int64_t hour = usageHourKey(when);
    m_applications.add(hour, who, loopback, received, sent);
    m_newestHour = std::max(m_newestHour, hour);
}

void UsageLedger::addNetwork(const QDateTime& when, const NetworkRows::Who& who, const QString& interfaceName,
                             std::uint64_t received, std::uint64_t sent)
{
    // An empty network key is let through here, unlike an empty application key:
    // NetworkRows::add() files it under kUnknownKey.
    if (!when.isValid() || interfaceName.isEmpty() || (received == 0 && sent == 0))
        return;
    const std::int64_t hour = usageHourKey(when);
    m_networks.add(hour, who, interfaceName, received, sent);
    m_newestHour = std::max(m_newestHour, hour);
}

// m_lastFailure takes each failure, while m_problem, which takeProblem() hands out, is set only
// when the text differs from the one reported before. A save failing again and again with the same
// text is thus reported once. saveWith() clears m_lastProblem on success, so the same failure
// counts as new after that.
void UsageLedger::problem(const QString& text)
{
    m_lastFailure = text;
    if (text != m_lastProblem) {
        m_problem = text;
        m_lastProblem = text;
    }
}

QString UsageLedger::takeProblem()
{
    // Empties m_problem while returning it, so a text is handed out once.
    return std::exchange(m_problem, QString());
}

// Statements go before the connection they belong to. The cached ids go as well, since the next
// file opened may number its interfaces differently. m_pending is left alone, so its bytes can
// still be written after another open().
void UsageLedger::close()
{
    m_statements.reset();
    m_interfaceIds.clear();
    m_applications.forgetStatements();
    m_networks.forgetStatements();
    m_db.close();
}

bool UsageLedger::openExisting(QString* why, bool* damaged)
{
    return openWith(SQLITE_OPEN_READWRITE, why, damaged);
}

bool UsageLedger::create(QString* why)
{
    bool damaged = false;
    return openWith(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why, &damaged);
}

// Returns true only with the schema ready and the statements prepared; the other paths end in
// close(), so m_db is not left open without statements. damaged tells open() whether to move the
// file aside: when the schema check fails for a reason other than damage it stays false, and the
// file is left in place.
bool UsageLedger::openWith(int flags, QString* why, bool* damaged)
{
    *damaged = false;
    const QByteArray file = QFile::encodeName(m_path);
    int rc = m_db.open(file.constData(), UsageSchema::openFlags(m_path, flags));
    if (rc == SQLITE_OK) {
        // Lets a call wait up to two seconds for another connection's lock before it gives up as
        // busy.
        sqlite3_busy_timeout(m_db, 2000);
        const UsageSchema::Check check = UsageSchema::prepareForWriting(m_db, why);
        if (check == UsageSchema::Check::Ready) {
            m_statements = std::make_unique<Statements>();
            // The statements name the tables and columns they need, so a failure here is reported
            // as damage although the schema check has passed.
            rc = m_statements->prepare(m_db);
            if (rc == SQLITE_OK)
                return true;
            *why = QString::fromUtf8(sqlite3_errmsg(m_db));
            *damaged = true;
        } else {
            *damaged = check == UsageSchema::Check::Damaged;
        }
    } else {
        *why = QString::fromUtf8(sqlite3_errstr(rc));
        // A file SQLite cannot open at all (a folder, a file without read
        // and write permission) is set aside like a damaged one.
        *damaged = true;
    }
    close();
    return false;
}

// Renames the ledger instead of deleting it, so its contents are kept. The connection is closed
// first, as SQLite must not have the file open while it changes its name. When this returns false
// the old file is still in place, and open() then gives up without creating another.
bool UsageLedger::setAside(const QString& why)
{
    close();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".broken-") + stamp;
    // A second file set aside within the same second gets -2 at its end, the next one -3, since
    // QFile::rename() fails on a name already taken.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_path + QStringLiteral(".broken-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_path, target)) {
        problem(QStringLiteral("The usage ledger %1 cannot be read (%2) and cannot be renamed aside.")
                    .arg(m_path, why));
        return false;
    }
    // The write-ahead log belongs to the damaged file: it goes with it, so
    // the new ledger never replays it.
    for (const QLatin1String suffix : {QLatin1String("-wal"), QLatin1String("-shm")}) {
        if (QFileInfo::exists(m_path + suffix) && !QFile::rename(m_path + suffix, target + suffix))
            QFile::remove(m_path + suffix);
    }
    m_lastSetAside = target;
    problem(
        QStringLiteral("The usage ledger %1 could not be read (%2). It was renamed to %3 and a new ledger "
                       "was started.")
            .arg(m_path, why, target));
    return true;
}

// An existing file is opened first. If it is reported as damaged, it is set aside and control
// falls through to create(); with any other failure the file stays and the attempt ends. Both ways
// to success pass through loadMark(), so m_mark and m_knownNumber match the file just opened.
bool UsageLedger::open()
{
    if (m_db != nullptr)
        return true;
    QString why;
    // Checked before every open, since what lies under the ledger's name can
    // change while the program runs; a refused file is left where it is.
    if (const QString refusal = UsageSchema::unsafeFile(m_path); !refusal.isEmpty()) {
        problem(QStringLiteral("The usage ledger %1 cannot be used: %2.").arg(m_path, refusal));
        return false;
    }
    // exists() follows links and answers false for a link whose target is gone. The second test
    // sends such a link to openExisting() instead of straight to create().
    if (QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink()) {
        bool damaged = false;
        if (openExisting(&why, &damaged))
            return loadMark();
        if (!damaged) {
            problem(QStringLiteral("The usage ledger %1 cannot be written: %2").arg(m_path, why));
            return false;
        }
        if (!setAside(why))
            return false;
    }
    if (create(&why))
        return loadMark();
    problem(QStringLiteral("The usage ledger %1 cannot be created: %2").arg(m_path, why));
    return false;
}

// Reads the one row of saves. A ledger without that row gives SQLITE_DONE and a default mark,
// which is no error. Any other code closes the ledger again, so that a later open() starts afresh
// instead of taking it for loaded.
bool UsageLedger::loadMark()
{
    sqlite3_stmt* stmt = m_statements->readMark.get();
    const int rc = sqlite3_step(stmt);
    SaveMark mark;
    if (rc == SQLITE_ROW) {
        // The column is signed, so a negative number is read as 0; cast directly, -1 would become
        // 18446744073709551615.
        mark.number = static_cast<std::uint64_t>(std::max<std::int64_t>(0, sqlite3_column_int64(stmt, 0)));
        mark.settings = static_cast<std::uint64_t>(std::max<std::int64_t>(0, sqlite3_column_int64(stmt, 1)));
        mark.periods = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
    }
    // The message is fetched before another SQLite call can replace it. The text column was copied
    // above for a like reason: its pointer is no longer valid after the reset.
    const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        problem(QStringLiteral("The usage ledger %1 cannot be read: %2").arg(m_path, why));
        close();
        return false;
    }
    m_mark = mark;
    m_knownNumber = static_cast<std::int64_t>(mark.number);
    return true;
}

bool UsageLedger::readMark(SaveMark* mark)
{
    // A ledger not made yet holds no save: it is made later (make(), or the
    // first save), not by a start that only asks where the saves are.
    if (m_db == nullptr && !QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink() &&
        UsageSchema::unsafeFile(m_path).isEmpty()) {
        // Replaces what a file that has since gone may have left in these two members.
        m_mark = SaveMark();
        m_knownNumber = 0;
        *mark = m_mark;
        return true;
    }
    if (!open())
        return false;
    *mark = m_mark;
    return true;
}

// Makes one save a single transaction: interfaces and hours, day sums, pruning, applications,
// networks, then the mark. The networks need the interface ids gathered in the first loop, and the
// mark goes in before the commit, so it is stored exactly when the bytes are. Needs an open
// ledger. Pending bytes are not cleared here, so the caller can run it again after a failure.
bool UsageLedger::write(QString* why, bool* damaged, const SaveMark* mark)
{
    *damaged = false;
    Statements& s = *m_statements;
    // The failing steps below all leave through here. The message and the codes are read first,
    // because the rollback would replace them.
    const auto fail = [&](int rc) {
        *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        *damaged = isDamage(rc) || isDamage(sqlite3_extended_errcode(m_db));
        // After some errors, such as a full disk, SQLite may roll back by itself. Autocommit is
        // then on again and a ROLLBACK would only fail; while it is off, the transaction is still
        // open and has to be ended, or the next BEGIN would fail.
        if (!sqlite3_get_autocommit(m_db)) {
            sqlite3_reset(s.rollback.get());
            sqlite3_step(s.rollback.get());
            sqlite3_reset(s.rollback.get());
        }
        // Ids found inside the rolled-back transaction may not exist.
        m_interfaceIds.clear();
        m_applications.forgetIds();
        m_networks.forgetIds();
        return false;
    };
    const auto run = [](sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc;
    };

    int rc = run(s.begin.get());
    if (rc != SQLITE_DONE)
        return fail(rc);

    // Sums the hours per day and interface first, so each pair needs one upsert: ten hours of two
    // interfaces on one day make 20 hour rows but only 2 day rows.
    std::map<std::pair<std::int64_t, std::int64_t>, std::pair<std::uint64_t, std::uint64_t>> days;
    for (const auto& [key, pending] : m_pending) {
        const auto& [hour, name] = key;
        // A cached id spares the two statements below for further hours of the same interface and
        // for later saves.
        auto found = m_interfaceIds.find(name);
        if (found == m_interfaceIds.end()) {
            const QByteArray utf8 = name.toUtf8();
            sqlite3_bind_text(s.upsertInterface.get(), 1, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int(s.upsertInterface.get(), 2, static_cast<int>(pending.kind));
            rc = run(s.upsertInterface.get());
            if (rc != SQLITE_DONE)
                return fail(rc);
            // The id is looked up by name, since the upsert may have found the row already there
            // and inserted nothing; the last inserted row id would then belong to something else.
            sqlite3_bind_text(s.interfaceId.get(), 1, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
            rc = sqlite3_step(s.interfaceId.get());
            if (rc != SQLITE_ROW) {
                sqlite3_reset(s.interfaceId.get());
                // The name was stored just before in this transaction, so finding no row means the
                // file contradicts itself. SQLITE_DONE would not count as damage, so it is passed
                // on as SQLITE_CORRUPT.
                return fail(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
            }
            const std::int64_t id = sqlite3_column_int64(s.interfaceId.get(), 0);
            sqlite3_reset(s.interfaceId.get());
            found = m_interfaceIds.emplace(name, id).first;
        }
        const std::int64_t id = found->second;
        sqlite3_stmt* addHour = s.addHour.get();
        sqlite3_bind_int64(addHour, 1, hour);
        sqlite3_bind_int64(addHour, 2, id);
        sqlite3_bind_int64(addHour, 3, clampBytes(pending.received));
        sqlite3_bind_int64(addHour, 4, clampBytes(pending.sent));
        rc = run(addHour);
        if (rc != SQLITE_DONE)
            return fail(rc);
        auto& day = days[{hour / 100, id}];
        // Added with saturation and clamped only when bound, so a very large sum stops at the
        // limit instead of wrapping to a small one.
        day.first = addSaturated(day.first, pending.received);
        day.second = addSaturated(day.second, pending.sent);
    }
    for (const auto& [key, bytes] : days) {
        sqlite3_stmt* addDay = s.addDay.get();
        sqlite3_bind_int64(addDay, 1, key.first);
        sqlite3_bind_int64(addDay, 2, key.second);
        sqlite3_bind_int64(addDay, 3, clampBytes(bytes.first));
        sqlite3_bind_int64(addDay, 4, clampBytes(bytes.second));
        rc = run(addDay);
        if (rc != SQLITE_DONE)
            return fail(rc);
    }
    std::int64_t oldestHourKept = 0;
    if (m_newestHour > 0) {
        // The newest day is one of the kHourDays days kept, hence the minus 1: if 3 days were kept
        // and the newest hour lay on 14 March, hours before 12 March would go. The key ends in 00,
        // the first hour of that day. Day rows are not pruned here. While m_newestHour is 0,
        // oldestHourKept stays 0 and no hours are deleted.
        const QDate oldestKept = usageDayFromKey(m_newestHour / 100).addDays(-(kHourDays - 1));
        oldestHourKept = usageDayKey(oldestKept) * 100;
        sqlite3_bind_int64(s.prune.get(), 1, oldestHourKept);
        rc = run(s.prune.get());
        if (rc != SQLITE_DONE)
            return fail(rc);
    }
    // The applications' rows go in the same transaction, so they never
    // disagree with the interfaces' after a crash.
    rc = m_applications.write(m_db, oldestHourKept);
    if (rc != SQLITE_DONE)
        return fail(rc);
    // So do the networks', which split the interfaces' bytes just written.
    rc = m_networks.write(m_db, m_interfaceIds, oldestHourKept);
    if (rc != SQLITE_DONE)
        return fail(rc);
    // A save without a mark leaves the stored one as it was.
    if (mark != nullptr) {
        sqlite3_stmt* writeMark = s.writeMark.get();
        sqlite3_bind_int64(writeMark, 1, static_cast<std::int64_t>(mark->number));
        sqlite3_bind_int64(writeMark, 2, static_cast<std::int64_t>(mark->settings));
        const QByteArray periods = mark->periods.toUtf8();
        sqlite3_bind_text(writeMark, 3, periods.constData(), static_cast<int>(periods.size()),
                          SQLITE_TRANSIENT);
        rc = run(writeMark);
        if (rc != SQLITE_DONE)
            return fail(rc);
    }
    // A commit can fail too, for instance when the database is busy, and may leave the transaction
    // open; fail() then rolls it back.
    rc = run(s.commit.get());
    if (rc != SQLITE_DONE)
        return fail(rc);
    return true;
}

bool UsageLedger::save()
{
    return saveWith(nullptr);
}

bool UsageLedger::save(const SaveMark& mark)
{
    return saveWith(&mark);
}

// With a mark it writes even when nothing is pending, since the mark itself has to be stored.
// Without a mark and without pending bytes it writes nothing, but still opens a ledger that is not
// open yet, so that the file is made and a problem with it shows up early.
bool UsageLedger::saveWith(const SaveMark* mark)
{
    if (mark == nullptr && !hasPending() && m_db != nullptr)
        return true;
    if (!open())
        return false;
    if (mark == nullptr && !hasPending())
        return true;
    QString why;
    bool damaged = false;
    // A second write() on a new ledger can use the same pending bytes, because the failed
    // transaction was not committed and nothing has been cleared yet.
    if (!write(&why, &damaged, mark)) {
        if (!damaged) {
            problem(QStringLiteral("The usage ledger %1 cannot be written: %2").arg(m_path, why));
            return false;
        }
        // Damage found while writing: set the file aside and write the bytes
        // to a new ledger straight away.
        if (!setAside(why) || !open() || !write(&why, &damaged, mark)) {
            if (!why.isEmpty())
                problem(QStringLiteral("The usage ledger %1 cannot be written: %2").arg(m_path, why));
            return false;
        }
    }
    // Reached only after a commit. Cleared any earlier, the bytes would be lost by a failed save;
    // kept any longer, the next save would add them to the same rows a second time.
    m_pending.clear();
    m_applications.clearPending();
    m_networks.clearPending();
    m_lastProblem.clear();
    m_lastFailure.clear();
    if (mark != nullptr) {
        m_mark = *mark;
        m_knownNumber = static_cast<std::int64_t>(mark->number);
    }
    return true;
}

// The recovery file: one line per item, texts percent-encoded, ending with
// a line "end" so a file cut short is known as such.
//   flowtally-usage-recovery 1
//   ledger <number of the ledger's last save, or -1>
//   mark <number> <settings number> <periods>
//   hour <hour key> <kind> <received> <sent> <interface>
//   app <hour key> <loopback 0|1> <received> <sent> <key> <name> <icon>
//   end
bool UsageLedger::writeRecovery(const SaveMark& mark, QString* why)
{
    // Percent-encoding turns a space into %20 and a line break into %0A, so readRecovery() can
    // split the file at line breaks and a line at single spaces. An empty text becomes an empty
    // field, which split() still counts.
    const auto encode = [](const QString& text) {
        return text.toUtf8().toPercentEncoding();
    };
    QByteArray text = "flowtally-usage-recovery 1\n";
    text += "ledger " + QByteArray::number(static_cast<qlonglong>(m_knownNumber)) + '\n';
    text += "mark " + QByteArray::number(static_cast<qulonglong>(mark.number)) + ' ' +
            QByteArray::number(static_cast<qulonglong>(mark.settings)) + ' ' + encode(mark.periods) + '\n';
    for (const auto& [key, bytes] : m_pending) {
        text += "hour " + QByteArray::number(static_cast<qlonglong>(key.first)) + ' ' +
                QByteArray::number(static_cast<int>(bytes.kind)) + ' ' +
                QByteArray::number(static_cast<qulonglong>(bytes.received)) + ' ' +
                QByteArray::number(static_cast<qulonglong>(bytes.sent)) + ' ' + encode(key.second) + '\n';
    }
    m_applications.forEachPending([&](std::int64_t hour, const QString& key, bool loopback,
                                      std::uint64_t received, std::uint64_t sent) {
        // Without a known identity the key serves as the name and the icon is empty, so the line
        // keeps the eight fields readRecovery() asks for.
        const ApplicationRows::Who* who = m_applications.who(key);
        text += "app " + QByteArray::number(static_cast<qlonglong>(hour)) + ' ' + (loopback ? "1 " : "0 ") +
                QByteArray::number(static_cast<qulonglong>(received)) + ' ' +
                QByteArray::number(static_cast<qulonglong>(sent)) + ' ' + encode(key) + ' ' +
                encode(who ? who->name : key) + ' ' + encode(who ? who->icon : QString()) + '\n';
    });
    text += "end\n";
    return writeFileAtomically(recoveryPath(), text, why) == 0;
}

// Parses the whole file before changing anything, so one damaged line means that no row is added
// and recovery stays as it was. With addRows false it only reports what the file holds. A false
// result with why empty means there is no file; with a text, the file could not be used. The added
// rows join the pending ones, and the file is not removed here, so adding it twice counts its
// bytes twice.
bool UsageLedger::readRecovery(Recovery* recovery, bool addRows, QString* why)
{
    why->clear();
    const FileRead read = readRegularFile(recoveryPath());
    if (read.state == FileRead::State::Absent)
        return false;
    if (read.state == FileRead::State::Failed) {
        *why = read.description;
        return false;
    }
    const QList<QByteArray> lines = read.data.split('\n');
    const auto decode = [](const QByteArray& text) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
    };
    const auto number = [](const QByteArray& text, bool* ok) {
        return text.toULongLong(ok);
    };
    if (lines.isEmpty() || lines.first() != "flowtally-usage-recovery 1" || !lines.contains("end")) {
        *why = QStringLiteral("%1 is not a whole recovery file of this program").arg(recoveryPath());
        return false;
    }
    Recovery parsed;
    struct Row
    {
        std::int64_t hour;
        QString name;
        InterfaceKind kind;
        std::uint64_t received, sent;
    };
    struct AppRow
    {
        std::int64_t hour;
        ApplicationRows::Who who;
        bool loopback;
        std::uint64_t received, sent;
    };
    std::vector<Row> rows;
    std::vector<AppRow> apps;
    bool good = true;
    // Starts after the heading line and stops at the first "end", so the empty piece split() gives
    // after the last line break is not taken for a damaged line.
    for (qsizetype i = 1; i < lines.size() && good && lines[i] != "end"; ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        bool ok1 = false, ok2 = false, ok3 = false, ok4 = true;
        // The word and the number of fields are checked together, so later fields are read only
        // when they exist. f[0] exists even for an empty line, as split() gives at least one
        // piece.
        if (f[0] == "ledger" && f.size() == 2) {
            parsed.ledgerNumber = f[1].toLongLong(&ok1);
            good = ok1;
        } else if (f[0] == "mark" && f.size() == 4) {
            parsed.mark.number = number(f[1], &ok1);
            parsed.mark.settings = number(f[2], &ok2);
            parsed.mark.periods = decode(f[3]);
            good = ok1 && ok2;
        } else if (f[0] == "hour" && f.size() == 6) {
            // The values follow the order of Row, not that of the line, where the name stands
            // last.
            Row row{f[1].toLongLong(&ok1), decode(f[5]), interfaceKindFromCode(f[2].toInt(&ok4)),
                    number(f[3], &ok2), number(f[4], &ok3)};
            good = ok1 && ok2 && ok3 && ok4;
            rows.push_back(row);
        } else if (f[0] == "app" && f.size() == 8) {
            AppRow row{f[1].toLongLong(&ok1),
                       {decode(f[5]), decode(f[6]), decode(f[7])},
                       f[2] == "1",
                       number(f[3], &ok2),
                       number(f[4], &ok3)};
            good = ok1 && ok2 && ok3;
            apps.push_back(row);
        } else {
            // An unknown word or a wrong number of fields rejects the whole file instead of
            // skipping the line, so its bytes are not taken over in part.
            good = false;
        }
    }
    if (!good) {
        *why = QStringLiteral("%1 cannot be read: a line is damaged").arg(recoveryPath());
        return false;
    }
    // Counts the lines as parsed, including rows the checks below leave out for an empty name or
    // zero bytes.
    parsed.rows = static_cast<int>(rows.size() + apps.size());
    if (addRows) {
        for (const Row& row : rows) {
            addHour(row.hour, row.name, row.kind, row.received, row.sent);
            m_newestHour = std::max(m_newestHour, row.hour);
        }
        for (const AppRow& row : apps) {
            // Repeats the checks of addApplication(), which takes a time and cannot be used with
            // the hour key stored in the file.
            if (!row.who.key.isEmpty() && (row.received != 0 || row.sent != 0)) {
                m_applications.add(row.hour, row.who, row.loopback, row.received, row.sent);
                m_newestHour = std::max(m_newestHour, row.hour);
            }
        }
    }
    *recovery = parsed;
    return true;
}

} // namespace ft
