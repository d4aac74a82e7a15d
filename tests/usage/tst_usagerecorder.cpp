#include "Clock.h"
#include "ErrorLog.h"
#include "FakeAppTrafficSource.h"
#include "FakeCounterSource.h"
#include "IniFile.h"
#include "TrafficService.h"
#include "UsageLedger.h"
#include "UsageRecorder.h"
#include "UsageStore.h"

#include "../tools/ScriptedPrompt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
    void damagedLedgerLeavesThePeriodsAlone_data();
    void damagedLedgerLeavesThePeriodsAlone();
    void applicationsStopWhenSwitchedOff();
};

namespace {

struct Rig
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 5, 20), QTime(10, 30))};
    AppSettings settings;
    TrafficHistory history;
    ScriptedPrompt prompt;
    std::optional<IniFile> ini;
    std::optional<ErrorLog> log;
    std::optional<ErrorReporter> reporter;
    std::shared_ptr<FakeCounterSource::State> counters = std::make_shared<FakeCounterSource::State>();
    std::optional<TrafficService> service;
    std::optional<UsageRecorder> recorder;

    Rig()
    {
        settings.Interface = 1;
        settings.SettingsPath = dir.filePath(QStringLiteral("settings.ini"));
        history.DateToday = clock.now();
        history.DateMonth = 5;
        ini.emplace(settings.SettingsPath);
        log.emplace(dir.path(), clock);
        reporter.emplace(*log, prompt);
        counters->links = {FakeCounterSource::link(QStringLiteral("eth0"), 2)};
    }
    QString ledgerPath() const { return dir.filePath(QStringLiteral("usage.db")); }
    void start()
    {
        service.emplace(TrafficService::Parts{settings, history, *ini, clock, *reporter,
                                              std::make_unique<FakeCounterSource>(counters)});
        recorder.emplace(*service, *ini, clock, *reporter);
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
    QString saved(const char* key) const
    {
        return IniFile(settings.SettingsPath)
            .ReadIniString(QStringLiteral("HYSTORY"), QLatin1String(key), QString());
    }
};

} // namespace

void TestUsageRecorder::damagedLedgerLeavesThePeriodsAlone_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << QStringLiteral("text");
    QTest::newRow("a folder in its place") << QStringLiteral("folder");
}

void TestUsageRecorder::damagedLedgerLeavesThePeriodsAlone()
{
    QFETCH(QString, damage);
    Rig rig;
    if (damage == QLatin1String("text")) {
        QFile file(rig.ledgerPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("this is no database\n").repeated(500));
    } else {
        QVERIFY(QDir().mkpath(rig.ledgerPath() + QStringLiteral("/inside")));
    }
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
    // The damage was said once, not at every save, and the damaged file was
    // put aside for a new ledger that holds the traffic.
    QCOMPARE(rig.prompt.asked.size(), 1);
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

QTEST_GUILESS_MAIN(TestUsageRecorder)
#include "tst_usagerecorder.moc"
