// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ByteFormat.h"

#include "AmountScale.h"

#include <cmath>

namespace ft {

namespace {

using namespace amount_scale;

// Works on a copy, and ORs the flag in so that the caller's other number options survive.
QLocale withoutGrouping(const QLocale& locale)
{
    QLocale plain(locale);
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain;
}

// The number of a scaled amount as the locale writes it.
QString number(const ScaledAmount& amount, const QLocale& locale)
{
    switch (amount.digits) {
    case ScaledAmount::Digits::Shortest:
        return withoutGrouping(locale).toString(amount.value, 'g', QLocale::FloatingPointShortest);
    case ScaledAmount::Digits::Fixed:
        return withoutGrouping(locale).toString(amount.value, 'f', amount.decimals);
    case ScaledAmount::Digits::Plain:
        break;
    }
    // Plain amounts get here by leaving the switch. planScale uses that form only below 1000, so
    // the cast loses nothing.
    return QString::number(static_cast<std::uint64_t>(amount.value));
}

QString roundedAwayFromZero(double value, int decimals, const QLocale& locale)
{
    // The unit stays empty because number() ignores it; speedAmount appends its own suffix.
    return number(amount_scale::roundedAwayFromZero(value, decimals, ""), locale);
}

} // namespace

QString FormatBytes(double dblBytes, const QLocale& locale)
{
    return number(trafficScale(dblBytes), locale);
}

// Gives the unit that FormatBytes means for the same bytes. It is chosen before rounding, so
// 1048575 bytes read "1024" with "KB".
QString BytesUnit(double dblBytes)
{
    return QString::fromLatin1(trafficScale(dblBytes).unit);
}

QString trafficAmount(double bytes, const QLocale& locale)
{
    const ScaledAmount amount = trafficScale(bytes);
    return number(amount, locale) + u' ' + QLatin1StringView(amount.unit);
}

// The locale matters only from 1000 bytes up: 1500 gives "1.50 kB" with a point or comma as the
// locale has it.
QString planAmount(std::uint64_t bytes, const QLocale& locale)
{
    const ScaledAmount amount = planScale(bytes);
    return number(amount, locale) + u' ' + QLatin1StringView(amount.unit);
}

QString speedAmount(double kbPerSecond, const QLocale& locale)
{
    const double a = std::fabs(kbPerSecond);
    if (a < kKB) {
        // As the main window writes a speed: one decimal, none when whole.
        const double rounded = std::nearbyint(kbPerSecond * 10) / 10 + 0.0;
        // In the default rounding mode nearbyint takes halves to even, so 2.25 gives 2.2. Adding
        // 0.0 turns the negative zero from -0.04 into plain zero.
        return withoutGrouping(locale).toString(rounded, 'f', QLocale::FloatingPointShortest) +
               QStringLiteral(" KB/s");
    }
    // The input is already in KB, so the byte constants shift by one unit: 1536 is divided by kKB
    // and reads 1.5 MB/s.
    if (a < kMB) {
        return roundedAwayFromZero(kbPerSecond / kKB, 1, locale) + QStringLiteral(" MB/s");
    }
    return roundedAwayFromZero(kbPerSecond / kMB, 1, locale) + QStringLiteral(" GB/s");
}

} // namespace ft
