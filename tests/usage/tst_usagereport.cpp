// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageLedger.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace ft;

namespace {

// Runs the flowtally-report program as a separate process and checks what it prints and how it
// exits. initTestCase must run first, as Qt Test does: it fills a temporary folder with a ledger
// of known amounts, a settings.ini and some paths that are no ledgers. The tests then pass
// arguments to report(), which hands back exit code, stdout and stderr as a Run, and compare these
// with figures worked out from those amounts. Tests that need other rows or settings write their
// own ledger or copy the shared one. The amounts are filed relative to the date taken at the
// start, so tests that depend on it skip when midnight has passed.
struct Run
{
    // Stays -1 when the process never started, did not finish in time or crashed, so it matches
    // neither 0 nor the error codes 1 and 2 that the tests expect.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program directly with the argument list, without a shell, so names such as "tun,0"
// and paths need no quoting. It blocks until the program ends or 20 seconds pass.
Run report(const QStringList& args, const QString& locale = QStringLiteral("en_US.UTF-8"))
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL wins over LANG and the single LC_ variables, so the number format does not depend on
    // the machine's own locale. The rest of the environment is kept.
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FT_BIN_DIR "/flowtally-report"), args);
    Run run;
    // Also false when the program could not be started. On a timeout the QProcess destructor kills
    // the process, so none is left running behind the test.
    if (!process.waitForFinished(20000))
        return run;
    // exitCode() means something only after a normal exit; a crash is mapped to -1 so that it
    // cannot pass for a result.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

// flowtally-report run as a user runs it, on a ledger the test writes.
class TestUsageReport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots; if it fails, none of them run. They rely on
    // the files it leaves in m_dir.
    void initTestCase();
    void textSummary();
    void units_data();
    void units();
    void json();
    void csvDays();
    void csvCellsAreNeverFormulas();
    void hoursOfOneInterface();
    void monthsAddUpTheirDays();
    void applications();
    void countedInterfaces_data();
    void countedInterfaces();
    void errors_data();
    void errors();
    void readsWhileTheLedgerIsWritten();

private:
    // Removed with everything in it when the test object goes. It also holds the extra ledgers of
    // single tests, so each needs a file name of its own.
    QTemporaryDir m_dir;
    QString m_db;
    // The day the shared ledger was written for, read once. Calling currentDate() again for
    // expected values would give wrong ones after midnight.
    QDate m_today;
};

void TestUsageReport::initTestCase()
{
    // Fails here with a clear cause when the program has not been built, instead of as a -1 in
    // each test.
    QVERIFY(QFileInfo(QStringLiteral(FT_BIN_DIR "/flowtally-report")).isExecutable());
    m_db = m_dir.filePath(QStringLiteral("usage.db"));
    m_today = QDate::currentDate();
    UsageLedger ledger(m_db);
    // Noon leaves room for the row an hour later on the same day, whatever the time at which the
    // test runs.
    const QDateTime noon(m_today, QTime(12, 0));
    // More than 32 bits can hold (4,294,967,295), so a count cut short anywhere between the ledger
    // and the output shows up. With the 7 bytes an hour later, eth0 makes 5,000,000,007 received
    // today.
    ledger.add(noon, QStringLiteral("eth0"), InterfaceKind::Hardware, 5'000'000'000ULL, 1'000'000);
    ledger.add(noon.addSecs(3600), QStringLiteral("eth0"), InterfaceKind::Hardware, 7, 3);
    ledger.add(noon, QStringLiteral("lo"), InterfaceKind::Loopback, 2048, 2048);
    ledger.add(noon.addDays(-1), QStringLiteral("eth0"), InterfaceKind::Hardware, 100, 200);
    // The comma in the name is there for the CSV test, which needs a cell that must be quoted.
    ledger.add(noon.addDays(-1), QStringLiteral("tun,0"), InterfaceKind::Virtual, 1, 2);
    // addMonths() falls back to the last day of a shorter month (31 March gives the end of
    // February), so the row always lands in the previous calendar month.
    ledger.add(noon.addMonths(-1), QStringLiteral("eth0"), InterfaceKind::Hardware, 4096, 8192);
    // The application rows of today are chosen to add up to the interfaces' totals. The flag after
    // the identity separates traffic within the machine (true) from the rest (false); the report
    // counts the former only where loopback is counted.
    ledger.addApplication(noon,
                          {QStringLiteral("org.example.Up"), QStringLiteral("Uploader, beta"), QString()},
                          false, 3'000'000, 1'000);
    ledger.addApplication(
        noon, {QStringLiteral("org.example.Up"), QStringLiteral("Uploader, beta"), QString()}, true, 48, 48);
    // Other is what the named application leaves of eth0: 5,000,000,007 - 3,000,000 =
    // 4,997,000,007 received and 1,000,003 - 1,000 = 999,003 sent.
    ledger.addApplication(noon, {QString(ApplicationRows::kOtherKey), QStringLiteral("Other"), QString()},
                          false, 4'997'000'007ULL, 999'003);
    // The same for loopback: 2,048 - 48 = 2,000 each way.
    ledger.addApplication(noon, {QString(ApplicationRows::kOtherKey), QStringLiteral("Other"), QString()},
                          true, 2'000, 2'000);
    // Used yesterday only, so it must be missing from a report of today and appear in one of two
    // days.
    ledger.addApplication(noon.addDays(-1),
                          {QStringLiteral("org.example.Down"), QStringLiteral("Down"), QString()}, false, 500,
                          0);
    // Must succeed before any report runs, since the other process sees only what has been written
    // to the file.
    QVERIFY(ledger.save());
    // The program that wrote it counts every interface into its periods,
    // so the report's totals take them all.
    QFile settings(m_dir.filePath(QStringLiteral("settings.ini")));
    // Without this file the report would leave loopback out, and today's received bytes would be
    // 5,000,000,007 instead of 5,000,002,055.
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[COUNTING]\nInterfaces=all\n");
    settings.close();

    // Things under a ledger's name that the report must refuse, not wait on.
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo.db"))).constData(), 0600), 0);
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.db")));
    // An empty file is the hard case for a link: SQLite takes a file of zero bytes for a valid,
    // empty database, so the contents alone would not give it away.
    QFile empty(m_dir.filePath(QStringLiteral("empty.txt")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(QFile::link(empty.fileName(), m_dir.filePath(QStringLiteral("link.db"))));
}

void TestUsageReport::textSummary()
{
    const Run run = report({QStringLiteral("--db"), m_db});
    QCOMPARE(run.code, 0);
    QVERIFY(run.err.isEmpty());
    const QString text = QString::fromUtf8(run.out);
    // Looked at after the run, not before it: midnight could otherwise fall between the check and
    // the report's own look at the clock.
    if (QDate::currentDate() != m_today)
        QSKIP("the day changed during the test");
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("Counted interfaces (all)"));
    // Today: 5 000 002 055 bytes received, 1 002 051 sent, in the program's
    // own form.
    QVERIFY2(lines.at(2).startsWith(QLatin1String("today")) &&
                 lines.at(2).contains(QLatin1String("4.7 GB")) &&
                 lines.at(2).contains(QLatin1String("979 KB")),
             qPrintable(lines.at(2)));
    // Yesterday received 100 bytes on eth0 and 1 on tun,0.
    QVERIFY2(lines.at(3).startsWith(QLatin1String("yesterday")) &&
                 lines.at(3).contains(QLatin1String("101 Bytes")),
             qPrintable(lines.at(3)));
    // The line breaks on both sides make each heading match as a whole line. tun,0 is listed
    // although it had no traffic today.
    QVERIFY(text.contains(QLatin1String("\neth0 (hardware)\n")));
    QVERIFY(text.contains(QLatin1String("\nlo (loopback)\n")));
    QVERIFY(text.contains(QLatin1String("\ntun,0 (virtual)\n")));
}

// The text's amounts in each of the units, with the locale's separator; the
// summary's today line (5 000 002 055 received, 1 002 051 sent).
void TestUsageReport::units_data()
{
    QTest::addColumn<QString>("units"); // empty: the default
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("today");

    // The default divides by 1024: 5,000,002,055 / 1024³ = 4.66, shown as 4.7 GB, and 1,002,051 /
    // 1024 = 978.6, shown as 979 KB.
    QTest::newRow("default, English") << QString() << QStringLiteral("en_US.UTF-8")
                                      << QStringList{QStringLiteral("4.7 GB"), QStringLiteral("979 KB")};
    QTest::newRow("default, Dutch") << QString() << QStringLiteral("nl_NL.UTF-8")
                                    << QStringList{QStringLiteral("4,7 GB"), QStringLiteral("979 KB")};
    QTest::newRow("binary, Dutch") << QStringLiteral("binary") << QStringLiteral("nl_NL.UTF-8")
                                   << QStringList{QStringLiteral("4,7 GB"), QStringLiteral("979 KB")};
    // Decimal units divide by 1000 and show two places, so the same sent amount moves up to the
    // next unit: 1,002,051 / 1000² = 1.00 MB.
    QTest::newRow("decimal, English") << QStringLiteral("decimal") << QStringLiteral("en_US.UTF-8")
                                      << QStringList{QStringLiteral("5.00 GB"), QStringLiteral("1.00 MB")};
    QTest::newRow("decimal, Dutch") << QStringLiteral("decimal") << QStringLiteral("nl_NL.UTF-8")
                                    << QStringList{QStringLiteral("5,00 GB"), QStringLiteral("1,00 MB")};
    // The spaces around each number keep it from matching as part of a longer one. The third is
    // the sum of both directions: 5,000,002,055 + 1,002,051 = 5,001,004,106.
    QTest::newRow("exact bytes") << QStringLiteral("bytes") << QStringLiteral("nl_NL.UTF-8")
                                 << QStringList{QStringLiteral(" 5000002055 "), QStringLiteral(" 1002051 "),
                                                QStringLiteral(" 5001004106")};
}

void TestUsageReport::units()
{
    QFETCH(QString, units);
    QFETCH(QString, locale);
    QFETCH(QStringList, today);
    QStringList args{QStringLiteral("--db"), m_db};
    // An empty value leaves the option out altogether, which tests the default rather than an
    // empty argument.
    if (!units.isEmpty())
        args << QStringLiteral("--units") << units;
    const Run run = report(args, locale);
    QCOMPARE(run.code, 0);
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
    if (QDate::currentDate() != m_today)
        QSKIP("the day changed during the test");
    // The size is tested first because at() on a missing line would abort the whole test program
    // instead of failing this row.
    QVERIFY(lines.size() > 2 && lines.at(2).startsWith(QLatin1String("today")));
    for (const QString& part : today)
        QVERIFY2(lines.at(2).contains(part), qPrintable(lines.at(2)));
    // JSON and CSV keep exact counts whatever the units of the text.
    if (!units.isEmpty()) {
        // The << operators append to args itself, so this run keeps the --db and --units given
        // above. One day means today only, which leaves a single total row to look for.
        const Run csv = report(
            args << QStringLiteral("--csv") << QStringLiteral("--days") << QStringLiteral("1"), locale);
        QCOMPARE(csv.code, 0);
        QVERIFY2(csv.out.contains(",total,5000002055,1002051\n"), csv.out.constData());
    }
}

void TestUsageReport::json()
{
    const Run run = report({QStringLiteral("--json"), QStringLiteral("--db"), m_db});
    QCOMPARE(run.code, 0);
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(run.out, &error).object();
    // Checked before any field is read: a failed parse gives an empty object, which would show up
    // below as a misleading date mismatch and a skip.
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The report states the day it worked with, so this comparison leaves no gap around midnight,
    // unlike a second look at the clock.
    if (doc.value(QLatin1String("today")).toString() != m_today.toString(Qt::ISODate))
        QSKIP("the day changed during the test");
    QCOMPARE(doc.value(QLatin1String("view")).toString(), QStringLiteral("summary"));
    // All three interfaces, since settings.ini counts every one, loopback included.
    QCOMPARE(doc.value(QLatin1String("interfaces")).toArray().size(), 3);
    const QJsonArray periods = doc.value(QLatin1String("periods")).toArray();
    QCOMPARE(periods.size(), 4);
    const QJsonObject today = periods.at(0).toObject();
    QCOMPARE(today.value(QLatin1String("period")).toString(), QStringLiteral("today"));
    // toInteger() keeps 64 bits and gives 0 for a value that is missing or not a whole number, so
    // a count written as a string would fail here.
    QCOMPARE(today.value(QLatin1String("received")).toInteger(), 5'000'000'000LL + 7 + 2048);
    QCOMPARE(today.value(QLatin1String("sent")).toInteger(), 1'000'000LL + 3 + 2048);
    const QJsonObject eth0 =
        today.value(QLatin1String("interfaces")).toObject().value(QLatin1String("eth0")).toObject();
    QCOMPARE(eth0.value(QLatin1String("received")).toInteger(), 5'000'000'007LL);
    const QJsonObject last = periods.at(3).toObject();
    QCOMPARE(last.value(QLatin1String("period")).toString(), QStringLiteral("last_month"));
    QCOMPARE(last.value(QLatin1String("sent")).toInteger(), 8192);
    // Goes to the first of this month before stepping back, so the length of the months plays no
    // part.
    QCOMPARE(last.value(QLatin1String("from")).toString(),
             QDate(m_today.year(), m_today.month(), 1).addMonths(-1).toString(Qt::ISODate));
}

void TestUsageReport::csvDays()
{
    // Passes the ledger as --db=path, the joined form of the option; the other tests use two
    // separate arguments.
    const Run run = report({QStringLiteral("--csv"), QStringLiteral("--days"), QStringLiteral("2"),
                            QStringLiteral("--db=") + m_db});
    QCOMPARE(run.code, 0);
    if (QDate::currentDate() != m_today)
        QSKIP("the day changed during the test");
    const QString y = m_today.addDays(-1).toString(Qt::ISODate);
    const QString t = m_today.toString(Qt::ISODate);
    // The older day comes first, and in each day the total stands before its interfaces, with an
    // empty name and the kind "total". An interface without traffic that day has no row: lo is
    // missing yesterday and tun,0 today. The hours of a day are merged, so eth0 shows
    // 5,000,000,007.
    const QString expected =
        QStringLiteral("period,from,to,interface,kind,received,sent\n") + y + QLatin1Char(',') + y +
        QLatin1Char(',') + y + QStringLiteral(",,total,101,202\n") + y + QLatin1Char(',') + y +
        QLatin1Char(',') + y + QStringLiteral(",eth0,hardware,100,200\n") + y + QLatin1Char(',') + y +
        QLatin1Char(',') + y + QStringLiteral(",\"tun,0\",virtual,1,2\n") + t + QLatin1Char(',') + t +
        QLatin1Char(',') + t + QStringLiteral(",,total,5000002055,1002051\n") + t + QLatin1Char(',') + t +
        QLatin1Char(',') + t + QStringLiteral(",eth0,hardware,5000000007,1000003\n") + t + QLatin1Char(',') +
        t + QLatin1Char(',') + t + QStringLiteral(",lo,loopback,2048,2048\n");
    QCOMPARE(QString::fromUtf8(run.out), expected);
}

// Interface names are chosen by whoever made the interface: one that starts
// like a formula must reach a spreadsheet as text.
void TestUsageReport::csvCellsAreNeverFormulas()
{
    const QString db = m_dir.filePath(QStringLiteral("names.db"));
    {
        // The block ends the ledger object before the report process opens the file.
        UsageLedger ledger(db);
        const QDateTime noon(m_today, QTime(12, 0));
        // Four names start with a character that a spreadsheet reads as the start of a formula.
        // "a=b" has one further on and "plain" has none, so both must come through unchanged.
        for (const char* name : {"=1+2", "+cmd", "-x", "@SUM(A1)", "plain", "a=b"})
            ledger.add(noon, QString::fromLatin1(name), InterfaceKind::Virtual, 1, 1);
        QVERIFY(ledger.save());
    }
    const Run run = report(
        {QStringLiteral("--csv"), QStringLiteral("--days"), QStringLiteral("1"), QStringLiteral("--db"), db});
    QCOMPARE(run.code, 0);
    QStringList names;
    // Drops the heading and the day's total row, then takes the fourth cell. Splitting at commas
    // is enough here because none of these names contains one.
    for (const QString& line : QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2))
        names << line.section(QLatin1Char(','), 3, 3);
    names.sort();
    // A name that could be a formula gets an apostrophe in front and quotes around it: =1+2
    // becomes "'=1+2".
    QCOMPARE(names,
             (QStringList{QStringLiteral("\"'+cmd\""), QStringLiteral("\"'-x\""), QStringLiteral("\"'=1+2\""),
                          QStringLiteral("\"'@SUM(A1)\""), QStringLiteral("a=b"), QStringLiteral("plain")}));
}

void TestUsageReport::hoursOfOneInterface()
{
    const Run run = report({QStringLiteral("--hours"), QStringLiteral("--interface"), QStringLiteral("eth0"),
                            QStringLiteral("--json"), QStringLiteral("--db"), m_db});
    QCOMPARE(run.code, 0);
    const QJsonArray periods =
        QJsonDocument::fromJson(run.out).object().value(QLatin1String("periods")).toArray();
    // Hours without traffic are listed too, so the index in the array is the hour of the day.
    QCOMPARE(periods.size(), 24);
    if (QDate::currentDate() != m_today)
        QSKIP("the day changed during the test");
    // lo's 2,048 bytes of the same hour must not be in this figure, which shows that --interface
    // narrows the totals as well.
    QCOMPARE(periods.at(12).toObject().value(QLatin1String("received")).toInteger(), 5'000'000'000LL);
    QCOMPARE(periods.at(13).toObject().value(QLatin1String("sent")).toInteger(), 3);
    QCOMPARE(periods.at(11).toObject().value(QLatin1String("received")).toInteger(), 0);
}

// Each month is the sum of its days in the range, per interface and in
// all, with the months between listed at zero. The interfaces' order of
// entry differs from their names' order.
void TestUsageReport::monthsAddUpTheirDays()
{
    const QString db = m_dir.filePath(QStringLiteral("months.db"));
    {
        UsageLedger ledger(db);
        const auto add = [&](int month, int day, const char* name, std::uint64_t received,
                             std::uint64_t sent) {
            ledger.add(QDateTime(QDate(2024, month, day), QTime(12, 0)), QString::fromLatin1(name),
                       InterfaceKind::Hardware, received, sent);
        };
        // Lies in January but before the 15th: if the report took whole months, January's total
        // would be 1008 instead of 1001.
        add(1, 10, "wlan0", 7, 7); // before --from
        add(1, 31, "wlan0", 1000, 10);
        add(1, 31, "eth0", 1, 2);
        add(2, 1, "eth0", 20, 30);
        // 29 February exists because 2024 is a leap year; a February that ended on the 28th would
        // lose both rows of this day.
        add(2, 29, "wlan0", 300, 400);
        add(2, 29, "eth0", 4, 4);
        add(4, 2, "eth0", 5, 6);
        add(4, 20, "eth0", 9, 9); // after --to
        QVERIFY(ledger.save());
    }
    const Run run =
        report({QStringLiteral("--months"), QStringLiteral("--from"), QStringLiteral("2024-01-15"),
                QStringLiteral("--to"), QStringLiteral("2024-04-10"), QStringLiteral("--all-interfaces"),
                QStringLiteral("--csv"), QStringLiteral("--db"), db});
    QCOMPARE(run.code, 0);
    // February, worked out: eth0 has 20 + 4 = 24 received and 30 + 4 = 34 sent, and with wlan0's
    // 300 and 400 the total is 324 and 434. The first and last month are cut to the asked range in
    // their from and to columns, and March keeps its total row only.
    QCOMPARE(QString::fromUtf8(run.out),
             QStringLiteral("period,from,to,interface,kind,received,sent\n"
                            "2024-01,2024-01-15,2024-01-31,,total,1001,12\n"
                            "2024-01,2024-01-15,2024-01-31,eth0,hardware,1,2\n"
                            "2024-01,2024-01-15,2024-01-31,wlan0,hardware,1000,10\n"
                            "2024-02,2024-02-01,2024-02-29,,total,324,434\n"
                            "2024-02,2024-02-01,2024-02-29,eth0,hardware,24,34\n"
                            "2024-02,2024-02-01,2024-02-29,wlan0,hardware,300,400\n"
                            "2024-03,2024-03-01,2024-03-31,,total,0,0\n"
                            "2024-04,2024-04-01,2024-04-10,,total,5,6\n"
                            "2024-04,2024-04-01,2024-04-10,eth0,hardware,5,6\n"));
}

// The three forms give the same figures: most used first, the rest last.
void TestUsageReport::applications()
{
    const Run json =
        report({QStringLiteral("--apps"), QStringLiteral("--json"), QStringLiteral("--db"), m_db});
    const Run csv = report({QStringLiteral("--apps"), QStringLiteral("--csv"), QStringLiteral("--db"), m_db});
    const Run text = report({QStringLiteral("--apps"), QStringLiteral("--db"), m_db});
    QCOMPARE(json.code, 0);
    QCOMPARE(csv.code, 0);
    QCOMPARE(text.code, 0);
    const QJsonObject doc = QJsonDocument::fromJson(json.out).object();
    if (doc.value(QLatin1String("today")).toString() != m_today.toString(Qt::ISODate))
        QSKIP("the day changed during the test");
    QCOMPARE(doc.value(QLatin1String("view")).toString(), QStringLiteral("apps"));
    const QJsonArray apps = doc.value(QLatin1String("applications")).toArray();
    QCOMPARE(apps.size(), 2);
    QCOMPARE(apps.at(0).toObject().value(QLatin1String("key")).toString(), QStringLiteral("org.example.Up"));
    // The application's two kinds of traffic are merged into one entry: 3,000,000 + 48.
    QCOMPARE(apps.at(0).toObject().value(QLatin1String("received")).toInteger(), 3'000'048LL);
    QCOMPARE(apps.at(1).toObject().value(QLatin1String("other")).toBool(), true);
    // Applications and Other: the interfaces' total of the day.
    QCOMPARE(doc.value(QLatin1String("received")).toInteger(), 5'000'000'000LL + 7 + 2048);
    QCOMPARE(doc.value(QLatin1String("sent")).toInteger(), 1'000'000LL + 3 + 2048);

    const QList<QByteArray> rows = csv.out.split('\n');
    QCOMPARE(rows.at(0), QByteArray("application,name,other,from,to,received,sent"));
    const QByteArray day = m_today.toString(Qt::ISODate).toUtf8();
    QCOMPARE(rows.at(1), "org.example.Up,\"Uploader, beta\",no," + day + ',' + day + ",3000048,1048");
    // Other is merged in the same way: 4,997,000,007 + 2,000 received and 999,003 + 2,000 sent.
    QCOMPARE(rows.at(2), "*other,Other,yes," + day + ',' + day + ",4997002007,1001003");

    const QString lines = QString::fromUtf8(text.out);
    QVERIFY2(lines.contains(QLatin1String("TCP payload")), text.out.constData());
    QVERIFY2(lines.indexOf(QLatin1String("Uploader, beta")) < lines.indexOf(QLatin1String("\nOther")),
             text.out.constData());

    // Two days: yesterday's application joins.
    const Run two = report({QStringLiteral("--apps"), QStringLiteral("--days"), QStringLiteral("2"),
                            QStringLiteral("--json"), QStringLiteral("--db"), m_db});
    QCOMPARE(QJsonDocument::fromJson(two.out).object().value(QLatin1String("applications")).toArray().size(),
             3);
}

// The totals follow the interfaces the program counts, as the settings file
// beside the ledger says, so they equal its periods; --all-interfaces takes
// every interface whatever it counts.
void TestUsageReport::countedInterfaces_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no settings file
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<qint64>("received");  // today's
    QTest::addColumn<qint64>("appsTotal"); // today's applications and Other, received
    QTest::addColumn<QStringList>("interfaces");

    const qint64 eth0 = 5'000'000'007LL;
    const QStringList every{QStringLiteral("eth0"), QStringLiteral("lo"), QStringLiteral("tun,0")};
    // tun,0 is listed because it is counted, though its only traffic was yesterday. The
    // applications leave out the traffic within the machine, just as the interfaces leave out lo.
    QTest::newRow("no settings: all but loopback")
        << QByteArray() << QStringList() << QStringLiteral("counted:all-but-loopback") << eth0
        << 5'000'000'007LL << QStringList{QStringLiteral("eth0"), QStringLiteral("tun,0")};
    QTest::newRow("all") << QByteArray("[COUNTING]\nInterfaces=all\n") << QStringList()
                         << QStringLiteral("counted:all") << eth0 + 2048 << 5'000'002'055LL << every;
    // Has Windows line ends, so a carriage return kept at the end of the value would stop
    // "hardware" from being recognised.
    QTest::newRow("hardware") << QByteArray("[COUNTING]\r\nInterfaces=hardware\r\n") << QStringList()
                              << QStringLiteral("counted:hardware") << eth0 << 5'000'000'007LL
                              << QStringList{QStringLiteral("eth0")};
    // The chosen names are separated by spaces, so the comma belongs to tun,0. The interfaces give
    // only lo's 2,048 bytes, but the applications give the full 5,000,002,055, because choosing lo
    // adds the machine's own traffic without taking the rest away. The braces give the number the
    // column's type, as Qt Test does not convert an int.
    QTest::newRow("chosen") << QByteArray("[COUNTING]\nInterfaces=chosen\nChosen=lo tun,0\n") << QStringList()
                            << QStringLiteral("counted:chosen") << qint64{2048} << 5'000'002'055LL
                            << QStringList{QStringLiteral("lo"), QStringLiteral("tun,0")};
    QTest::newRow("every interface asked for")
        << QByteArray("[COUNTING]\nInterfaces=hardware\n") << QStringList{QStringLiteral("--all-interfaces")}
        << QStringLiteral("all-interfaces") << eth0 + 2048 << 5'000'002'055LL << every;
}

void TestUsageReport::countedInterfaces()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, args);
    QFETCH(QString, scope);
    QFETCH(qint64, received);
    QFETCH(qint64, appsTotal);
    QFETCH(QStringList, interfaces);
    QTemporaryDir folder;
    const QString db = folder.filePath(QStringLiteral("usage.db"));
    // The report reads the settings.ini beside the ledger, so each row works in a folder of its
    // own. Changing the shared file would alter the totals of the other tests.
    QVERIFY(QFile::copy(m_db, db));
    if (!settings.isEmpty()) {
        QFile file(folder.filePath(QStringLiteral("settings.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
        file.close();
    }
    const Run run = report(QStringList{QStringLiteral("--json"), QStringLiteral("--db"), db} + args);
    QCOMPARE(run.code, 0);
    const QJsonObject doc = QJsonDocument::fromJson(run.out).object();
    if (doc.value(QLatin1String("today")).toString() != m_today.toString(Qt::ISODate))
        QSKIP("the day changed during the test");
    QCOMPARE(doc.value(QLatin1String("scope")).toString(), scope);
    QStringList listed;
    for (const QJsonValue& i : doc.value(QLatin1String("interfaces")).toArray())
        listed << i.toObject().value(QLatin1String("name")).toString();
    QCOMPARE(listed, interfaces);
    const QJsonObject today = doc.value(QLatin1String("periods")).toArray().at(0).toObject();
    QCOMPARE(today.value(QLatin1String("received")).toInteger(), received);
    QCOMPARE(today.value(QLatin1String("interfaces")).toObject().contains(QLatin1String("lo")),
             interfaces.contains(QLatin1String("lo")));

    // The applications' view: connections within the machine where loopback
    // is counted.
    const Run apps = report(
        QStringList{QStringLiteral("--apps"), QStringLiteral("--json"), QStringLiteral("--db"), db} + args);
    QCOMPARE(apps.code, 0);
    QCOMPARE(QJsonDocument::fromJson(apps.out).object().value(QLatin1String("received")).toInteger(),
             appsTotal);
}

void TestUsageReport::errors_data()
{
    QTest::addColumn<QStringList>("args");
    // 1 when the ledger cannot be used, 2 when the command line is at fault, which includes naming
    // an interface the ledger does not know.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // a part of the one line on stderr

    QTest::newRow("missing ledger") << QStringList{QStringLiteral("--db"), QStringLiteral("@/nothing.db")}
                                    << 1 << QStringLiteral("no usage ledger");
    QTest::newRow("not a ledger") << QStringList{QStringLiteral("--db"), QStringLiteral("@/text.db")} << 1
                                  << QStringLiteral("cannot read");
    // Opening a FIFO to read waits for a writer. If the report tried it, the run would end at the
    // time limit with -1 instead of 1.
    QTest::newRow("FIFO as the ledger")
        << QStringList{QStringLiteral("--db"), QStringLiteral("@/fifo.db")} << 1 << QStringLiteral("FIFO");
    QTest::newRow("folder as the ledger")
        << QStringList{QStringLiteral("--db"), QStringLiteral("@/folder.db")} << 1
        << QStringLiteral("folder");
    QTest::newRow("link to a foreign file")
        << QStringList{QStringLiteral("--db"), QStringLiteral("@/link.db")} << 1
        << QStringLiteral("not one of this program's files");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--weeks")} << 2
                                    << QStringLiteral("--weeks");
    QTest::newRow("zero days") << QStringList{QStringLiteral("--days"), QStringLiteral("0")} << 2
                               << QStringLiteral("positive number");
    QTest::newRow("bad date") << QStringList{QStringLiteral("--from"), QStringLiteral("2024-13-01")} << 2
                              << QStringLiteral("YYYY-MM-DD");
    QTest::newRow("from after to") << QStringList{QStringLiteral("--from"), QStringLiteral("2024-03-02"),
                                                  QStringLiteral("--to"), QStringLiteral("2024-03-01")}
                                   << 2 << QStringLiteral("after");
    QTest::newRow("unknown units") << QStringList{QStringLiteral("--units"), QStringLiteral("kibi")} << 2
                                   << QStringLiteral("binary, decimal or bytes");
    QTest::newRow("json and csv") << QStringList{QStringLiteral("--json"), QStringLiteral("--csv")} << 2
                                  << QStringLiteral("cannot be combined");
    QTest::newRow("two views") << QStringList{QStringLiteral("--hours"), QStringLiteral("--months")} << 2
                               << QStringLiteral("cannot be combined");
    // errors() appends --db and the path, so the program sees "--interface --db path". It must
    // notice that the next option is no value, rather than look for an interface called --db.
    QTest::newRow("value missing") << QStringList{QStringLiteral("--interface")} << 2
                                   << QStringLiteral("needs a value");
    QTest::newRow("applications by the hour")
        << QStringList{QStringLiteral("--apps"), QStringLiteral("--hours")} << 2 << QStringLiteral("--hours");
    QTest::newRow("applications of one interface")
        << QStringList{QStringLiteral("--apps"), QStringLiteral("--interface"), QStringLiteral("eth0")} << 2
        << QStringLiteral("every interface");
    QTest::newRow("every interface and one")
        << QStringList{QStringLiteral("--all-interfaces"), QStringLiteral("--interface"),
                       QStringLiteral("eth0")}
        << 2 << QStringLiteral("cannot be combined");
    QTest::newRow("unknown interface") << QStringList{QStringLiteral("--interface"), QStringLiteral("wlan9")}
                                       << 2 << QStringLiteral("wlan9");
}

void TestUsageReport::errors()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Opening for writing empties the file first, so each data row finds the same contents.
    QFile text(m_dir.filePath(QStringLiteral("text.db")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("no database here\n").repeated(100));
    text.close();
    // The @ in a row stands for the temporary folder.
    for (QString& arg : args)
        arg.replace(QLatin1Char('@'), m_dir.path());
    // Rows about options get the good ledger, so a failure can only come from the arguments and
    // not from a missing file.
    if (!args.contains(QStringLiteral("--db")))
        args << QStringLiteral("--db") << m_db;

    const Run run = report(args);
    QCOMPARE(run.code, code);
    // Nothing may reach stdout on a failure, or a script reading the output could take a part of
    // it for a report.
    QVERIFY(run.out.isEmpty());
    // Exactly one line: a single line break, at the very end, after the program's name.
    QVERIFY2(run.err.startsWith("flowtally-report: ") && run.err.endsWith('\n') && run.err.count('\n') == 1,
             run.err.constData());
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
}

// The report reads a ledger that a running writer keeps saving to: every run
// succeeds and sees the saves grow.
void TestUsageReport::readsWhileTheLedgerIsWritten()
{
    const QString db = m_dir.filePath(QStringLiteral("busy.db"));
    QProcess writer;
    // Runs as a process of its own, so the report meets a real second process using the database.
    // If a check below fails and returns early, the QProcess destructor ends it.
    writer.start(QStringLiteral(FT_BIN_DIR "/../tests/usage_ledger_writer"), {db, QStringLiteral("0")});
    QVERIFY(writer.waitForStarted());
    // Waits for the writer's first output, so that the reports do not start before it is at work.
    QVERIFY(writer.waitForReadyRead(10000));
    // Below any possible sum, so the first run passes the comparison even if it reads 0.
    qint64 previous = -1;
    for (int i = 0; i < 10; ++i) {
        const Run run =
            report({QStringLiteral("--json"), QStringLiteral("--from"), QStringLiteral("2024-01-01"),
                    QStringLiteral("--to"), QStringLiteral("2024-01-31"), QStringLiteral("--db"), db});
        QCOMPARE(run.code, 0);
        qint64 received = 0;
        for (const QJsonValue& p :
             QJsonDocument::fromJson(run.out).object().value(QLatin1String("periods")).toArray())
            received += p.toObject().value(QLatin1String("received")).toInteger();
        QVERIFY(received >= previous);
        // Each run must find a whole multiple of 20,000 bytes, so a reading that caught only part
        // of a save and broke the multiple would fail here.
        QVERIFY(received % 20000 == 0);
        previous = received;
    }
    writer.kill();
    writer.waitForFinished();
    // Sums of 0 would pass all the checks in the loop; this makes sure that traffic was really
    // read.
    QVERIFY(previous > 0);
}

QTEST_GUILESS_MAIN(TestUsageReport)
#include "tst_usagereport.moc"
