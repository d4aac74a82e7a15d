// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SpeedGraph.h"

#include "Clock.h"
#include "SpeedSampler.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <vector>

using namespace ft;

namespace {

// A series as the sampler leaves it: its own placeholder 0 at index 0 (the
// first value given stands for it and is not used), then the samples.
class Samples final : public SpeedSeries
{
public:
    explicit Samples(const std::vector<std::int32_t>& values)
    {
        for (std::size_t i = 1; i < values.size(); ++i) {
            append(values[i]);
        }
    }
};

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlack = qRgb(0, 0, 0);

} // namespace

class SpeedGraphTest : public QObject
{
    Q_OBJECT

    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26, 200))};

    // The surface as the user sees it, in device-independent pixels.
    static QImage picture(SpeedGraph& graph) { return graph.surface()->grab().toImage(); }
    static QRect inner(SpeedGraph& graph) { return graph.surface()->contentsRect(); }
    static int rowOf(SpeedGraph& graph, int sample)
    {
        const QRect r = inner(graph);
        return r.top() + qRound((graph.scale() - sample) * double(r.height() - 1) / graph.scale());
    }

private slots:
    void builtInSettings()
    {
        SpeedGraph graph(clock, nullptr);
        QScrollBar* scale = graph.scaleBar();
        QCOMPARE(graph.scale(), 100);
        QCOMPARE(scale->singleStep(), 1);
        QCOMPARE(scale->pageStep(), 100);
        // The top arrow raises the scale up to 10000; the bottom end is 10.
        scale->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(graph.scale(), 10000);
        scale->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(graph.scale(), 10);
        QCOMPARE(graph.findChild<QLabel*>(QStringLiteral("Label5_0"))->text(), QStringLiteral("10"));
        QCOMPARE(graph.historyBar()->singleStep(), 10);
        QCOMPARE(graph.historyBar()->pageStep(), 400);
        QVERIFY(graph.followBox()->isChecked());
        QCOMPARE(graph.surface()->unitsWide(), 325);
    }

    void firstSampleIsFlatSegmentFromOneToTwo()
    {
        SpeedGraph graph(clock, nullptr);
        Samples down({0, 50, 80});
        Samples up({0, 20});
        graph.setSeries(&down, &up);
        graph.scaleChanged();
        const QImage img = picture(graph);
        const QRect r = inner(graph);
        const int y50 = rowOf(graph, 50);
        QCOMPARE(img.pixel(r.left() + 1, y50), kRed);
        QCOMPARE(img.pixel(r.left() + 2, y50), kRed);
        // Index 0 is never drawn, so nothing lies left of x = 1.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            QCOMPARE(img.pixel(r.left(), y), kBlack);
        }
        // The second sample climbs from 50 at x = 2 to 80 at x = 3.
        QCOMPARE(img.pixel(r.left() + 3, rowOf(graph, 80)), kRed);
        QCOMPARE(img.pixel(r.left() + 4, rowOf(graph, 80)), kBlack);
        // Upload in green, its own first sample flat as well.
        QCOMPARE(img.pixel(r.left() + 1, rowOf(graph, 20)), kGreen);
        QCOMPARE(img.pixel(r.left() + 2, rowOf(graph, 20)), kGreen);
        QCOMPARE(img.pixel(r.left() + 3, rowOf(graph, 20)), kBlack);
    }

    void sampleAboveScaleIsClipped_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("visible");
        QTest::newRow("25 KB/s at scale 10 runs off the top") << 10 << false;
        QTest::newRow("25 KB/s at scale 10000 lies just above the bottom") << 10000 << true;
    }
    void sampleAboveScaleIsClipped()
    {
        QFETCH(int, scale);
        QFETCH(bool, visible);
        SpeedGraph graph(clock, nullptr);
        Samples down(std::vector<std::int32_t>(40, 25));
        graph.setSeries(&down, nullptr);
        graph.setScale(scale);
        QCOMPARE(graph.scale(), scale);
        const QImage img = picture(graph);
        const QRect r = inner(graph);
        int redRows = 0;
        int lowestRed = -1;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            if (img.pixel(r.left() + 10, y) == kRed) {
                ++redRows;
                lowestRed = y;
            }
        }
        QCOMPARE(redRows > 0, visible);
        if (visible) {
            QVERIFY(lowestRed >= r.bottom() - 1);
        }
        // Nothing spills onto the border around the surface.
        QCOMPARE(img.pixelColor(r.left() + 10, r.top() - 1).red() == 255 &&
                     img.pixelColor(r.left() + 10, r.top() - 1).green() == 0,
                 false);
    }

    void historyBarMaximum_data()
    {
        QTest::addColumn<int>("downSamples");
        QTest::addColumn<int>("upSamples");
        QTest::addColumn<int>("maximum");
        QTest::newRow("one placeholder element") << 1 << 1 << 0;
        QTest::newRow("highest index equal to the width") << 326 << 326 << 0;
        QTest::newRow("one more than the view") << 327 << 327 << 1;
        QTest::newRow("the longer series counts") << 10 << 1001 << 675;
        QTest::newRow("a full series") << 32768 << 32768 << 32767 - 325;
    }
    void historyBarMaximum()
    {
        QFETCH(int, downSamples);
        QFETCH(int, upSamples);
        QFETCH(int, maximum);
        SpeedGraph graph(clock, nullptr);
        Samples down(std::vector<std::int32_t>(static_cast<std::size_t>(downSamples), 1));
        Samples up(std::vector<std::int32_t>(static_cast<std::size_t>(upSamples), 1));
        graph.setSeries(&down, &up);
        graph.SetGraphRange();
        QCOMPARE(graph.historyBar()->maximum(), maximum);
    }

    void followMovesBarAndDraggingTurnsItOff()
    {
        SpeedGraph graph(clock, nullptr);
        std::vector<std::int32_t> values(1001, 5);
        values[998] = 60;
        values[1000] = 90; // the newest sample
        Samples down(values);
        graph.setSeries(&down, nullptr);
        graph.SetGraphRange();
        graph.DrawGraph();
        QCOMPARE(graph.historyBar()->value(), 1000 - 325);
        // The redraw after that shows samples 676 to 999 at x = 2 to 325; the
        // newest one would start at the right edge and is seen only once the
        // view has moved on.
        graph.DrawGraph();
        const QRect r = inner(graph);
        const QImage img = picture(graph);
        QCOMPARE(img.pixel(r.left() + 324, rowOf(graph, 60)), kRed);
        for (int x = r.left(); x <= r.right(); ++x) {
            QCOMPARE(img.pixel(x, rowOf(graph, 90)), kBlack);
        }
        // Arrow clicks move the view and keep Follow, which snaps it back.
        graph.historyBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(graph.historyBar()->value(), 1000 - 325 - 10);
        QVERIFY(graph.followBox()->isChecked());
        graph.DrawGraph();
        QCOMPARE(graph.historyBar()->value(), 1000 - 325);
        // Dragging the thumb turns Follow off and the view stays put.
        QScrollBar* bar = graph.historyBar();
        bar->setSliderDown(true);
        bar->setSliderPosition(100);
        bar->setSliderDown(false);
        QVERIFY(!graph.followBox()->isChecked());
        graph.DrawGraph();
        QCOMPARE(bar->value(), 100);
    }

    void tipTime()
    {
        SpeedGraph graph(clock, nullptr);
        Samples down(std::vector<std::int32_t>(11, 0)); // newest index 10
        graph.setSeries(&down, nullptr);
        // All data in view: X = 0 is ten seconds before now, rounded to whole seconds.
        QCOMPARE(graph.sampleTimeAt(0), QDateTime(QDate(2026, 3, 14), QTime(15, 9, 16)));
        QCOMPARE(graph.sampleTimeAt(10), QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)));
        QVERIFY(!graph.sampleTimeAt(11).has_value());

        // The pointer sets the surface's tip.
        graph.show();
        const QPoint origin = graph.surface()->contentsRect().topLeft();
        QTest::mouseMove(graph.surface(), origin + QPoint(0, 20));
        QTRY_COMPARE(graph.surface()->toolTip(),
                     SpeedGraph::formatTipTime(QDateTime(QDate(2026, 3, 14), QTime(15, 9, 16))));
        QTest::mouseMove(graph.surface(), origin + QPoint(40, 20));
        QTRY_COMPARE(graph.surface()->toolTip(), QString());

        // A series longer than the view counts from the history bar.
        Samples longer(std::vector<std::int32_t>(1001, 0));
        graph.setSeries(&longer, nullptr);
        graph.SetGraphRange();
        graph.historyBar()->setValue(600);
        QCOMPARE(graph.sampleTimeAt(0), QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)).addSecs(600 - 1000));
    }
};

QTEST_MAIN(SpeedGraphTest)
#include "tst_speedgraph.moc"
