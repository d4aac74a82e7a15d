// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace ft {

// The text forms of values kept in settings.ini.

// A byte count: plain digits below 10^15; from 10^15 on the exponent form
// "1.23456789012346E+15", with 15 significant digits where they give the count
// back exactly and with up to 17 where they do not, so a count read back is
// always the count that was written.
QString formatByteCount(double bytes);

// The decimal number at the start of the text (optional sign, digits, optional
// point, optional exponent). Empty, non-numeric or not finite text reads as 0.
double parseByteCount(const QString& text);

// How many characters at the start of text make such a number: an optional
// sign, then digits with an optional point and fraction or a point and
// digits, then an optional exponent ("e" or "E", optional sign, digits).
// 0 when text does not start with a number.
qsizetype leadingNumberLength(QStringView text);

// A stored date in one fixed form that does not depend on the user's locale:
// "M/d/yyyy h:mm:ss AP", or the date alone when the time is exactly midnight.
QString formatStoredDate(const QDateTime& value);

// Which form of a stored date is tried first. Both read the same texts; they
// differ where a text fits both (12/03/2004 is 3 December in the fixed form
// and 12 March in a day-first locale's short form).
enum class DateOrder
{
    FixedFirst,  // a file this program wrote
    LocaleFirst, // a file from elsewhere: by hand, another machine, an older program
};

// Reads the fixed form, ISO 8601, and the short forms of the locale (with
// the locale's long or short time form) in the given order. Returns nothing
// when the text is none of them.
std::optional<QDateTime> parseStoredDate(const QString& text);
std::optional<QDateTime> parseStoredDate(const QString& text, const QLocale& locale,
                                         DateOrder order = DateOrder::FixedFirst);

} // namespace ft
