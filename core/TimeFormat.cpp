// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TimeFormat.h"

namespace ft {

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString timeSeparator(const QLocale& locale)
{
    // What stands right before the minutes in the short format. The long
    // format is no guide: some locales write units there ("H時mm分").
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype minutes = format.indexOf(u'm');
    qsizetype start = minutes;
    while (start > 0 && !format.at(start - 1).isLetter()) {
        --start;
    }
    const QString separator = format.mid(start, minutes - start).remove(u'\'');
    return separator.isEmpty() ? QStringLiteral(":") : separator;
}

QString clockTime(const QTime& time, const QLocale& locale)
{
    const QString separator = timeSeparator(locale);
    return twoDigits(time.hour()) + separator + twoDigits(time.minute()) + separator +
           twoDigits(time.second());
}

} // namespace ft
