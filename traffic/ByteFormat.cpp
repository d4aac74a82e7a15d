#include "ByteFormat.h"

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
    const double scale = decimals == 0 ? 1.0 : 10.0;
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

} // namespace ft
