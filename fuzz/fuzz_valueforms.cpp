// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The text forms of byte counts and stored dates.
//
// The first input byte picks a check, the rest is its data:
// 0  a byte count from 8 raw bytes: formatted in the stored form, read back
//    as the same count (whole counts exactly, others to the nearest byte);
// 1  a byte count read from text, compared with the C library's reading of
//    the number at its start, then formatted and read back;
// 2  a date and time from 8 bytes: formatted in the stored form and read
//    back as the same moment in every locale (local time with summer time);
// 3  a date read from text in one of several locales: what it reads as is
//    valid, and its stored form reads back as itself.

#include "FuzzSupport.h"

#include "ValueForms.h"

#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>

using namespace ft;

namespace {

const std::array<const char*, 14> kLocaleNames{"C",     "en_US", "en_GB", "nl_NL", "de_DE", "fr_FR", "ja_JP",
                                               "ar_EG", "fa_IR", "hi_IN", "ko_KR", "zh_CN", "fi_FI", "bg_BG"};

QLocale localeOf(std::uint8_t pick)
{
    const char* name = kLocaleNames[pick % kLocaleNames.size()];
    return std::strcmp(name, "C") == 0 ? QLocale::c() : QLocale(QString::fromLatin1(name));
}

void checkByteCount(double bytes)
{
    const QString text = formatByteCount(bytes);
    if (!std::isfinite(bytes) || bytes == 0) {
        FT_FUZZ_CHECK(text == QLatin1String("0"), "%g written as '%s'", bytes, qPrintable(text));
        return;
    }
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+$"));
    static const QRegularExpression exponent(QStringLiteral("^-?[1-9](\\.[0-9]*[1-9])?E\\+[0-9]{2,3}$"));
    const bool big = std::fabs(bytes) >= 1e15;
    FT_FUZZ_CHECK((big ? exponent : plain).match(text).hasMatch(), "%.17g written as '%s'", bytes,
                  qPrintable(text));
    const double readBack = parseByteCount(text);
    if (big || bytes == std::trunc(bytes)) {
        FT_FUZZ_CHECK(readBack == bytes, "%.17g written as '%s', read back as %.17g", bytes, qPrintable(text),
                      readBack);
    } else {
        FT_FUZZ_CHECK(std::fabs(readBack - bytes) <= 0.5, "%.17g written as '%s', read back as %.17g", bytes,
                      qPrintable(text), readBack);
    }
}

// The length of the number at the start of text: sign, digits, point,
// digits, exponent; 0 when there is none.
std::size_t numberLength(const char* text)
{
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    std::size_t digits = 0;
    while (text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (text[i] == '.') {
        ++i;
        while (text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (text[i] == 'e' || text[i] == 'E') {
        std::size_t j = i + 1;
        if (text[j] == '+' || text[j] == '-')
            ++j;
        if (text[j] >= '0' && text[j] <= '9') {
            while (text[j] >= '0' && text[j] <= '9')
                ++j;
            i = j;
        }
    }
    return i;
}

void checkByteCountText(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const double value = parseByteCount(text);
    FT_FUZZ_CHECK(std::isfinite(value), "'%s' read as %g", bytes.constData(), value);

    // Text of ASCII without NUL can be read by strtod as well.
    bool ascii = !bytes.contains('\0');
    for (const char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        const QByteArray trimmed = bytes.trimmed();
        const std::size_t length = numberLength(trimmed.constData());
        double expected = 0;
        if (length > 0) {
            const std::string number(trimmed.constData(), length);
            expected = std::strtod(number.c_str(), nullptr);
            if (!std::isfinite(expected))
                expected = 0;
        }
        // Below one byte the digits say nothing about a count.
        FT_FUZZ_CHECK(value == expected || (std::fabs(expected) < 1 && std::fabs(value) < 1),
                      "'%s' read as %.17g, the number there is %.17g", bytes.constData(), value, expected);
    }
    checkByteCount(value);
}

void checkDate(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return;
    const int year = 1 + (data[0] | data[1] << 8) % 9999;
    const QDate date(year, 1 + data[2] % 12, 1 + data[3] % 31);
    const QTime time(data[4] % 24, data[5] % 60, data[6] % 60);
    if (!date.isValid() || !time.isValid())
        return;
    const QDateTime when(date, time);
    if (!when.isValid())
        return;
    const QString text = formatStoredDate(when);
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}( [0-9]{1,2}:[0-9]{2}:[0-9]{2} (AM|PM))?$"));
    FT_FUZZ_CHECK(form.match(text).hasMatch(), "%s written as '%s'", qPrintable(when.toString(Qt::ISODate)),
                  qPrintable(text));
    const QLocale locale = localeOf(data[7]);
    const std::optional<QDateTime> readBack = parseStoredDate(text, locale);
    // In the hour that is repeated when summer time ends the stored form
    // cannot say which of the two is meant: the clock reading must match.
    const bool same = readBack && (*readBack == when ||
                                   (readBack->date() == when.date() && readBack->time() == when.time()));
    FT_FUZZ_CHECK(same, "%s written as '%s', read back in %s as %s", qPrintable(when.toString(Qt::ISODate)),
                  qPrintable(text), qPrintable(locale.name()),
                  readBack ? qPrintable(readBack->toString(Qt::ISODate)) : "nothing");
}

void checkDateText(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return;
    const QLocale locale = localeOf(data[0]);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const std::optional<QDateTime> value = parseStoredDate(text, locale);
    if (!value)
        return;
    FT_FUZZ_CHECK(value->isValid(), "'%s' read in %s as an invalid date", qPrintable(text),
                  qPrintable(locale.name()));
    const QString stored = formatStoredDate(*value);
    FT_FUZZ_CHECK(!stored.isEmpty(), "'%s' read in %s as a date without a stored form", qPrintable(text),
                  qPrintable(locale.name()));
    // The stored form is read the same in any locale.
    const QLocale other = localeOf(data[0] / kLocaleNames.size() + 1);
    const std::optional<QDateTime> readBack = parseStoredDate(stored, other);
    FT_FUZZ_CHECK(readBack && formatStoredDate(*readBack) == stored,
                  "'%s' read in %s, stored as '%s', read back in %s as '%s'", qPrintable(text),
                  qPrintable(locale.name()), qPrintable(stored), qPrintable(other.name()),
                  readBack ? qPrintable(formatStoredDate(*readBack)) : "nothing");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Local time with summer time, so dates in the hour that is skipped or
    // repeated are tried.
    ::setenv("TZ", "Europe/Amsterdam", 1);
    ::tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t* rest = data + 1;
    const std::size_t restSize = size - 1;
    switch (data[0] % 4) {
    case 0:
        if (restSize >= sizeof(double)) {
            double bytes = 0;
            std::memcpy(&bytes, rest, sizeof bytes);
            checkByteCount(bytes);
        }
        break;
    case 1:
        checkByteCountText(QByteArray(reinterpret_cast<const char*>(rest), static_cast<qsizetype>(restSize)));
        break;
    case 2:
        checkDate(rest, restSize);
        break;
    default:
        checkDateText(rest, restSize);
        break;
    }
    return 0;
}
