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
    const QString strFormat = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype minutes = strFormat.indexOf(u'm');
    qsizetype start = minutes;
    while (start > 0 && !strFormat.at(start - 1).isLetter()) {
        --start;
    }
    const QString strSeparator = strFormat.mid(start, minutes - start).remove(u'\'');
    return strSeparator.isEmpty() ? QStringLiteral(":") : strSeparator;
}

QString clockTime(const QTime& time, const QLocale& locale)
{
    const QString strSeparator = timeSeparator(locale);
    return twoDigits(time.hour()) + strSeparator + twoDigits(time.minute()) + strSeparator +
           twoDigits(time.second());
}

} // namespace ft
