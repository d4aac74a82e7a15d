// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "History.h"

#include "Clock.h"
#include "Error.h"
#include "IniFile.h"
#include "Prompt.h"
#include "ValueForms.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace ft;

namespace {

// Answers every Yes/No question with the given answer and remembers it.
class AnsweringPrompt final : public Prompt
{
public:
    explicit AnsweringPrompt(bool answer) : m_answer(answer) {}
    bool askRetryCancel(const QString&, const QString&) override { return false; }
    bool askYesNo(const QString& title, const QString& text) override
    {
        ++asked;
        lastTitle = title;
        lastText = text;
        return m_answer;
    }
    void inform(const QString&, const QString&) override {}

    int asked = 0;
    QString lastTitle;
    QString lastText;

private:
    bool m_answer;
};

// The byte counts run from 1 to 8 with no repeats, so a reset or save that touches the wrong field
// shows up as a wrong number. Each call builds a new copy, which lets callers use it as the
// untouched reference.
TrafficHistory busyHistory()
{
    TrafficHistory h;
    // Midnight, while the clock in reset() stands at 09:07 on the same day, so a Today reset must
    // visibly move this date.
    h.DateToday = QDateTime(QDate(2004, 2, 3), QTime(0, 0));
    h.SentToday = 1;
    h.RecvToday = 2;
    h.DateMonth = 2;
    h.SentMonth = 3;
    h.RecvMonth = 4;
    h.DateLast = 1;
    h.SentLast = 5;
    h.RecvLast = 6;
    h.DateTotal = QDateTime(QDate(2003, 5, 6), QTime(7, 8, 9));
    h.SentTotal = 7;
    h.RecvTotal = 8;
    return h;
}

using Reset = std::function<bool(TrafficHistory&, Prompt&, const Clock&)>;

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, after the unnamed
// namespace has closed.
Q_DECLARE_METATYPE(Reset)

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row
    // of that table.
    void reset_data();
    void reset();
    void lastResetInJanuary();
    void tips_data();
    void tips();
    void saveAfterReset();
    void failedSaveIsReported();
};

void TestHistory::reset_data()
{
    QTest::addColumn<Reset>("resetFn");
    QTest::addColumn<QString>("prompt");
    // The expectation is a function that edits a fresh copy, so a row names only the fields its
    // reset may change. All others are then held to their old values.
    QTest::addColumn<std::function<void(TrafficHistory&, const QDateTime&)>>("expectReset");

    using Change = std::function<void(TrafficHistory&, const QDateTime&)>;
    // The explicit Reset(...) matters: the stream operator takes its type from the argument, and a
    // bare function would not match the column's type.
    QTest::newRow("Today") << Reset(resetToday)
                           << QStringLiteral("Are you sure that you want to reset the TODAY COUNTER.")
                           << Change([](TrafficHistory& h, const QDateTime& now) {
                                  h.SentToday = h.RecvToday = 0;
                                  // The new start is the clock's exact time, not midnight of that
                                  // day.
                                  h.DateToday = now;
                              });
    QTest::newRow("Month") << Reset(resetMonth)
                           << QStringLiteral("Are you sure that you want to reset the MONTH COUNTER.")
                           << Change([](TrafficHistory& h, const QDateTime&) {
                                  h.SentMonth = h.RecvMonth = 0;
                                  h.DateMonth = 2;
                              });
    QTest::newRow("Last") << Reset(resetLast)
                          << QStringLiteral("Are you sure that you want to reset the LAST MONTH COUNTER.")
                          << Change([](TrafficHistory& h, const QDateTime&) {
                                 h.SentLast = h.RecvLast = 0;
                                 // The clock stands in February, so last month is 1. The step back
                                 // from January has its own test below.
                                 h.DateLast = 1;
                             });
    QTest::newRow("Total") << Reset(resetTotal)
                           << QStringLiteral("Are you sure that you want to reset the TOTAL COUNTER.")
                           << Change([](TrafficHistory& h, const QDateTime& now) {
                                  h.SentTotal = h.RecvTotal = 0;
                                  h.DateTotal = now;
                              });
}

void TestHistory::reset()
{
    using Change = std::function<void(TrafficHistory&, const QDateTime&)>;
    QFETCH(Reset, resetFn);
    QFETCH(QString, prompt);
    // QFETCH is a macro, and the comma inside the std::function type would split its arguments;
    // the alias avoids that.
    QFETCH(Change, expectReset);

    const QDateTime now(QDate(2004, 2, 3), QTime(9, 7, 0));
    const ManualClock clock(now);
    // Compares all twelve fields set by busyHistory(). A field added to the history must be added
    // here too, or a change to it goes unnoticed.
    const auto same = [](const TrafficHistory& a, const TrafficHistory& b) {
        return a.DateToday == b.DateToday && a.SentToday == b.SentToday && a.RecvToday == b.RecvToday &&
               a.DateMonth == b.DateMonth && a.SentMonth == b.SentMonth && a.RecvMonth == b.RecvMonth &&
               a.DateLast == b.DateLast && a.SentLast == b.SentLast && a.RecvLast == b.RecvLast &&
               a.DateTotal == b.DateTotal && a.SentTotal == b.SentTotal && a.RecvTotal == b.RecvTotal;
    };

    // No changes nothing.
    TrafficHistory h = busyHistory();
    AnsweringPrompt no(false);
    QVERIFY(!resetFn(h, no, clock));
    QCOMPARE(no.asked, 1);
    QVERIFY(same(h, busyHistory()));

    // Yes clears exactly the one period.
    AnsweringPrompt yes(true);
    // Reuses the same history, which the check above has just shown to be unchanged.
    QVERIFY(resetFn(h, yes, clock));
    // One title serves all four resets; only the question's text names the period.
    QCOMPARE(yes.lastTitle, QStringLiteral("Reset the Total Counter"));
    QCOMPARE(yes.lastText, prompt);
    TrafficHistory expected = busyHistory();
    expectReset(expected, now);
    QVERIFY(same(h, expected));
}

void TestHistory::lastResetInJanuary()
{
    TrafficHistory h = busyHistory();
    AnsweringPrompt yes(true);
    QVERIFY(resetLast(h, yes, ManualClock(QDateTime(QDate(2005, 1, 31), QTime(12, 0)))));
    // The month before January is 12, not 0. The cast gives both sides the same type, which
    // QCOMPARE requires.
    QCOMPARE(int(h.DateLast), 12);
}

void TestHistory::tips_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("total");

    QTest::newRow("colon") << QLocale(QLocale::English, QLocale::UnitedStates)
                           << QStringLiteral("Today started on 14:05:09")
                           << QStringLiteral("Total last reset is 03-02-2004 09:07:00");
    QTest::newRow("full stop") << QLocale(QLocale::Finnish, QLocale::Finland)
                               << QStringLiteral("Today started on 14.05.09")
                               << QStringLiteral("Total last reset is 03-02-2004 09.07.00");
    // The long time form writes units after the hours ("H時mm分ss秒"); the
    // separator is what stands before the minutes in the short form.
    QTest::newRow("units in the long form")
        << QLocale(QLocale::Japanese, QLocale::Japan) << QStringLiteral("Today started on 14:05:09")
        << QStringLiteral("Total last reset is 03-02-2004 09:07:00");
}

void TestHistory::tips()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, today);
    QFETCH(QString, total);

    TrafficHistory h;
    h.DateToday = QDateTime(QDate(2004, 7, 1), QTime(14, 5, 9));
    // 3 February tells day-first from month-first order: the tip must read 03-02-2004 in every
    // row, with only the time separator following the locale. The hour 9 also checks the leading
    // zero.
    h.DateTotal = QDateTime(QDate(2004, 2, 3), QTime(9, 7, 0));
    QCOMPARE(todayTip(h, locale), today);
    QCOMPARE(totalTip(h, locale), total);
}

void TestHistory::saveAfterReset()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The inner scope closes the file, so its content is on disk before IniFile opens the
        // path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // SentToday and DateMonth hold stale values that the save must replace with 0 and 2, while
        // Interface lies in another section and must survive.
        file.write("[GENERAL]\nInterface=2\n[HYSTORY]\nSentToday=999\nDateMonth=7\n");
    }

    const QDateTime resetAt(QDate(2004, 2, 3), QTime(14, 5, 9));
    TrafficHistory h = busyHistory();
    // Sixteen digits: far beyond 32 bits, yet below 2^53, so a double holds it exactly and any
    // digit lost in the file makes the comparison fail.
    h.RecvTotal = 1234567890123456.0;
    AnsweringPrompt yes(true);
    QVERIFY(resetToday(h, yes, ManualClock(resetAt)));

    IniFile ini(path);
    SaveHistory(ini, h);

    // A second object reads the path again, so the checks do not lean on what the writing one
    // holds.
    const IniFile reread(path);
    const auto value = [&](const char* key) {
        // A missing key comes back as "?", which matches none of the expected values.
        return reread.ReadIniString(QStringLiteral("HYSTORY"), QString::fromLatin1(key), QStringLiteral("?"));
    };
    QCOMPARE(value("DateToday"), formatStoredDate(resetAt));
    QCOMPARE(value("SentToday"), QStringLiteral("0"));
    QCOMPARE(value("RecvToday"), QStringLiteral("0"));
    QCOMPARE(value("DateMonth"), QStringLiteral("2"));
    QCOMPARE(value("SentMonth"), QStringLiteral("3"));
    QCOMPARE(value("RecvMonth"), QStringLiteral("4"));
    QCOMPARE(value("DateLast"), QStringLiteral("1"));
    QCOMPARE(value("SentLast"), QStringLiteral("5"));
    QCOMPARE(value("RecvLast"), QStringLiteral("6"));
    QCOMPARE(value("DateTotal"), formatStoredDate(busyHistory().DateTotal));
    QCOMPARE(value("SentTotal"), QStringLiteral("7"));
    // Compared as a number, so the test fixes the value and not how the file spells it.
    QCOMPARE(parseByteCount(value("RecvTotal")), 1234567890123456.0);
    QCOMPARE(reread.ReadIniString(QStringLiteral("GENERAL"), QStringLiteral("Interface"), {}),
             QStringLiteral("2"));
}

void TestHistory::failedSaveIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The settings path names a folder that does not exist: nothing can be
    // written, and the caller must hear of it.
    IniFile ini(dir.filePath(QStringLiteral("gone/settings.ini")));
    QVERIFY_THROWS_EXCEPTION(Failure, SaveHistory(ini, busyHistory()));
    // The failed save must not have created the folder and file on its way either.
    QVERIFY(!QFile::exists(ini.path()));
}

// Runs on QCoreApplication, so the test needs no display; the questions go to AnsweringPrompt.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
