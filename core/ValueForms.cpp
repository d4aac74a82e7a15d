#include "ValueForms.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace ft {

namespace {

// Counts from here on are written in exponent form.
constexpr double ExponentFrom = 1e15;

const QString& storedDateTimeFormat()
{
    static const QString format = QStringLiteral("M/d/yyyy h:mm:ss AP");
    return format;
}

const QString& storedDateFormat()
{
    static const QString format = QStringLiteral("M/d/yyyy");
    return format;
}

// "1.23450000000000E+15" -> "1.2345E+15": the point and the zeros after the
// last significant digit say nothing.
QString trimMantissa(const QString& strExponentForm)
{
    const qsizetype e = strExponentForm.indexOf(u'E');
    QString strMantissa = strExponentForm.left(e);
    if (strMantissa.contains(u'.')) {
        while (strMantissa.endsWith(u'0')) {
            strMantissa.chop(1);
        }
        if (strMantissa.endsWith(u'.')) {
            strMantissa.chop(1);
        }
    }
    return strMantissa + strExponentForm.mid(e);
}

bool isMidnight(const QTime& time)
{
    return time.hour() == 0 && time.minute() == 0 && time.second() == 0;
}

// A locale's short date form with a two-digit year reads "04" as 1904; a
// traffic date is never that old.
QDateTime fixCentury(QDateTime datValue, const QString& strFormat)
{
    if (datValue.isValid() && !strFormat.contains(QStringLiteral("yyyy")) && datValue.date().year() < 1930) {
        datValue = datValue.addYears(100);
    }
    return datValue;
}

std::optional<QDateTime> parseLocaleForms(const QString& strValue, const QLocale& locale)
{
    const QString strDate = locale.dateFormat(QLocale::ShortFormat);
    QString strLongTime = locale.timeFormat(QLocale::LongFormat);
    const QString strShortTime = locale.timeFormat(QLocale::ShortFormat);

    QStringList dateForms{strDate};
    if (!strDate.contains(QStringLiteral("yyyy")) && strDate.contains(QStringLiteral("yy"))) {
        dateForms.prepend(QString(strDate).replace(QStringLiteral("yy"), QStringLiteral("yyyy")));
    }
    // The long time form may name the time zone, which a stored date never
    // has: "HH:mm:ss t", or "H:mm:ss (t)" (es_ES) with the zone in brackets.
    QStringList timeForms{strLongTime, strShortTime};
    strLongTime.remove(QRegularExpression(QStringLiteral("\\s*(?:\\(\\s*t+\\s*\\)|t+)\\s*")));
    timeForms.append(strLongTime.trimmed());

    for (const QString& strDateForm : std::as_const(dateForms)) {
        for (const QString& strTimeForm : std::as_const(timeForms)) {
            const QString strFormat = strDateForm + u' ' + strTimeForm;
            const QDateTime datValue = fixCentury(locale.toDateTime(strValue, strFormat), strFormat);
            if (datValue.isValid()) {
                return datValue;
            }
        }
        const QDate datDate = locale.toDate(strValue, strDateForm);
        if (datDate.isValid()) {
            return fixCentury(datDate.startOfDay(), strDateForm);
        }
    }
    return std::nullopt;
}

} // namespace

QString formatByteCount(double dblBytes)
{
    if (!std::isfinite(dblBytes) || dblBytes == 0) {
        return QStringLiteral("0");
    }
    if (std::fabs(dblBytes) < ExponentFrom) {
        return QString::number(dblBytes, 'f', 0);
    }
    // Fifteen significant digits are the usual form, but counts from 10^15 to
    // 2^53 can need up to seventeen to come back unchanged.
    QString strValue;
    for (int intDigits = 15; intDigits <= 17; ++intDigits) {
        strValue = trimMantissa(QString::number(dblBytes, 'E', intDigits - 1));
        if (parseByteCount(strValue) == dblBytes) {
            break;
        }
    }
    return strValue;
}

double parseByteCount(const QString& strValue)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?"));
    const QRegularExpressionMatch match = number.match(strValue.trimmed());
    if (!match.hasMatch()) {
        return 0;
    }
    bool blnOk = false;
    const double dblValue = match.captured(0).toDouble(&blnOk);
    if (!blnOk || !std::isfinite(dblValue)) {
        return 0;
    }
    return dblValue;
}

QString formatStoredDate(const QDateTime& datValue)
{
    if (!datValue.isValid()) {
        return {};
    }
    const QLocale c = QLocale::c();
    if (isMidnight(datValue.time())) {
        return c.toString(datValue.date(), storedDateFormat());
    }
    return c.toString(datValue, storedDateTimeFormat());
}

std::optional<QDateTime> parseStoredDate(const QString& strValue)
{
    return parseStoredDate(strValue, QLocale());
}

std::optional<QDateTime> parseStoredDate(const QString& strValue, const QLocale& locale, DateOrder order)
{
    const QString strText = strValue.trimmed();
    if (strText.isEmpty()) {
        return std::nullopt;
    }

    // In a file this program wrote the fixed form comes first: a date it
    // wrote must never be read in another order of day and month. In any
    // other file the locale's own short form does, for the same reason.
    if (order == DateOrder::LocaleFirst) {
        if (const std::optional<QDateTime> datLocal = parseLocaleForms(strText, locale)) {
            return datLocal;
        }
    }
    const QLocale c = QLocale::c();
    QDateTime datValue = c.toDateTime(strText, storedDateTimeFormat());
    if (datValue.isValid()) {
        return datValue;
    }
    QDate datDate = c.toDate(strText, storedDateFormat());
    if (datDate.isValid()) {
        return datDate.startOfDay();
    }

    datValue = QDateTime::fromString(strText, Qt::ISODateWithMs);
    if (!datValue.isValid()) {
        datValue = QDateTime::fromString(QString(strText).replace(u' ', u'T'), Qt::ISODateWithMs);
    }
    if (datValue.isValid()) {
        return datValue.toLocalTime();
    }
    datDate = QDate::fromString(strText, Qt::ISODate);
    if (datDate.isValid()) {
        return datDate.startOfDay();
    }

    return parseLocaleForms(strText, locale);
}

} // namespace ft
