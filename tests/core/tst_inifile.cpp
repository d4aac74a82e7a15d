// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Error.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

using ft::IniFile;
using namespace Qt::StringLiterals;

// Checks how settings are looked up, converted and written, and that a write cut short leaves a
// whole file behind. Tables of rows drive the reading and writing tests inside this process: put()
// lays down exact bytes, IniFile works on them, and contents() fetches the result. The crash tests
// run a separate writer program instead, since it has to die or run out of file space in the
// middle of a write, and then inspect the file it left. Each test and row starts with an empty
// folder from init().
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void write_data();
    void write();
    void writeRefused_data();
    void writeRefused();

    void childDiesInTheMiddleOfAWrite();
    void diskFullLeavesTheOldFile();
    void childKilledAtAnyMomentLeavesAWholeFile();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    void put(const QByteArray& content) const;
    QByteArray contents() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestIniFile::put(const QByteArray& content) const
{
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed when this function returns, so the bytes are out of Qt's buffer before an
    // IniFile opens the same path.
    QCOMPARE(file.write(content), content.size());
}

QByteArray TestIniFile::contents() const
{
    QFile file(path());
    // The marker keeps a missing file distinct from an empty one in the comparisons.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// A null content means: no file at all.
void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString g = QStringLiteral("GENERAL");
    const QString on = QStringLiteral("OnTop");
    QTest::newRow("no file gives the default") << QByteArray() << g << on << u"dflt"_s;
    QTest::newRow("key found") << QByteArray("[GENERAL]\nOnTop=1\n") << g << on << u"1"_s;
    QTest::newRow("names in another case") << QByteArray("[general]\nontop=1\n") << g << on << u"1"_s;
    QTest::newRow("absent key gives the default")
        << QByteArray("[GENERAL]\nLaunch=1\n") << g << on << u"dflt"_s;
    QTest::newRow("key of another section not taken")
        << QByteArray("[ICONS]\nOnTop=1\n[GENERAL]\n") << g << on << u"dflt"_s;
    QTest::newRow("key before any section not taken")
        << QByteArray("OnTop=1\n[GENERAL]\n") << g << on << u"dflt"_s;
    // A key without a value is still present, so the default must not step in. ReadIniInteger
    // differs: there an empty value does give the default.
    QTest::newRow("present but empty gives empty")
        << QByteArray("[GENERAL]\nOnTop=\n") << g << on << QString();
    QTest::newRow("blanks around names and value")
        << QByteArray(" [ GENERAL ] \n  OnTop =  5  \n") << g << on << u"5"_s;
    // Left in place, the mark would sit in front of the bracket and hide the section header.
    QTest::newRow("byte order mark before the first section")
        << QByteArray("\xef\xbb\xbf[GENERAL]\nOnTop=1\n") << g << on << u"1"_s;
    QTest::newRow("CR LF line ends") << QByteArray("[GENERAL]\r\nOnTop=1\r\n") << g << on << u"1"_s;
    QTest::newRow("no line end after the last line") << QByteArray("[GENERAL]\nOnTop=7") << g << on << u"7"_s;
    // ONTOP matches OnTop because case is ignored, and the earlier line wins.
    QTest::newRow("first of two equal keys")
        << QByteArray("[GENERAL]\nOnTop=1\nONTOP=2\n") << g << on << u"1"_s;
    QTest::newRow("comment line is no key")
        << QByteArray("[GENERAL]\n;OnTop=3\nOnTop=4\n") << g << on << u"4"_s;
    // The line is split at its first equals sign; later ones belong to the value.
    QTest::newRow("value holding an equals sign")
        << QByteArray("[GENERAL]\nOnTop=a=b\n") << g << on << u"a=b"_s;
    // The literal is in two pieces because a hex escape takes in every hex digit that follows:
    // \x9c would run on into the "be" of "berweg".
    QTest::newRow("UTF-8 value") << QByteArray("[GENERAL]\nOnTop=\xc3\x9c"
                                               "berweg\n")
                                 << g << on << QStringLiteral("\u00dcberweg");
    // Only reading cuts the value. The writer stores longer ones whole, as the crash tests rely
    // on.
    QTest::newRow("long value cut to 254 characters")
        << (QByteArray("[GENERAL]\nOnTop=") + QByteArray(300, 'x') + "\n") << g << on << QString(254, u'x');
    // The longest value that passes uncut, which pins the limit from the other side.
    QTest::newRow("254 characters kept whole")
        << (QByteArray("[GENERAL]\nOnTop=") + QByteArray(254, 'y') + "\n") << g << on << QString(254, u'y');
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // A null array leaves the folder without a file, while an empty one that is not null would
    // create a file of zero bytes.
    if (!content.isNull()) {
        put(content);
    }
    const IniFile ini(path());
    const QString value = ini.ReadIniString(section, key, QStringLiteral("dflt"));
    QCOMPARE(value, expected);
    // QString treats null and empty as equal, so the comparison above cannot tell them apart. A
    // null result passes here only where the row expects null itself.
    QVERIFY(!value.isNull() || expected.isNull());
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");

    // The section exists but holds just a blank line, so the default 7 comes from the missing key
    // and not from a missing file.
    QTest::newRow("absent gives the default") << QByteArray() << 7;
    QTest::newRow("plain number") << QByteArray("Interface=2") << 2;
    QTest::newRow("negative") << QByteArray("Interface=-5") << -5;
    QTest::newRow("plus sign") << QByteArray("Interface=+5") << 5;
    // Text without leading digits counts as a value of 0; only an absent or empty value falls back
    // to 7.
    QTest::newRow("not a number reads 0") << QByteArray("Interface=abc") << 0;
    QTest::newRow("empty gives the default") << QByteArray("Interface=") << 7;
    QTest::newRow("number at the start") << QByteArray("Interface=12abc") << 12;
    // The digits stop at the point, so 3.7 gives 3 and is not rounded to 4.
    QTest::newRow("fraction cut") << QByteArray("Interface=3.7") << 3;
    QTest::newRow("sign alone reads 0") << QByteArray("Interface=-") << 0;
    QTest::newRow("beyond 16 bits unchanged") << QByteArray("Interface=40000") << 40000;
    // The value is clamped to 2147483647. Keeping only the low 32 bits would give 1215752191, a
    // plausible but wrong number.
    QTest::newRow("beyond 32 bits held at the top")
        << QByteArray("Interface=99999999999") << std::numeric_limits<int>::max();
    QTest::newRow("below 32 bits held at the bottom")
        << QByteArray("Interface=-99999999999") << std::numeric_limits<int>::min();
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    put("[GENERAL]\n" + line + "\n");
    QCOMPARE(IniFile(path()).ReadIniInteger(QStringLiteral("GENERAL"), QStringLiteral("Interface"), 7),
             expected);
}

// keyValues: "key=value" pairs separated by '|', all written in one call.
void TestIniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("keyValues");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("creates the file")
        << QByteArray() << u"GENERAL"_s << u"OnTop=1"_s << QByteArray("[GENERAL]\nOnTop=1\n");
    QTest::newRow("replaces in place, keeps every other line")
        << QByteArray("; my notes\n[GENERAL]\nLaunch=0\nOnTop=0\n\n[ICONS]\nIcon=3\n") << u"GENERAL"_s
        << u"OnTop=1"_s << QByteArray("; my notes\n[GENERAL]\nLaunch=0\nOnTop=1\n\n[ICONS]\nIcon=3\n");
    // The section header keeps the spelling in the file, while the key line is rewritten with the
    // caller's spelling.
    QTest::newRow("names in another case") << QByteArray("[general]\nontop=0\n") << u"GENERAL"_s
                                           << u"OnTop=1"_s << QByteArray("[general]\nOnTop=1\n");
    // The key goes in before the blank line that separates the sections, so the spacing of the
    // file survives.
    QTest::newRow("new key at the end of its section")
        << QByteArray("[GENERAL]\nLaunch=0\n\n[ICONS]\nIcon=3\n") << u"GENERAL"_s << u"OnTop=1"_s
        << QByteArray("[GENERAL]\nLaunch=0\nOnTop=1\n\n[ICONS]\nIcon=3\n");
    // The last line has no line end; one is added first, or the header would be joined to
    // "Launch=0".
    QTest::newRow("new section at the end") << QByteArray("[GENERAL]\nLaunch=0") << u"ICONS"_s << u"Icon=3"_s
                                            << QByteArray("[GENERAL]\nLaunch=0\n[ICONS]\nIcon=3\n");
    // The added line takes the CR LF already used in the file.
    QTest::newRow("CR LF line ends kept")
        << QByteArray("[GENERAL]\r\nLaunch=0\r\n") << u"GENERAL"_s << u"OnTop=1"_s
        << QByteArray("[GENERAL]\r\nLaunch=0\r\nOnTop=1\r\n");
    QTest::newRow("same key of another section untouched")
        << QByteArray("[ICONS]\nOnTop=5\n[GENERAL]\nOnTop=0\n") << u"GENERAL"_s << u"OnTop=1"_s
        << QByteArray("[ICONS]\nOnTop=5\n[GENERAL]\nOnTop=1\n");
    // The byte e9 followed by a line feed is not valid UTF-8. Decoding and encoding the whole file
    // would change it, so untouched lines have to pass through as bytes.
    QTest::newRow("bytes of other lines kept")
        << QByteArray("; caf\xe9\n[GENERAL]\nLaunch=0\n") << u"GENERAL"_s << u"Launch=1"_s
        << QByteArray("; caf\xe9\n[GENERAL]\nLaunch=1\n");
    // The known key is replaced where it stands; the two new ones follow in the order of the call.
    QTest::newRow("several keys in one write")
        << QByteArray("[HYSTORY]\nSentToday=1\n") << u"HYSTORY"_s << u"SentToday=5|RecvToday=6|DateMonth=3"_s
        << QByteArray("[HYSTORY]\nSentToday=5\nRecvToday=6\nDateMonth=3\n");
    QTest::newRow("UTF-8 value") << QByteArray() << u"GENERAL"_s << QStringLiteral("Name=\u00dcberweg")
                                 << QByteArray("[GENERAL]\nName=\xc3\x9c"
                                               "berweg\n");
}

void TestIniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, keyValues);
    QFETCH(QByteArray, after);
    if (!before.isNull()) {
        put(before);
    }
    QList<std::pair<QString, QString>> pairs;
    for (const QString& pair : keyValues.split(u'|')) {
        // The first part is the text before the first equals sign, the second all the rest, so a
        // value may itself contain one.
        pairs.append({pair.section(u'=', 0, 0), pair.section(u'=', 1)});
    }
    IniFile ini(path());
    // For writeIniStrings 0 means success; any other result is an error number.
    QCOMPARE(ini.writeIniStrings(section, pairs), 0);
    QCOMPARE(contents(), after);
    // What was written reads back.
    for (const auto& [key, value] : std::as_const(pairs)) {
        QCOMPARE(ini.ReadIniString(section, key, QStringLiteral("absent")), value);
    }
    // The replacement leaves nothing else in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"settings.ini"_s});
}

void TestIniFile::writeRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("line break in the value would add keys") << u"GENERAL"_s << u"OnTop"_s << u"1\nLaunch=1"_s;
    QTest::newRow("equals sign in the key") << u"GENERAL"_s << u"On=Top"_s << u"1"_s;
    // Written out, the line would be "[ICONS]=1", which starts like a section header.
    QTest::newRow("key that reads as a section") << u"GENERAL"_s << u"[ICONS]"_s << u"1"_s;
    QTest::newRow("empty key") << u"GENERAL"_s << QString() << u"1"_s;
    QTest::newRow("bracket in the section") << u"GEN]ERAL"_s << u"OnTop"_s << u"1"_s;
    // Half of a character cannot be written as UTF-8 and read back.
    QTest::newRow("unpaired surrogate in the value")
        << u"GENERAL"_s << u"OnTop"_s << (u"1"_s + QChar(0xdc00) + QChar(0xd800));
}

void TestIniFile::writeRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray before("[GENERAL]\nOnTop=0\n");
    put(before);
    // The result of WriteIniString has the opposite sense: 0 means nothing was written, as its use
    // in the writer program shows too.
    QCOMPARE(IniFile(path()).WriteIniString(section, key, value), 0);
    QString why;
    // The one int carries two kinds of number: the program's own ErrInvalidData for refused input,
    // and a system errno such as ENOENT further down.
    QCOMPARE(IniFile(path()).writeIniStrings(section, {{key, value}}, &why), int(ft::ErrInvalidData));
    // The message must name the file concerned, so that a user can tell which one was meant.
    QVERIFY2(why.contains(path()), qPrintable(why));
    QCOMPARE(contents(), before);

    // A folder that does not exist cannot take the file: the system's reason
    // comes back.
    const QString missing = m_dir->filePath(u"missing/settings.ini"_s);
    QCOMPARE(IniFile(missing).WriteIniString(u"A"_s, u"B"_s, u"C"_s), 0);
    QCOMPARE(IniFile(missing).writeIniStrings(u"A"_s, {{u"B"_s, u"C"_s}}, &why), ENOENT);
    QVERIFY2(why.contains(u"missing"_s), qPrintable(why));
}

namespace {

// Runs the writer child with the size of the files it may write limited, as
// a full disk or a quota would limit it.
QProcess* startWriter(QObject* parent, const QStringList& args, rlim_t maxFileSize, bool ignoreSigXfsz)
{
    // The parent owns the process object, so a caller need not delete it unless it starts many.
    auto* child = new QProcess(parent);
    child->setProgram(QStringLiteral(FT_INI_WRITER));
    child->setArguments(args);
    // Runs in the child between fork and exec, so it must be set before start() and may make only
    // calls that are allowed at that point. The limit and an ignored signal both survive exec, so
    // the writer starts with them. With SIGXFSZ ignored, a write past the limit fails with EFBIG;
    // with the default action the signal ends the process.
    child->setChildProcessModifier([maxFileSize, ignoreSigXfsz] {
        const rlimit limit{maxFileSize, maxFileSize};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, ignoreSigXfsz ? SIG_IGN : SIG_DFL);
    });
    child->start();
    return child;
}

} // namespace

void TestIniFile::childDiesInTheMiddleOfAWrite()
{
    // The new file is larger than the child may write: the kernel ends the
    // child with SIGXFSZ halfway through writing it.
    const QByteArray before("[GENERAL]\nOnTop=1\n");
    put(before);
    // The finished file would take 20023 bytes: 18 for the old lines, 4 for "Big=", 20000 for the
    // value and 1 for the line end. At 8192 bytes the child is stopped well before that.
    QProcess* child = startWriter(this, {u"once"_s, path(), u"20000"_s}, 8192, false);
    QVERIFY(child->waitForFinished(10000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    // After a crash exit on Unix, Qt gives the signal number here, which shows that the size limit
    // ended the child and not some other fault.
    QCOMPARE(child->exitCode(), SIGXFSZ);
    // The old bytes survive only if the new content is not written over the settings file itself.
    QCOMPARE(contents(), before);

    // The same write with room enough replaces the file.
    child = startWriter(this, {u"once"_s, path(), u"20000"_s}, RLIM_INFINITY, false);
    QVERIFY(child->waitForFinished(10000));
    QCOMPARE(child->exitCode(), 0);
    QCOMPARE(IniFile(path()).ReadIniString(u"GENERAL"_s, u"OnTop"_s, {}), u"1"_s);
    // All 20000 characters are in the file, but reading cuts them to 254.
    QCOMPARE(IniFile(path()).ReadIniString(u"GENERAL"_s, u"Big"_s, {}), QString(254, u'x'));
}

void TestIniFile::diskFullLeavesTheOldFile()
{
    const QByteArray before("[GENERAL]\nOnTop=1\n");
    put(before);
    // Same limit, but with the signal ignored the writer lives on, sees its write fail and can
    // report it.
    QProcess* child = startWriter(this, {u"once"_s, path(), u"20000"_s}, 8192, true);
    QVERIFY(child->waitForFinished(10000));
    QCOMPARE(child->exitStatus(), QProcess::NormalExit);
    QCOMPARE(child->exitCode(), 3); // the write reported its failure
    QCOMPARE(contents(), before);
    // A writer that survives must also remove its partial file. The crash test does not ask for
    // this, as a process ended by a signal has no chance to clean up.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"settings.ini"_s});
}

void TestIniFile::childKilledAtAnyMomentLeavesAWholeFile()
{
    // The two versions the child writes in turn, made the same way here.
    constexpr int length = 50000;
    // Index 0 holds the file filled with 'a', index 1 the one with 'b'. Key names, their order and
    // the letters must match historyKeys() in the writer, because the files are compared byte for
    // byte.
    QByteArray versions[2];
    for (int i = 0; i < 2; ++i) {
        // A folder apart from the tested one, so that settings.ini there is created by the child
        // alone.
        QTemporaryDir other;
        IniFile ini(other.filePath(u"settings.ini"_s));
        QList<std::pair<QString, QString>> keys;
        for (const char* name :
             {"SentToday", "RecvToday", "SentMonth", "RecvMonth", "SentTotal", "RecvTotal"}) {
            keys.append({QString::fromLatin1(name), QString(length, i == 0 ? u'a' : u'b')});
        }
        QCOMPARE(ini.writeIniStrings(u"HYSTORY"_s, keys), 0);
        QFile file(ini.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        versions[i] = file.readAll();
    }

    // Killed at moments spread over the write cycle, the file is always one
    // whole version.
    for (int round = 0; round < 12; ++round) {
        // The file stays from round to round. Each write sets all six keys, so the result does not
        // depend on which version the previous child left.
        QProcess* child =
            startWriter(this, {u"loop"_s, path(), QString::number(length)}, RLIM_INFINITY, false);
        // The child prints "running" after it has written both versions once. Killing it earlier
        // could find no file at all, which would match neither version.
        QVERIFY(child->waitForReadyRead(10000));
        QTest::qSleep(round); // 0 to 11 ms into the next writes
        // On Unix this sends SIGKILL, which the child cannot catch, so it gets no chance to finish
        // or undo a write.
        child->kill();
        QVERIFY(child->waitForFinished(10000));
        const QByteArray now = contents();
        // Both versions have the same length, over 300000 bytes, so a size that differs in the
        // message points to a cut or missing file.
        QVERIFY2(now == versions[0] || now == versions[1],
                 qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
        // Frees each process object within its round; otherwise twelve would pile up until the
        // test object is destroyed.
        delete child;
    }
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
