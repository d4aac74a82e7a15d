// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "../tools/ScriptedPrompt.h"
#include "AppPaths.h"
#include "Clock.h"
#include "ErrorBoundary.h"
#include "ErrorLog.h"
#include "InstallLayout.h"
#include "QuitSignals.h"
#include "Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Sets an environment variable for one scope and puts the old value back.
class EnvironmentValue
{
public:
    // The old state is read in the initialiser list, before the body changes the variable. A null
    // value removes the variable, while an empty value that is not null sets it to an empty
    // string.
    EnvironmentValue(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    // m_had keeps apart a variable that was unset and one that was empty, because qgetenv() alone
    // does not make that clear to a reader of m_old.
    ~EnvironmentValue() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }
    // A copy would restore the variable a second time, perhaps after someone else had changed it.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// Checks the steps the program takes at start: finding its folders, reading the command line,
// choosing the windows to open, loading the settings and handling Unix signals. Most tests are
// tables of rows fed to one function. The folder tests redirect environment variables to temporary
// folders, and the signal tests change handlers of the whole process, so they have to put back
// what they change before the next test runs.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void appPathEndsInASlash();
    void folderWritable_data();
    void folderWritable();
    void dataFolder_data();
    void dataFolder();
    void companionDataFolder_data();
    void companionDataFolder();
    void initialiseSettingsReadsBesideTheProgram();
    void commandLine_data();
    void commandLine();
    void startWindows_data();
    void startWindows();
    void quitSignals_data();
    void quitSignals();
    void quitSignalsPutTheOldHandlersBack();
    void hangUpIgnoredUnderNohupStaysIgnored();
    void saveSignalAsksForASaveOnly();
};

// The closing slash is part of the contract: a file name is appended directly, as with
// settings.ini in initialiseSettingsReadsBesideTheProgram().
void TestStartup::appPathEndsInASlash()
{
    QCOMPARE(ft::AppPath(), QCoreApplication::applicationDirPath() + u'/');
}

void TestStartup::folderWritable_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("writable");

    QTest::newRow("temporary folder") << QDir::tempPath() << true;
    // A missing folder counts as not writable, even though its parent would allow creating it.
    QTest::newRow("folder that does not exist") << QDir::tempPath() + u"/flowtally-no-such-folder"_s << false;
    QTest::newRow("a file, not a folder")
        << QStringLiteral(FT_TEST_DATA_DIR "/app/settings-example.ini") << false;
    QTest::newRow("proc takes no files, not even from root") << u"/proc/"_s << false;
}

void TestStartup::folderWritable()
{
    QFETCH(QString, folder);
    QFETCH(bool, writable);
    QCOMPARE(ft::isFolderWritable(folder), writable);
}

void TestStartup::dataFolder_data()
{
    QTest::addColumn<bool>("portable");
    QTest::addColumn<QByteArray>("xdgConfigHome"); // "@" stands for the test's folder
    QTest::addColumn<QString>("expected");         // relative to the test's folder, or absolute

    // XDG_CONFIG_HOME is set here too, to show that a writable program folder takes precedence
    // over it.
    QTest::newRow("portable copy keeps its files beside it") << true << QByteArray("@/cfg") << u"@/app/"_s;
    QTest::newRow("installed copy uses XDG_CONFIG_HOME")
        << false << QByteArray("@/cfg") << u"@/cfg/flowtally/"_s;
    // A null QByteArray makes EnvironmentValue unset the variable; the path then falls back to
    // .config under HOME.
    QTest::newRow("XDG_CONFIG_HOME unset") << false << QByteArray() << u"@/home/.config/flowtally/"_s;
    QTest::newRow("XDG_CONFIG_HOME relative is ignored")
        << false << QByteArray("cfg") << u"@/home/.config/flowtally/"_s;
}

void TestStartup::dataFolder()
{
    QFETCH(bool, portable);
    QFETCH(QByteArray, xdgConfigHome);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"app"_s));
    QVERIFY(QDir(dir.path()).mkpath(u"home"_s));
    const QByteArray root = QFile::encodeName(dir.path());
    // Both variables point into the temporary folder, so the test neither reads nor creates
    // anything in the real home folder.
    const EnvironmentValue home("HOME", root + "/home");
    // Null is passed on as null, because it means unset; "@/cfg" becomes the full path of cfg in
    // the temporary folder.
    const EnvironmentValue xdg("XDG_CONFIG_HOME", xdgConfigHome.isNull()
                                                      ? QByteArray()
                                                      : QByteArray(xdgConfigHome).replace('@', root));
    // An installed copy is one whose own folder takes no files. /proc plays that part because even
    // root cannot create a file there.
    const QString appFolder = portable ? dir.path() + u"/app"_s : u"/proc"_s;
    expected.replace(u'@', dir.path());

    QCOMPARE(ft::dataFolderFor(appFolder), expected);
    // The test made app and home but no cfg or .config, so for an installed copy the call itself
    // must have created the folder.
    QVERIFY(QFileInfo(expected).isDir());
    // The probe leaves nothing behind.
    QVERIFY(QDir(dir.path() + u"/app"_s).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The report finds the ledger the program writes from wherever it was put.
void TestStartup::companionDataFolder_data()
{
    QTest::addColumn<QString>("besideTool"); // what sits in the tool's folder
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("expected");

    // The tool shares the program's folder only when a portable copy is there and the folder is
    // writable. The other rows take away one of these conditions and expect the configuration
    // folder.
    QTest::newRow("beside a portable copy") << u"program component"_s << false << u"@/tool/"_s;
    QTest::newRow("beside a portable copy that cannot write there")
        << u"program component"_s << true << u"@/cfg/flowtally/"_s;
    QTest::newRow("copied on its own into a writable folder") << u""_s << false << u"@/cfg/flowtally/"_s;
    QTest::newRow("a settings file without the program beside it")
        << u"settings"_s << false << u"@/cfg/flowtally/"_s;
    QTest::newRow("installed with the program") << u"program installed"_s << false << u"@/cfg/flowtally/"_s;
}

void TestStartup::companionDataFolder()
{
    QFETCH(QString, besideTool);
    QFETCH(bool, readOnly);
    QFETCH(QString, expected);
    // Root ignores the permission bits, so the folder would still be writable and the row would
    // test nothing.
    if (readOnly && ::geteuid() == 0) {
        QSKIP("root writes into read-only folders");
    }
    QTemporaryDir dir;
    const QString tool = dir.path() + u"/tool"_s;
    QVERIFY(QDir().mkpath(tool));
    // This folder is deliberately not created, so that its existence afterwards would betray a
    // write.
    const EnvironmentValue xdg("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + u"/cfg"_s));
    // The column is a list of words, each adding one thing to the tool's folder: "program
    // component" gives an executable flowtally and a folder nwsystray.
    const QStringList parts = besideTool.split(u' ', Qt::SkipEmptyParts);
    if (parts.contains(u"program"_s)) {
        QFile program(tool + u"/flowtally"_s);
        QVERIFY(program.open(QIODevice::WriteOnly));
        // A newly created file has no execute permission, so it is added to make this look like a
        // program.
        QVERIFY(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));
    }
    if (parts.contains(u"component"_s)) {
        QVERIFY(QDir().mkpath(tool + u"/nwsystray"_s));
    }
    if (parts.contains(u"installed"_s)) {
        QVERIFY(QDir().mkpath(tool + u"/"_s + ft::installedTrayPluginPath()));
    }
    if (parts.contains(u"settings"_s)) {
        QFile settings(tool + u"/settings.ini"_s);
        QVERIFY(settings.open(QIODevice::WriteOnly));
    }
    if (readOnly) {
        // Has to follow the creation of the files above, which needs write permission.
        QVERIFY(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    expected.replace(u'@', dir.path());
    // Taken after the set-up and before the call, so the later comparison shows just what the call
    // changed.
    const QStringList before = QDir(tool).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QCOMPARE(ft::CompanionDataFolderFor(tool), expected);
    // A reader creates nothing: no folder, no copied settings.
    QVERIFY(!QFileInfo::exists(dir.path() + u"/cfg"_s));
    QCOMPARE(QDir(tool).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // Write permission is needed again so that QTemporaryDir can delete the content of the folder.
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("request");
    // The enum travels as int, which QTest can store in a column and print without further
    // declarations.
    const auto run = static_cast<int>(ft::CommandLineRequest::Run);
    const auto help = static_cast<int>(ft::CommandLineRequest::Help);
    const auto version = static_cast<int>(ft::CommandLineRequest::Version);

    QTest::newRow("no arguments") << QStringList{u"flowtally"_s} << run;
    QTest::newRow("unknown options are ignored") << QStringList{u"flowtally"_s, u"--tray"_s, u"-x"_s} << run;
    QTest::newRow("a launcher's file argument") << QStringList{u"flowtally"_s, u"/tmp/a b"_s} << run;
    QTest::newRow("--help") << QStringList{u"flowtally"_s, u"--help"_s} << help;
    QTest::newRow("-h") << QStringList{u"flowtally"_s, u"-h"_s} << help;
    QTest::newRow("--version") << QStringList{u"flowtally"_s, u"--version"_s} << version;
    QTest::newRow("after an unknown option")
        << QStringList{u"flowtally"_s, u"--foo"_s, u"--version"_s} << version;
    // Reading stops at the first option it knows, so --version hides the --help after it.
    QTest::newRow("the first question wins")
        << QStringList{u"flowtally"_s, u"--version"_s, u"--help"_s} << version;
    // By convention "--" ends the options, and what follows is plain arguments.
    QTest::newRow("after -- it is no option") << QStringList{u"flowtally"_s, u"--"_s, u"--help"_s} << run;
    // The first entry is the program name and is skipped, even when it looks like an option.
    QTest::newRow("the program's own name is no option") << QStringList{u"--help"_s} << run;
    QTest::newRow("a prefix is not the option") << QStringList{u"flowtally"_s, u"--hel"_s} << run;
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, request);
    QCOMPARE(static_cast<int>(ft::ReadCommandLine(arguments)), request);
}

// The rows follow two rules. The main window opens on a first start, when Bandwidth is not 0, or
// when there is no tray host, since the program would otherwise have no icon to open it from. The
// overlay depends on Desktop alone. With Bandwidth 0, Desktop 0 and a tray, neither opens.
void TestStartup::startWindows_data()
{
    QTest::addColumn<bool>("firstStart");
    QTest::addColumn<int>("bandwidth");
    QTest::addColumn<int>("desktop");
    QTest::addColumn<bool>("trayHost");
    QTest::addColumn<bool>("main");
    QTest::addColumn<bool>("overlay");
    // The defaults of a missing file: Bandwidth 0, Desktop 1.
    QTest::newRow("first start, tray: both") << true << 0 << 1 << true << true << true;
    QTest::newRow("first start, no tray: both") << true << 0 << 1 << false << true << true;
    // The same settings as the first row, but not a first start, so the main window stays closed.
    QTest::newRow("Bandwidth 0, Desktop 1, tray: overlay only") << false << 0 << 1 << true << false << true;
    QTest::newRow("Bandwidth 0, Desktop 0, tray: tray icon only")
        << false << 0 << 0 << true << false << false;
    QTest::newRow("Bandwidth 1, Desktop 0, tray: window") << false << 1 << 0 << true << true << false;
    QTest::newRow("Bandwidth 1, Desktop 1, tray: both") << false << 1 << 1 << true << true << true;
    QTest::newRow("Bandwidth 0, Desktop 0, no tray: window") << false << 0 << 0 << false << true << false;
    QTest::newRow("Bandwidth 0, Desktop 1, no tray: both") << false << 0 << 1 << false << true << true;
    QTest::newRow("Bandwidth 1, Desktop 1, no tray: both") << false << 1 << 1 << false << true << true;
    // A check box left in its third state by hand counts as ticked.
    QTest::newRow("Bandwidth 2, Desktop 2, tray") << false << 2 << 2 << true << true << true;
}

void TestStartup::startWindows()
{
    QFETCH(bool, firstStart);
    QFETCH(int, bandwidth);
    QFETCH(int, desktop);
    QFETCH(bool, trayHost);
    QFETCH(bool, main);
    QFETCH(bool, overlay);
    ft::AppSettings settings;
    // The table holds int because QTest handles it directly; the settings store 16 bits.
    settings.Bandwidth = static_cast<std::int16_t>(bandwidth);
    settings.Desktop = static_cast<std::int16_t>(desktop);
    const ft::StartWindows windows = ft::chooseStartWindows(settings, firstStart, trayHost);
    QCOMPARE(windows.main, main);
    QCOMPARE(windows.desktop, overlay);
}

void TestStartup::initialiseSettingsReadsBesideTheProgram()
{
    // The test program's folder is writable, as a portable copy's is. Other
    // tests may have left a settings file there: it must come out unchanged.
    const QString expected = ft::AppPath() + u"settings.ini"_s;
    // An unreadable or missing file gives an empty array, just like an empty file. That is why
    // existed is recorded separately and compared at the end.
    const auto snapshot = [&expected] {
        QFile file(expected);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const bool existed = QFile::exists(expected);
    const QByteArray before = snapshot();
    QTemporaryDir dir;
    ft::ManualClock clock(QDateTime(QDate(2005, 1, 15), QTime(10, 0)));
    // The log goes into a temporary folder, so that it leaves no file beside the test program.
    ft::ErrorLog errorLog(dir.path(), clock);
    ScriptedPrompt prompt;
    ft::ErrorReporter reporter(errorLog, prompt);
    ft::AppSettings settings;
    ft::TrafficHistory history;

    ft::initialiseSettings(settings, history, clock, reporter);

    QCOMPARE(settings.SettingsPath, expected);
    // These values can be foretold only when no file was there. The January clock gives month 1
    // and last month 12.
    if (!existed) {
        QCOMPARE(settings.Interface, 1);
        QCOMPARE(history.DateMonth, 1);
        QCOMPARE(history.DateLast, 12);
        QVERIFY(prompt.asked.isEmpty());
    }
    // Start-up writes nothing.
    QCOMPARE(QFile::exists(expected), existed);
    QCOMPARE(snapshot(), before);
}

void TestStartup::quitSignals_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestStartup::quitSignals()
{
    QFETCH(int, signalNumber);
    // Must exist before raise(), because the default action of these signals ends the process.
    ft::QuitSignals quit;
    QSignalSpy spy(&quit, &ft::QuitSignals::quitRequested);
    QCOMPARE(::raise(signalNumber), 0);
    // wait() counts signals emitted after it starts. The handler therefore may not emit inside
    // raise(); the request has to come through the event loop, where ordinary Qt code can run.
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toInt(), signalNumber);
}

// SIGINT is first set to ignored, a state that is easy to recognise later. While the object lives
// the handler must differ, and after its end the ignored state must be back.
void TestStartup::quitSignalsPutTheOldHandlersBack()
{
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    struct sigaction old
    {
    };
    // Keeps the handler from before the test, which is put back at the end.
    QCOMPARE(::sigaction(SIGINT, &ignore, &old), 0);
    {
        // The inner block ends the life of this object, and its destructor has to restore the
        // handler before the check below.
        ft::QuitSignals quit;
        // Only one object can own the handlers.
        QVERIFY_THROWS_EXCEPTION(ft::Failure, ft::QuitSignals());
        struct sigaction now
        {
        };
        ::sigaction(SIGINT, nullptr, &now);
        // Also shows that the refused second object did not remove the handlers of the first.
        QVERIFY(now.sa_handler != SIG_IGN);
    }
    // One call does both jobs: it reinstates the handler from before the test and reports in after
    // what was set until then.
    struct sigaction after
    {
    };
    ::sigaction(SIGINT, &old, &after);
    QVERIFY(after.sa_handler == SIG_IGN);
}

void TestStartup::hangUpIgnoredUnderNohupStaysIgnored()
{
    // What nohup does before it starts the program.
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    struct sigaction old
    {
    };
    // Set before QuitSignals is constructed, because the constructor must find the signal ignored
    // and leave it so.
    QCOMPARE(::sigaction(SIGHUP, &ignore, &old), 0);
    {
        ft::QuitSignals quit;
        QSignalSpy spy(&quit, &ft::QuitSignals::quitRequested);
        QCOMPARE(::raise(SIGHUP), 0); // would end the test if it were not ignored
        // Nothing is expected here, so this check uses up the full 200 ms.
        QVERIFY(!spy.wait(200));
        // The other quit signals still work.
        QCOMPARE(::raise(SIGTERM), 0);
        QVERIFY(spy.wait(5000));
        // The first recorded signal is SIGTERM, so the ignored SIGHUP did not arrive late either.
        QCOMPARE(spy.first().first().toInt(), SIGTERM);
    }
    struct sigaction after
    {
    };
    ::sigaction(SIGHUP, &old, &after);
    // The ignored state has also survived the destructor.
    QVERIFY(after.sa_handler == SIG_IGN);
}

void TestStartup::saveSignalAsksForASaveOnly()
{
    ft::QuitSignals handlers;
    QSignalSpy quit(&handlers, &ft::QuitSignals::quitRequested);
    QSignalSpy save(&handlers, &ft::QuitSignals::saveRequested);
    QCOMPARE(::raise(SIGUSR1), 0); // would end the test if it were not handled
    // raise() returns after the handler has run, so the second signal is not merged with a pending
    // first one.
    QCOMPARE(::raise(SIGUSR1), 0);
    // Runs the event loop until both requests are there, for at most five seconds. Two signals
    // must give two requests.
    QTRY_COMPARE_WITH_TIMEOUT(save.size(), 2, 5000);
    // Checked after both saves have arrived, so a quit request sent along with them would have
    // been seen.
    QVERIFY(quit.isEmpty());
}

// As no window is shown, a QCoreApplication is enough; it also supplies the event loop the signal
// tests wait in.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
