// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ByteFormat.h"

#include <array>
#include <cmath>

namespace ft {

namespace {

constexpr double kKB = 1024.0;
constexpr double kMB = 1024.0 * 1024.0;
constexpr double kGB = 1024.0 * 1024.0 * 1024.0;

QLocale withoutGrouping(const QLocale& locale)
{
    QLocale plain(locale);
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain;
}

// Rounds to the given number of decimals with halves away from zero. Byte
// counts divided by a power of 1024 are exact binary fractions, so the
// scaling by ten is exact and a true half is seen as one.
QString roundedAwayFromZero(double value, int decimals, const QLocale& locale)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    return withoutGrouping(locale).toString(rounded, 'f', decimals);
}

} // namespace

QString FormatBytes(double dblBytes, const QLocale& locale)
{
    const double a = std::fabs(dblBytes);
    if (a < kKB) {
        // Adding zero turns a negative zero into a plain "0".
        return withoutGrouping(locale).toString(dblBytes + 0.0, 'g', QLocale::FloatingPointShortest);
    }
    if (a < kMB) {
        return roundedAwayFromZero(dblBytes / kKB, 0, locale);
    }
    if (a < kGB) {
        return roundedAwayFromZero(dblBytes / kMB, 1, locale);
    }
    return roundedAwayFromZero(dblBytes / kGB, 1, locale);
}

QString BytesUnit(double dblBytes)
{
    const double a = std::fabs(dblBytes);
    if (a < kKB) {
        return QStringLiteral("Bytes");
    }
    if (a < kMB) {
        return QStringLiteral("KB");
    }
    if (a < kGB) {
        return QStringLiteral("MB");
    }
    return QStringLiteral("GB");
}

QString trafficAmount(double bytes, const QLocale& locale)
{
    return FormatBytes(bytes, locale) + u' ' + BytesUnit(bytes);
}

QString planAmount(std::uint64_t bytes, const QLocale& locale)
{
    static constexpr std::array<const char*, 5> kUnits{"B", "kB", "MB", "GB", "TB"};
    if (bytes < 1000) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    std::uint64_t unitBytes = 1;
    std::size_t unit = 0;
    while (bytes / unitBytes >= 1000 && unit + 1 < kUnits.size()) {
        unitBytes *= 1000;
        ++unit;
    }
    // Decimal fractions are not exact in binary: the rounding is done on
    // whole numbers, so 12,350,000,000 bytes read 12.4 GB and never 12.3.
    const auto scaled = [&](std::uint64_t factor) {
        return bytes / unitBytes * factor + ((bytes % unitBytes) * factor + unitBytes / 2) / unitBytes;
    };
    // 9.996 GB would read "10.00 GB" with two decimals; it takes the form of
    // the amount it rounds to.
    const std::uint64_t hundredths = scaled(100);
    const bool twoDecimals = hundredths < 1000;
    const double value =
        twoDecimals ? static_cast<double>(hundredths) / 100 : static_cast<double>(scaled(10)) / 10;
    return withoutGrouping(locale).toString(value, 'f', twoDecimals ? 2 : 1) + u' ' +
           QLatin1StringView(kUnits[unit]);
}

QString speedAmount(double kbPerSecond, const QLocale& locale)
{
    const double a = std::fabs(kbPerSecond);
    if (a < kKB) {
        // As the main window writes a speed: one decimal, none when whole.
        const double rounded = std::nearbyint(kbPerSecond * 10) / 10 + 0.0;
        return withoutGrouping(locale).toString(rounded, 'f', QLocale::FloatingPointShortest) +
               QStringLiteral(" KB/s");
    }
    if (a < kMB) {
        return roundedAwayFromZero(kbPerSecond / kKB, 1, locale) + QStringLiteral(" MB/s");
    }
    return roundedAwayFromZero(kbPerSecond / kMB, 1, locale) + QStringLiteral(" GB/s");
}

} // namespace ft
