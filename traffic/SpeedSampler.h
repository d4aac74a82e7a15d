// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <vector>

namespace ft {

// A series of whole-KB/s speed samples as the graph reads it: index 0 is the
// oldest sample kept and highestIndex() the newest. It starts with one
// placeholder 0 at index 0, so until the series is full the highest index is
// the number of samples taken. Once it holds kCapacity elements each new
// sample pushes the oldest out. The storage is a ring, so appending costs the
// same at the cap as before it.
class SpeedSeries
{
public:
    static constexpr int kCapacity = 32768; // a power of two, see at()

    SpeedSeries();

    void append(std::int32_t sample);

    int highestIndex() const { return m_count - 1; }
    int size() const { return m_count; }

    // The element at an index from 0 to highestIndex(); as for a plain array
    // the index is only checked in debug builds.
    std::int32_t at(int index) const
    {
        Q_ASSERT(index >= 0 && index < m_count);
        return m_items[static_cast<std::size_t>((m_oldest + index) & (kCapacity - 1))];
    }
    std::int32_t operator[](int index) const { return at(index); }

private:
    std::vector<std::int32_t> m_items;
    int m_oldest = 0; // storage slot of index 0
    int m_count = 0;
};

// The once-a-second speed estimate. It averages the kilobytes of the last
// sixteen traffic ticks over four seconds (the ticks are taken to be 250 ms
// apart; no time is measured), shows the estimate with one decimal and
// appends it to the series as a whole number. Both roundings are half to even.
class SpeedSampler
{
public:
    struct Tick
    {
        QString downText; // for "Estimated Download Speed"
        QString upText;   // for "Estimated Upload Speed"
        std::int32_t downSample = 0;
        std::int32_t upSample = 0;
        // The estimates themselves, for places that scale them.
        float downEstimate = 0.0F;
        float upEstimate = 0.0F;
    };

    explicit SpeedSampler(const QLocale& locale = QLocale());

    // One sample: reads both tick windows (slot 0 the newest), appends one
    // element to each series and returns what was shown and stored.
    Tick tick(const std::array<float, 16>& sngDownTick, const std::array<float, 16>& sngUpTick);

    const SpeedSeries& downSpeed() const { return m_lngDownSpeed; }
    const SpeedSeries& upSpeed() const { return m_lngUpSpeed; }

    // The estimate of one window in KB/s, summed and divided in single
    // precision as the display and the series both use it.
    static float estimate(const std::array<float, 16>& ticks);
    // One decimal, half to even, locale separator, no trailing zero.
    static QString speedText(float speed, const QLocale& locale);
    // The whole number, half to even, kept within the range of the series.
    static std::int32_t wholeSample(float speed);

private:
    QLocale m_locale;
    SpeedSeries m_lngDownSpeed;
    SpeedSeries m_lngUpSpeed;
};

} // namespace ft
