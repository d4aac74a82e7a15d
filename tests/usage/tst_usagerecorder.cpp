// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Clock.h"
#include "ErrorLog.h"
#include "FakeAppTrafficSource.h"
#include "FakeCounterSource.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "SettingsStore.h"
#include "TrafficService.h"
#include "UsageLedger.h"
#include "UsageRecorder.h"
#include "UsageStore.h"

#include <sqlite3.h>

#include "../tools/TrafficRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace ft;

// The recorder without any window: the service's counted updates go to the
// ledger, and whatever happens to the ledger file, the periods are counted
// and saved as if it were not there.
class TestUsageRecorder : public QObject
{
    Q_OBJECT

private slots:
    void planFollowsTheTrafficLive();
    void turnsKeepPeriodsAndLedgerEqual();
    void damagedLedgerLeavesThePeriodsAlone_data();
    void damagedLedgerLeavesThePeriodsAlone();
    void badPlanSettingsAreLoggedOnce();
    void applicationsStopWhenSwitchedOff();
    void killBetweenTheTwoWritesIsLevelledAtStart();
    void lockedLedgerKeepsItsBytesInTheRecoveryFile();
    void applicationsFollowTheSwitchAtOnce();
};

namespace {

// The service over one link, eth0, whose counters the test moves, and the
// recorder.
struct Rig : ft::test::ServiceRig<ManualClock>
{
    std::optional<UsageRecorder> recorder;
    // The ledger the last restart levelled settings.ini with, which the
    // recorder goes on with, as in the program.
    std::unique_ptr<UsageLedger> levelled;

    Rig() : ServiceRig(QDateTime(QDate(2026, 5, 20), QTime(10, 30)))
    {
        counters->links = {FakeCounterSource::link(QStringLiteral("eth0"), 2)};
    }
    QString ledgerPath() const { return dir.filePath(QStringLiteral("usage.db")); }
    void start()
    {
        makeService();
        recorder.emplace(*service, *ini, clock, *reporter, std::move(levelled));
        recorder->start();
        service->start();
    }
    // Traffic on eth0, counted by the update after the one that reads it.
    void traffic(std::uint64_t received, std::uint64_t sent)
    {
        counters->links[0].received += received;
        counters->links[0].sent += sent;
        service->update();
        service->update();
    }
    // The program ends without a word (a kill): nothing more is saved.
    void kill()
    {
        recorder.reset();
        service.reset();
    }
    // A start as the program makes it, from the files on disk.
    void restart()
    {
        levelled = levelSettingsWithLedger(settings.SettingsPath, *reporter);
        ini.emplace(settings.SettingsPath);
        history = TrafficHistory();
        SettingsStore(*ini).load(settings, history, clock, *reporter);
        start();
    }
    // The ledger's received and sent bytes of today.
    std::pair<std::uint64_t, std::uint64_t> ledgerToday() const
    {
        UsageStore::OpenError error;
        QString why;
        const auto store = UsageStore::open(ledgerPath(), &error, &why);
        QList<UsageCell> cells;
        const QDate today = clock.now().date();
        std::pair<std::uint64_t, std::uint64_t> bytes{0, 0};
        if (store && store->cells(UsageGrain::Day, today, today, {}, cells, &why)) {
            for (const UsageCell& c : cells) {
                bytes.first += c.received;
                bytes.second += c.sent;
            }
        }
        return bytes;
    }
    QString saved(const char* key) const
    {
        return IniFile(settings.SettingsPath)
            .ReadIniString(QStringLiteral("HYSTORY"), QLatin1String(key), QString());
    }
};

} // namespace

// A plan's figures follow the counting within a second, with no ledger save
// in between: the 80 % alert comes within five seconds of the threshold, and
// the plan's use (what the overlay's plan line and the metrics show) equals
// the periods' bytes of the same links at that moment.
void TestUsageRecorder::planFollowsTheTrafficLive()
{
    Rig rig;
    rig.start();
    PlanSettings plan;
    plan.enabled = true;
    plan.allowance = 1'000'000;
    plan.interfaces = PlanInterfaces::Chosen;
    plan.chosen = {QStringLiteral("eth0")};
    QVERIFY(rig.recorder->planMonitor().setPlan(plan));
    QList<int> alerts;
    connect(&rig.recorder->planMonitor(), &PlanMonitor::alert, this, [&](const PlanAlert& a) {
        if (a.kind == PlanAlert::Kind::Threshold)
            alerts.append(a.threshold);
    });

    rig.traffic(300'000, 100'000);              // 40 %
    rig.counters->links[0].received += 450'000; // to 85 %
    int updates = 0;
    while (alerts.isEmpty() && updates < 20) { // five seconds of updates
        rig.clock.set(rig.clock.now().addMSecs(250));
        rig.service->update();
        ++updates;
    }
    QCOMPARE(alerts, QList<int>{80});
    QVERIFY(rig.recorder->ledger().hasPending()); // no save was needed
    const std::optional<PlanStatus>& status = rig.recorder->planMonitor().status();
    QVERIFY(status.has_value());
    QCOMPARE(static_cast<double>(status->usedBytes), rig.history.RecvToday + rig.history.SentToday);
    QCOMPARE(status->usedBytes, std::uint64_t{850'000});
}

// Traffic at over 100 MB/s while the clock passes midnight into New Year's
// Eve and then New Year (a day's, a month's and a year's end at once): the
// bytes of each update that turns a period over crossed before the turn, so
// the old day and month keep them. At every moment Today and the ledger's
// earlier days make Total, Month and Last make Total, and the ledger's days
// equal the periods, to the byte.
void TestUsageRecorder::turnsKeepPeriodsAndLedgerEqual()
{
    Rig rig;
    rig.clock.set(QDateTime(QDate(2025, 12, 30), QTime(23, 59, 50)));
    rig.history.DateToday = rig.clock.now();
    rig.history.DateMonth = 12;
    rig.history.DateLast = 11;
    rig.start();

    // What the ledger holds per day, saved rows and pending bytes alike.
    const auto ledgerDays = [&] {
        QMap<QDate, double> days;
        rig.recorder->ledger().forEachPending(
            [&](std::int64_t hour, const QString&, InterfaceKind, std::uint64_t received, std::uint64_t) {
                days[usageDayFromKey(hour / 100)] += static_cast<double>(received);
            });
        UsageStore::OpenError error;
        QString why;
        if (const auto store = UsageStore::open(rig.ledgerPath(), &error, &why)) {
            QList<UsageCell> cells;
            if (store->cells(UsageGrain::Day, QDate(2025, 12, 1), QDate(2026, 1, 31), {}, cells, &why)) {
                for (const UsageCell& c : cells)
                    days[usageDayFromKey(c.key)] += static_cast<double>(c.received);
            }
        }
        return days;
    };
    const auto check = [&] {
        const QMap<QDate, double> days = ledgerDays();
        double earlier = 0;
        double all = 0;
        for (auto it = days.cbegin(); it != days.cend(); ++it) {
            all += it.value();
            if (it.key() < rig.history.DateToday.date())
                earlier += it.value();
        }
        const TrafficHistory& h = rig.history;
        QCOMPARE(h.RecvToday + earlier, h.RecvTotal);
        QCOMPARE(h.RecvMonth + h.RecvLast, h.RecvTotal);
        QCOMPARE(days.value(h.DateToday.date()), h.RecvToday);
        QCOMPARE(all, h.RecvTotal);
    };

    std::uint64_t step = 27'000'001; // bytes per 250 ms update, a little over 100 MB/s
    const auto run = [&](int updates) {
        for (int i = 0; i < updates; ++i) {
            rig.counters->links[0].received += step++;
            rig.clock.set(rig.clock.now().addMSecs(250));
            rig.service->update();
            if (i % 23 == 0)
                rig.service->saveHistory(); // some days saved, some pending
            check();
            if (QTest::currentTestFailed())
                return;
        }
    };
    run(80); // midnight into New Year's Eve
    QCOMPARE(rig.history.DateToday.date(), QDate(2025, 12, 31));
    rig.clock.set(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 50)));
    run(80); // New Year
    QCOMPARE(rig.history.DateToday.date(), QDate(2026, 1, 1));
    QCOMPARE(int(rig.history.DateMonth), 1);
    QVERIFY(rig.history.RecvLast > 0);
    rig.service->shutDown();
    check();
    QCOMPARE(rig.history.RecvTotal, static_cast<double>(rig.counters->links[0].received));
    QVERIFY(rig.prompt.asked.isEmpty());
}

void TestUsageRecorder::damagedLedgerLeavesThePeriodsAlone_data()
{
    QTest::addColumn<QString>("damage");
    // Found by the start that brings settings.ini level with the ledger.
    QTest::addColumn<bool>("atRestart");
    QTest::newRow("not a database") << QStringLiteral("text") << false;
    QTest::newRow("a folder in its place") << QStringLiteral("folder") << false;
    QTest::newRow("not a database at a restart") << QStringLiteral("text") << true;
}

void TestUsageRecorder::damagedLedgerLeavesThePeriodsAlone()
{
    QFETCH(QString, damage);
    QFETCH(bool, atRestart);
    Rig rig;
    if (atRestart) {
        rig.start();
        QVERIFY(rig.service->saveHistory());
        rig.kill();
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(rig.ledgerPath() + suffix);
    }
    if (damage == QLatin1String("text")) {
        QFile file(rig.ledgerPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("this is no database\n").repeated(500));
    } else {
        QVERIFY(QDir().mkpath(rig.ledgerPath() + QStringLiteral("/inside")));
    }
    if (atRestart)
        rig.restart();
    else
        rig.start();
    rig.traffic(7000, 3000);
    QVERIFY(rig.service->saveHistory());
    rig.traffic(500, 100);
    rig.service->shutDown();

    // The periods are whole, in memory and in the file.
    QCOMPARE(rig.history.RecvToday, 7500.0);
    QCOMPARE(rig.history.SentTotal, 3100.0);
    QCOMPARE(rig.saved("RecvToday"), QStringLiteral("7500"));
    QCOMPARE(rig.saved("SentTotal"), QStringLiteral("3100"));
    // The damage was said once, not at every save (also when the start that
    // levels settings.ini found it).
    QCOMPARE(std::count_if(rig.prompt.asked.begin(), rig.prompt.asked.end(),
                           [&rig](const auto& box) { return box.text.contains(rig.ledgerPath()); }),
             1);
    if (damage == QLatin1String("folder")) {
        // Not a file of the program's own: left where it is, and named.
        QVERIFY(rig.recorder->ledger().lastSetAside().isEmpty());
        QVERIFY2(rig.prompt.asked.front().text.contains(QLatin1String("folder")),
                 qPrintable(rig.prompt.asked.front().text));
        return;
    }
    // A damaged file was put aside for a new ledger that holds the traffic.
    QVERIFY(!rig.recorder->ledger().lastSetAside().isEmpty());
    UsageStore::OpenError error;
    QString why;
    const auto store = UsageStore::open(rig.ledgerPath(), &error, &why);
    QVERIFY2(store, qPrintable(why));
    QList<UsageCell> cells;
    const QDate today = rig.clock.now().date();
    QVERIFY(store->cells(UsageGrain::Day, today, today, {}, cells, &why));
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells.front().received, 7500u);
    QCOMPARE(cells.front().sent, 3100u);
}

// A [PLAN] value the program cannot use is written to the log once, naming
// the value it counts with instead; it asks nothing, and saves do not repeat it.
void TestUsageRecorder::badPlanSettingsAreLoggedOnce()
{
    Rig rig;
    QFile file(rig.settings.SettingsPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[PLAN]\nEnabled=1\nBillingDay=32\nAllowance=1000000\n");
    file.close();
    rig.start();
    rig.traffic(100, 10);
    QVERIFY(rig.service->saveHistory());
    rig.service->shutDown();

    QFile log(rig.dir.filePath(QStringLiteral("bandwidth.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    QList<QByteArray> planLines;
    for (const QByteArray& line : lines)
        if (line.contains("[PLAN]"))
            planLines << line;
    QCOMPARE(planLines.size(), 1);
    QVERIFY2(planLines.front().contains("BillingDay") && planLines.front().contains("\"32\"") &&
                 planLines.front().contains("1 is used instead"),
             planLines.front().constData());
    QVERIFY(rig.prompt.asked.isEmpty());
}

// Switched off while the program runs: what was read until the next save
// is filed, nothing after it, and the interfaces go on being recorded.
void TestUsageRecorder::applicationsStopWhenSwitchedOff()
{
    Rig rig;
    rig.start();
    auto fake = std::make_unique<FakeAppTrafficSource>();
    const auto state = fake->state();
    state->readings = {{}, {{7, false, 400, 100}}, {{7, false, 5000, 5000}}};
    rig.recorder->recordApplications(std::move(fake), [](const QList<std::uint64_t>& ids) {
        QHash<std::uint64_t, AppIdentity> names;
        for (const std::uint64_t id : ids)
            names.insert(id, {QStringLiteral("org.example.Up"), QStringLiteral("Up"), QString()});
        return names;
    });
    rig.traffic(10000, 10000);
    QVERIFY(rig.ini->WriteIniString(QStringLiteral("APPLICATIONS"), QStringLiteral("Record"),
                                    QStringLiteral("0")));
    QVERIFY(rig.service->saveHistory());
    QVERIFY(rig.recorder->applications() == nullptr);
    rig.traffic(9000, 9000);
    QVERIFY(rig.service->saveHistory());
    QCOMPARE(state->reads, 2); // the stock and the one before the switch took effect

    UsageStore::OpenError error;
    QString why;
    const auto store = UsageStore::open(rig.ledgerPath(), &error, &why);
    QVERIFY2(store, qPrintable(why));
    QList<AppUsage> apps;
    const QDate today = rig.clock.now().date();
    QVERIFY(store->applications(today, today, true, apps, &why));
    QCOMPARE(apps.size(), 2);
    QCOMPARE(apps[0].received, 400u);
    QCOMPARE(apps[1].received, 9600u); // Other: the rest of the first 10,000 only
    QList<UsageCell> cells;
    QVERIFY(store->cells(UsageGrain::Day, today, today, {}, cells, &why));
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells[0].received, 19000u);
}

// A kill after the ledger's write and before settings.ini's leaves the
// ledger a save ahead; the next start takes that save's periods into
// settings.ini, so both hold the same bytes and none is counted twice.
void TestUsageRecorder::killBetweenTheTwoWritesIsLevelledAtStart()
{
    Rig rig;
    rig.history.DateTotal = rig.clock.now();
    rig.start();
    rig.traffic(7000, 3000);
    QVERIFY(rig.service->saveHistory());
    QCOMPARE(rig.ledgerToday(), std::make_pair(std::uint64_t{7000}, std::uint64_t{3000}));
    rig.traffic(500, 100);
    // The save's first half: the ledger with its mark, then the kill.
    emit rig.service->savingHistory(rig.service->takeSaveNumber());
    rig.kill();
    QCOMPARE(rig.saved("RecvToday"), QStringLiteral("7000"));
    QCOMPARE(rig.ledgerToday(), std::make_pair(std::uint64_t{7500}, std::uint64_t{3100}));

    rig.restart();
    QCOMPARE(rig.saved("RecvToday"), QStringLiteral("7500"));
    QCOMPARE(rig.saved("SentToday"), QStringLiteral("3100"));
    QCOMPARE(rig.history.RecvTotal, 7500.0);
    // A start that finds the two level changes nothing.
    rig.traffic(20, 10);
    QVERIFY(rig.service->saveHistory());
    rig.kill();
    rig.restart();
    QCOMPARE(rig.saved("RecvToday"), QStringLiteral("7520"));
    QCOMPARE(rig.ledgerToday(), std::make_pair(std::uint64_t{7520}, std::uint64_t{3110}));
    // A settings file of another history (put back from a backup) is not
    // overwritten by the ledger.
    rig.traffic(1, 1);
    emit rig.service->savingHistory(rig.service->takeSaveNumber());
    rig.kill();
    IniFile(rig.settings.SettingsPath)
        .writeIniStrings(QStringLiteral("HYSTORY"), {{QStringLiteral("RecvToday"), QStringLiteral("42")},
                                                     {QStringLiteral("SaveNumber"), QStringLiteral("1")}});
    rig.restart();
    QCOMPARE(rig.saved("RecvToday"), QStringLiteral("42"));
    QVERIFY2(rig.prompt.asked.isEmpty(), qPrintable(rig.prompt.asked.value(0).text));
}

// A ledger locked by another process: the bytes it cannot take go to the
// recovery file beside it (and the failure is shown once); a kill then loses
// nothing, the next start adds them to the ledger once, and a later start
// does not add them again.
void TestUsageRecorder::lockedLedgerKeepsItsBytesInTheRecoveryFile()
{
    Rig rig;
    rig.history.DateTotal = rig.clock.now();
    rig.start();
    rig.traffic(7000, 3000);
    QVERIFY(rig.service->saveHistory());
    sqlite3* holder = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(rig.ledgerPath()).constData(), &holder), SQLITE_OK);
    QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    rig.traffic(500, 100);
    QVERIFY(rig.service->saveHistory()); // settings.ini is written regardless
    for (const auto& a : rig.prompt.asked)
        qWarning("ASKED %s", qPrintable(a.text));
    QCOMPARE(rig.prompt.asked.size(), 1);
    QVERIFY2(rig.prompt.asked.front().text.contains(QLatin1String("locked")),
             qPrintable(rig.prompt.asked.front().text));
    const QString recovery = rig.ledgerPath() + QStringLiteral(".recovery");
    QVERIFY(QFileInfo::exists(recovery));
    rig.kill();
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    rig.restart();
    QCOMPARE(rig.saved("RecvToday"), QStringLiteral("7500"));
    QVERIFY(rig.service->saveHistory());
    QCOMPARE(rig.ledgerToday(), std::make_pair(std::uint64_t{7500}, std::uint64_t{3100}));
    QVERIFY(!QFileInfo::exists(recovery));
    // A recovery file whose ledger has moved on since (a kill came after the
    // save and before its removal) is dropped, not added a second time.
    rig.kill();
    {
        QFile stale(recovery);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("flowtally-usage-recovery 1\nledger 1\nmark 2 1 \nhour 2026052010 1 500 100 eth0\nend\n");
    }
    rig.restart();
    QVERIFY(!QFileInfo::exists(recovery));
    QVERIFY(rig.service->saveHistory());
    QCOMPARE(rig.ledgerToday(), std::make_pair(std::uint64_t{7500}, std::uint64_t{3100}));
}

// The settings dialog's switch takes effect at once: off, the next readings
// are not taken and nothing of applications is recorded; on, a new source
// starts from its own stock.
void TestUsageRecorder::applicationsFollowTheSwitchAtOnce()
{
    Rig rig;
    rig.start();
    std::vector<std::shared_ptr<FakeAppTrafficSource::State>> sources;
    rig.recorder->setApplicationSource(
        [&sources] {
            auto fake = std::make_unique<FakeAppTrafficSource>();
            fake->state()->readings = {{}, {{7, false, 300, 30}}};
            sources.push_back(fake->state());
            return fake;
        },
        [](const QList<std::uint64_t>& ids) {
            QHash<std::uint64_t, AppIdentity> names;
            for (const std::uint64_t id : ids)
                names.insert(id, {QStringLiteral("org.example.Up"), QStringLiteral("Up"), QString()});
            return names;
        });
    QVERIFY(rig.recorder->recordsApplications());
    QCOMPARE(sources.size(), 1u);

    QCOMPARE(SettingsStore(*rig.ini).saveApplicationsRecorded(false), 0);
    rig.recorder->followApplicationsSetting();
    QVERIFY(!rig.recorder->recordsApplications());
    rig.traffic(40000, 40000);
    QVERIFY(rig.service->saveHistory());
    QCOMPARE(sources[0]->reads, 1); // the stock only

    UsageStore::OpenError error;
    QString why;
    const QDate today = rig.clock.now().date();
    QList<AppUsage> apps;
    {
        const auto store = UsageStore::open(rig.ledgerPath(), &error, &why);
        QVERIFY2(store, qPrintable(why));
        QVERIFY(store->applications(today, today, true, apps, &why));
        QVERIFY(apps.isEmpty());
    }

    QCOMPARE(SettingsStore(*rig.ini).saveApplicationsRecorded(true), 0);
    rig.recorder->followApplicationsSetting();
    QVERIFY(rig.recorder->recordsApplications());
    QCOMPARE(sources.size(), 2u);
    rig.traffic(20000, 20000);
    QVERIFY(rig.service->saveHistory());
    const auto store = UsageStore::open(rig.ledgerPath(), &error, &why);
    QVERIFY2(store, qPrintable(why));
    QVERIFY(store->applications(today, today, true, apps, &why));
    QCOMPARE(apps.size(), 2);
    QCOMPARE(apps[0].received, 300u);
    QCOMPARE(apps[0].received + apps[1].received, 20000u); // only what came after the switch
}

QTEST_GUILESS_MAIN(TestUsageRecorder)
#include "tst_usagerecorder.moc"
