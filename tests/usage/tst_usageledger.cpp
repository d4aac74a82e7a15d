// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageLedger.h"
#include "UsageStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <map>
#include <memory>

using namespace ft;

namespace {

// Checks the usage ledger against real files: bytes go in through UsageLedger under fixed local
// times, save writes them out, and UsageStore or plain SQLite reads them back. The cases cover how
// amounts are filed by hour, day and month, what happens to bytes while a save fails, and what is
// done with damaged, foreign or newer files. A failed save must keep its bytes pending, so several
// cases mend the path and save again with the same ledger. The last case kills a separate writer
// process and compares the file with what that process had reported.
const QTimeZone& amsterdam()
{
    // Built on the first call and shared after that. The id is looked up in the time zone data, so
    // clockTurns checks isValid before it relies on the zone.
    static const QTimeZone zone("Europe/Amsterdam");
    return zone;
}

QDateTime at(int y, int m, int d, int h, int min = 0)
{
    // The time is a wall clock reading in the zone above, whatever zone the machine is set to. The
    // clock change cases start at 01:00, before the skipped or repeated hour, so the start itself
    // is never ambiguous.
    return QDateTime(QDate(y, m, d), QTime(h, min), amsterdam());
}

std::unique_ptr<UsageStore> openStore(const QString& path)
{
    // A failure gives null and a warning with the reason. The callers check the pointer before
    // they use it.
    UsageStore::OpenError error;
    QString why;
    auto store = UsageStore::open(path, &error, &why);
    if (!store)
        qWarning("%s", qPrintable(why));
    return store;
}

// Bytes per key, all interfaces added up.
std::map<std::int64_t, std::pair<std::uint64_t, std::uint64_t>>
sums(const UsageStore& store, UsageGrain grain, QDate from, QDate to, const UsageFilter& filter = {})
{
    // One key can come back in several cells, as one per interface, so the cells are folded by
    // key. A failed read only warns, and the caller then sees missing keys in the result.
    QList<UsageCell> cells;
    QString why;
    if (!store.cells(grain, from, to, filter, cells, &why))
        qWarning("%s", qPrintable(why));
    std::map<std::int64_t, std::pair<std::uint64_t, std::uint64_t>> out;
    for (const UsageCell& c : cells) {
        // A key met for the first time starts as a pair of zeros. With 1 byte from eth0 and 10
        // from wlan0 on the same day, the day's entry ends at 11.
        out[c.key].first += c.received;
        out[c.key].second += c.sent;
    }
    return out;
}

// Reads through SQLite itself, so what it finds does not depend on the classes under test. Gives
// the first column of the first row. A statement that fails or has no row gives a text beginning
// with "error: ", which shows up in the failed comparison.
QString sqlText(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QString text;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        else
            text = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        // Finalizing comes before closing, because SQLite refuses to close a connection that still
        // has a statement. A null statement, left by a failed prepare, is accepted here.
        sqlite3_finalize(stmt);
    }
    // Also reached when opening failed, since SQLite usually hands out a handle even then and it
    // has to be released.
    sqlite3_close(db);
    return text;
}

// Runs one or more statements separated by semicolons, and creates the file if it is not there.
// The tests use it to lay down databases the ledger did not make.
void execSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    // The message belongs to SQLite, so it is copied before it is freed. The result is checked
    // only after the close, because a failing check returns at once and would leave the database
    // open.
    const QString text = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

} // namespace

using Sums = QList<QPair<std::int64_t, int>>; // key, number of 15-minute ticks

// Each case works in a temporary folder of its own, so the cases do not depend on their order. A
// slot ending in _data supplies the rows for the slot of the same name without that ending.
class TestUsageLedger : public QObject
{
    Q_OBJECT

private slots:
    void clockTurns_data();
    void clockTurns();
    void hoursAreKeptFor62Days();
    void interfacesAndFilters();
    void bytesWaitWhileTheFolderIsMissing();
    void missingLedgerIsMadeByTheFirstSave();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void damageFoundWhileWriting();
    void unsafeFilesAreRefused_data();
    void unsafeFilesAreRefused();
    void newerLayoutIsLeftAlone();
    void layoutMigration();
    void killDuringSaveLosesAtMostTheLastMinute();
};

// A clock in a zone with daylight saving walks in steps of 15 minutes of real
// time; every step adds 1000 bytes received and 10 sent. The ledger must file
// each step under the local hour and day it happened in.
void TestUsageLedger::clockTurns_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<Sums>("hours");  // the hour rows expected, in order
    QTest::addColumn<Sums>("days");   // likewise the days
    QTest::addColumn<Sums>("months"); // and the months

    // Keys are the local date and hour written as one number. Eight steps from 09:30 fall at 09:30
    // and 09:45, then four times in hour 10, then at 11:00 and 11:15, which gives the counts 2, 4
    // and 2.
    QTest::newRow("hours of a day") << at(2024, 3, 12, 9, 30) << 8
                                    << Sums{{2024031209, 2}, {2024031210, 4}, {2024031211, 2}}
                                    << Sums{{20240312, 8}} << Sums{{202403, 8}};
    QTest::newRow("midnight") << at(2024, 3, 12, 23, 0) << 8 << Sums{{2024031223, 4}, {2024031300, 4}}
                              << Sums{{20240312, 4}, {20240313, 4}} << Sums{{202403, 8}};
    // 2024 is a leap year, so the step at 23:45 belongs to 29 February and the next one, at 00:00,
    // to 1 March. Two steps are enough to change hour, day and month together.
    QTest::newRow("month turn") << at(2024, 2, 29, 23, 45) << 2 << Sums{{2024022923, 1}, {2024030100, 1}}
                                << Sums{{20240229, 1}, {20240301, 1}} << Sums{{202402, 1}, {202403, 1}};
    QTest::newRow("year turn") << at(2024, 12, 31, 22, 0) << 16
                               << Sums{{2024123122, 4}, {2024123123, 4}, {2025010100, 4}, {2025010101, 4}}
                               << Sums{{20241231, 8}, {20250101, 8}} << Sums{{202412, 8}, {202501, 8}};
    // 31 March 2024: 02:00 does not exist, the day has 23 hours.
    QTest::newRow("spring change") << at(2024, 3, 31, 1, 0) << 8 << Sums{{2024033101, 4}, {2024033103, 4}}
                                   << Sums{{20240331, 8}} << Sums{{202403, 8}};
    // 27 October 2024: 02:00 to 03:00 happens twice, the day has 25 hours;
    // both go to the same hour of the same day.
    QTest::newRow("autumn change") << at(2024, 10, 27, 1, 0) << 16
                                   << Sums{{2024102701, 4}, {2024102702, 8}, {2024102703, 4}}
                                   << Sums{{20241027, 16}} << Sums{{202410, 16}};
}

void TestUsageLedger::clockTurns()
{
    QFETCH(QDateTime, start);
    QFETCH(int, steps);
    QFETCH(Sums, hours);
    QFETCH(Sums, days);
    QFETCH(Sums, months);
    QVERIFY(amsterdam().isValid());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.db"));
    {
        // The ledger lives only in this block, so it is gone before the store opens the file and
        // the checks see only what reached the disk.
        UsageLedger ledger(path);
        QDateTime now = start;
        for (int i = 0; i < steps; ++i) {
            ledger.add(now, QStringLiteral("eth0"), InterfaceKind::Hardware, 1000, 10);
            // Saves fall after steps 0, 3, 6 and so on, which splits most hours between two saves.
            // A save that replaced a row instead of adding to it would lose steps here.
            if (i % 3 == 0)
                QVERIFY(ledger.save());
            // Adding seconds moves through real time, not wall clock time. In October the walk
            // therefore passes 02:00 to 02:45 twice, and in March it goes from 01:45 straight to
            // 03:00.
            now = now.addSecs(15 * 60);
        }
        QVERIFY(ledger.save());
        QCOMPARE(ledger.takeProblem(), QString());
    }
    const auto store = openStore(path);
    QVERIFY(store);
    // The range is wider than the walk, so steps filed under a neighbouring day show up as extra
    // keys instead of going unseen.
    const QDate from = start.date().addDays(-1);
    const QDate to = start.date().addDays(2);
    const auto check = [&](UsageGrain grain, const Sums& expected) {
        const auto got = sums(*store, grain, from, to);
        Sums seen;
        for (const auto& [key, bytes] : got) {
            seen.append({key, static_cast<int>(bytes.first / 1000)});
            // Each step adds 1000 received and 10 sent, so four steps must give 4000 and 40. The
            // division above drops remainders, and this comparison catches a stray byte or swapped
            // directions.
            if (bytes.first != bytes.second * 100)
                return false;
        }
        // The lambda returns only true or false, so the two lists are printed here for whoever
        // reads the failure.
        if (seen != expected)
            qWarning() << "got" << seen << "expected" << expected;
        return seen == expected;
    };
    QVERIFY(check(UsageGrain::Hour, hours));
    QVERIFY(check(UsageGrain::Day, days));
    QVERIFY(check(UsageGrain::Month, months));
}

void TestUsageLedger::hoursAreKeptFor62Days()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.db"));
    UsageLedger ledger(path);
    // Counting 10 January as day 1, day 62 is 11 March and day 63 is 12 March 2024. The cut
    // follows the times given to the ledger, so the result does not depend on today's date.
    const QDateTime first = at(2024, 1, 10, 12);
    ledger.add(first, QStringLiteral("eth0"), InterfaceKind::Hardware, 5, 6);
    QVERIFY(ledger.save());
    // The 62nd day counted from the first still has its hours...
    ledger.add(first.addDays(61), QStringLiteral("eth0"), InterfaceKind::Hardware, 7, 8);
    QVERIFY(ledger.save());
    {
        // The store reads beside the ledger, which still has the file in use, and must see what
        // the save just wrote.
        const auto store = openStore(path);
        QVERIFY(store);
        QCOMPARE(sums(*store, UsageGrain::Hour, first.date(), first.date()).size(), 1u);
    }
    // ...the 63rd does not, while the day stays for ever.
    ledger.add(first.addDays(62), QStringLiteral("eth0"), InterfaceKind::Hardware, 7, 8);
    QVERIFY(ledger.save());
    const auto store = openStore(path);
    QVERIFY(store);
    QCOMPARE(sums(*store, UsageGrain::Hour, first.date(), first.date()).size(), 0u);
    // The two newest days keep their hours, so dropping the old ones has not taken more than it
    // should.
    QCOMPARE(sums(*store, UsageGrain::Hour, first.date().addDays(61), first.date().addDays(62)).size(), 2u);
    const auto daySums = sums(*store, UsageGrain::Day, first.date(), first.date());
    QCOMPARE(daySums.size(), 1u);
    QCOMPARE(daySums.begin()->second, (std::pair<std::uint64_t, std::uint64_t>{5, 6}));
}

void TestUsageLedger::interfacesAndFilters()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.db"));
    {
        UsageLedger ledger(path);
        const QDateTime now = at(2024, 5, 5, 5);
        ledger.add(now, QStringLiteral("eth0"), InterfaceKind::Hardware, 1, 2);
        ledger.add(now, QStringLiteral("wlan0"), InterfaceKind::Hardware, 10, 20);
        ledger.add(now, QStringLiteral("lo"), InterfaceKind::Loopback, 100, 100);
        ledger.add(now, QStringLiteral("tun0"), InterfaceKind::Virtual, 1000, 2000);
        // Counts beyond 32 bits are kept to the byte.
        ledger.add(now, QStringLiteral("eth0"), InterfaceKind::Hardware, 0x1'0000'0000ULL, 0x2'0000'0001ULL);
        QVERIFY(ledger.save());
    }
    const auto store = openStore(path);
    QVERIFY(store);
    QStringList names;
    for (const UsageInterface& i : store->interfaces())
        names << i.name + QLatin1Char(':') + interfaceKindName(i.kind);
    // The list is in name order, not the order of adding, and eth0 appears once although it was
    // added twice.
    QCOMPARE(names, (QStringList{QStringLiteral("eth0:hardware"), QStringLiteral("lo:loopback"),
                                 QStringLiteral("tun0:virtual"), QStringLiteral("wlan0:hardware")}));
    const QDate day(2024, 5, 5);
    using Bytes = std::pair<std::uint64_t, std::uint64_t>;
    // The small amounts are chosen so that each sum shows who is in it: 1 + 10 + 100 + 1000 is
    // 1111 received, and 2 + 20 + 100 + 2000 is 2122 sent.
    QCOMPARE(sums(*store, UsageGrain::Day, day, day).at(20240505),
             (Bytes{0x1'0000'0000ULL + 1111, 0x2'0000'0001ULL + 2122}));
    // Only eth0 and wlan0 are hardware, which leaves 1 + 10 received and 2 + 20 sent on top of the
    // large eth0 amount.
    QCOMPARE(sums(*store, UsageGrain::Day, day, day, {UsageFilter::Scope::Hardware, {}, 0, {}}).at(20240505),
             (Bytes{0x1'0000'0000ULL + 11, 0x2'0000'0001ULL + 22}));
    QCOMPARE(sums(*store, UsageGrain::Day, day, day, {UsageFilter::Scope::One, QStringLiteral("tun0"), 0, {}})
                 .at(20240505),
             (Bytes{1000, 2000}));
    QCOMPARE(store->firstDay(), day);
    QCOMPARE(store->lastDay(), day);
}

// A ledger that cannot be written keeps the bytes for a later save and says
// so once, not on every save.
void TestUsageLedger::bytesWaitWhileTheFolderIsMissing()
{
    QTemporaryDir dir;
    // The folder is named but not made, so the first two saves have nowhere to put the file.
    const QString folder = dir.filePath(QStringLiteral("later"));
    const QString path = folder + QStringLiteral("/usage.db");
    UsageLedger ledger(path);
    ledger.add(at(2024, 6, 1, 10), QStringLiteral("eth0"), InterfaceKind::Hardware, 300, 30);
    QVERIFY(!ledger.save());
    QVERIFY(ledger.takeProblem().contains(path));
    ledger.add(at(2024, 6, 1, 11), QStringLiteral("eth0"), InterfaceKind::Hardware, 400, 40);
    QVERIFY(!ledger.save());
    // The problem was taken after the first failure, and the second failure for the same cause
    // must not raise it again.
    QCOMPARE(ledger.takeProblem(), QString());
    QVERIFY(ledger.hasPending());

    QVERIFY(QDir().mkpath(folder));
    // The same ledger now succeeds without being told that the folder exists. Both waiting amounts
    // go in together, 300 + 400 received and 30 + 40 sent.
    QVERIFY(ledger.save());
    QVERIFY(!ledger.hasPending());
    const auto store = openStore(path);
    QVERIFY(store);
    const auto got = sums(*store, UsageGrain::Day, QDate(2024, 6, 1), QDate(2024, 6, 1));
    QCOMPARE(got.at(20240601), (std::pair<std::uint64_t, std::uint64_t>{700, 70}));
}

// A start asks where the saves are before anything is counted: a ledger not
// made yet is not made by the question, only by the first save.
void TestUsageLedger::missingLedgerIsMadeByTheFirstSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.db"));
    UsageLedger ledger(path);
    SaveMark mark;
    // A value other than 0 shows that readMark really fills in the mark when there is no file, and
    // does not just leave it alone.
    mark.number = 9;
    QVERIFY(ledger.readMark(&mark));
    QCOMPARE(mark.number, std::uint64_t(0));
    QCOMPARE(ledger.knownNumber(), std::int64_t(0));
    QVERIFY(!QFileInfo::exists(path));

    ledger.add(at(2024, 6, 1, 10), QStringLiteral("eth0"), InterfaceKind::Hardware, 300, 30);
    SaveMark saved;
    saved.number = 1;
    saved.periods = QStringLiteral("RecvToday=300");
    // The mark is handed over in the same call as the pending bytes, and both are looked for in
    // the file below.
    QVERIFY(ledger.save(saved));
    QCOMPARE(ledger.takeProblem(), QString());
    // A second ledger on the same path has no memory of the save, so the mark it returns must come
    // from the file.
    UsageLedger again(path);
    QVERIFY(again.readMark(&mark));
    QCOMPARE(mark.number, std::uint64_t(1));
    QCOMPARE(mark.periods, saved.periods);
    const auto store = openStore(path);
    QVERIFY(store);
    QCOMPARE(sums(*store, UsageGrain::Day, QDate(2024, 6, 1), QDate(2024, 6, 1)).at(20240601),
             (std::pair<std::uint64_t, std::uint64_t>{300, 30}));
}

void TestUsageLedger::damagedFileIsSetAside_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << QStringLiteral("text");
    QTest::newRow("damaged page") << QStringLiteral("page");
    QTest::newRow("someone else's database") << QStringLiteral("foreign");
}

void TestUsageLedger::damagedFileIsSetAside()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.db"));
    QByteArray before;
    if (damage == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Plain text of about 6 KB, which is longer than one database page but lacks the header
        // SQLite looks for.
        before = QByteArray("[Settings]\nthis is no database\n").repeated(200);
        file.write(before);
    } else if (damage == QLatin1String("page")) {
        {
            UsageLedger ledger(path);
            // 400 days of 8 interfaces make 3200 day rows, enough to fill well over the four pages
            // that the damage below needs.
            for (int d = 0; d < 400; ++d)
                for (int i = 0; i < 8; ++i)
                    ledger.add(at(2020, 1, 1, 12).addDays(d), QStringLiteral("if%1").arg(i),
                               InterfaceKind::Virtual, 1000, 1000);
            QVERIFY(ledger.save());
        }
        // With a write-ahead log left behind, SQLite could read good copies of pages from it and
        // never meet the damage in the main file.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 4 * 4096);
        // Offset 3 * 4096 is the fourth page. The first page with the header stays whole, so the
        // file still passes for a database and the damage lies deeper.
        file.seek(3 * 4096);
        file.write(QByteArray(4096, '\xA5'));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    } else {
        // A sound database, but with a table that is not the ledger's. It has to be kept for its
        // owner instead of being filled with usage tables.
        execSql(path, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine');");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }

    UsageLedger ledger(path);
    ledger.add(at(2024, 7, 7, 7), QStringLiteral("eth0"), InterfaceKind::Hardware, 123, 45);
    // The save has to succeed on the first try: the old file is moved out of the way, a new one is
    // made, and the pending bytes go into it.
    QVERIFY(ledger.save());
    const QString aside = ledger.lastSetAside();
    QVERIFY(aside.startsWith(path + QStringLiteral(".broken-")));
    const QString problem = ledger.takeProblem();
    // The message must give the new name, since that is how a user finds the old data again.
    QVERIFY2(problem.contains(aside), qPrintable(problem));
    QCOMPARE(ledger.takeProblem(), QString());
    // The old file is kept as it was, beside a new ledger holding the bytes.
    {
        QFile old(aside);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(old.readAll() == before);
    }
    // A second save shows that the new ledger is an ordinary one: it adds to the same day, 123 + 1
    // and 45 + 1, and reports nothing.
    ledger.add(at(2024, 7, 7, 8), QStringLiteral("eth0"), InterfaceKind::Hardware, 1, 1);
    QVERIFY(ledger.save());
    QCOMPARE(ledger.takeProblem(), QString());
    const auto store = openStore(path);
    QVERIFY(store);
    QCOMPARE(sums(*store, UsageGrain::Day, QDate(2024, 7, 7), QDate(2024, 7, 7)).at(20240707),
             (std::pair<std::uint64_t, std::uint64_t>{124, 46}));
    QCOMPARE(sqlText(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
}

void TestUsageLedger::unsafeFilesAreRefused_data()
{
    QTest::addColumn<QString>("thing");
    QTest::addColumn<QString>("reason"); // a part of the problem reported
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("FIFO");
    QTest::newRow("device") << QStringLiteral("device") << QStringLiteral("device");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("folder");
    QTest::newRow("link to an empty file elsewhere")
        << QStringLiteral("foreign") << QStringLiteral("not one of this program's files");
    QTest::newRow("link to a FIFO") << QStringLiteral("linked fifo") << QStringLiteral("not a file");
    QTest::newRow("FIFO as the journal") << QStringLiteral("wal fifo") << QStringLiteral("-wal");
}

// Whatever lies under the ledger's name that is not a file of its own is
// reported and left as it is, without blocking, and the bytes wait in memory
// for a save that can go through.
void TestUsageLedger::unsafeFilesAreRefused()
{
    QFETCH(QString, thing);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // A second folder, so that the linked targets lie outside the one that holds the ledger.
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(QStringLiteral("usage.db"));
    const QByteArray name = QFile::encodeName(path);
    const QString foreign = elsewhere.filePath(QStringLiteral("notes.txt"));
    if (thing == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (thing == QLatin1String("device")) {
        // A copy of /dev/null's node; making one needs the right to.
        if (::mknod(name.constData(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
            QSKIP("device nodes cannot be made here");
    } else if (thing == QLatin1String("folder")) {
        // The inner folder keeps this one from being empty, so neither a plain folder removal nor
        // a rename over it could clear the way.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    } else if (thing == QLatin1String("foreign")) {
        // SQLite takes an empty file for a new database and would fill it. Without a refusal, a
        // save would write the ledger into the file behind the link.
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::link(foreign, path));
    } else if (thing == QLatin1String("linked fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(foreign).constData(), 0600), 0);
        QVERIFY(QFile::link(foreign, path));
    } else {
        // Here the ledger's own name is free and only the name SQLite uses for its write-ahead log
        // is taken.
        QCOMPARE(::mkfifo(QFile::encodeName(path + QStringLiteral("-wal")).constData(), 0600), 0);
    }
    const QFileInfo before(path);

    UsageLedger ledger(path);
    ledger.add(at(2024, 7, 7, 7), QStringLiteral("eth0"), InterfaceKind::Hardware, 123, 45);
    QVERIFY(!ledger.save());
    const QString problem = ledger.takeProblem();
    QVERIFY2(problem.contains(path) && problem.contains(reason), qPrintable(problem));
    // A refused save must keep its bytes, because the save at the end of this test expects them.
    QVERIFY(ledger.hasPending());
    QVERIFY(ledger.lastSetAside().isEmpty());
    // Left as it was: nothing renamed, nothing written through a link.
    const QFileInfo after(path);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    if (thing == QLatin1String("foreign"))
        QCOMPARE(QFileInfo(foreign).size(), 0);
    // The reader refuses it the same way.
    UsageStore::OpenError error;
    QString why;
    QVERIFY(!UsageStore::open(path, &error, &why));
    // The reader must refuse all the cases, but for the blocked journal name its wording is left
    // open.
    QVERIFY2(thing == QLatin1String("wal fifo") || why.contains(reason), qPrintable(why));

    // Once the name is free again, the bytes that waited are saved.
    if (after.isDir())
        QVERIFY(QDir(path).removeRecursively());
    else if (thing == QLatin1String("wal fifo"))
        QVERIFY(QFile::remove(path + QStringLiteral("-wal")));
    else
        QVERIFY(QFile::remove(path));
    // The ledger that was refused is used again, so a refusal must not shut it down for good. The
    // 123 and 45 bytes were added only once, before the failure.
    QVERIFY(ledger.save());
    const auto store = openStore(path);
    QVERIFY(store);
    QCOMPARE(sums(*store, UsageGrain::Day, QDate(2024, 7, 7), QDate(2024, 7, 7)).at(20240707),
             (std::pair<std::uint64_t, std::uint64_t>{123, 45}));
}

// Damage that shows only when a save touches it: the bytes of that save go to
// a new ledger, none are lost.
void TestUsageLedger::damageFoundWhileWriting()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.db"));
    UsageLedger ledger(path);
    // The days run from 1 January 2020 to 3 February 2021, so the day added after the damage, 1
    // June 2021, is not among them.
    for (int d = 0; d < 400; ++d)
        ledger.add(at(2020, 1, 1, 12).addDays(d), QStringLiteral("eth0"), InterfaceKind::Hardware, 1, 1);
    QVERIFY(ledger.save());
    // Another writer spoils the days table under the open ledger.
    {
        sqlite3* db = nullptr;
        QVERIFY(sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK);
        // The checkpoint moves all pages into the main file and empties the log. Otherwise the
        // ledger could go on reading good pages from the log and miss the damage.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Pages are counted from 0 here, so the first two are spared. The header stays readable,
        // and the damage is met only when the tables are used.
        for (qint64 page = 2; page * 4096 < file.size(); ++page) {
            file.seek(page * 4096);
            file.write(QByteArray(4096, '\x5A'));
        }
    }
    ledger.add(at(2021, 6, 1, 12), QStringLiteral("eth0"), InterfaceKind::Hardware, 77, 88);
    // One call has to notice the damage, set the file aside, make a new ledger and write the same
    // bytes there.
    QVERIFY(ledger.save());
    QVERIFY(!ledger.lastSetAside().isEmpty());
    QVERIFY(!ledger.takeProblem().isEmpty());
    const auto store = openStore(path);
    QVERIFY(store);
    // Only the bytes of the failing save are expected in the new file. The 400 earlier days are in
    // the one set aside.
    QCOMPARE(sums(*store, UsageGrain::Day, QDate(2021, 6, 1), QDate(2021, 6, 1)).at(20210601),
             (std::pair<std::uint64_t, std::uint64_t>{77, 88}));
}

// A ledger from a newer program is neither changed nor set aside; the bytes
// wait in memory.
void TestUsageLedger::newerLayoutIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.db"));
    // The case depends on 7 being above UsageLedger::kSchemaVersion. Once the layout number gets
    // there, this one has to be raised.
    execSql(path, "CREATE TABLE future(x); PRAGMA user_version = 7;");
    UsageLedger ledger(path);
    ledger.add(at(2024, 7, 7, 7), QStringLiteral("eth0"), InterfaceKind::Hardware, 1, 1);
    QVERIFY(!ledger.save());
    QVERIFY(ledger.takeProblem().contains(QStringLiteral("newer")));
    QVERIFY(ledger.hasPending());
    QVERIFY(ledger.lastSetAside().isEmpty());
    QCOMPARE(sqlText(path, "PRAGMA user_version"), QStringLiteral("7"));
    // The one entry is the table made above, so the refused save has added no tables of its own.
    QCOMPARE(sqlText(path, "SELECT count(*) FROM sqlite_schema"), QStringLiteral("1"));
    UsageStore::OpenError error;
    QString why;
    QVERIFY(!UsageStore::open(path, &error, &why));
    QCOMPARE(error, UsageStore::OpenError::Unreadable);
}

// An empty file (version 0) is brought to the present layout in place; a
// ledger of the present layout is opened again as it is, with its bytes.
void TestUsageLedger::layoutMigration()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.db"));
    execSql(path, "PRAGMA user_version = 0;");
    QCOMPARE(sqlText(path, "SELECT count(*) FROM sqlite_schema"), QStringLiteral("0"));
    // The first run builds the tables in the empty file and the second finds them there. Each adds
    // 10 and 20, so a total of 20 and 40 shows that the second run kept the first run's row.
    for (int run = 0; run < 2; ++run) {
        UsageLedger ledger(path);
        ledger.add(at(2024, 8, 1, 9), QStringLiteral("eth0"), InterfaceKind::Hardware, 10, 20);
        QVERIFY(ledger.save());
        QCOMPARE(ledger.takeProblem(), QString());
        QVERIFY(ledger.lastSetAside().isEmpty());
    }
    QCOMPARE(sqlText(path, "PRAGMA user_version"), QString::number(UsageLedger::kSchemaVersion));
    // WAL mode is recorded in the database file, so this fresh connection sees what the ledger
    // set.
    QCOMPARE(sqlText(path, "PRAGMA journal_mode"), QStringLiteral("wal"));
    // The inner query sorts the names before they are joined. A table added to the layout or taken
    // out of it needs the same change in this list.
    QCOMPARE(sqlText(path,
                     "SELECT group_concat(name) FROM (SELECT name FROM sqlite_schema WHERE type = 'table' "
                     "ORDER BY name)"),
             QStringLiteral(
                 "app_days,app_hours,applications,days,hours,interfaces,net_days,net_hours,networks,saves"));
    const auto store = openStore(path);
    QVERIFY(store);
    QCOMPARE(sums(*store, UsageGrain::Day, QDate(2024, 8, 1), QDate(2024, 8, 1)).at(20240801),
             (std::pair<std::uint64_t, std::uint64_t>{20, 40}));
}

// A writer process saves a minute of 20 interfaces after another and is
// killed at random moments. After each kill the ledger passes its integrity
// check and holds every save the writer reported, plus at most the one it was
// in the middle of.
void TestUsageLedger::killDuringSaveLosesAtMostTheLastMinute()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.db"));
    // The writer is a program of its own, expected in the same folder as this test.
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/usage_ledger_writer");
    QVERIFY(QFileInfo(writer).isExecutable());
    // Each save holds 20 interfaces with 1000 + 10 bytes, so 20200 bytes. The ledger may be ahead
    // of the reports by exactly one such amount.
    constexpr std::uint64_t kSaveBytes = 20 * (1000 + 10);
    std::uint64_t inLedger = 0;
    // The fixed seed repeats the same pauses on every run, though where in a save the kill lands
    // still depends on the machine.
    QRandomGenerator random(14);
    for (int round = 0; round < 12; ++round) {
        QProcess process;
        process.start(writer, {path, QString::number(round)});
        QVERIFY(process.waitForStarted());
        // Let it save for a while, then kill it in the middle of whatever it does.
        QVERIFY(process.waitForReadyRead(10000));
        // Between 5 and 119 ms, as the upper bound is not included.
        QThread::msleep(random.bounded(5, 120));
        // The process gets no chance to close the database or finish a transaction, so the next
        // open has to cope with whatever is on the disk.
        process.kill();
        QVERIFY(process.waitForFinished(10000));
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        std::uint64_t reported = 0;
        // The number is a running total of this process alone, so the last such line replaces the
        // ones before it.
        for (const QByteArray& line : lines) {
            if (line.startsWith("saved "))
                reported = line.mid(6).toULongLong();
        }
        QCOMPARE(sqlText(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
        // In SQL, total gives 0.0 for an empty table where sum would give null. It is a floating
        // point number, but amounts of this size are held exactly.
        const auto total = static_cast<std::uint64_t>(
            sqlText(path, "SELECT total(received) + total(sent) FROM days").toDouble());
        // With 0 before and three saves reported, the ledger may hold 60600 bytes, or 80800 if the
        // kill came after a fourth save was written but before it was reported. Less means a lost
        // save, and an amount in between means half of one.
        QVERIFY2(total == inLedger + reported || total == inLedger + reported + kSaveBytes,
                 qPrintable(QStringLiteral("round %1: ledger %2, before %3, reported %4")
                                .arg(round)
                                .arg(total)
                                .arg(inLedger)
                                .arg(reported)));
        QVERIFY(reported > 0);
        // The measured total is carried on, not the reported one, because a save that was written
        // but not reported stays in the file for the next round.
        inLedger = total;
    }
}

QTEST_GUILESS_MAIN(TestUsageLedger)
#include "tst_usageledger.moc"
