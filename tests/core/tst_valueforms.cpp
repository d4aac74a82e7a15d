// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ValueForms.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Checks the text forms in which byte counts and dates are stored, both written and read.
// Functions ending in _data supply rows, and QtTest runs the function of the same name once for
// each row, comparing one input with one expected result. The tests without rows build their own
// values and send them through formatter and parser, so the two must agree with each other. The
// class keeps no state, so the tests can run in any order.
class TestValueForms : public QObject
{
    Q_OBJECT

private slots:
    void formatByteCount_data();
    void formatByteCount();
    void parseByteCount_data();
    void parseByteCount();
    void byteCountsComeBackUnchanged();

    void formatStoredDate_data();
    void formatStoredDate();
    void parseStoredDate_data();
    void parseStoredDate();
    void storedDatesSurviveALocaleChange();
    void dayFirstLocales_data();
    void dayFirstLocales();
};

// Counts below 10^15 are written as plain digits, larger ones with an exponent. The exponent form
// has up to 15 significant digits, and a 16th only where the value would otherwise change.
void TestValueForms::formatByteCount_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << u"0"_s;
    QTest::newRow("megabyte") << 1048576.0 << u"1048576"_s;
    QTest::newRow("largest plain") << 999999999999999.0 << u"999999999999999"_s;
    QTest::newRow("10^15 in exponent form") << 1e15 << u"1E+15"_s;
    // The 16th digit is zero, so 15 digits already give the exact value.
    QTest::newRow("15 significant digits") << 1234567890123460.0 << u"1.23456789012346E+15"_s;
    // Rounded to 15 digits this would read back as 1234567890123460, which is 4 too many.
    QTest::newRow("16 digits where 15 would lose one") << 1234567890123456.0 << u"1.234567890123456E+15"_s;
    QTest::newRow("2^53") << 9007199254740992.0 << u"9.007199254740992E+15"_s;
    QTest::newRow("beyond 2^53") << 1.5e20 << u"1.5E+20"_s;
    // The stored text must remain a number, so NaN is written as zero.
    QTest::newRow("not a number") << std::nan("") << u"0"_s;
}

void TestValueForms::formatByteCount()
{
    QFETCH(double, count);
    QFETCH(QString, text);
    QCOMPARE(ft::formatByteCount(count), text);
}

// The longest number at the start of the text counts and the rest is ignored; with no number
// there, the result is 0.
void TestValueForms::parseByteCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("count");

    QTest::newRow("plain digits") << u"52428800"_s << 52428800.0;
    QTest::newRow("exponent form") << u"1.23456789012346E+15"_s << 1234567890123460.0;
    QTest::newRow("lower-case exponent") << u"1.5e3"_s << 1500.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("not a number") << u"abc"_s << 0.0;
    QTest::newRow("number at the start") << u"12abc"_s << 12.0;
    // An E without digits after it is not part of the number, so the 7 before it stands.
    QTest::newRow("exponent without digits") << u"7E"_s << 7.0;
    // The decimal point is fixed, whatever the locale, so reading stops at the comma.
    QTest::newRow("comma is no decimal point") << u"1,5"_s << 1.0;
    QTest::newRow("point first") << u".5"_s << 0.5;
    QTest::newRow("point last") << u"5."_s << 5.0;
    QTest::newRow("point alone") << u"."_s << 0.0;
    QTest::newRow("sign alone") << u"-"_s << 0.0;
    QTest::newRow("signs on both parts") << u"-2.5e-1"_s << -0.25;
    QTest::newRow("signed exponent without digits") << u"3e+"_s << 3.0;
    QTest::newRow("blanks around") << u" 42 "_s << 42.0;
    // The value exceeds the range of a double and must become 0, not infinity.
    QTest::newRow("too large for a double") << u"1E999"_s << 0.0;
}

void TestValueForms::parseByteCount()
{
    QFETCH(QString, text);
    QFETCH(double, count);
    QCOMPARE(ft::parseByteCount(text), count);
}

void TestValueForms::byteCountsComeBackUnchanged()
{
    QList<double> counts;
    // Powers of two and their neighbours, from 0 up to 2^53, where doubles stop holding every
    // whole number. There, power + 1 rounds back to 2^53 itself.
    for (int bit = 0; bit <= 53; ++bit) {
        const double power = std::ldexp(1.0, bit);
        counts << power << power - 1 << power + 1;
    }
    // These powers lie on both sides of 10^15, where the written form changes.
    for (int digits = 14; digits <= 16; ++digits) {
        const double power = std::pow(10.0, digits);
        counts << power << power - 1 << power + 1;
    }
    // Counts from 10^15 to 2^53 are where a fixed 15 digits would lose the last.
    QRandomGenerator random(20040312);
    // The generator has a fixed seed, so each run tests the same 20000 counts and a failure can be
    // repeated.
    for (int i = 0; i < 20000; ++i) {
        counts << std::floor(1e15 + random.generateDouble() * (9007199254740992.0 - 1e15));
    }
    for (const double count : std::as_const(counts)) {
        const QString text = ft::formatByteCount(count);
        // Compared with != on purpose: QCOMPARE allows doubles a relative difference of about
        // 10^-12, which at 10^15 would hide an error of several hundred bytes.
        if (ft::parseByteCount(text) != count) {
            QFAIL(qPrintable(u"%1 was written as %2"_s.arg(count, 0, 'f', 0).arg(text)));
        }
    }
}

void TestValueForms::formatStoredDate_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");

    const QDate day(2004, 3, 12);
    QTest::newRow("morning") << QDateTime(day, QTime(8, 15, 2)) << u"3/12/2004 8:15:02 AM"_s;
    QTest::newRow("evening") << QDateTime(QDate(2004, 2, 20), QTime(23, 40, 10))
                             << u"2/20/2004 11:40:10 PM"_s;
    // At midnight the time is left out, and parseStoredDate reads a date alone as the start of
    // that day.
    QTest::newRow("midnight: the date alone") << day.startOfDay() << u"3/12/2004"_s;
    // Only midnight itself drops the time; one second later it appears, with hour 0 written as 12
    // AM.
    QTest::newRow("one second past midnight") << QDateTime(day, QTime(0, 0, 1)) << u"3/12/2004 12:00:01 AM"_s;
    QTest::newRow("noon") << QDateTime(day, QTime(12, 0)) << u"3/12/2004 12:00:00 PM"_s;
}

void TestValueForms::formatStoredDate()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(ft::formatStoredDate(when), text);
}

void TestValueForms::parseStoredDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("expected"); // invalid: the text is refused

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime morning(QDate(2004, 3, 12), QTime(8, 15, 2));
    const QDateTime midnight = QDate(2004, 3, 12).startOfDay();

    QTest::newRow("fixed form") << u"3/12/2004 8:15:02 AM"_s << us << morning;
    QTest::newRow("fixed form under a German locale") << u"3/12/2004 8:15:02 AM"_s << de << morning;
    // A British reader would take this for 3 December. The fixed form is tried first by default,
    // so it stays 12 March.
    QTest::newRow("fixed form wins over day-first locale") << u"3/12/2004"_s << gb << midnight;
    QTest::newRow("fixed date alone") << u"3/12/2004"_s << de << midnight;
    QTest::newRow("ISO 8601") << u"2004-03-12T08:15:02"_s << de << morning;
    QTest::newRow("ISO 8601 with a space") << u"2004-03-12 08:15:02"_s << us << morning;
    QTest::newRow("ISO 8601 date alone") << u"2004-03-12"_s << us << midnight;
    QTest::newRow("German short form") << u"12.03.2004 08:15:02"_s << de << morning;
    // The year 04 must become 2004, not 1904, and the missing seconds count as zero.
    QTest::newRow("German short form, two-digit year")
        << u"12.03.04 08:15"_s << de << QDateTime(QDate(2004, 3, 12), QTime(8, 15));
    QTest::newRow("German date alone") << u"12.03.2004"_s << de << midnight;
    QTest::newRow("empty refused") << QString() << us << QDateTime();
    QTest::newRow("words refused") << u"yesterday"_s << us << QDateTime();
    // February 2004 had 29 days; the date must be refused, not moved into March.
    QTest::newRow("no such day refused") << u"2/30/2004"_s << us << QDateTime();
    // Dots fit neither the fixed form, ISO 8601 nor the US short form, so no guess is made.
    QTest::newRow("German form refused under US locale") << u"12.03.2004"_s << us << QDateTime();
}

void TestValueForms::parseStoredDate()
{
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> parsed = ft::parseStoredDate(text, locale);
    // An invalid expected date stands for a refusal, so both sides must agree on whether there is
    // a result before the values are compared.
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed) {
        QCOMPARE(*parsed, expected);
    }
}

void TestValueForms::storedDatesSurviveALocaleChange()
{
    // The midnight entry is stored as a date alone and the noon entry as 12 PM, so both special
    // cases go through every locale.
    const QList<QDateTime> dates{
        QDateTime(QDate(2004, 3, 12), QTime(8, 15, 2)), QDateTime(QDate(2004, 2, 20), QTime(23, 40, 10)),
        QDate(2026, 1, 1).startOfDay(), QDateTime(QDate(1999, 12, 31), QTime(12, 0, 0))};
    const QList<QLocale> locales{
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Japanese, QLocale::Japan), QLocale::c()};
    for (const QDateTime& when : dates) {
        // The text is written once, without a locale, then read under each one, as when the user
        // changes the system language between two runs.
        const QString text = ft::formatStoredDate(when);
        for (const QLocale& locale : locales) {
            QCOMPARE(ft::parseStoredDate(text, locale), std::optional<QDateTime>(when));
        }
    }
}

// Files from elsewhere (by hand, another machine) may hold dates in the
// short form of a day-first locale. Read locale first, 12 March stays 12
// March; ISO 8601 still reads as before.
void TestValueForms::dayFirstLocales_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime morning(QDate(2004, 3, 12), QTime(9, 7, 0));
    const QDateTime midnight = QDate(2004, 3, 12).startOfDay();
    const QList<std::pair<const char*, QLocale>> locales{
        {"en_GB", QLocale(QLocale::English, QLocale::UnitedKingdom)},
        {"en_AU", QLocale(QLocale::English, QLocale::Australia)},
        {"fr_FR", QLocale(QLocale::French, QLocale::France)},
        {"es_ES", QLocale(QLocale::Spanish, QLocale::Spain)},
        {"pt_BR", QLocale(QLocale::Portuguese, QLocale::Brazil)}};
    for (const auto& [name, locale] : locales) {
        // Rows are built from Qt's own locale data, so they follow the form each locale really
        // uses, including the length of the year.
        const QString date = locale.toString(morning.date(), QLocale::ShortFormat);
        QString longTime = locale.timeFormat(QLocale::LongFormat);
        // Removes the time zone, bracketed or bare, with the blanks around it: "H:mm:ss (t)"
        // becomes "H:mm:ss", and "HH:mm:ss t" becomes "HH:mm:ss".
        longTime.remove(QRegularExpression(u"\\s*(?:\\(\\s*t+\\s*\\)|t+)\\s*"_s));
        QTest::addRow("%s date alone", name) << locale << date << midnight;
        QTest::addRow("%s date and long time", name)
            << locale << date + u' ' + locale.toString(morning.time(), longTime.trimmed()) << morning;
        // The short form has no seconds; morning is set to 09:07:00, so nothing is lost.
        QTest::addRow("%s date and short time", name)
            << locale << date + u' ' + locale.toString(morning.time(), QLocale::ShortFormat)
            << QDateTime(morning.date(), QTime(9, 7));
        QTest::addRow("%s ISO 8601", name) << locale << u"2004-03-12 09:07:00"_s << morning;
    }
    // The Spanish long time form names the zone in brackets, "H:mm:ss (t)".
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    QTest::newRow("es_ES long time form") << es << u"12/3/04 9:07:00"_s << morning;
    // Four digits must be accepted as well as the two-digit year of the row above.
    QTest::newRow("es_ES four-digit year") << es << u"12/03/2004 9:07:00"_s << morning;
}

void TestValueForms::dayFirstLocales()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    // With the default order, "12/03/2004" would match the month-first fixed form and give 3
    // December.
    const std::optional<QDateTime> parsed = ft::parseStoredDate(text, locale, ft::DateOrder::LocaleFirst);
    // Stops here when the text is refused, since the next line dereferences the result.
    QVERIFY2(parsed, qPrintable(text));
    QCOMPARE(*parsed, expected);
}

QTEST_GUILESS_MAIN(TestValueForms)
#include "tst_valueforms.moc"
