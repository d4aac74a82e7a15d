// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The networks' part of the usage ledger: each interface's bytes filed under
// one network, added up per network and read back by the Usage window's
// store and flowtally-report; an older ledger gains the networks' tables and
// keeps its rows.

#include "Clock.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "SettingsStore.h"
#include "UsageLedger.h"
#include "UsageReport.h"
#include "UsageStore.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace ft;

namespace {

// Both times fall on the same day but in different hours, so the day's totals merge them while the
// hourly rows keep them apart.
const QDateTime kMorning(QDate(2024, 3, 11), QTime(9, 10));
const QDateTime kNoon(QDate(2024, 3, 11), QTime(12, 30));
// The values are key, name, type, UUID and SSID, the order in which the CSV report prints them.
const NetworkRows::Who kHome{u"nm:1111-aaaa"_s, u"Home"_s, u"802-11-wireless"_s, u"1111-aaaa"_s,
                             u"HomeNet"_s};
// The name and the SSID differ on purpose here, so a mix-up of the two fields would show.
const NetworkRows::Who kHotspot{u"nm:2222-bbbb"_s, u"Hotspot"_s, u"802-11-wireless"_s, u"2222-bbbb"_s,
                                u"Phone"_s};
// Bytes without a known network still get a key of their own, which keeps the networks' sums equal
// to the interfaces'. Type, UUID and SSID stay empty.
const NetworkRows::Who kUnknown{u"*unknown"_s, u"unknown"_s, {}, {}, {}};

// Files one update's bytes of an interface the way the recorder does: the
// interface's row and its network's.
void file(UsageLedger& ledger, const QDateTime& when, const QString& name, const NetworkRows::Who& who,
          std::uint64_t received, std::uint64_t sent)
{
    ledger.add(when, name, InterfaceKind::Hardware, received, sent);
    ledger.addNetwork(when, who, name, received, sent);
}

// Prints the reason and returns null on failure. The caller has to check the pointer, because
// QVERIFY can only end the test function it stands in.
std::unique_ptr<UsageStore> openStore(const QString& path)
{
    UsageStore::OpenError error = UsageStore::OpenError::None;
    QString why;
    auto store = UsageStore::open(path, &error, &why);
    if (!store)
        qWarning("%s", qPrintable(why));
    return store;
}

// What one run of the report leaves behind: its exit code and the text of its two output streams,
// kept apart so that a test can require one of them to be empty.
struct Report
{
    int code = 0;
    QString out;
    QString err;
};

// Runs the report inside the test process, with its output going into strings. The date passed in
// stands for today, so the results do not depend on the day the test is run.
Report report(const QStringList& args)
{
    Report r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.code = runUsageReport(args, QString(), QDate(2024, 3, 11), out, err);
    return r;
}

} // namespace

class TestNetworkRows : public QObject
{
    Q_OBJECT

private slots:
    void networksSplitTheInterfaces();
    void olderLedgerGainsNetworks();
    void reportNetworks();
    void planOfNetworks();
};

void TestNetworkRows::networksSplitTheInterfaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"usage.db"_s);
    UsageLedger ledger(path);
    // wlan0 switches from Home to the hotspot and back; eth0 has no known
    // network. Two saves, the second adding to rows the first wrote.
    file(ledger, kMorning, u"wlan0"_s, kHome, 1000, 100);
    file(ledger, kMorning, u"wlan0"_s, kHotspot, 300, 30);
    // eth0 has bytes in the same hour as wlan0, so a filter that ignored the interface would show
    // in the sums below.
    file(ledger, kMorning, u"eth0"_s, kUnknown, 7, 8);
    QVERIFY(ledger.save());
    file(ledger, kNoon, u"wlan0"_s, kHome, 5, 6);
    file(ledger, kNoon, u"wlan0"_s, kHotspot, 0, 0); // nothing moved: no row
    QVERIFY(ledger.save());
    QVERIFY(ledger.takeProblem().isEmpty());

    const auto store = openStore(path);
    QVERIFY(store);
    // Home, Hotspot and the unknown network. The second save added to the existing networks and
    // made no duplicates.
    QCOMPARE(store->networks().size(), 3);
    const UsageNetwork* hotspot = store->findNetwork(u"2222-BBBB"_s); // a UUID in any case
    QVERIFY(hotspot);
    QCOMPARE(hotspot->name, u"Hotspot"_s);
    QCOMPARE(hotspot->ssid, u"Phone"_s);
    // The same lookup also takes a name, and gives null below when nothing matches.
    QCOMPARE(store->findNetwork(u"Home"_s)->key, kHome.key);
    QVERIFY(!store->findNetwork(u"Office"_s));

    const QDate day = kNoon.date();
    QString why;
    QList<NetworkUsage> all;
    // An empty filter covers every interface.
    QVERIFY2(store->networkUsage(day, day, {}, all, &why), qPrintable(why));
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].network.name, u"Home"_s); // most used first
    // 1000 from the first save and 5 from the second: the later save adds to the row instead of
    // replacing it.
    QCOMPARE(all[0].received, 1005u);
    QCOMPARE(all[0].sent, 106u);
    QCOMPARE(all[1].network.name, u"Hotspot"_s);
    // 300 + 30 from the morning; the update of zero bytes changed nothing.
    QCOMPARE(all[1].total(), 330u);
    QCOMPARE(all[2].network.key, kUnknown.key);

    UsageFilter wlan{UsageFilter::Scope::One, u"wlan0"_s, 0, {}};
    QList<NetworkUsage> onWlan;
    QVERIFY(store->networkUsage(day, day, wlan, onWlan, &why));
    QCOMPARE(onWlan.size(), 2);
    // Home's 1005 + 106 and the hotspot's 330. The unknown network's 15 bytes went over eth0 and
    // are filtered out.
    QCOMPARE(onWlan[0].total() + onWlan[1].total(), 1441u);

    // A network's own rows, hour by hour: the morning's switch is split,
    // and the networks of an hour add up to the interface's hour.
    for (const auto& [network, morning, noon] :
         {std::tuple{kHome.key, 1100u, 11u}, std::tuple{kHotspot.key, 330u, 0u}}) {
        // The filter wants the store's own id of the network, not its key, so the id is looked up
        // first. Interface and network then apply together.
        UsageFilter only = wlan;
        for (const UsageNetwork& n : store->networks())
            if (n.key == network)
                only.network = n.id;
        QList<UsageCell> cells;
        QVERIFY(store->cells(UsageGrain::Hour, day, day, only, cells, &why));
        std::uint64_t atMorning = 0;
        std::uint64_t atNoon = 0;
        // The last two decimal digits of an hourly cell's key are the hour. All hours other than 9
        // go into the noon sum, so bytes filed under a wrong hour would make one of the sums fail.
        for (const UsageCell& c : cells)
            (c.key % 100 == 9 ? atMorning : atNoon) += c.received + c.sent;
        QCOMPARE(atMorning, std::uint64_t{morning});
        QCOMPARE(atNoon, std::uint64_t{noon});
    }
    QList<UsageCell> interfaceHours;
    QVERIFY(store->cells(UsageGrain::Hour, day, day, wlan, interfaceHours, &why));
    QCOMPARE(interfaceHours.size(), 2);
    // The interface's own row for 9 o'clock: Home's 1100 plus the hotspot's 330. Cells come in
    // order of time, so the morning is first.
    QCOMPARE(interfaceHours[0].received + interfaceHours[0].sent, 1430u);
}

// Writes a ledger, strips it back to the older layout, then opens it once for reading and once for
// writing. Each block closes its handle before the next one opens the file.
void TestNetworkRows::olderLedgerGainsNetworks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"usage.db"_s);
    {
        // A ledger as the program wrote it before networks were kept.
        UsageLedger old(path);
        old.add(kMorning, u"eth0"_s, InterfaceKind::Hardware, 777, 888);
        QVERIFY(old.save());
    }
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // Dropping the three tables and setting the version back to 3 together make the file look
    // older. With the version left alone, the ledger would have no sign that it needs upgrading.
    QCOMPARE(sqlite3_exec(db,
                          "DROP TABLE networks; DROP TABLE net_hours; DROP TABLE net_days; "
                          "PRAGMA user_version = 3;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    {
        const auto store = openStore(path);
        QVERIFY(store);
        QVERIFY(store->networks().isEmpty());
        QList<NetworkUsage> none;
        QString why;
        // Reading a ledger without these tables succeeds with an empty result, so the reader does
        // not depend on a writer having upgraded the file first.
        QVERIFY(store->networkUsage(kMorning.date(), kMorning.date(), {}, none, &why));
        QVERIFY(none.isEmpty());
    }

    // Opened for writing this time: the older file gains the networks' tables and takes new rows
    // for both the interface and its network.
    UsageLedger ledger(path);
    file(ledger, kNoon, u"eth0"_s, kHome, 10, 20);
    QVERIFY(ledger.save());
    QVERIFY2(ledger.takeProblem().isEmpty(), "the older ledger is brought up to date, not set aside");
    // Setting the old file aside and starting a new one would also leave a working ledger, but
    // without its history.
    QVERIFY(ledger.lastSetAside().isEmpty());
    const auto store = openStore(path);
    QVERIFY(store);
    QList<UsageCell> cells;
    QString why;
    QVERIFY(store->cells(UsageGrain::Day, kNoon.date(), kNoon.date(), {}, cells, &why));
    QCOMPARE(cells.size(), 1);
    // 777 from before the upgrade plus 10 after it, in the same day's row.
    QCOMPARE(cells[0].received, 787u);
    QList<NetworkUsage> networks;
    QVERIFY(store->networkUsage(kNoon.date(), kNoon.date(), {}, networks, &why));
    QCOMPARE(networks.size(), 1);
    // Only the new 10 + 20 bytes. The older 1665 were filed without a network and are not credited
    // to one afterwards.
    QCOMPARE(networks[0].total(), 30u);
}

void TestNetworkRows::reportNetworks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"usage.db"_s);
    {
        UsageLedger ledger(path);
        file(ledger, kMorning, u"wlan0"_s, kHome, 1000, 100);
        file(ledger, kNoon, u"wlan0"_s, kHotspot, 300, 30);
        file(ledger, kNoon, u"eth0"_s, kUnknown, 7, 8);
        QVERIFY(ledger.save());
    }
    Report r = report({u"--db"_s, path, u"--networks"_s, u"--csv"_s});
    QCOMPARE(r.code, 0);
    // Rows run from the most used to the least, 1100, 330 and 15 bytes, and the empty fields of
    // the unknown network keep their commas.
    QCOMPARE(r.out, u"network,name,type,uuid,ssid,from,to,received,sent\n"
                    "nm:1111-aaaa,Home,802-11-wireless,1111-aaaa,HomeNet,2024-03-11,2024-03-11,1000,100\n"
                    "nm:2222-bbbb,Hotspot,802-11-wireless,2222-bbbb,Phone,2024-03-11,2024-03-11,300,30\n"
                    "*unknown,unknown,,,,2024-03-11,2024-03-11,7,8\n"_s);

    r = report({u"--db"_s, path, u"--networks"_s, u"--interface"_s, u"eth0"_s, u"--json"_s});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(u"\"view\": \"networks\""_s), qPrintable(r.out));
    QVERIFY2(r.out.contains(u"{\"key\": \"*unknown\", \"name\": \"unknown\", \"type\": \"\", \"uuid\": \"\", "
                            "\"ssid\": \"\", \"received\": 7, \"sent\": 8}"_s),
             qPrintable(r.out));
    // The interface filter drops the other networks altogether instead of listing them with zeros.
    QVERIFY(!r.out.contains(u"Home"_s));

    // One network's hours: its bytes and no other's.
    r = report({u"--db"_s, path, u"--network"_s, u"2222-bbbb"_s, u"--hours"_s, u"--csv"_s});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(u"2024-03-11 12:00,2024-03-11,2024-03-11,,total,300,30\n"_s), qPrintable(r.out));
    // Home moved 1100 bytes in this hour, but the hotspot none. The hour is still listed, with
    // zeros.
    QVERIFY2(r.out.contains(u"2024-03-11 09:00,2024-03-11,2024-03-11,,total,0,0\n"_s), qPrintable(r.out));

    // Each case pairs wrong arguments with the exit code and a piece of the message that must name
    // the cause.
    const struct
    {
        QStringList args;
        int code;
        const char* error;
    } bad[] = {
        {{u"--network"_s, u"Office"_s}, 2, "no network named \"Office\""},
        {{u"--networks"_s, u"--hours"_s}, 2, "--networks shows whole days"},
        {{u"--networks"_s, u"--apps"_s}, 2, "cannot be combined with --apps"},
        {{u"--apps"_s, u"--network"_s, u"Home"_s}, 2, "--apps covers every network"},
        {{u"--network"_s}, 2, "--network needs a value"},
    };
    for (const auto& c : bad) {
        // The path goes in front, so that a closing --network really is the last argument and has
        // no value after it.
        r = report(QStringList{u"--db"_s, path} + c.args);
        QCOMPARE(r.code, c.code);
        QVERIFY2(r.err.contains(QLatin1String(c.error)), qPrintable(r.err));
        // A refused request must leave standard output empty, or a script could take partial
        // output for a result.
        QVERIFY(r.out.isEmpty());
    }
}

void TestNetworkRows::planOfNetworks()
{
    // A plan of the hotspot counts it on whichever interface reached it,
    // saved and waiting bytes alike, and nothing of the other networks.
    QTemporaryDir dir;
    IniFile ini(dir.filePath(u"settings.ini"_s));
    UsageLedger ledger(dir.filePath(u"usage.db"_s));
    ManualClock clock(kNoon);
    file(ledger, kMorning, u"wlan0"_s, kHome, 1000, 100);
    file(ledger, kMorning, u"wlan0"_s, kHotspot, 300, 30);
    file(ledger, kMorning, u"usb0"_s, kHotspot, 4000, 400);
    QVERIFY(ledger.save());
    file(ledger, kNoon, u"wlan0"_s, kHotspot, 20, 2); // not saved yet
    file(ledger, kNoon, u"wlan0"_s, kHome, 50000, 5000);

    PlanMonitor monitor(ledger, ini, clock);
    // Supplies the networks in use at the moment through a callback. Here it always answers with
    // the hotspot, which is what marks that choice as current further down.
    monitor.setCurrentNetworks([] { return QList<NetworkRows::Who>{kHotspot}; });
    PlanSettings plan;
    plan.enabled = true;
    plan.allowance = 1000000;
    plan.interfaces = PlanInterfaces::Networks;
    // Networks are chosen by key, so the plan does not care which interface carried the bytes.
    plan.networks = {kHotspot.key};
    QVERIFY(monitor.setPlan(plan));
    QVERIFY(monitor.status().has_value());
    // 4752 bytes: 330 over wlan0 and 4400 over usb0 from the file, and 22 still pending. Home's
    // 1100 saved and 55000 pending bytes stay out.
    QCOMPARE(monitor.status()->usedBytes, std::uint64_t{300 + 30 + 4000 + 400 + 20 + 2});

    // Kept in the settings file and read back the same.
    QStringList problems;
    // Nothing here saves the plan explicitly: setPlan has already written it to the settings.
    const PlanSettings read = SettingsStore(ini).loadPlan(&problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QCOMPARE(read.interfaces, PlanInterfaces::Networks);
    QCOMPARE(read.networks, QStringList{kHotspot.key});

    // The page's choices: the current network first, then the ledger's.
    const QList<PlanMonitor::NetworkChoice> choices = monitor.networkChoices();
    // The hotspot is both in use and in the ledger, but is offered only once.
    QCOMPARE(choices.size(), 2);
    QCOMPARE(choices[0].key, kHotspot.key);
    QVERIFY(choices[0].current);
    QCOMPARE(choices[1].key, kHome.key);
    QVERIFY(!choices[1].current);
}

QTEST_GUILESS_MAIN(TestNetworkRows)
#include "tst_networkrows.moc"
