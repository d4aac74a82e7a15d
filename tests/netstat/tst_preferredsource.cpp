// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The choice between the exact counters and the connections: whichever is
// in use, each interval between two readings is counted by one source at
// most, a switch never fails a reading, and the connections are not read
// (nor their closings collected) while the counters serve.

#include "AppTrafficSource.h"

#include <QTest>

#include <optional>

using namespace ft;

namespace {

// Hands out one scripted reading a call: a growth, or nothing for a failure.
class ScriptedSource : public AppTrafficSource
{
public:
    explicit ScriptedSource(std::vector<std::optional<std::vector<CgroupGrowth>>> script)
        : m_script(std::move(script))
    {
    }

    bool readGrowth(std::vector<CgroupGrowth>& growth) override
    {
        growth.clear();
        if (m_next >= m_script.size())
            return false;
        const auto& step = m_script[m_next++];
        if (!step)
            return false;
        growth = *step;
        return true;
    }
    void collectClosed() override { ++collected; }

    std::size_t reads() const { return m_next; }
    int collected = 0;

private:
    std::vector<std::optional<std::vector<CgroupGrowth>>> m_script;
    std::size_t m_next = 0;
};

using Growth = std::vector<CgroupGrowth>;
const Growth kNone{};
Growth bytes(std::uint64_t received)
{
    return {CgroupGrowth{10, false, received, 0}};
}

} // namespace

class TestPreferredSource : public QObject
{
    Q_OBJECT

private slots:
    void switchesAtReadings()
    {
        // Counters: missing, missing, found (stock), read, gone, missing.
        auto counters = std::make_unique<ScriptedSource>(std::vector<std::optional<Growth>>{
            std::nullopt, std::nullopt, kNone, bytes(999), std::nullopt, std::nullopt});
        // Connections: stock, read, read, (skipped), stale growth, read.
        auto connections = std::make_unique<ScriptedSource>(
            std::vector<std::optional<Growth>>{kNone, bytes(100), bytes(50), bytes(7777), bytes(10)});
        ScriptedSource* countersSeen = counters.get();
        ScriptedSource* connectionsSeen = connections.get();
        PreferredAppTrafficSource source(std::move(counters), std::move(connections));

        struct Step
        {
            Growth expected;
            AppCounting counting;
            std::size_t connectionReads;
        };
        const std::vector<Step> steps{
            {kNone, AppCounting::Connections, 1}, // stock taken by the connections
            {bytes(100), AppCounting::Connections, 2},
            {bytes(50), AppCounting::Counters, 3},    // the counters' stock; the connections' growth
            {bytes(999), AppCounting::Counters, 3},   // the counters alone
            {kNone, AppCounting::Connections, 4},     // counters gone: the interval goes to Other
            {bytes(10), AppCounting::Connections, 5}, // the connections again
        };
        Growth growth;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            QVERIFY2(source.readGrowth(growth), qPrintable(QStringLiteral("reading %1").arg(i + 1)));
            QCOMPARE(growth, steps[i].expected);
            QCOMPARE(source.counting(), steps[i].counting);
            QCOMPARE(appCountingInUse(), steps[i].counting);
            QCOMPARE(connectionsSeen->reads(), steps[i].connectionReads);
            // Closings matter only to the source in use.
            const int before = connectionsSeen->collected;
            source.collectClosed();
            QCOMPARE(connectionsSeen->collected - before,
                     steps[i].counting == AppCounting::Connections ? 1 : 0);
        }
        QCOMPARE(countersSeen->reads(), steps.size());
    }

    void failedConnectionsWaitForTheNextReading()
    {
        // Without counters, a failed connections reading fails the reading:
        // the interfaces' bytes wait for the next good one.
        PreferredAppTrafficSource source(
            std::make_unique<ScriptedSource>(std::vector<std::optional<Growth>>{}),
            std::make_unique<ScriptedSource>(
                std::vector<std::optional<Growth>>{kNone, std::nullopt, bytes(5)}));
        Growth growth;
        QVERIFY(source.readGrowth(growth));
        QVERIFY(!source.readGrowth(growth));
        QVERIFY(source.readGrowth(growth));
        QCOMPARE(growth, bytes(5));
    }
};

QTEST_GUILESS_MAIN(TestPreferredSource)
#include "tst_preferredsource.moc"
