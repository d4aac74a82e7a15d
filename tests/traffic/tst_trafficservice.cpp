// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The traffic service on its own: no window, no tray icon, no tray host, not
// even the widget library (this test does not link it). It must count all
// the same.
#include "TrafficService.h"

#include "../tools/TrafficRig.h"
#include "Clock.h"
#include "ErrorLog.h"
#include "FakeCounterSource.h"
#include "IniFile.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <optional>

using namespace ft;

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A manual clock that counts how often it is read.
class CountingClock final : public Clock
{
public:
    explicit CountingClock(QDateTime start) : m_clock(std::move(start)) {}
    QDateTime now() const override
    {
        ++reads;
        return m_clock.now();
    }
    void advanceMSecs(qint64 ms) { m_clock.set(m_clock.now().addMSecs(ms)); }
    mutable int reads = 0;

private:
    ManualClock m_clock;
};

// The service made at once, not yet counting, over counters the test
// moves, with a clock that counts its readings.
struct Rig : ft::test::ServiceRig<CountingClock>
{
    Rig() : ServiceRig(QDateTime(QDate(2026, 5, 20), QTime(10, 30, 0)))
    {
        history.DateTotal = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
        makeService();
    }

    LinkCounters* link(const QString& name)
    {
        for (LinkCounters& l : counters->links) {
            if (l.name == name) {
                return &l;
            }
        }
        return nullptr;
    }
    double stored(const char* key) const
    {
        return ini->ReadIniString(QStringLiteral("HYSTORY"), QString::fromLatin1(key), QStringLiteral("-1"))
            .toDouble();
    }
};

} // namespace

class TestTrafficService : public QObject
{
    Q_OBJECT

private slots:
    void simulatedMinute();
    void chosenInterfaceMissingIsReportedOnce();
    void resetAndShutDown();
    void saveAskedForFromOutside();
    void resetIsSavedAtOnce_data();
    void resetIsSavedAtOnce();
};

// A minute of updates, four a second, over links whose counters are moved
// between updates. Traffic counts when it flowed on a link between two of
// its readings; a reset counter counts its new reading; a failing read
// loses nothing; a link that appears counts from its second reading; the
// loopback link's traffic never leaves the machine and is not counted.
void TestTrafficService::simulatedMinute()
{
    Rig rig;
    rig.clock.reads = 0;
    rig.counters->links = {
        FakeCounterSource::link(QStringLiteral("lo"), 1, 1000, 1000, 24),
        FakeCounterSource::link(QStringLiteral("eth0"), 2, 5 * 4 * kGiB + 123, 9 * 4 * kGiB),
        FakeCounterSource::link(QStringLiteral("usb0"), 7, 4 * kGiB - 1000, 0)};
    QSignalSpy updated(&*rig.service, &TrafficService::updated);

    // Links read at least once by a good reading: their growth counts.
    std::map<QString, bool> known;
    double expectedRecv = 0;
    double expectedSent = 0;
    const auto grow = [&](const QString& name, std::uint64_t recv, std::uint64_t sent) {
        LinkCounters* l = rig.link(name);
        l->received += recv;
        l->sent += sent;
        if (known[name] && name != u"lo") {
            expectedRecv += static_cast<double>(recv);
            expectedSent += static_cast<double>(sent);
        }
    };
    const auto afterUpdate = [&] {
        const auto view = rig.service->view();
        if (!view->readFailed) {
            for (const LinkCounters& l : rig.counters->links) {
                known[l.name] = true;
            }
        }
        rig.clock.advanceMSecs(TrafficService::kUpdateInterval);
    };

    rig.service->start(); // update 1
    afterUpdate();
    std::optional<double> recvAtSave;
    for (int i = 2; i <= 240; ++i) {
        if (i == 120) {
            std::erase_if(rig.counters->links, [](const LinkCounters& l) { return l.name == u"usb0"; });
        }
        grow(QStringLiteral("lo"), 100, 100);
        grow(QStringLiteral("eth0"), 1000, 300);
        if (rig.link(QStringLiteral("usb0")) != nullptr) {
            grow(QStringLiteral("usb0"), 700, 0); // crosses 2^32 on the way
        }
        if (i == 40) {
            // eth0's counters are reset by its driver: what it counts from
            // there on is new traffic, not a wrap of 4 GiB.
            rig.link(QStringLiteral("eth0"))->received = 77;
            rig.link(QStringLiteral("eth0"))->sent = 5;
            expectedRecv += 77 - 1000.0;
            expectedSent += 5 - 300.0;
        }
        if (i == 60) {
            rig.counters->links.push_back(
                FakeCounterSource::link(QStringLiteral("wlan0"), 9, 123456789, 5, 71));
        }
        if (i > 60) {
            grow(QStringLiteral("wlan0"), 10, 20);
        }
        if (i >= 100 && i <= 102) {
            rig.counters->failNextReads = 1;
        }
        if (i == 200) {
            // A stall: more than 4 GiB between two readings.
            grow(QStringLiteral("eth0"), 6 * kGiB, 5 * kGiB);
        }
        rig.service->update();
        QCOMPARE(rig.service->view()->readFailed, i >= 100 && i <= 102);
        if (i == 239) {
            QCOMPARE(rig.stored("RecvTotal"), -1.0); // not saved yet
        }
        if (i == 240) {
            recvAtSave = rig.history.RecvTotal;
        }
        afterUpdate();
    }
    // One more update counts the last reading.
    rig.service->update();

    QCOMPARE(rig.history.RecvTotal, expectedRecv);
    QCOMPARE(rig.history.SentTotal, expectedSent);
    QCOMPARE(rig.history.RecvToday, expectedRecv);
    QVERIFY(expectedRecv > 6.0 * kGiB);
    QCOMPARE(rig.service->view()->history.RecvTotal, expectedRecv);
    QCOMPARE(rig.service->view()->number, std::uint64_t{241});
    QCOMPARE(updated.size(), 241);
    // The clock was read once per update.
    QCOMPARE(rig.clock.reads, 241);
    // A speed sample every fourth update: 60 in the minute.
    QCOMPARE(rig.service->sampler().downSpeed().highestIndex(), 60);
    // The history was saved once, at the end of the minute.
    QVERIFY(recvAtSave);
    QCOMPARE(rig.stored("RecvTotal"), *recvAtSave);
    QVERIFY(rig.prompt.asked.isEmpty());
    QCOMPARE(rig.service->view()->interfaceType, 24);
}

void TestTrafficService::chosenInterfaceMissingIsReportedOnce()
{
    Rig rig;
    rig.settings.Interface = 3;
    rig.counters->links = {FakeCounterSource::link(QStringLiteral("lo"), 1, 0, 0, 24),
                           FakeCounterSource::link(QStringLiteral("eth0"), 2, 0, 0)};
    rig.service->start();
    for (int i = 0; i < 10; ++i) {
        rig.counters->links[1].received += 500;
        rig.service->update();
    }
    QCOMPARE(rig.prompt.asked.size(), 1);
    QVERIFY(rig.service->view()->interfaceFailure);
    QCOMPARE(rig.service->view()->interfaceType, 0);
    QCOMPARE(rig.history.RecvTotal, 4500.0);
    // Found again, then lost again: reported again.
    rig.settings.Interface = 2;
    rig.service->update();
    QCOMPARE(rig.service->view()->interfaceType, 6);
    rig.settings.Interface = 3;
    rig.service->update();
    QCOMPARE(rig.prompt.asked.size(), 2);
}

void TestTrafficService::resetAndShutDown()
{
    Rig rig;
    rig.history.RecvTotal = 5000;
    rig.counters->links = {FakeCounterSource::link(QStringLiteral("lo"), 1, 0, 0, 24)};
    rig.service->start();
    QVERIFY(rig.service->isRunning());

    QSignalSpy updated(&*rig.service, &TrafficService::updated);
    QVERIFY(!rig.service->resetPeriod(4, rig.prompt)); // answered No
    QCOMPARE(rig.history.RecvTotal, 5000.0);
    QVERIFY(updated.isEmpty());

    QSignalSpy stopped(&*rig.service, &TrafficService::stopped);
    rig.service->shutDown();
    QCOMPARE(stopped.size(), 1);
    QVERIFY(!rig.service->isRunning());
    QCOMPARE(rig.stored("RecvTotal"), 5000.0);
    // Nothing counts after the end, and the end runs once.
    rig.counters->links[0].received += 100;
    rig.service->update();
    rig.service->update();
    rig.service->shutDown();
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(rig.history.RecvTotal, 5000.0);
}

// A save asked for from outside writes what has been counted so far, with
// the signal everything else that keeps files saves on; the minute's save
// then comes a whole minute after it, and after the end none is made.
void TestTrafficService::saveAskedForFromOutside()
{
    Rig rig;
    rig.counters->links = {FakeCounterSource::link(QStringLiteral("eth0"), 2, 1000, 1000)};
    QSignalSpy saved(&*rig.service, &TrafficService::historySaved);
    rig.service->start();
    for (int i = 0; i < 100; ++i) {
        rig.link(QStringLiteral("eth0"))->received += 10;
        rig.service->update();
    }
    QCOMPARE(rig.stored("RecvTotal"), -1.0);
    rig.service->saveNow();
    QCOMPARE(saved.size(), 1);
    QVERIFY(rig.history.RecvTotal > 0);
    QCOMPARE(rig.stored("RecvTotal"), rig.history.RecvTotal);

    for (int i = 1; i <= TrafficService::kUpdatesPerSave; ++i) {
        rig.link(QStringLiteral("eth0"))->received += 10;
        rig.service->update();
        QCOMPARE(saved.size(), i < TrafficService::kUpdatesPerSave ? 1 : 2);
    }
    QCOMPARE(rig.stored("RecvTotal"), rig.history.RecvTotal);

    rig.service->shutDown();
    QCOMPARE(saved.size(), 3);
    rig.service->saveNow();
    QCOMPARE(saved.size(), 3);
}

void TestTrafficService::resetIsSavedAtOnce_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("key");
    QTest::newRow("Today") << 1 << QStringLiteral("RecvToday");
    QTest::newRow("Month") << 2 << QStringLiteral("RecvMonth");
    QTest::newRow("Last") << 3 << QStringLiteral("RecvLast");
    QTest::newRow("Total") << 4 << QStringLiteral("RecvTotal");
}

// A reset answered Yes is in the settings file before the next minute's
// save: a crash right after it must not bring the old figures back.
void TestTrafficService::resetIsSavedAtOnce()
{
    QFETCH(int, period);
    QFETCH(QString, key);
    class YesPrompt final : public Prompt
    {
    public:
        bool askRetryCancel(const QString&, const QString&) override { return false; }
        bool askYesNo(const QString&, const QString&) override { return true; }
        void inform(const QString&, const QString&) override {}
    } yes;
    Rig rig;
    rig.history.RecvToday = rig.history.RecvMonth = rig.history.RecvLast = rig.history.RecvTotal = 5000;
    rig.counters->links = {FakeCounterSource::link(QStringLiteral("eth0"), 2)};
    rig.service->start();
    QVERIFY(rig.service->saveHistory());
    QCOMPARE(rig.stored(qPrintable(key)), 5000.0);
    QVERIFY(rig.service->resetPeriod(period, yes));
    const IniFile onDisk(rig.settings.SettingsPath);
    QCOMPARE(onDisk.ReadIniString(QStringLiteral("HYSTORY"), key, QString()), QStringLiteral("0"));
    QVERIFY(rig.prompt.asked.isEmpty());
}

QTEST_GUILESS_MAIN(TestTrafficService)
#include "tst_trafficservice.moc"
