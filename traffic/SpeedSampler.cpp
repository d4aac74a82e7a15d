// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SpeedSampler.h"

#include <cmath>
#include <limits>

namespace ft {

static_assert((SpeedSeries::kCapacity & (SpeedSeries::kCapacity - 1)) == 0,
              "the ring index wraps with a mask");

SpeedSeries::SpeedSeries()
{
    m_items.resize(1, 0);
    m_count = 1;
}

void SpeedSeries::append(std::int32_t sample)
{
    if (m_count < kCapacity) {
        // Growing: index and storage slot are the same until the ring is full.
        m_items.push_back(sample);
        ++m_count;
        return;
    }
    // Full: the slot of the oldest element takes the new one, which becomes
    // the highest index, and the next oldest becomes index 0.
    m_items[static_cast<std::size_t>(m_oldest)] = sample;
    m_oldest = (m_oldest + 1) & (kCapacity - 1);
}

SpeedSampler::SpeedSampler(const QLocale& locale) : m_locale(locale) {}

float SpeedSampler::estimate(const std::array<float, 16>& ticks)
{
    float sum = 0.0F;
    for (float kilobytes : ticks) {
        sum += kilobytes;
    }
    return sum / 4.0F;
}

QString SpeedSampler::speedText(float speed, const QLocale& locale)
{
    // A float times ten is exact in a double, so a float that is a true half
    // in the first decimal rounds to even and no other value is disturbed.
    // nearbyint rounds half to even in the default rounding mode.
    const double tenths = std::nearbyint(static_cast<double>(speed) * 10.0);
    QLocale plain(locale);
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    // Adding zero turns a negative zero into a plain "0".
    return plain.toString(tenths / 10.0 + 0.0, 'f', QLocale::FloatingPointShortest);
}

std::int32_t SpeedSampler::wholeSample(float speed)
{
    const double whole = std::nearbyint(static_cast<double>(speed));
    if (!(whole > static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
        return std::isnan(whole) ? 0 : std::numeric_limits<std::int32_t>::min();
    }
    if (whole >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(whole);
}

SpeedSampler::Tick SpeedSampler::tick(const std::array<float, 16>& sngDownTick,
                                      const std::array<float, 16>& sngUpTick)
{
    const float down = estimate(sngDownTick);
    const float up = estimate(sngUpTick);
    Tick result;
    result.downText = speedText(down, m_locale);
    result.upText = speedText(up, m_locale);
    result.downSample = wholeSample(down);
    result.upSample = wholeSample(up);
    result.downEstimate = down;
    result.upEstimate = up;
    m_lngDownSpeed.append(result.downSample);
    m_lngUpSpeed.append(result.upSample);
    return result;
}

} // namespace ft
