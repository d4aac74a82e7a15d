// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CivilDate.h"
#include "NumberForm.h"

#include <QDate>
#include <QLocale>
#include <QTest>

#include <cstdio>
#include <optional>

using namespace ft::report;

// flowtally-report runs without Qt: its own calendar and its own table of
// the languages' numbers must give what QDate and QLocale give the
// program's windows, also for languages the system has no locale of.
class TestReportPlain : public QObject
{
    Q_OBJECT

private slots:
    void numbersOfEveryLanguage();
    void calendar();
};

void TestReportPlain::numbersOfEveryLanguage()
{
    QStringList names{QStringLiteral("C"),          QStringLiteral("POSIX"),
                      QStringLiteral("C.UTF-8"),    QString(),
                      QStringLiteral("xx_YY"),      QStringLiteral("de"),
                      QStringLiteral("DE-de"),      QStringLiteral("sr_RS@latin"),
                      QStringLiteral("pa_Guru_PK"), QStringLiteral("es_419.UTF-8")};
    for (const QLocale& l :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString language = QLocale::languageToCode(l.language());
        const QString territory = QLocale::territoryToCode(l.territory());
        names << language << language + u'_' + territory + QStringLiteral(".UTF-8")
              << language + u'_' + QLocale::scriptToCode(l.script()) + u'_' + territory
              << language + u'_' + territory + QStringLiteral("@euro");
    }
    int checked = 0;
    for (const QString& name : names) {
        QLocale locale(name);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        const NumberForm form = numberFormOf(name.toStdString());
        for (const double value : {4.7, 1023.0, 9.96, 0.5}) {
            const QString expected = locale.toString(value, 'f', value == 9.96 ? 2 : 1);
            char ascii[32];
            std::snprintf(ascii, sizeof ascii, "%.*f", value == 9.96 ? 2 : 1, value);
            QCOMPARE(QString::fromStdString(form.localize(ascii)), expected);
        }
        // Names of equal amounts: by code in the C locale, as a reader
        // expects in a language.
        QCOMPARE(sortsByCode(name.toStdString()), locale.language() == QLocale::C);
        ++checked;
    }
    QVERIFY(checked > 1000);
}

void TestReportPlain::calendar()
{
    // Every day from before year 1 (there is no year 0) to past 9999, in
    // steps that meet every month end and leap day many times over.
    const QDate first(-3, 1, 1);
    const QDate last(10001, 12, 31);
    const CivilDate start(-3, 1, 1);
    std::int64_t offset = 0;
    for (QDate day = first; day <= last; day = day.addDays(13), offset += 13) {
        const CivilDate civil = start.addDays(offset);
        QCOMPARE(civil.year(), day.year());
        QCOMPARE(civil.month(), day.month());
        QCOMPARE(civil.day(), day.day());
        QCOMPARE(QString::fromStdString(civil.iso()), day.toString(Qt::ISODate));
        QCOMPARE(QString::fromStdString(civil.yearMonth()), day.toString(QStringLiteral("yyyy-MM")));
        for (const int months : {-1, 1, -25, 13, -100000}) {
            const QDate moved = day.addMonths(months);
            const CivilDate civilMoved = civil.addMonths(months);
            QCOMPARE(civilMoved.year(), moved.year());
            QCOMPARE(civilMoved.month(), moved.month());
            QCOMPARE(civilMoved.day(), moved.day());
        }
        const std::optional<CivilDate> parsed = CivilDate::fromIso(day.toString(Qt::ISODate).toStdString());
        QCOMPARE(parsed.has_value(), !day.toString(Qt::ISODate).isEmpty());
    }
    for (const char* text :
         {"2024-02-29", "2023-02-29", "2024-1-05", "0000-01-01", "2024-04-31", "+024-01-01"})
        QCOMPARE(CivilDate::fromIso(text).has_value(),
                 QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd")).isValid());
}

QTEST_GUILESS_MAIN(TestReportPlain)
#include "tst_reportplain.moc"
