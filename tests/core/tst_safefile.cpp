// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Files that are not what they should be (FIFOs, folders, planted links),
// leftovers of interrupted writes, a log grown large, and a settings file
// changed behind the program's back.
#include "Clock.h"
#include "Error.h"
#include "ErrorLog.h"
#include "IniFile.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Puts wrong, planted or stale files into a scratch folder and checks that the settings, log and
// file-writing code refuses, replaces or preserves them as it should. Tests prepare the disk with
// put and make, call the code under test, then look at the disk again through contents, lstat or a
// listing, so a return value alone proves nothing. The folder and the manual clock are the only
// shared state. QtTest calls init before each test function and each data row, so nothing carries
// over from one to the next.
class TestSafeFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void settingsThatAreNotAFile_data();
    void settingsThatAreNotAFile();
    void logThatIsNotAFile_data();
    void logThatIsNotAFile();
    void scratchLogThatIsNotOurs_data();
    void scratchLogThatIsNotOurs();
    void leftoverScratchLogIsReplaced();
    void logStaysBounded();
    void writerKeepsPermissionsAndLinks();
    void writerReportsAMissingFolder();
    void leftoverScratchFilesAreRemoved();
    void settingsChangedBehindTheProgram();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    static void put(const QString& file, const QByteArray& content);
    static QByteArray contents(const QString& file);
    // Makes a FIFO, a folder or nothing at file, by kind.
    static void make(const QString& kind, const QString& file);

    std::unique_ptr<QTemporaryDir> m_dir;
    ft::ManualClock m_clock;
};

void TestSafeFile::init()
{
    // Assigning the new folder destroys the old QTemporaryDir, which deletes its files from disk.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A fixed time makes new log lines start with 16-12-2026, which logStaysBounded relies on to
    // tell them from its old ones.
    m_clock.set(QDateTime(QDate(2026, 12, 16), QTime(9, 7, 2)));
}

// Writes in place, replacing what the file held. The file is closed when out goes out of scope, so
// the content is on disk before the caller goes on.
void TestSafeFile::put(const QString& file, const QByteArray& content)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(content), content.size());
}

QByteArray TestSafeFile::contents(const QString& file)
{
    QFile in(file);
    // The marker keeps a file that cannot be opened apart from an empty one, since both would
    // otherwise give no bytes.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<unreadable>");
}

// A kind other than "fifo" or "folder" creates nothing, so callers handle links themselves.
void TestSafeFile::make(const QString& kind, const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    if (kind == u"fifo"_s) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkdir(file));
    }
}

void TestSafeFile::settingsThatAreNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO named settings.ini") << u"fifo"_s;
    QTest::newRow("a folder named settings.ini") << u"folder"_s;
}

// Opening a FIFO for reading waits for a writer that never comes; the
// settings must read as defaults at once, say why, and never be written over.
void TestSafeFile::settingsThatAreNotAFile()
{
    QFETCH(QString, kind);
    const QString file = path(u"settings.ini"_s);
    make(kind, file);

    ft::IniFile ini(file);
    // The unusual defaults "dflt" and 7 show that the caller's own value comes back, not a
    // built-in one.
    QCOMPARE(ini.ReadIniString(u"GENERAL"_s, u"OnTop"_s, u"dflt"_s), u"dflt"_s);
    QCOMPARE(ini.ReadIniInteger(u"GENERAL"_s, u"OnTop"_s, 7), 7);
    QString why;
    QVERIFY(ini.readError(&why) != 0);
    QVERIFY2(why.contains(u"settings.ini"_s), qPrintable(why));
    // Here 0 means that nothing was written; a successful write returns 1, as in
    // settingsChangedBehindTheProgram.
    QCOMPARE(ini.WriteIniString(u"GENERAL"_s, u"OnTop"_s, u"1"_s), 0);

    struct stat st
    {
    };
    // lstat neither opens the FIFO, which could block, nor follows a link, so it shows whether the
    // object itself was replaced by a regular file.
    QCOMPARE(::lstat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(S_ISFIFO(st.st_mode), kind == u"fifo"_s);
    QCOMPARE(S_ISDIR(st.st_mode), kind == u"folder"_s);
}

void TestSafeFile::logThatIsNotAFile_data()
{
    settingsThatAreNotAFile_data();
}

void TestSafeFile::logThatIsNotAFile()
{
    QFETCH(QString, kind);
    make(kind, path(u"bandwidth.log"_s));
    ft::ErrorLog log(m_dir->path(), m_clock);
    try {
        log.WriteErrorLog(u"text"_s, 1);
        QFAIL("a log that is not a regular file was written");
    } catch (const ft::Failure& failure) {
        QVERIFY2(failure.description().contains(u"not a regular file"_s), qPrintable(failure.description()));
    }
    // A refused write must not leave its scratch file behind either.
    QVERIFY(!QFile::exists(path(u"tmp.log"_s)));
}

void TestSafeFile::scratchLogThatIsNotOurs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to a file elsewhere") << u"symlink"_s;
    // A hard link looks like a regular file; a link count of 2 is what differs from a plain
    // leftover.
    QTest::newRow("a second name of a file elsewhere") << u"hardlink"_s;
    QTest::newRow("a FIFO") << u"fifo"_s;
}

// Someone who can write into the folder plants tmp.log. Following it would
// overwrite the file it names and then make the log that file.
void TestSafeFile::scratchLogThatIsNotOurs()
{
    QFETCH(QString, kind);
    // Both folders come from the same temporary location, which the hard link needs, as it cannot
    // cross file systems.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(u"precious"_s);
    const QByteArray precious = "keep me\n";
    put(victim, precious);
    const QByteArray oldLog = "16-12-2026 08:00:00 - 1 - earlier\r\n";
    // An existing log shows that the failed write neither emptied nor replaced it.
    put(path(u"bandwidth.log"_s), oldLog);
    const QByteArray scratch = QFile::encodeName(path(u"tmp.log"_s));
    if (kind == u"symlink"_s) {
        QCOMPARE(::symlink(QFile::encodeName(victim).constData(), scratch.constData()), 0);
    } else if (kind == u"hardlink"_s) {
        QCOMPARE(::link(QFile::encodeName(victim).constData(), scratch.constData()), 0);
    } else {
        make(kind, path(u"tmp.log"_s));
    }

    ft::ErrorLog log(m_dir->path(), m_clock);
    QVERIFY_THROWS_EXCEPTION(ft::Failure, log.WriteErrorLog(u"text"_s, 1));

    QCOMPARE(contents(victim), precious);
    QCOMPARE(contents(path(u"bandwidth.log"_s)), oldLog);
    // Renaming a planted symlink over the log would turn the log into a link, which reading its
    // contents alone might not reveal.
    QVERIFY(!QFileInfo(path(u"bandwidth.log"_s)).isSymLink());
    struct stat st
    {
    };
    QCOMPARE(::lstat(scratch.constData(), &st), 0); // left alone
}

// The counterpart of scratchLogThatIsNotOurs: a regular file with a single name must not stop
// logging. No bandwidth.log exists yet, so the write creates it too.
void TestSafeFile::leftoverScratchLogIsReplaced()
{
    put(path(u"tmp.log"_s), "half a log from a write that was cut short");
    ft::ErrorLog log(m_dir->path(), m_clock);
    log.WriteErrorLog(u"text"_s, 1);
    QVERIFY(!QFile::exists(path(u"tmp.log"_s)));
    QVERIFY(contents(path(u"bandwidth.log"_s)).endsWith(" - 1 - text\r\n"));
}

// A log of many megabytes (years of a failing adapter) is cut back to its
// newest lines in one write and stays within its bound after that.
void TestSafeFile::logStaysBounded()
{
    QByteArray big;
    int n = 0;
    while (big.size() < 3 * ft::ErrorLog::kMaxBytes) {
        // The running number makes each line unique, so the kept text can match the old log in one
        // place only.
        big += "15-12-2026 10:00:00 - 1 - failure number " + QByteArray::number(n++) + "\r\n";
    }
    put(path(u"bandwidth.log"_s), big);

    ft::ErrorLog log(m_dir->path(), m_clock);
    log.WriteErrorLog(u"newest"_s, 1);
    const QByteArray after = contents(path(u"bandwidth.log"_s));
    QVERIFY(after.size() <= ft::ErrorLog::kMaxBytes);
    // A line here takes 41 characters plus its number and line end, so 200 bytes leave room for
    // about four lines lost to the cut and the new entry.
    QVERIFY(after.size() > ft::ErrorLog::kMaxBytes - 200);
    QVERIFY(after.endsWith(" - 1 - newest\r\n"));
    QVERIFY(after.startsWith("15-12-2026 10:00:00 - 1 - failure number "));
    // What stays is the old log's end, whole lines only.
    const QByteArray kept = after.left(after.lastIndexOf("16-12-2026"));
    // Old lines are dated 15-12-2026, so the last "16-12-2026" begins the new entry and kept is
    // all that precedes it. The byte before that tail in the old log must be a newline, or the
    // first kept line was cut in the middle.
    QVERIFY(big.endsWith(kept));
    QVERIFY(big.at(big.size() - kept.size() - 1) == '\n');
}

void TestSafeFile::writerKeepsPermissionsAndLinks()
{
    const QString real = path(u"real.ini"_s);
    put(real, "old");
    // Mode 0600 is stricter than the usual result for a new file, so a replacement that did not
    // copy the mode would show.
    QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    const QString link = path(u"settings.ini"_s);
    QVERIFY(QFile::link(real, link));

    QString why;
    QCOMPARE(ft::writeFileAtomically(link, "new", &why), 0);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // Replacing the link instead of its target would leave "old" in real.ini.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contents(real), QByteArray("new"));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
    QCOMPARE(st.st_mode & 07777, 0600u);
    // The two entries are real.ini and the link; a third would be a scratch file left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

void TestSafeFile::writerReportsAMissingFolder()
{
    QString why;
    // The result is an errno value, with 0 for success.
    QCOMPARE(ft::writeFileAtomically(path(u"missing/settings.ini"_s), "new", &why), ENOENT);
    QVERIFY2(why.contains(u"missing/settings.ini"_s), qPrintable(why));
}

void TestSafeFile::leftoverScratchFilesAreRemoved()
{
    const QStringList ours = {u"settings.ini.ftnew-Ab12Cd"_s, u"NorrowBandwidth.desktop.ftnew-000000"_s};
    // Each name misses the pattern of a name, ".ftnew-" and six letters or digits: no mark at all,
    // five characters, seven, an underscore, or nothing before the mark.
    const QStringList others = {u"settings.ini.backup"_s,
                                u"settings.ini.ftnew-Ab12C"_s,
                                u"settings.ini.ftnew-Ab12Cd7"_s,
                                u"settings.ini.ftnew-Ab_2Cd"_s,
                                u".ftnew-Ab12Cd"_s,
                                u"settings.ini"_s};
    for (const QString& name : ours + others) {
        put(path(name), "x");
    }
    // This name does fit the pattern, but a symlink is not a scratch file, so the count below
    // stays 2.
    QVERIFY(QFile::link(path(u"settings.ini"_s), path(u"link.ftnew-Zz99Zz"_s)));

    QCOMPARE(ft::removeLeftoverScratchFiles(m_dir->path()), 2);
    for (const QString& name : ours) {
        QVERIFY2(!QFile::exists(path(name)), qPrintable(name));
    }
    for (const QString& name : others) {
        QVERIFY2(QFile::exists(path(name)), qPrintable(name));
    }
    QVERIFY(QFileInfo(path(u"link.ftnew-Zz99Zz"_s)).isSymLink());
}

// The file is read once and kept; a change on disk, by rename or in place,
// must still be seen, and a write must keep what the other writer added.
void TestSafeFile::settingsChangedBehindTheProgram()
{
    const QString file = path(u"settings.ini"_s);
    put(file, "[GENERAL]\nOnTop=1\n");
    ft::IniFile ini(file);
    QCOMPARE(ini.ReadIniString(u"GENERAL"_s, u"OnTop"_s, {}), u"1"_s);

    const QString other = path(u"other.ini"_s);
    put(other, "[GENERAL]\nOnTop=2\n");
    // Both versions are 18 bytes long, so the size cannot give the change away; the rename puts a
    // different file under the name.
    QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()) == 0);
    QCOMPARE(ini.ReadIniString(u"GENERAL"_s, u"OnTop"_s, {}), u"2"_s);

    QFile appended(file);
    QVERIFY(appended.open(QIODevice::Append));
    appended.write("Value=3\n");
    // Now the file stays the same and only grows, by 8 bytes. Closing it flushes the buffer before
    // the next read.
    appended.close();
    QCOMPARE(ini.ReadIniString(u"GENERAL"_s, u"Value"_s, {}), u"3"_s);

    // The write must start from the file as it is now, or OnTop=2 or Value=3 would be lost.
    QCOMPARE(ini.WriteIniString(u"GENERAL"_s, u"Icon"_s, u"4"_s), 1);
    QCOMPARE(contents(file), QByteArray("[GENERAL]\nOnTop=2\nValue=3\nIcon=4\n"));
    // A new IniFile has no earlier reading to fall back on, so this value comes from the disk.
    QCOMPARE(ft::IniFile(file).ReadIniString(u"GENERAL"_s, u"Icon"_s, {}), u"4"_s);
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
