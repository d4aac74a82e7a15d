#include "Clock.h"
#include "ErrorLog.h"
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
    void badPlanSettingsAreLoggedOnce();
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
    // The damage was said once, not at every save.
    QCOMPARE(rig.prompt.asked.size(), 1);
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

QTEST_GUILESS_MAIN(TestUsageRecorder)
#include "tst_usagerecorder.moc"
