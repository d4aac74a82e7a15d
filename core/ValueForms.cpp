// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ValueForms.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace ft {

namespace {

// Counts from here on are written in exponent form.
constexpr double kExponentFrom = 1e15;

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
QString trimMantissa(const QString& exponentForm)
{
    const qsizetype e = exponentForm.indexOf(u'E');
    QString mantissa = exponentForm.left(e);
    if (mantissa.contains(u'.')) {
        while (mantissa.endsWith(u'0')) {
            mantissa.chop(1);
        }
        if (mantissa.endsWith(u'.')) {
            mantissa.chop(1);
        }
    }
    return mantissa + exponentForm.mid(e);
}

bool isMidnight(const QTime& time)
{
    return time.hour() == 0 && time.minute() == 0 && time.second() == 0;
}

// A locale's short date form with a two-digit year reads "04" as 1904; a
// traffic date is never that old.
QDateTime fixCentury(QDateTime value, const QString& format)
{
    if (value.isValid() && !format.contains(QStringLiteral("yyyy")) && value.date().year() < 1930) {
        value = value.addYears(100);
    }
    return value;
}

// A time form without its time zone fields: each run of "t", or one in
// brackets, with the blanks around it.
QString withoutZone(const QString& form)
{
    const qsizetype n = form.size();
    const auto blanksFrom = [&form, n](qsizetype i) {
        while (i < n && form[i].isSpace()) {
            ++i;
        }
        return i;
    };
    const auto zoneFrom = [&form, n](qsizetype i) {
        while (i < n && form[i] == u't') {
            ++i;
        }
        return i;
    };
    QString out;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = blanksFrom(i);
        qsizetype end = zoneFrom(start);
        if (end == start && start < n && form[start] == u'(') {
            const qsizetype inner = blanksFrom(start + 1);
            const qsizetype innerEnd = zoneFrom(inner);
            const qsizetype close = blanksFrom(innerEnd);
            if (innerEnd > inner && close < n && form[close] == u')') {
                end = close + 1;
            }
        }
        if (end > start) {
            i = blanksFrom(end);
            continue;
        }
        out += form[i];
        ++i;
    }
    return out;
}

std::optional<QDateTime> parseLocaleForms(const QString& text, const QLocale& locale)
{
    const QString shortForm = locale.dateFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);

    QStringList dateForms{shortForm};
    if (!shortForm.contains(QStringLiteral("yyyy")) && shortForm.contains(QStringLiteral("yy"))) {
        dateForms.prepend(QString(shortForm).replace(QStringLiteral("yy"), QStringLiteral("yyyy")));
    }
    // The long time form may name the time zone, which a stored date never
    // has: "HH:mm:ss t", or "H:mm:ss (t)" (es_ES) with the zone in brackets.
    QStringList timeForms{longTime, shortTime};
    timeForms.append(withoutZone(longTime).trimmed());

    for (const QString& dateForm : std::as_const(dateForms)) {
        for (const QString& timeForm : std::as_const(timeForms)) {
            const QString format = dateForm + u' ' + timeForm;
            const QDateTime value = fixCentury(locale.toDateTime(text, format), format);
            if (value.isValid()) {
                return value;
            }
        }
        const QDate date = locale.toDate(text, dateForm);
        if (date.isValid()) {
            return fixCentury(date.startOfDay(), dateForm);
        }
    }
    return std::nullopt;
}

} // namespace

QString formatByteCount(double bytes)
{
    if (!std::isfinite(bytes) || bytes == 0) {
        return QStringLiteral("0");
    }
    if (std::fabs(bytes) < kExponentFrom) {
        return QString::number(bytes, 'f', 0);
    }
    // Fifteen significant digits are the usual form, but counts from 10^15 to
    // 2^53 can need up to seventeen to come back unchanged.
    QString text;
    for (int digits = 15; digits <= 17; ++digits) {
        text = trimMantissa(QString::number(bytes, 'E', digits - 1));
        if (parseByteCount(text) == bytes) {
            break;
        }
    }
    return text;
}

qsizetype leadingNumberLength(QStringView text)
{
    const auto digitsFrom = [text](qsizetype i) {
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            ++i;
        }
        return i;
    };
    const auto signFrom = [text](qsizetype i) {
        return i < text.size() && (text[i] == u'+' || text[i] == u'-') ? i + 1 : i;
    };
    const qsizetype start = signFrom(0);
    qsizetype end = digitsFrom(start);
    if (end > start) {
        if (end < text.size() && text[end] == u'.') {
            end = digitsFrom(end + 1);
        }
    } else if (start < text.size() && text[start] == u'.' && digitsFrom(start + 1) > start + 1) {
        end = digitsFrom(start + 1);
    } else {
        return 0;
    }
    if (end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
        const qsizetype exponent = signFrom(end + 1);
        const qsizetype exponentEnd = digitsFrom(exponent);
        if (exponentEnd > exponent) {
            end = exponentEnd;
        }
    }
    return end;
}

double parseByteCount(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype length = leadingNumberLength(trimmed);
    if (length == 0) {
        return 0;
    }
    bool ok = false;
    const double value = QStringView(trimmed).left(length).toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

QString formatStoredDate(const QDateTime& value)
{
    if (!value.isValid()) {
        return {};
    }
    const QLocale c = QLocale::c();
    if (isMidnight(value.time())) {
        return c.toString(value.date(), storedDateFormat());
    }
    return c.toString(value, storedDateTimeFormat());
}

std::optional<QDateTime> parseStoredDate(const QString& text)
{
    return parseStoredDate(text, QLocale());
}

std::optional<QDateTime> parseStoredDate(const QString& text, const QLocale& locale, DateOrder order)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }

    // In a file this program wrote the fixed form comes first: a date it
    // wrote must never be read in another order of day and month. In any
    // other file the locale's own short form does, for the same reason.
    if (order == DateOrder::LocaleFirst) {
        if (const std::optional<QDateTime> local = parseLocaleForms(trimmed, locale)) {
            return local;
        }
    }
    const QLocale c = QLocale::c();
    QDateTime value = c.toDateTime(trimmed, storedDateTimeFormat());
    if (value.isValid()) {
        return value;
    }
    QDate date = c.toDate(trimmed, storedDateFormat());
    if (date.isValid()) {
        return date.startOfDay();
    }

    value = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!value.isValid()) {
        value = QDateTime::fromString(QString(trimmed).replace(u' ', u'T'), Qt::ISODateWithMs);
    }
    if (value.isValid()) {
        return value.toLocalTime();
    }
    date = QDate::fromString(trimmed, Qt::ISODate);
    if (date.isValid()) {
        return date.startOfDay();
    }

    return parseLocaleForms(trimmed, locale);
}

} // namespace ft
