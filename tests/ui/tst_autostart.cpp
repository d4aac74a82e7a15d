// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace ft;

namespace {

// An independent reading of an Exec= value, following the Desktop Entry
// rules step by step: undo the string escapes, split into arguments honouring
// double quotes and their four backslash escapes, then undo "%%". Returns
// nothing when the value breaks a rule (an unquoted reserved character, an
// unterminated quote, a field code).
std::optional<QStringList> parseExec(const QString& value)
{
    // First pass: undo the string escapes of the file format. One backslash in a path reaches the
    // file as four: this pass turns four into two, and the quote pass below turns two into one.
    QString line;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            line += value[i];
            continue;
        }
        // A backslash with nothing after it escapes nothing, so the value is refused before
        // value[i] could read past the end.
        if (++i == value.size()) {
            return std::nullopt;
        }
        switch (value[i].unicode()) {
        case u's':
            line += u' ';
            break;
        case u'n':
            line += u'\n';
            break;
        case u't':
            line += u'\t';
            break;
        case u'r':
            line += u'\r';
            break;
        case u'\\':
            line += u'\\';
            break;
        default:
            return std::nullopt;
        }
    }
    // These characters may stand only inside double quotes. The space is listed too but never gets
    // as far as this check, because the loop takes it as a separator first.
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList args;
    QString current;
    // Kept apart from current.isEmpty() so that a pair of quotes with nothing between them still
    // counts as an argument, an empty one.
    bool inArg = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (ch == u' ') {
            if (inArg) {
                args += current;
                current.clear();
                inArg = false;
            }
            continue;
        }
        inArg = true;
        if (ch == u'"') {
            // Starts after the opening quote and stops on the closing one, which the outer loop
            // then steps over. A closing quote does not end the argument: text that follows
            // without a space is joined to it.
            for (++i;; ++i) {
                if (i >= line.size()) {
                    return std::nullopt;
                }
                if (line[i] == u'"') {
                    break;
                }
                // Only these four lose their backslash; before any other character the backslash
                // is kept as text. One at the very end of the line is kept as well, and the next
                // round then reports the unterminated quote.
                if (line[i] == u'\\' && i + 1 < line.size() &&
                    QStringLiteral("\"`$\\").contains(line[i + 1])) {
                    ++i;
                }
                current += line[i];
            }
            continue;
        }
        if (reserved.contains(ch)) {
            return std::nullopt;
        }
        current += ch;
    }
    if (inArg) {
        args += current;
    }
    // Percent signs come last, once the arguments are split, and count inside quotes too: "100%%"
    // becomes "100%", while "%f" or a single "%" at the end makes the whole value invalid.
    for (QString& arg : args) {
        QString out;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] == u'%') {
                if (i + 1 < arg.size() && arg[i + 1] == u'%') {
                    out += u'%';
                    ++i;
                    continue;
                }
                return std::nullopt;
            }
            out += arg[i];
        }
        arg = out;
    }
    return args;
}

// Gives an empty string while the file cannot be opened, so a caller can poll for a file that
// another process has yet to write.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Returns the first Exec= value just as it stands in the file, escapes included, for parseExec to
// undo. A missing file or line gives an empty string, which parseExec turns into an empty list
// rather than a failure, so callers must compare the arguments as well.
QString execLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Exec="))) {
            return line.mid(5);
        }
    }
    return {};
}

} // namespace

// Each test works in a temporary folder of its own, so the entries of the user who runs it are not
// touched.
class AutostartTest : public QObject
{
    Q_OBJECT

private slots:
    void execNamesExactlyTheProgram_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "bin"
                               << "Flowtally";
        QTest::newRow("spaces") << "My Programs"
                                << "Flow tally";
        QTest::newRow("double quote") << "say \"hi\""
                                      << "Flowtally";
        QTest::newRow("single quote") << "it's"
                                      << "Flowtally";
        // "%f" has the form of a field code and "%%" that of an escaped percent sign; both must
        // come back as plain text, so each "%" has to be doubled in the entry.
        QTest::newRow("percent") << "100%"
                                 << "Flow%ftally%%";
        QTest::newRow("dollar") << "$HOME"
                                << "Flowtally$(id)";
        QTest::newRow("backtick") << "`id`"
                                  << "Flowtally";
        // The file name ends in a backslash, which would swallow the closing quote of the argument
        // if it were not escaped.
        QTest::newRow("backslash") << "back\\slash"
                                   << "Flow\\\\tally\\";
        QTest::newRow("shell operators") << "a;b&c|d>e<f"
                                         << "x*y?z#(1)~";
        // Entries are read line by line, so the line break has to be written as an escape; a raw
        // one would cut the Exec= value short.
        QTest::newRow("newline and tab") << "two\nlines"
                                         << "tab\there";
        // The folder name begins and ends with a space, and the file name ends in a backslash
        // followed by a quote, so trimming or escaping in the wrong order shows up here.
        QTest::newRow("all at once") << " \"'%$`\\ "
                                     << "Flowtally \\\"";
        QTest::newRow("non-ASCII") << "Programme für Zähler"
                                   << "Flowtally";
    }

    // The entry is read back the way a launcher reads it, and then started
    // through GLib's launcher, which must run exactly this file.
    void execNamesExactlyTheProgram()
    {
        QFETCH(QString, folderName);
        QFETCH(QString, fileName);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString programDir = tmp.filePath(QStringLiteral("programs/") + folderName);
        QVERIFY(QDir().mkpath(programDir));
        const QString program = programDir + u'/' + fileName;
        const QString marker = tmp.filePath(QStringLiteral("started"));
        {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The script records $0, the path it was started by. printf with '%s' adds no line
            // break and interprets nothing in the path, so the marker can be compared with it
            // exactly.
            script.write("#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.toUtf8() + "'\n");
            // Closed before it is launched: the text must be on disk, and Linux refuses to execute
            // a file that is still open for writing.
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QString folder = tmp.filePath(QStringLiteral("autostart"));

        // The autostart folder does not exist yet; adding the entry has to create it.
        QVERIFY(AddRunEntry(folder, QStringLiteral("NorrowBandwidth"), program));
        const QString entry = folder + QStringLiteral("/NorrowBandwidth.desktop");
        const auto args = parseExec(execLine(entry));
        QVERIFY2(args.has_value(), qPrintable(execLine(entry)));
        // One argument and no more: a path with spaces must not fall apart into several.
        QCOMPARE(*args, QStringList{program});

        // GLib checks that the program exists before it undoes "%%", so it
        // refuses a path with a percent sign; every other path must start.
        const QString gioPath = QStandardPaths::findExecutable(QStringLiteral("gio"));
        // Where gio is not installed the test ends here and rests on the reading above alone.
        if (gioPath.isEmpty() || program.contains(u'%')) {
            return;
        }
        QProcess gio;
        gio.setProcessChannelMode(QProcess::MergedChannels);
        gio.start(gioPath, {QStringLiteral("launch"), entry});
        QVERIFY(gio.waitForFinished(10000));
        // With the channels merged, a failed launch prints gio's own error text as the reason.
        QVERIFY2(gio.exitCode() == 0, gio.readAll().constData());
        // The script writes its own path once it runs.
        QTRY_COMPARE_WITH_TIMEOUT(fileText(marker), program, 5000);
    }

    // Goes through the life of an entry in order: removed while absent, added, replaced beside a
    // second entry, removed, and removed again. Each step relies on the files the one before it
    // left.
    void addReplacesAndRemoveDeletes()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("config/autostart"));
        const QString entry = folder + QStringLiteral("/NorrowBandwidth.desktop");
        const QString other = folder + QStringLiteral("/Other.desktop");

        // Removing an entry that is not there changes nothing, not even the
        // folder.
        QVERIFY(RemoveRunEntry(folder, QStringLiteral("NorrowBandwidth")));
        QVERIFY(!QFileInfo::exists(folder));

        QVERIFY(AddRunEntry(folder, QStringLiteral("NorrowBandwidth"), QStringLiteral("/opt/old/Flowtally")));
        QVERIFY(AddRunEntry(folder, QStringLiteral("Other"), QStringLiteral("/usr/bin/other")));
        QVERIFY(AddRunEntry(folder, QStringLiteral("NorrowBandwidth"), QStringLiteral("/opt/new/Flowtally")));
        QCOMPARE(parseExec(execLine(entry)).value_or(QStringList{}),
                 QStringList{QStringLiteral("/opt/new/Flowtally")});
        // Two names were added, one of them twice, so two files must remain. Hidden files are
        // counted so that a temporary file left behind by the replacing would show.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);

        QVERIFY(RemoveRunEntry(folder, QStringLiteral("NorrowBandwidth")));
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(QFileInfo::exists(other));
        // Removing it a second time still succeeds, and the other entry stays.
        QVERIFY(RemoveRunEntry(folder, QStringLiteral("NorrowBandwidth")));
        QVERIFY(QFileInfo::exists(other));
    }

    // The value name becomes a file name: it must not leave the folder.
    void refusesNamesThatAreNotPlainFileNames()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("autostart"));
        // The folder is made beforehand so that "../escape" has a real place to climb out of.
        QVERIFY(QDir().mkpath(folder));
        for (const QString& name : {QString(), QStringLiteral("../escape"), QStringLiteral(".hidden"),
                                    QStringLiteral("a/b"), QStringLiteral("line\nbreak")}) {
            QVERIFY2(!AddRunEntry(folder, name, QStringLiteral("/usr/bin/true")), qPrintable(name));
        }
        // Hidden files are included because an entry named ".hidden" would otherwise go unnoticed.
        QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // "../escape" would land one level above the folder, where the check of the folder itself
        // cannot see it.
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("escape.desktop"))));
    }

    void defaultFolderFollowsXdgConfigHome()
    {
        QTemporaryDir tmp;
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", tmp.path().toUtf8());
        const QString folder = autostartFolder();
        // Put back before the comparison, since a failing QCOMPARE returns from the function at
        // once and would leave the changed variable to later tests.
        qputenv("XDG_CONFIG_HOME", old);
        QCOMPARE(folder, tmp.path() + QStringLiteral("/autostart"));
    }
};

// No widgets are used, so this runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(AutostartTest)
#include "tst_autostart.moc"
