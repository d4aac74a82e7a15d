// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace ft {

// The unit and the rounding of an amount in each of the forms that
// ByteFormat.h describes, apart from how a language writes the number: the
// program's windows write it with QLocale, the report (which runs without
// Qt) with its own table of the same data.
struct ScaledAmount
{
    enum class Digits
    {
        Shortest, // as few digits as give the value back
        Fixed,    // exactly decimals of them after the separator
        Plain,    // a whole number in ASCII digits, whatever the language
    };
    double value = 0;
    Digits digits = Digits::Shortest;
    int decimals = 0; // for Fixed
    const char* unit = "";
};

namespace amount_scale {

constexpr double kKB = 1024.0;
constexpr double kMB = 1024.0 * 1024.0;
constexpr double kGB = 1024.0 * 1024.0 * 1024.0;

// Rounds to the given number of decimals with halves away from zero. Byte
// counts divided by a power of 1024 are exact binary fractions, so the
// scaling by ten is exact and a true half is seen as one.
inline ScaledAmount roundedAwayFromZero(double value, int decimals, const char* unit)
{
    const double scale = std::pow(10.0, decimals);
    return {std::round(value * scale) / scale, ScaledAmount::Digits::Fixed, decimals, unit};
}

} // namespace amount_scale

// Traffic: powers of 1024.
//
//   below 1 KB   the amount itself, no grouping and no forced decimals   "Bytes"
//   below 1 MB   kilobytes, whole, halves away from zero                 "KB"
//   below 1 GB   megabytes, one decimal, halves away from zero           "MB"
//   otherwise    gigabytes, one decimal (there is no larger unit)        "GB"
inline ScaledAmount trafficScale(double bytes)
{
    using namespace amount_scale;
    const double a = std::fabs(bytes);
    if (a < kKB) {
        // Adding zero turns a negative zero into a plain "0".
        return {bytes + 0.0, ScaledAmount::Digits::Shortest, 0, "Bytes"};
    }
    if (a < kMB)
        return roundedAwayFromZero(bytes / kKB, 0, "KB");
    if (a < kGB)
        return roundedAwayFromZero(bytes / kMB, 1, "MB");
    return roundedAwayFromZero(bytes / kGB, 1, "GB");
}

// A provider's units (1 kB = 1000 bytes): whole bytes below 1 kB, else two
// decimals below ten units and one from there. Large amounts go on in TB.
inline ScaledAmount planScale(std::uint64_t bytes)
{
    static constexpr std::array<const char*, 5> kUnits{"B", "kB", "MB", "GB", "TB"};
    if (bytes < 1000)
        return {static_cast<double>(bytes), ScaledAmount::Digits::Plain, 0, kUnits[0]};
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
    return {value, ScaledAmount::Digits::Fixed, twoDecimals ? 2 : 1, kUnits[unit]};
}

} // namespace ft
