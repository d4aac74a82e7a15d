// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "../tools/ScriptedPrompt.h"
#include "Clock.h"
#include "Error.h"
#include "ErrorBoundary.h"
#include "ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <stdexcept>

using namespace Qt::StringLiterals;

// Checks the error log's exact text, its pruning by age, and the path of a failure from a guarded
// step to the log and the user's answer. Expected lines can be spelled byte for byte because
// init() runs before every test function and data row, giving each a new folder and the same clock
// time. The later tests stack an ErrorBoundary on an ErrorReporter on an ErrorLog, with a
// ScriptedPrompt answering in place of a dialog. Results are then read from the log file, the
// prompt's record of questions and the boundary's return values.
class TestErrorLog : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstFailureCreatesTheLog();
    void retention_data();
    void retention();
    void timeSeparatorOfTheLocale();
    void logThatCannotBeWritten_data();
    void logThatCannotBeWritten();

    void boxText_data();
    void boxText();
    void reportLogsThenAsks();
    void reportWithoutAWritableLogStillAsksOnce();
    void boundary_data();
    void boundary();
    void otherExceptionsAreReported_data();
    void otherExceptionsAreReported();
    void repeatFilterShowsARepeatingFailureOnce();

private:
    QString logPath() const { return m_dir->filePath(u"bandwidth.log"_s); }
    void putLog(const QByteArray& content) const;
    QByteArray log() const;

    // Replaced for every test and row; destroying the old QTemporaryDir deletes its folder, so no
    // log carries over.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Tests move this clock while an ErrorLog built on it is in use, and the next entry carries
    // the new time. As a member it outlives the logs, which are locals of the tests.
    ft::ManualClock m_clock;
};

void TestErrorLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Single digits in month, hour, minute and second make the zero padding visible: 14-03-2004
    // 09:07:02.
    m_clock.set(QDateTime(QDate(2004, 3, 14), QTime(9, 7, 2)));
}

void TestErrorLog::putLog(const QByteArray& content) const
{
    QFile file(logPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray TestErrorLog::log() const
{
    QFile file(logPath());
    // A log that cannot be opened reads as a marker text, so a comparison tells it apart from a
    // log that exists but is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no log>");
}

void TestErrorLog::firstFailureCreatesTheLog()
{
    ft::ErrorLog errorLog(m_dir->path(), m_clock, 1, QLocale::c());
    errorLog.WriteErrorLog(u"Nummer: 53, File not found"_s, 1);
    // Creating the file costs one entry of its own, numbered 4, ahead of the message, which
    // carries the 1 passed by the caller.
    QCOMPARE(log(), QByteArray("14-03-2004 09:07:02 - 4 - Nieuwe logfile aangemaakt\r\n"
                               "14-03-2004 09:07:02 - 1 - Nummer: 53, File not found\r\n"));
    QVERIFY(!QFile::exists(errorLog.scratchPath()));

    m_clock.advanceSecs(60);
    errorLog.WriteErrorLog(u"Nummer: 2, line\nbreak"_s, 1);
    // The line feed in the message becomes a space. One entry has to stay one line, since pruning
    // judges the file line by line.
    QVERIFY(log().endsWith("File not found\r\n14-03-2004 09:08:02 - 1 - Nummer: 2, line break\r\n"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"bandwidth.log"_s});
}

void TestErrorLog::retention_data()
{
    QTest::addColumn<int>("months");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QByteArray>("before");
    // Holds just the surviving old lines; retention() appends the entry that its own write adds.
    QTest::addColumn<QByteArray>("kept");

    const QByteArray aroundLeapDay("28-02-2004 23:59:59 - 1 - a\r\n29-02-2004 10:00:00 - 1 - b\r\n"
                                   "01-03-2004 00:00:01 - 1 - c\r\n");
    // 31 March less one month has no 31 February to land on and becomes 29 February. The entry of
    // the cutoff day itself is dropped, so only 1 March stays.
    QTest::newRow("one month, 31 March: cutoff 29 February")
        << 1 << QDate(2004, 3, 31) << aroundLeapDay << QByteArray("01-03-2004 00:00:01 - 1 - c\r\n");
    // This row ties the constant to three months: two would put the cutoff at 31 March and drop
    // all the lines, four at 31 January and keep them all.
    QTest::newRow("default period, 31 May: cutoff 29 February")
        << int(ft::ErrorLog::kRetentionMonths) << QDate(2004, 5, 31) << aroundLeapDay
        << QByteArray("01-03-2004 00:00:01 - 1 - c\r\n");
    QTest::newRow("across the year")
        << 1 << QDate(2005, 1, 10)
        << QByteArray("10-12-2004 08:00:00 - 1 - old\r\n11-12-2004 08:00:00 - 1 - new\r\n")
        << QByteArray("11-12-2004 08:00:00 - 1 - new\r\n");
    // A line of blanks alone counts as empty too.
    QTest::newRow("empty lines dropped")
        << 1 << QDate(2004, 3, 14) << QByteArray("\r\n13-03-2004 08:00:00 - 1 - x\r\n\r\n   \r\n")
        << QByteArray("13-03-2004 08:00:00 - 1 - x\r\n");
    // The second line has the shape of a date but month 13 does not exist. It is treated as
    // undated and kept, not taken for something old.
    QTest::newRow("lines without a date kept in order")
        << 1 << QDate(2004, 3, 14)
        << QByteArray("written by hand\r\n32-13-2004 junk\r\n13-03-2004 08:00:00 - 1 - x\r\n")
        << QByteArray("written by hand\r\n32-13-2004 junk\r\n13-03-2004 08:00:00 - 1 - x\r\n");
    // The last old line has no line end. It must gain one, or the new entry would be glued to it.
    QTest::newRow("LF line ends rewritten as CR LF")
        << 1 << QDate(2004, 3, 14) << QByteArray("12-03-2004 08:00:00 - 1 - x\n13-03-2004 08:00:00 - 1 - y")
        << QByteArray("12-03-2004 08:00:00 - 1 - x\r\n13-03-2004 08:00:00 - 1 - y\r\n");
}

void TestErrorLog::retention()
{
    QFETCH(int, months);
    QFETCH(QDate, today);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, kept);
    // With a log already in place the write adds no "Nieuwe logfile" entry, so the expected text
    // is the kept lines plus one.
    putLog(before);
    m_clock.set(QDateTime(today, QTime(12, 0, 0)));
    ft::ErrorLog(m_dir->path(), m_clock, months, QLocale::c()).WriteErrorLog(u"new"_s, 1);
    QCOMPARE(log(), kept + today.toString(u"dd-MM-yyyy"_s).toLatin1() + " 12:00:00 - 1 - new\r\n");
}

void TestErrorLog::timeSeparatorOfTheLocale()
{
    // Finnish writes times as 9.07; the date keeps its hyphens and the lines
    // are still dated correctly at the next write.
    const QLocale finnish(QLocale::Finnish, QLocale::Finland);
    ft::ErrorLog errorLog(m_dir->path(), m_clock, 1, finnish);
    QCOMPARE(errorLog.stamp(m_clock.now()), u"14-03-2004 09.07.02"_s);
    errorLog.WriteErrorLog(u"first"_s, 1);
    // The cutoff is now 14 March, the day of the first entry, which must go. Undated lines are
    // kept, so "first" would still be there if the time with dots stopped the line from being
    // dated.
    m_clock.set(QDateTime(QDate(2004, 4, 14), QTime(9, 7, 2)));
    errorLog.WriteErrorLog(u"a month later"_s, 1);
    QCOMPARE(log(), QByteArray("14-04-2004 09.07.02 - 1 - a month later\r\n"));
}

void TestErrorLog::logThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("blocker"); // what is put in the way
    QTest::addColumn<int>("number");

    QTest::newRow("folder missing") << u"folder"_s << ENOENT;
    // A folder occupies the name of the scratch file, so the existing log must come through with
    // its old content.
    QTest::newRow("scratch file is a folder") << u"tmp.log"_s << EISDIR;
    QTest::newRow("log is a folder") << u"bandwidth.log"_s << EISDIR;
}

void TestErrorLog::logThatCannotBeWritten()
{
    QFETCH(QString, blocker);
    QFETCH(int, number);
    QString folder = m_dir->path();
    if (blocker == u"folder"_s) {
        folder += u"/missing"_s;
    } else {
        putLog("13-03-2004 08:00:00 - 1 - kept\r\n");
        // The log just written has to make room before a folder can take its name. For the scratch
        // file row it stays, and the comparison at the end proves it unchanged.
        QVERIFY(blocker == u"bandwidth.log"_s ? QFile::remove(logPath()) : true);
        QVERIFY(QDir(m_dir->path()).mkdir(blocker));
    }
    const QByteArray before = log();

    ft::ErrorLog errorLog(folder, m_clock);
    try {
        errorLog.WriteErrorLog(u"x"_s, 1);
        QFAIL("the write did not fail");
    } catch (const ft::Failure& failure) {
        QCOMPARE(failure.number(), number);
        QVERIFY(!failure.description().isEmpty());
    }
    QCOMPARE(log(), before);
}

void TestErrorLog::boxText_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");

    // The first blank follows the colon, the second stands where a minus would go. Zero is laid
    // out like a positive number.
    QTest::newRow("positive: a space for the sign") << 53 << u"Nummer:  53\n\nD"_s;
    QTest::newRow("zero") << 0 << u"Nummer:  0\n\nD"_s;
    QTest::newRow("negative: the sign itself") << -2147417848 << u"Nummer: -2147417848\n\nD"_s;
}

void TestErrorLog::boxText()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(ft::ErrorReporter::boxText(ft::Failure(number, u"D"_s)), text);
}

void TestErrorLog::reportLogsThenAsks()
{
    ft::ErrorLog errorLog(m_dir->path(), m_clock, 1, QLocale::c());
    ScriptedPrompt prompt;
    prompt.retryAnswers = {true};
    bool loggedBeforeAsking = false;
    // Reads the log at the moment of the question. Looking at it after report() returns would not
    // show which came first.
    prompt.onAsk = [&] {
        loggedBeforeAsking = log().contains("Nummer: 53, D");
    };
    ft::ErrorReporter reporter(errorLog, prompt);

    // True means Retry, the one scripted answer.
    QVERIFY(reporter.report(ft::Failure(53, u"D"_s)));
    QVERIFY(loggedBeforeAsking);
    QVERIFY(log().endsWith("14-03-2004 09:07:02 - 1 - Nummer: 53, D\r\n"));
    QCOMPARE(prompt.asked.size(), 1);
    QCOMPARE(prompt.asked.first().title, u"Fout Melding"_s);
    QCOMPARE(prompt.asked.first().text, u"Nummer:  53\n\nD"_s);

    QVERIFY(!reporter.report(ft::Failure(-5, u"E"_s))); // the script is used up: Cancel
    QVERIFY(log().endsWith("Nummer: -5, E\r\n"));
}

void TestErrorLog::reportWithoutAWritableLogStillAsksOnce()
{
    // The folder does not exist, so logging fails inside report(). That second failure must not
    // raise a box of its own or replace the text of the first.
    ft::ErrorLog errorLog(m_dir->filePath(u"missing"_s), m_clock);
    ScriptedPrompt prompt;
    ft::ErrorReporter reporter(errorLog, prompt);
    QVERIFY(!reporter.report(ft::Failure(53, u"D"_s)));
    QCOMPARE(prompt.asked.size(), 1);
    QCOMPARE(prompt.asked.first().text, u"Nummer:  53\n\nD"_s);
}

// Three steps; the middle one fails a number of times (-1: always).
void TestErrorLog::boundary_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("middleRuns");
    QTest::addColumn<bool>("lastRan");
    QTest::addColumn<int>("asked");

    QTest::newRow("no failure") << 0 << QList<bool>{} << 1 << true << 0;
    QTest::newRow("Cancel skips the remaining steps") << -1 << QList<bool>{false} << 1 << false << 1;
    // Run 1 throws, the answer is Retry, run 2 passes: two runs, one question, and the last step
    // is reached.
    QTest::newRow("Retry runs the failing step again") << 1 << QList<bool>{true} << 2 << true << 1;
    QTest::newRow("Retry on a persisting failure asks again")
        << -1 << QList<bool>{true, true, false} << 3 << false << 3;
}

void TestErrorLog::boundary()
{
    QFETCH(int, failures);
    QFETCH(QList<bool>, answers);
    QFETCH(int, middleRuns);
    QFETCH(bool, lastRan);
    QFETCH(int, asked);

    ft::ErrorLog errorLog(m_dir->path(), m_clock);
    ScriptedPrompt prompt;
    prompt.retryAnswers = answers;
    ft::ErrorReporter reporter(errorLog, prompt);
    ft::ErrorBoundary boundary(reporter);

    int firstRuns = 0;
    int runs = 0;
    bool lastStepRan = false;
    QVERIFY(boundary.step([&] { ++firstRuns; }));
    const bool middle = boundary.step([&] {
        ++runs;
        // A negative count throws on each run; otherwise runs 1 to failures throw and the next one
        // passes.
        if (failures < 0 || runs <= failures) {
            throw ft::Failure(ft::ErrInvalidData, u"bad"_s);
        }
    });
    // Once the middle step was cancelled, step() returns false here without calling the lambda.
    const bool last = boundary.step([&] { lastStepRan = true; });

    QCOMPARE(firstRuns, 1);
    QCOMPARE(runs, middleRuns);
    QCOMPARE(lastStepRan, lastRan);
    QCOMPARE(last, lastRan);
    QCOMPARE(middle, lastRan);
    QCOMPARE(boundary.left(), !lastRan);
    QCOMPARE(prompt.asked.size(), asked);
    // 1020 is how ErrInvalidData appears in the log. This boundary has no RepeatFilter, so the
    // same failure is logged again for each question.
    QCOMPARE(log().count("Nummer: 1020, bad"), asked);
}

void TestErrorLog::otherExceptionsAreReported_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    // For bad_alloc the box has a fixed text; the other exception is shown with its what() text
    // under the general number 1099.
    QTest::newRow("out of memory") << 0 << u"Nummer:  1007\n\nOut of memory"_s;
    QTest::newRow("other exception") << 1 << u"Nummer:  1099\n\nvector too long"_s;
}

void TestErrorLog::otherExceptionsAreReported()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    ft::ErrorLog errorLog(m_dir->path(), m_clock);
    ScriptedPrompt prompt;
    ft::ErrorReporter reporter(errorLog, prompt);
    ft::ErrorBoundary boundary(reporter);
    // No answers are scripted, so the prompt cancels and step() returns false. The exception
    // itself must not leave step().
    QVERIFY(!boundary.step([kind] {
        if (kind == 0) {
            throw std::bad_alloc();
        }
        throw std::length_error("vector too long");
    }));
    QCOMPARE(prompt.asked.size(), 1);
    QCOMPARE(prompt.asked.first().text, text);
}

void TestErrorLog::repeatFilterShowsARepeatingFailureOnce()
{
    ft::ErrorLog errorLog(m_dir->path(), m_clock);
    ScriptedPrompt prompt;
    ft::ErrorReporter reporter(errorLog, prompt);
    // Lives outside the ticks: each tick builds a new boundary, so the memory of the last failure
    // has to be kept here.
    ft::RepeatFilter filter;
    const ft::Failure same(ft::ErrNotAvailable, u"no interfaces"_s);

    // One timer tick: a boundary around the handler's steps.
    const auto tick = [&](const std::optional<ft::Failure>& failure) {
        ft::ErrorBoundary boundary(reporter, &filter);
        const bool done = boundary.step([&] {
            if (failure) {
                throw *failure;
            }
        });
        // Cleared after a good step only. Clearing after a failed one would bring the box back on
        // every tick.
        if (done) {
            filter.clear();
        }
        return done;
    };

    QVERIFY(!tick(same));
    QCOMPARE(prompt.asked.size(), 1);
    QVERIFY(!tick(same)); // the same again: neither shown nor logged, and the handler is left
    QVERIFY(!tick(same));
    QCOMPARE(prompt.asked.size(), 1);
    QCOMPARE(log().count("Nummer: 1050"), 1);

    // Same number, other text: the filter compares more than the number.
    QVERIFY(!tick(ft::Failure(ft::ErrNotAvailable, u"other text"_s))); // a different failure is shown
    QCOMPARE(prompt.asked.size(), 2);

    QVERIFY(tick(std::nullopt)); // a good tick forgets the failure
    QVERIFY(!tick(same));
    QCOMPARE(prompt.asked.size(), 3);

    // Retry is the user's own wish to see the step again: the box comes back.
    prompt.retryAnswers = {true, false};
    QVERIFY(tick(std::nullopt));
    // The good tick cleared the filter, so the failure is shown; Retry runs the step again and the
    // box returns despite the filter, then Cancel ends it. Two more questions make 3 + 2 = 5.
    QVERIFY(!tick(same));
    QCOMPARE(prompt.asked.size(), 5);
}

QTEST_GUILESS_MAIN(TestErrorLog)
#include "tst_errorlog.moc"
