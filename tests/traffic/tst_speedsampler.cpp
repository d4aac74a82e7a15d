// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SpeedSampler.h"

#include <QLocale>
#include <QTest>

#include <array>

using namespace ft;

using Window = std::array<float, 16>;

namespace {

std::array<float, 16> filled(float kilobytes)
{
    std::array<float, 16> window{};
    window.fill(kilobytes);
    return window;
}

} // namespace

class TestSpeedSampler : public QObject
{
    Q_OBJECT

private slots:
    void estimate_data();
    void estimate();
    void seriesStartsWithPlaceholder();
    void seriesAtTheCap();
};

// The sum of one window over four seconds; the box shows one decimal, the
// series keeps the whole number, both rounded half to even.
void TestSpeedSampler::estimate_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sample");

    std::array<float, 16> halves{};
    halves[3] = 10.0F; // 2.5 KB/s
    std::array<float, 16> threeAndAHalf{};
    threeAndAHalf[15] = 14.0F; // 3.5 KB/s, from the oldest slot
    std::array<float, 16> quarter{};
    quarter[0] = 1.0F; // 0.25 KB/s: the tenth rounds to even

    QTest::newRow("no traffic") << Window{} << QStringLiteral("0") << 0;
    QTest::newRow("1024 bytes in each of sixteen ticks") << filled(1.0F) << QStringLiteral("4") << 4;
    QTest::newRow("2.5 stored as 2") << halves << QStringLiteral("2.5") << 2;
    QTest::newRow("3.5 stored as 4") << threeAndAHalf << QStringLiteral("3.5") << 4;
    QTest::newRow("0.25 shown as 0.2") << quarter << QStringLiteral("0.2") << 0;
    QTest::newRow("0.75 shown as 0.8") << filled(0.1875F) << QStringLiteral("0.8") << 1;
    QTest::newRow("no grouping of large speeds") << filled(12500.0F) << QStringLiteral("50000") << 50000;
}

void TestSpeedSampler::estimate()
{
    QFETCH(Window, window);
    QFETCH(QString, text);
    QFETCH(int, sample);

    SpeedSampler english(QLocale(QLocale::English, QLocale::UnitedStates));
    const SpeedSampler::Tick tick = english.tick(window, filled(0.0F));
    QCOMPARE(tick.downText, text);
    QCOMPARE(tick.downSample, sample);
    QCOMPARE(tick.upText, QStringLiteral("0"));
    QCOMPARE(english.downSpeed().at(1), sample);

    // Upload goes the same way, and the separator is the locale's.
    SpeedSampler german(QLocale(QLocale::German, QLocale::Germany));
    const SpeedSampler::Tick up = german.tick(filled(0.0F), window);
    QCOMPARE(up.upText, QString(text).replace(u'.', u','));
    QCOMPARE(german.upSpeed().at(1), sample);
}

void TestSpeedSampler::seriesStartsWithPlaceholder()
{
    SpeedSampler sampler;
    QCOMPARE(sampler.downSpeed().highestIndex(), 0);
    QCOMPARE(sampler.downSpeed().at(0), 0);
    sampler.tick(filled(1.0F), filled(2.0F));
    sampler.tick(filled(2.0F), filled(0.0F));
    QCOMPARE(sampler.downSpeed().highestIndex(), 2);
    QCOMPARE(sampler.upSpeed().highestIndex(), 2);
    QCOMPARE(sampler.downSpeed()[0], 0);
    QCOMPARE(sampler.downSpeed()[1], 4);
    QCOMPARE(sampler.downSpeed()[2], 8);
    QCOMPARE(sampler.upSpeed()[1], 8);
    QCOMPARE(sampler.upSpeed()[2], 0);
}

void TestSpeedSampler::seriesAtTheCap()
{
    SpeedSeries series;
    // Samples 1, 2, 3, ... so each element tells which sample it is.
    for (int sample = 1; sample <= 32767; ++sample) {
        series.append(sample);
    }
    QCOMPARE(series.highestIndex(), 32767);
    QCOMPARE(series.at(0), 0); // the placeholder until the cap is passed
    QCOMPARE(series.at(1), 1);
    QCOMPARE(series.at(32767), 32767);

    // The next sample pushes the placeholder out, the one after it sample 1.
    series.append(32768);
    QCOMPARE(series.highestIndex(), 32767);
    QCOMPARE(series.at(0), 1);
    QCOMPARE(series.at(32767), 32768);
    series.append(32769);
    QCOMPARE(series.at(0), 2);
    QCOMPARE(series.at(32766), 32768);

    // Far past the cap, and across the ring's seam, index k still holds the
    // k-th oldest sample.
    for (int sample = 32770; sample <= 100000; ++sample) {
        series.append(sample);
    }
    QCOMPARE(series.highestIndex(), 32767);
    for (int index = 0; index <= 32767; ++index) {
        if (series.at(index) != 100000 - 32767 + index) {
            QFAIL(qPrintable(QStringLiteral("index %1 holds %2").arg(index).arg(series.at(index))));
        }
    }
}

QTEST_GUILESS_MAIN(TestSpeedSampler)
#include "tst_speedsampler.moc"
