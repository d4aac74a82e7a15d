// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The applications' side of the ledger: what the connections explain is
// filed per application, the rest of the interfaces' bytes as Other, and
// the two add up to the interfaces' total whatever order the figures come
// in.

#include "AppRecorder.h"
#include "FakeAppTrafficSource.h"
#include "TrafficCounter.h"
#include "UsageLedger.h"
#include "UsageStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace ft;
using namespace Qt::StringLiterals;

// Drives an AppRecorder with invented interface updates and scripted connection readings, saves
// the ledger, then opens the file through UsageStore to see what was written. The constructor
// takes a first reading as its baseline, so each script starts with an empty one. Later readings
// come after a fixed number of updates or on request. Other tests here cover a failed reading, the
// limit on running totals and a ledger from an older layout. The macro lets the growth lists serve
// as columns of the data table.
Q_DECLARE_METATYPE(std::vector<CgroupGrowth>)

namespace {

// One fixed time puts every record on a single day, the only day that read() asks for.
const QDateTime kNoon(QDate(2024, 3, 12), QTime(12, 0));

AppRecorder::Namer testNamer()
{
    // Ids 10 and 11 share a key, so they must merge into one application. An id not listed here is
    // left out of the result, which is how the recorder learns that it has no name.
    return [](const QList<std::uint64_t>& ids) {
        QHash<std::uint64_t, AppIdentity> names;
        for (const std::uint64_t id : ids) {
            if (id == 10)
                names.insert(id, {u"org.example.Up"_s, u"Uploader"_s, u"up-icon"_s});
            else if (id == 11)
                names.insert(id, {u"org.example.Up"_s, u"Uploader"_s, u"up-icon"_s}); // a second start
            else if (id == 20)
                names.insert(id, {u"org.example.Down"_s, u"Downloader"_s, QString()});
        }
        return names;
    };
}

TrafficTick tick(std::uint64_t ethReceived, std::uint64_t ethSent, std::uint64_t loReceived = 0,
                 std::uint64_t loSent = 0)
{
    TrafficTick t;
    t.when = kNoon;
    // An interface without traffic gets no entry at all, rather than one with zeros.
    if (ethReceived || ethSent)
        t.interfaceDeltas.push_back({u"eth0"_s, 6, ethReceived, ethSent});
    if (loReceived || loSent)
        t.interfaceDeltas.push_back({u"lo"_s, 24, loReceived, loSent});
    return t;
}

struct Figures
{
    // The map sorts by key, which fixes the order of the joined text in the comparison; the
    // asterisk puts *other before the letters.
    QMap<QString, std::pair<std::uint64_t, std::uint64_t>> apps; // key -> received, sent
    QString upName;
    QString upIcon;
};

Figures read(const QString& path, bool withLoopback)
{
    Figures f;
    UsageStore::OpenError error = UsageStore::OpenError::None;
    QString why;
    const auto store = UsageStore::open(path, &error, &why);
    // A store that does not open yields empty figures, so the caller's comparison fails instead of
    // a null store being used.
    if (!store)
        return f;
    QList<AppUsage> usage;
    store->applications(kNoon.date(), kNoon.date(), withLoopback, usage, &why);
    for (const AppUsage& u : usage) {
        f.apps[u.key] = {u.received, u.sent};
        if (u.key == u"org.example.Up"_s) {
            f.upName = u.name;
            f.upIcon = u.icon;
        }
    }
    return f;
}

} // namespace

class TestAppRecorder : public QObject
{
    Q_OBJECT

private slots:
    void restMakesTheTotal_data();
    void restMakesTheTotal();
    void failedReadingWaits();
    void totalsStayBounded();
    void oldLedgerGainsApplications();
};

void TestAppRecorder::restMakesTheTotal_data()
{
    QTest::addColumn<std::vector<CgroupGrowth>>("first");
    QTest::addColumn<std::vector<CgroupGrowth>>("second");
    // In the first row 40,000 bytes came in over two readings. Up has 3,000 and Down 9,000 +
    // 5,000, which leaves 23,000 for Other; sent is 20,000 - 2,000 - 100 = 17,900.
    QTest::addColumn<QString>("expected"); // key=received/sent;... over both readings, network only

    // Each reading follows 20 updates of 1,000 bytes in and 500 out on eth0.
    QTest::newRow("apps below the interfaces: the rest is Other")
        << std::vector<CgroupGrowth>{{10, false, 3000, 2000}, {20, false, 9000, 100}}
        << std::vector<CgroupGrowth>{{20, false, 5000, 0}}
        << u"*other=23000/17900;org.example.Down=14000/100;org.example.Up=3000/2000"_s;
    // Received is 1,000 + 2,000 under one key, and the remaining 37,000 go to Other. The empty
    // second reading leaves its whole 20,000 there.
    QTest::newRow("two cgroups of one application add up")
        << std::vector<CgroupGrowth>{{10, false, 1000, 1000}, {11, false, 2000, 500}}
        << std::vector<CgroupGrowth>{} << u"*other=37000/18500;org.example.Up=3000/1500"_s;
    // The first reading explains 25,000 of only 20,000 bytes, so Other gets nothing and 5,000 are
    // carried over. The second leaves 20,000 - 1,000 - 5,000 = 14,000.
    QTest::newRow("apps ahead of the interfaces: taken off the next rest")
        << std::vector<CgroupGrowth>{{20, false, 25000, 0}} << std::vector<CgroupGrowth>{{20, false, 1000, 0}}
        << u"*other=14000/20000;org.example.Down=26000/0"_s;
    // Id 99 has no name, so its 4,000 bytes are not taken off the rest and Other keeps the full
    // count.
    QTest::newRow("an unnamed cgroup is part of the rest")
        << std::vector<CgroupGrowth>{{99, false, 4000, 4000}} << std::vector<CgroupGrowth>{}
        << u"*other=40000/20000"_s;
    // The 700 bytes must not reduce the network's rest. They appear only when the ledger is read
    // with loopback included.
    QTest::newRow("loopback connections are set against loopback")
        << std::vector<CgroupGrowth>{{10, true, 700, 700}} << std::vector<CgroupGrowth>{}
        << u"*other=40000/20000"_s;
}

void TestAppRecorder::restMakesTheTotal()
{
    QFETCH(std::vector<CgroupGrowth>, first);
    QFETCH(std::vector<CgroupGrowth>, second);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"usage.db"_s);
    UsageLedger ledger(path);
    auto fake = std::make_unique<FakeAppTrafficSource>();
    // The fake itself moves into the recorder, so this shared state is the test's remaining way to
    // script readings and count them.
    const auto state = fake->state();
    // The constructor uses up the empty entry; the two rounds of updates below take first and
    // second.
    state->readings = {{}, first, second};
    AppRecorder recorder(ledger, std::move(fake), testNamer());
    QCOMPARE(state->reads, 1); // stock taken at once
    for (int reading = 0; reading < 2; ++reading) {
        // The last update of each round triggers the reading by itself. Twenty updates of 1,000
        // bytes make 20,000 per round.
        for (int i = 0; i < AppRecorder::kUpdatesPerReading; ++i)
            recorder.record(tick(1000, 500, 100, 100));
    }
    QCOMPARE(state->reads, 3);
    // read() opens the file on its own, so pending records must be written first.
    QVERIFY(ledger.save());

    const Figures network = read(path, false);
    QStringList got;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    for (auto it = network.apps.cbegin(); it != network.apps.cend(); ++it) {
        got << u"%1=%2/%3"_s.arg(it.key()).arg(it->first).arg(it->second);
        received += it->first;
        sent += it->second;
    }
    QCOMPARE(got.join(u';'), expected);
    // Whatever was ahead is carried, never dropped or counted twice.
    QCOMPARE(received, 40000u);
    QCOMPARE(sent, 20000u);

    // Loopback: 4,000 each way counted on lo, apps and rest together.
    const Figures all = read(path, true);
    std::uint64_t allReceived = 0;
    for (const auto& bytes : all.apps)
        allReceived += bytes.first;
    // Forty updates with 100 bytes on lo add 4,000, whether an application explains part of them
    // or not.
    QCOMPARE(allReceived, 40000u + 4000u);
    if (all.apps.contains(u"org.example.Up"_s)) {
        QCOMPARE(all.upName, u"Uploader"_s);
        QCOMPARE(all.upIcon, u"up-icon"_s);
    }
}

void TestAppRecorder::failedReadingWaits()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"usage.db"_s);
    UsageLedger ledger(path);
    auto fake = std::make_unique<FakeAppTrafficSource>();
    const auto state = fake->state();
    state->readings = {{}};
    AppRecorder recorder(ledger, std::move(fake), testNamer());
    // Set after construction, so that the baseline succeeds and the failure hits the reading the
    // updates trigger.
    state->failNextReads = 1;
    for (int i = 0; i < AppRecorder::kUpdatesPerReading; ++i)
        recorder.record(tick(1000, 0));
    // A failed reading files nothing, not even as Other. The 20,000 bytes stay with the recorder
    // until a reading can divide them.
    QVERIFY(!ledger.hasPending());
    state->readings = {{{20, false, 15000, 0}}};
    // The retry splits the waiting bytes: 15,000 to Down and the remaining 5,000 to Other.
    recorder.readNow();
    QVERIFY(ledger.save());
    const Figures f = read(path, true);
    QCOMPARE(f.apps.value(u"org.example.Down"_s).first, 15000u);
    QCOMPARE(f.apps.value(QString(ApplicationRows::kOtherKey)).first, 5000u);
}

// However many programs come and go, the totals a scraper sees keep a
// bounded number of keys, and Other always has its own.
void TestAppRecorder::totalsStayBounded()
{
    QTemporaryDir dir;
    UsageLedger ledger(dir.filePath(u"usage.db"_s));
    auto fake = std::make_unique<FakeAppTrafficSource>();
    const auto state = fake->state();
    std::vector<CgroupGrowth> many;
    // Twenty more applications than the totals keep, each with 10 bytes in and 1 out.
    for (std::uint64_t id = 1; id <= AppRecorder::kTotalsKept + 20; ++id)
        many.push_back({id, false, 10, 1});
    state->readings = {{}, many};
    // Each id gets a key of its own, so no two merge and the limit is really exceeded.
    const auto everyone = [](const QList<std::uint64_t>& ids) {
        QHash<std::uint64_t, AppIdentity> names;
        for (const std::uint64_t id : ids)
            names.insert(id, {u"app.%1"_s.arg(id), u"App %1"_s.arg(id), QString()});
        return names;
    };
    AppRecorder recorder(ledger, std::move(fake), everyone);
    recorder.record(tick(100000, 100000));
    QVERIFY(recorder.readNow());
    const auto& totals = recorder.totals();
    QCOMPARE(totals.size(), AppRecorder::kTotalsKept + 2); // and the rest, and Other
    QVERIFY(totals.count(QString(AppRecorder::kMoreKey)) == 1);
    QVERIFY(totals.count(QString(ApplicationRows::kOtherKey)) == 1);
    std::uint64_t received = 0;
    for (const auto& [key, bytes] : totals)
        received += bytes.first;
    // Folding the surplus applications into one key must lose nothing: the keys still add up to
    // the one update's 100,000 bytes.
    QCOMPARE(received, 100000u);
}

void TestAppRecorder::oldLedgerGainsApplications()
{
    // A ledger of the first layout, with a day of traffic on it.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"usage.db"_s);
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // This layout has tables for interfaces, hours and days but none for applications, and its
    // version number is 1. Days are stored as year, month and day in one number, so 20240311 is 11
    // March 2024.
    const char* v1 =
        "CREATE TABLE interfaces(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, kind INTEGER NOT NULL);"
        "CREATE TABLE hours(hour INTEGER NOT NULL, interface INTEGER NOT NULL REFERENCES interfaces(id),"
        " received INTEGER NOT NULL, sent INTEGER NOT NULL, PRIMARY KEY(hour, interface)) WITHOUT ROWID;"
        "CREATE TABLE days(day INTEGER NOT NULL, interface INTEGER NOT NULL REFERENCES interfaces(id),"
        " received INTEGER NOT NULL, sent INTEGER NOT NULL, PRIMARY KEY(day, interface)) WITHOUT ROWID;"
        "INSERT INTO interfaces VALUES(1, 'eth0', 0);"
        "INSERT INTO days VALUES(20240311, 1, 777, 888);"
        "PRAGMA user_version = 1;";
    QCOMPARE(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the store opens the same file, so that no second connection is left on it.
    sqlite3_close(db);

    {
        UsageStore::OpenError error = UsageStore::OpenError::None;
        QString why;
        // Opening for reading must accept the old layout and report no applications, before any
        // ledger has saved to the file.
        const auto store = UsageStore::open(path, &error, &why);
        QVERIFY2(store, qPrintable(why));
        QList<AppUsage> usage;
        QVERIFY2(store->applications(QDate(2024, 3, 11), QDate(2024, 3, 11), true, usage, &why),
                 qPrintable(why));
        QVERIFY2(usage.isEmpty(), "an old ledger has no applications, and that is no error");
    }

    UsageLedger ledger(path);
    // Saving an application's bytes needs a place the first layout lacks, so this save has to
    // extend the file.
    ledger.addApplication(kNoon, {u"org.example.Up"_s, u"Uploader"_s, QString()}, false, 10, 20);
    QVERIFY(ledger.save());
    QVERIFY(ledger.takeProblem().isEmpty());
    UsageStore::OpenError error = UsageStore::OpenError::None;
    QString why;
    const auto store = UsageStore::open(path, &error, &why);
    QVERIFY(store);
    QList<UsageCell> cells;
    // The old day must survive the change: its one row still has 777 bytes received, beside the
    // new application's figures.
    QVERIFY(store->cells(UsageGrain::Day, QDate(2024, 3, 11), QDate(2024, 3, 11), {}, cells, &why));
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells[0].received, 777u);
    QCOMPARE(read(path, false).apps.value(u"org.example.Up"_s),
             (std::pair<std::uint64_t, std::uint64_t>{10, 20}));
}

QTEST_GUILESS_MAIN(TestAppRecorder)
#include "tst_apprecorder.moc"
