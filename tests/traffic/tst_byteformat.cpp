// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ByteFormat.h"

#include <QLocale>
#include <QTest>

using namespace ft;

// Checks the text that byte amounts, data plan amounts and speeds are shown as, including units,
// rounding and decimal separators. Qt Test runs each test slot once per row of the table its _data
// slot builds, so a new case is a new row. One pair of slots covers a number and its unit as
// separate strings, the other covers finished texts in two locales. The second pair also ties the
// traffic text to the first pair's functions, so the two can't drift apart.
class TestByteFormat : public QObject
{
    Q_OBJECT

private slots:
    void formatBytes_data();
    void formatBytes();
    void amounts_data();
    void amounts();
};

// Each amount is checked in a locale with a decimal point and one with a
// decimal comma and a thousands separator that must not appear.
void TestByteFormat::formatBytes_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("unit");

    // The double parameter matters: Qt Test checks a streamed value's type against its column, and
    // the int literals below become double here.
    const auto add = [](const char* name, double bytes, const char* number, const char* unit) {
        QTest::newRow(name) << bytes << QString::fromLatin1(number) << QString::fromLatin1(unit);
    };
    add("zero", 0, "0", "Bytes");
    add("largest plain amount", 1023, "1023", "Bytes");
    add("a fraction below 1 KB keeps its decimals", 512.5, "512.5", "Bytes");
    add("1 KB", 1024, "1", "KB");
    add("1.5 KB rounds half away from zero", 1536, "2", "KB");
    // This tie tells the rounding rules apart: half to even would give 2 here, while 1.5 becomes 2
    // under both rules.
    add("2.5 KB rounds half away from zero", 2560, "3", "KB");
    // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, still KB, and rounds to 1024
    // instead of moving on to 1.0 MB.
    add("last KB value shows 1024 KB", 1048575, "1024", "KB");
    add("1 MB", 1048576, "1.0", "MB");
    add("117.7 MB", 123456789, "117.7", "MB");
    add("1.25 MB rounds half away from zero", 1310720, "1.3", "MB");
    add("last MB value shows 1024.0 MB", 1073741823, "1024.0", "MB");
    add("1 GB", 1073741824, "1.0", "GB");
    add("no unit above GB", 1099511627776.0, "1024.0", "GB");
    add("thousands of GB are not grouped", 5e15, "4656612.9", "GB");
    add("negative amount by its absolute value", -2048, "-2", "KB");
    add("negative half away from zero", -2560, "-3", "KB");
    add("negative MB", -1572864, "-1.5", "MB");
    // Negative zero must not show a minus sign.
    add("negative zero", -0.0, "0", "Bytes");
}

void TestByteFormat::formatBytes()
{
    QFETCH(double, bytes);
    QFETCH(QString, number);
    QFETCH(QString, unit);

    QCOMPARE(FormatBytes(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), number);
    // Only the decimal point is swapped, so a grouped result such as 4.656.612,9 fails. The copy
    // leaves the fetched number unchanged.
    QCOMPARE(FormatBytes(bytes, QLocale(QLocale::German, QLocale::Germany)),
             QString(number).replace(u'.', u','));
    QCOMPARE(BytesUnit(bytes), unit);
}

// The three forms the program shows amounts in, each in English and in Dutch
// (a decimal comma, and a point as thousands separator that must not appear).
void TestByteFormat::amounts_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<double>("value");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    struct Row
    {
        const char* name;
        const char* form;
        double value;
        const char* inEnglish;
        const char* inDutch;
    };
    // Traffic divides by 1024 and plan by 1000, so 969606288 bytes read as 924.7 MB or 969.6 MB.
    // Speed values are already in KB/s: 192342.8 / 1024 gives 187.8 MB/s. The plan row for 12.35
    // GB is a hard tie, because the double nearest 12.35 lies just below it, yet 12.4 is expected.
    const Row rows[] = {
        {"traffic: the amount users compared", "traffic", 969606288, "924.7 MB", "924,7 MB"},
        {"traffic: below 1 KB", "traffic", 1023, "1023 Bytes", "1023 Bytes"},
        {"traffic: KB are whole", "traffic", 1536, "2 KB", "2 KB"},
        {"traffic: GB", "traffic", 4831838208.0, "4.5 GB", "4,5 GB"},
        {"traffic: thousands of GB are not grouped", "traffic", 5e15, "4656612.9 GB", "4656612,9 GB"},
        {"plan: the amount users compared", "plan", 969606288, "969.6 MB", "969,6 MB"},
        {"plan: below 1 kB in whole bytes", "plan", 999, "999 B", "999 B"},
        {"plan: 1 kB is 1000 bytes", "plan", 1000, "1.00 kB", "1,00 kB"},
        {"plan: two decimals below ten", "plan", 1940000000, "1.94 GB", "1,94 GB"},
        {"plan: 9.996 GB reads as the ten it rounds to", "plan", 9996000000.0, "10.0 GB", "10,0 GB"},
        {"plan: halves away from zero", "plan", 12350000000.0, "12.4 GB", "12,4 GB"},
        {"plan: TB is the largest unit", "plan", 2.5e15, "2500.0 TB", "2500,0 TB"},
        {"speed: zero", "speed", 0, "0 KB/s", "0 KB/s"},
        {"speed: one decimal below 1 MB/s", "speed", 12.5, "12.5 KB/s", "12,5 KB/s"},
        {"speed: a whole number shows no decimal", "speed", 4, "4 KB/s", "4 KB/s"},
        {"speed: the overlay's fast link", "speed", 192342.8, "187.8 MB/s", "187,8 MB/s"},
        {"speed: 1024 KB/s is 1 MB/s", "speed", 1024, "1.0 MB/s", "1,0 MB/s"},
        {"speed: GB/s", "speed", 3.5 * 1024 * 1024, "3.5 GB/s", "3,5 GB/s"},
    };
    for (const Row& r : rows) {
        const QString name = QString::fromLatin1(r.name);
        // The suffix keeps the two rows made from one entry apart in the test output.
        QTest::newRow(qPrintable(name + QStringLiteral(" (en)")))
            << QString::fromLatin1(r.form) << r.value << english << QString::fromUtf8(r.inEnglish);
        QTest::newRow(qPrintable(name + QStringLiteral(" (nl)")))
            << QString::fromLatin1(r.form) << r.value << dutch << QString::fromUtf8(r.inDutch);
    }
}

void TestByteFormat::amounts()
{
    QFETCH(QString, form);
    QFETCH(double, value);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);

    if (form == u"traffic") {
        QCOMPARE(trafficAmount(value, locale), expected);
        // The same as the number and unit of the main window's fields.
        QCOMPARE(trafficAmount(value, locale), FormatBytes(value, locale) + u' ' + BytesUnit(value));
    } else if (form == u"plan") {
        // The plan rows hold whole numbers below 2^53, so the cast from double loses nothing.
        QCOMPARE(planAmount(static_cast<std::uint64_t>(value), locale), expected);
    } else {
        // Any form other than the two above ends up here, so a new form needs its own branch.
        QCOMPARE(speedAmount(value, locale), expected);
    }
}

QTEST_GUILESS_MAIN(TestByteFormat)
#include "tst_byteformat.moc"
