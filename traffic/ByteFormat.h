#pragma once

#include <QLocale>
#include <QString>

namespace ft {

// The number and the unit word of an amount of data, with the unit chosen by
// powers of 1024 from the absolute value; the number keeps the sign. Always
// used as a pair on the same value.
//
//   below 1 KB   the amount itself, no grouping and no forced decimals   "Bytes"
//   below 1 MB   kilobytes, whole, halves away from zero                 "KB"
//   below 1 GB   megabytes, one decimal, halves away from zero           "MB"
//   otherwise    gigabytes, one decimal (there is no larger unit)        "GB"
//
// The decimal separator is the locale's; no thousands separator is written.
QString FormatBytes(double dblBytes, const QLocale& locale = QLocale());
QString BytesUnit(double dblBytes);

} // namespace ft
