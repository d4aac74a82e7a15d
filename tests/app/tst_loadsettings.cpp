// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "../tools/ScriptedPrompt.h"
#include "Clock.h"
#include "Error.h"
#include "ErrorBoundary.h"
#include "ErrorLog.h"
#include "IniFile.h"
#include "LoadSettings.h"
#include "SettingsStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs LoadSettings on small INI files and compares what ends up in the settings and the history.
// A test writes its file with put(), runs load() and then reads the members, while a fixed clock
// supplies the date-based defaults and a scripted prompt records the questions asked. init()
// renews these members before each test function and each data row, so no row sees the file or the
// answers of another.
class TestLoadSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void noFile_data();
    void noFile();
    void exampleFile();
    void values_data();
    void values();
    void badValue_data();
    void badValue();
    void retryReadsTheMendedFile();
    void retryOnAPersistingFailureAsksAgain();
    void dateFormFollowsTheMark_data();
    void dateFormFollowsTheMark();

private:
    // Const because it changes the file on disk and no member of the test.
    void put(const QByteArray& content) const;
    void load();
    // Lets a data row name a numeric key as text, so one test body can serve keys from both
    // structures.
    static double field(const ft::AppSettings& s, const ft::TrafficHistory& h, const QString& name);

    std::unique_ptr<QTemporaryDir> m_dir;
    ft::ManualClock m_clock;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ft::ErrorLog> m_log;
    ft::AppSettings m_settings;
    ft::TrafficHistory m_history;
};

// QtTest calls this before each data row too. The settings path is set here but no file is
// created, so a test that skips put() loads from a missing file.
void TestLoadSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // March makes the default DateMonth 3 and the default DateLast 2. The 250 ms are there to be
    // dropped: badValue() expects a default DateTotal of 8:15:02 exactly.
    m_clock.set(QDateTime(QDate(2004, 3, 12), QTime(8, 15, 2, 250)));
    m_log = std::make_unique<ft::ErrorLog>(m_dir->path(), m_clock);
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_settings = ft::AppSettings();
    m_settings.SettingsPath = m_dir->filePath(u"settings.ini"_s);
    m_history = ft::TrafficHistory();
}

// WriteOnly truncates, so a second call replaces the content instead of adding to it. The file is
// flushed and closed when the QFile goes out of scope, before load() opens it. A failing QVERIFY
// here returns from this helper and not from the test that called it.
void TestLoadSettings::put(const QByteArray& content) const
{
    QFile file(m_settings.SettingsPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Results arrive in m_settings and m_history. A test that loads twice and wants to prove the
// second read must reset the structure in between, as dateFormFollowsTheMark() does.
void TestLoadSettings::load()
{
    ft::ErrorReporter reporter(*m_log, *m_prompt);
    ft::LoadSettings(m_settings, m_history, m_clock, reporter);
}

// Puts the numeric keys of both structures into one table as doubles, which hold the 16-bit values
// exactly. DateToday and DateTotal are missing because they are date-times; tests compare those
// directly.
double TestLoadSettings::field(const ft::AppSettings& s, const ft::TrafficHistory& h, const QString& name)
{
    const QHash<QString, double> fields{
        {u"Launch"_s, s.Launch},       {u"Desktop"_s, s.Desktop},     {u"Bandwidth"_s, s.Bandwidth},
        {u"OnTop"_s, s.OnTop},         {u"Value"_s, s.Value},         {u"Interface"_s, s.Interface},
        {u"Icon"_s, s.Icon},           {u"SentToday"_s, h.SentToday}, {u"RecvToday"_s, h.RecvToday},
        {u"DateMonth"_s, h.DateMonth}, {u"SentMonth"_s, h.SentMonth}, {u"RecvMonth"_s, h.RecvMonth},
        {u"DateLast"_s, h.DateLast},   {u"SentLast"_s, h.SentLast},   {u"RecvLast"_s, h.RecvLast},
        {u"SentTotal"_s, h.SentTotal}, {u"RecvTotal"_s, h.RecvTotal}};
    // QHash::value() gives 0.0 for a missing key, which is also an expected value in several rows,
    // so a misspelt name has to stop here.
    Q_ASSERT(fields.contains(name));
    return fields.value(name);
}

void TestLoadSettings::noFile_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("lastMonth");

    // The previous month is the current one less one, except that January wraps to 12.
    QTest::newRow("March") << QDateTime(QDate(2004, 3, 12), QTime(8, 15, 2, 250)) << 3 << 2;
    // The 999 ms show that DateTotal is cut and not rounded: 23:59:59.999 must become 23:59:59,
    // where rounding would move it to the next day.
    QTest::newRow("January") << QDateTime(QDate(2005, 1, 15), QTime(23, 59, 59, 999)) << 1 << 12;
    // February has no 31st, so this row checks that the last month is still 2 when the day does
    // not exist there.
    QTest::newRow("31 March") << QDateTime(QDate(2004, 3, 31), QTime(0, 0, 0)) << 3 << 2;
}

void TestLoadSettings::noFile()
{
    QFETCH(QDateTime, now);
    QFETCH(int, month);
    QFETCH(int, lastMonth);
    // Replaces the time set by init(), and must come before load(), which takes the defaults from
    // this clock.
    m_clock.set(now);
    load();

    QCOMPARE(m_settings.Launch, 0);
    QCOMPARE(m_settings.Desktop, 1);
    QCOMPARE(m_settings.Bandwidth, 0);
    QCOMPARE(m_settings.OnTop, 0);
    QCOMPARE(m_settings.Value, 0);
    QCOMPARE(m_settings.Interface, 1);
    QCOMPARE(m_settings.Icon, 0);
    // The default for DateToday is midnight of the current day, while DateTotal below keeps the
    // time of day.
    QCOMPARE(m_history.DateToday, now.date().startOfDay());
    QCOMPARE(m_history.DateMonth, month);
    QCOMPARE(m_history.DateLast, lastMonth);
    // Subtracting the millisecond part leaves whole seconds: 8:15:02.250 becomes 8:15:02.000.
    QCOMPARE(m_history.DateTotal, now.addMSecs(-now.time().msec()));
    for (const double count :
         {m_history.SentToday, m_history.RecvToday, m_history.SentMonth, m_history.RecvMonth,
          m_history.SentLast, m_history.RecvLast, m_history.SentTotal, m_history.RecvTotal}) {
        QCOMPARE(count, 0.0);
    }
    // A missing file is a normal first start and not an error, so nobody is asked anything.
    QVERIFY(m_prompt->asked.isEmpty());
    QVERIFY(!QFile::exists(m_settings.SettingsPath)); // reading creates nothing
}

void TestLoadSettings::exampleFile()
{
    // The numbers below repeat the content of this data file, so a change there needs the same
    // change here.
    QFile::copy(QStringLiteral(FT_TEST_DATA_DIR "/app/settings-example.ini"), m_settings.SettingsPath);
    load();

    QCOMPARE(m_settings.Desktop, 1);
    QCOMPARE(m_settings.OnTop, 1);
    QCOMPARE(m_settings.Interface, 2);
    QCOMPARE(m_settings.Icon, 3);
    // The time of day shows that the value came from the file, since the default would be
    // midnight.
    QCOMPARE(m_history.DateToday, QDateTime(QDate(2004, 3, 12), QTime(8, 15, 2)));
    // The counts are whole multiples of 1048576: 1 for SentToday, 50 for RecvToday, 100 for
    // RecvMonth, 3 for SentTotal and 150 for RecvTotal.
    QCOMPARE(m_history.SentToday, 1048576.0);
    QCOMPARE(m_history.RecvToday, 52428800.0);
    QCOMPARE(m_history.DateMonth, 3);
    QCOMPARE(m_history.RecvMonth, 104857600.0);
    QCOMPARE(m_history.DateLast, 2);
    QCOMPARE(m_history.DateTotal, QDateTime(QDate(2004, 2, 20), QTime(23, 40, 10)));
    QCOMPARE(m_history.SentTotal, 3145728.0);
    QCOMPARE(m_history.RecvTotal, 157286400.0);
    QVERIFY(m_prompt->asked.isEmpty());
}

void TestLoadSettings::values_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("expected");

    // Text that is no number reads as 0 without a question, whereas the empty value in the next
    // row gives the default, which is 1 for Interface.
    QTest::newRow("Interface=abc reads 0")
        << QByteArray("[GENERAL]\nInterface=abc\n") << u"Interface"_s << 0.0;
    QTest::newRow("Interface= gives its default")
        << QByteArray("[GENERAL]\nInterface=\n") << u"Interface"_s << 1.0;
    // Section and key names are matched without regard to case.
    QTest::newRow("ontop=1 found") << QByteArray("[general]\nontop=1\n") << u"OnTop"_s << 1.0;
    // The lowest value that still fits; one less, -32769, is an overflow in badValue_data().
    QTest::newRow("smallest 16-bit value")
        << QByteArray("[GENERAL]\nValue=-32768\n") << u"Value"_s << -32768.0;
    // The Icon key under GENERAL must be passed over, so the result is 6 and not 5.
    QTest::newRow("Icon from its own section")
        << QByteArray("[GENERAL]\nIcon=5\n[ICONS]\nIcon=6\n") << u"Icon"_s << 6.0;
    // An empty count is quietly 0, unlike an empty DateMonth, which badValue_data() lists as a
    // type mismatch.
    QTest::newRow("SentTotal= reads 0") << QByteArray("[HYSTORY]\nSentTotal=\n") << u"SentTotal"_s << 0.0;
    QTest::newRow("RecvTotal in exponent form")
        << QByteArray("[HYSTORY]\nRecvTotal=1.23456789012346E+15\n") << u"RecvTotal"_s << 1234567890123460.0;
    // The two rounding rows belong together. Rounding half up would turn 2.5 into 3, and cutting
    // off would turn 3.5 into 3, so only half to even passes both with 2 and 4.
    QTest::newRow("month fraction rounds half to even (down)")
        << QByteArray("[HYSTORY]\nDateMonth=2.5\n") << u"DateMonth"_s << 2.0;
    QTest::newRow("month fraction rounds half to even (up)")
        << QByteArray("[HYSTORY]\nDateLast=3.5\n") << u"DateLast"_s << 4.0;
    // The loader checks that the number fits, not that it is a real month, so code that uses
    // DateMonth can meet values such as 13.
    QTest::newRow("month out of 1 to 12 is not judged here")
        << QByteArray("[HYSTORY]\nDateMonth=13\n") << u"DateMonth"_s << 13.0;
}

void TestLoadSettings::values()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(double, expected);
    put(content);
    load();
    // QCOMPARE on doubles allows a small relative error. Where 0 is expected the match has to be
    // exact, because the tolerance scales with the smaller operand.
    QCOMPARE(field(m_settings, m_history, name), expected);
    QVERIFY(m_prompt->asked.isEmpty());
}

// Every row holds one bad key among good ones: Cancel gives the bad key its
// default and every other key is still read.
void TestLoadSettings::badValue_data()
{
    QTest::addColumn<QByteArray>("badLine");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");

    // The upper limit is 32767, so 40000 does not fit.
    QTest::newRow("OnTop=40000 overflows")
        << QByteArray("OnTop=40000") << u"GENERAL"_s << u"OnTop"_s << int(ft::ErrOverflow);
    QTest::newRow("Launch=-32769 overflows")
        << QByteArray("Launch=-32769") << u"GENERAL"_s << u"Launch"_s << int(ft::ErrOverflow);
    // Month and date keys are stricter than the numeric settings: empty or partly numeric text is
    // an error here, not a 0 or a default.
    QTest::newRow("empty DateMonth") << QByteArray("DateMonth=") << u"HYSTORY"_s << u"DateMonth"_s
                                     << int(ft::ErrTypeMismatch);
    QTest::newRow("partly numeric DateLast")
        << QByteArray("DateLast=3x") << u"HYSTORY"_s << u"DateLast"_s << int(ft::ErrTypeMismatch);
    QTest::newRow("DateMonth beyond 16 bits")
        << QByteArray("DateMonth=70000") << u"HYSTORY"_s << u"DateMonth"_s << int(ft::ErrOverflow);
    QTest::newRow("DateToday not a date")
        << QByteArray("DateToday=yesterday") << u"HYSTORY"_s << u"DateToday"_s << int(ft::ErrTypeMismatch);
    QTest::newRow("DateTotal empty") << QByteArray("DateTotal=") << u"HYSTORY"_s << u"DateTotal"_s
                                     << int(ft::ErrTypeMismatch);
}

void TestLoadSettings::badValue()
{
    QFETCH(QByteArray, badLine);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(int, number);

    // The good values all differ from the defaults, for instance Desktop=0 against 1 and
    // DateMonth=2 against 3. A key that was skipped and left at its default therefore shows up in
    // the comparison below.
    QString general(u"[GENERAL]\nLaunch=1\nDesktop=0\nBandwidth=1\nOnTop=1\nValue=2\nInterface=3\n"_s);
    QString history(u"[HYSTORY]\nDateToday=3/1/2004\nSentToday=11\nRecvToday=12\nDateMonth=2\nSentMonth=21\n"
                    "RecvMonth=22\nDateLast=1\nSentLast=31\nRecvLast=32\nDateTotal=1/1/2004\nSentTotal=41\n"
                    "RecvTotal=42\n"_s);
    QString& target = section == u"GENERAL"_s ? general : history;
    // With MultilineOption, ^ and $ match at line ends, so exactly the line of the named key is
    // replaced: OnTop=1 becomes OnTop=40000 and its neighbours stay.
    target.replace(QRegularExpression(u"^%1=.*$"_s.arg(name), QRegularExpression::MultilineOption),
                   QString::fromLatin1(badLine));
    QVERIFY(target.contains(QString::fromLatin1(badLine)));
    put((general + u"[ICONS]\nIcon=4\n"_s + history).toUtf8());

    load(); // the script answers Cancel

    // One bad key leads to one question; Cancel must not stop the reading or ask again.
    QCOMPARE(m_prompt->asked.size(), 1);
    QCOMPARE(m_prompt->asked.first().title, u"Fout Melding"_s);
    QVERIFY(m_prompt->asked.first().text.startsWith(u"Nummer:  %1\n\n"_s.arg(number)));
    QVERIFY2(m_prompt->asked.first().text.contains(name), qPrintable(m_prompt->asked.first().text));

    // The failing key has its default ...
    const QHash<QString, double> defaultOf{
        {u"OnTop"_s, 0}, {u"Launch"_s, 0}, {u"DateMonth"_s, 3}, {u"DateLast"_s, 2}};
    // The two date keys are not in this table and have their own checks below. 3 and 2 follow from
    // the March date of the clock.
    if (defaultOf.contains(name)) {
        QCOMPARE(field(m_settings, m_history, name), defaultOf.value(name));
    }
    if (name == u"DateToday"_s) {
        QCOMPARE(m_history.DateToday, QDate(2004, 3, 12).startOfDay());
    }
    if (name == u"DateTotal"_s) {
        QCOMPARE(m_history.DateTotal, QDateTime(QDate(2004, 3, 12), QTime(8, 15, 2)));
    }
    // ... and every other key was still read.
    const QHash<QString, double> stored{{u"Launch"_s, 1},     {u"Desktop"_s, 0},    {u"Bandwidth"_s, 1},
                                        {u"OnTop"_s, 1},      {u"Value"_s, 2},      {u"Interface"_s, 3},
                                        {u"Icon"_s, 4},       {u"SentToday"_s, 11}, {u"RecvToday"_s, 12},
                                        {u"DateMonth"_s, 2},  {u"SentMonth"_s, 21}, {u"RecvMonth"_s, 22},
                                        {u"DateLast"_s, 1},   {u"SentLast"_s, 31},  {u"RecvLast"_s, 32},
                                        {u"SentTotal"_s, 41}, {u"RecvTotal"_s, 42}};
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // The failing key holds its default and not the stored value, so it is left out here.
        if (it.key() != name) {
            QCOMPARE(field(m_settings, m_history, it.key()), it.value());
        }
    }
    if (name != u"DateToday"_s) {
        QCOMPARE(m_history.DateToday, QDate(2004, 3, 1).startOfDay());
    }
    if (name != u"DateTotal"_s) {
        QCOMPARE(m_history.DateTotal, QDate(2004, 1, 1).startOfDay());
    }

    // The failure is in the log.
    QFile log(m_log->path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The log must carry the same error number as the question.
    QVERIFY(log.readAll().contains(u" - 1 - Nummer: %1, "_s.arg(number).toUtf8()));
}

// Retry has to read the file again from disk. The callback mends DateMonth while the question is
// being asked; a loader working from text it had kept would still see the empty value and ask a
// second time.
void TestLoadSettings::retryReadsTheMendedFile()
{
    put("[HYSTORY]\nDateMonth=\nSentMonth=5\n");
    m_prompt->retryAnswers = {true};
    m_prompt->onAsk = [this] {
        put("[HYSTORY]\nDateMonth=7\nSentMonth=5\n");
    };
    load();
    QCOMPARE(m_prompt->asked.size(), 1);
    QCOMPARE(m_history.DateMonth, 7);
    QCOMPARE(m_history.SentMonth, 5.0);
}

// The answers are used in order: two retries meet the same overflow, then Cancel gives OnTop its
// default of 0. Value, which comes after it in the file, must still be read.
void TestLoadSettings::retryOnAPersistingFailureAsksAgain()
{
    put("[GENERAL]\nOnTop=40000\nValue=3\n");
    m_prompt->retryAnswers = {true, true, false};
    load();
    QCOMPARE(m_prompt->asked.size(), 3);
    QCOMPARE(m_settings.OnTop, 0);
    QCOMPARE(m_settings.Value, 3);
}

// A file this program wrote carries its own key in HYSTORY and has its dates
// in the fixed form; any other file is read in the locale's short form first.
// Under a day-first locale 12/03/2004 is then 12 March, not 3 December.
void TestLoadSettings::dateFormFollowsTheMark_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDateTime>("total");
    // Read day first, 05/01/2003 is 5 January; month first it would be 1 May.
    QTest::newRow("unmarked, day first")
        << QByteArray("[HYSTORY]\nDateToday=12/03/2004\nDateTotal=05/01/2003 17:30:00\n")
        << QDate(2004, 3, 12) << QDateTime(QDate(2003, 1, 5), QTime(17, 30));
    // The mark overrides the locale: day first, 3/12/2004 would be 3 December, yet 12 March is
    // expected.
    QTest::newRow("marked, fixed form")
        << QByteArray("[HYSTORY]\nDateForm=M/d/yyyy\nDateToday=3/12/2004\nDateTotal=1/5/2003 5:30:00 PM\n")
        << QDate(2004, 3, 12) << QDateTime(QDate(2003, 1, 5), QTime(17, 30));
    // Without a mark the dates still have to come out month first, so text with a time and AM or
    // PM must end up being read in the fixed form.
    QTest::newRow("unmarked, fixed form with time")
        << QByteArray("[HYSTORY]\nDateToday=3/12/2004 8:00:00 AM\nDateTotal=1/5/2003 5:30:00 PM\n")
        << QDate(2004, 3, 12) << QDateTime(QDate(2003, 1, 5), QTime(17, 30));
}

void TestLoadSettings::dateFormFollowsTheMark()
{
    QFETCH(QByteArray, file);
    QFETCH(QDate, today);
    QFETCH(QDateTime, total);
    // A default-constructed QLocale copies the current default, so it has to be taken before
    // setDefault().
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The default locale belongs to the whole process. The guard puts it back even when a failing
    // check returns early, so later tests are not affected.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    put(file);
    load();
    QVERIFY(m_prompt->asked.isEmpty());
    // Only the day is compared, since the last row stores a time with it.
    QCOMPARE(m_history.DateToday.date(), today);
    QCOMPARE(m_history.DateTotal, total);

    // Saved again, the file is marked and reads the same under any locale.
    ft::IniFile ini(m_settings.SettingsPath);
    ft::SettingsStore(ini).saveHistory(m_history);
    QCOMPARE(ini.ReadIniString(u"HYSTORY"_s, u"DateForm"_s, QString()), u"M/d/yyyy"_s);
    // The month-first locale would misread a file saved in day-first form, so equal results prove
    // the saved form does not depend on the locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Cleared so that values left from the first load cannot pass the checks.
    m_history = ft::TrafficHistory();
    load();
    QCOMPARE(m_history.DateToday.date(), today);
    QCOMPARE(m_history.DateTotal, total);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestLoadSettings)
#include "tst_loadsettings.moc"
