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
std::optional<QStringList> parseExec(const QString& strValue)
{
    QString strLine;
    for (qsizetype i = 0; i < strValue.size(); ++i) {
        if (strValue[i] != u'\\') {
            strLine += strValue[i];
            continue;
        }
        if (++i == strValue.size()) {
            return std::nullopt;
        }
        switch (strValue[i].unicode()) {
        case u's':
            strLine += u' ';
            break;
        case u'n':
            strLine += u'\n';
            break;
        case u't':
            strLine += u'\t';
            break;
        case u'r':
            strLine += u'\r';
            break;
        case u'\\':
            strLine += u'\\';
            break;
        default:
            return std::nullopt;
        }
    }
    const QString strReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList args;
    QString strArg;
    bool blnInArg = false;
    for (qsizetype i = 0; i < strLine.size(); ++i) {
        const QChar ch = strLine[i];
        if (ch == u' ') {
            if (blnInArg) {
                args += strArg;
                strArg.clear();
                blnInArg = false;
            }
            continue;
        }
        blnInArg = true;
        if (ch == u'"') {
            for (++i;; ++i) {
                if (i >= strLine.size()) {
                    return std::nullopt;
                }
                if (strLine[i] == u'"') {
                    break;
                }
                if (strLine[i] == u'\\' && i + 1 < strLine.size() &&
                    QStringLiteral("\"`$\\").contains(strLine[i + 1])) {
                    ++i;
                }
                strArg += strLine[i];
            }
            continue;
        }
        if (strReserved.contains(ch)) {
            return std::nullopt;
        }
        strArg += ch;
    }
    if (blnInArg) {
        args += strArg;
    }
    for (QString& arg : args) {
        QString strOut;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] == u'%') {
                if (i + 1 < arg.size() && arg[i + 1] == u'%') {
                    strOut += u'%';
                    ++i;
                    continue;
                }
                return std::nullopt;
            }
            strOut += arg[i];
        }
        arg = strOut;
    }
    return args;
}

QString fileText(const QString& strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString execLine(const QString& strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& strLine : lines) {
        if (strLine.startsWith(QStringLiteral("Exec="))) {
            return strLine.mid(5);
        }
    }
    return {};
}

} // namespace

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
        QTest::newRow("percent") << "100%"
                                 << "Flow%ftally%%";
        QTest::newRow("dollar") << "$HOME"
                                << "Flowtally$(id)";
        QTest::newRow("backtick") << "`id`"
                                  << "Flowtally";
        QTest::newRow("backslash") << "back\\slash"
                                   << "Flow\\\\tally\\";
        QTest::newRow("shell operators") << "a;b&c|d>e<f"
                                         << "x*y?z#(1)~";
        QTest::newRow("newline and tab") << "two\nlines"
                                         << "tab\there";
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
        const QString strProgramDir = tmp.filePath(QStringLiteral("programs/") + folderName);
        QVERIFY(QDir().mkpath(strProgramDir));
        const QString strProgram = strProgramDir + u'/' + fileName;
        const QString strMarker = tmp.filePath(QStringLiteral("started"));
        {
            QFile script(strProgram);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s' \"$0\" > '" + strMarker.toUtf8() + "'\n");
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QString strFolder = tmp.filePath(QStringLiteral("autostart"));

        QVERIFY(AddRunEntry(strFolder, QStringLiteral("NorrowBandwidth"), strProgram));
        const QString strEntry = strFolder + QStringLiteral("/NorrowBandwidth.desktop");
        const auto args = parseExec(execLine(strEntry));
        QVERIFY2(args.has_value(), qPrintable(execLine(strEntry)));
        QCOMPARE(*args, QStringList{strProgram});

        // GLib checks that the program exists before it undoes "%%", so it
        // refuses a path with a percent sign; every other path must start.
        const QString strGio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (strGio.isEmpty() || strProgram.contains(u'%')) {
            return;
        }
        QProcess gio;
        gio.setProcessChannelMode(QProcess::MergedChannels);
        gio.start(strGio, {QStringLiteral("launch"), strEntry});
        QVERIFY(gio.waitForFinished(10000));
        QVERIFY2(gio.exitCode() == 0, gio.readAll().constData());
        // The script writes its own path once it runs.
        QTRY_COMPARE_WITH_TIMEOUT(fileText(strMarker), strProgram, 5000);
    }

    void addReplacesAndRemoveDeletes()
    {
        QTemporaryDir tmp;
        const QString strFolder = tmp.filePath(QStringLiteral("config/autostart"));
        const QString strEntry = strFolder + QStringLiteral("/NorrowBandwidth.desktop");
        const QString strOther = strFolder + QStringLiteral("/Other.desktop");

        // Removing an entry that is not there changes nothing, not even the
        // folder.
        QVERIFY(RemoveRunEntry(strFolder, QStringLiteral("NorrowBandwidth")));
        QVERIFY(!QFileInfo::exists(strFolder));

        QVERIFY(
            AddRunEntry(strFolder, QStringLiteral("NorrowBandwidth"), QStringLiteral("/opt/old/Flowtally")));
        QVERIFY(AddRunEntry(strFolder, QStringLiteral("Other"), QStringLiteral("/usr/bin/other")));
        QVERIFY(
            AddRunEntry(strFolder, QStringLiteral("NorrowBandwidth"), QStringLiteral("/opt/new/Flowtally")));
        QCOMPARE(parseExec(execLine(strEntry)).value_or(QStringList{}),
                 QStringList{QStringLiteral("/opt/new/Flowtally")});
        QCOMPARE(QDir(strFolder).entryList(QDir::Files | QDir::Hidden).size(), 2);

        QVERIFY(RemoveRunEntry(strFolder, QStringLiteral("NorrowBandwidth")));
        QVERIFY(!QFileInfo::exists(strEntry));
        QVERIFY(QFileInfo::exists(strOther));
        QVERIFY(RemoveRunEntry(strFolder, QStringLiteral("NorrowBandwidth")));
        QVERIFY(QFileInfo::exists(strOther));
    }

    // The value name becomes a file name: it must not leave the folder.
    void refusesNamesThatAreNotPlainFileNames()
    {
        QTemporaryDir tmp;
        const QString strFolder = tmp.filePath(QStringLiteral("autostart"));
        QVERIFY(QDir().mkpath(strFolder));
        for (const QString& strName : {QString(), QStringLiteral("../escape"), QStringLiteral(".hidden"),
                                       QStringLiteral("a/b"), QStringLiteral("line\nbreak")}) {
            QVERIFY2(!AddRunEntry(strFolder, strName, QStringLiteral("/usr/bin/true")), qPrintable(strName));
        }
        QVERIFY(QDir(strFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("escape.desktop"))));
    }

    void defaultFolderFollowsXdgConfigHome()
    {
        QTemporaryDir tmp;
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", tmp.path().toUtf8());
        const QString strFolder = autostartFolder();
        qputenv("XDG_CONFIG_HOME", old);
        QCOMPARE(strFolder, tmp.path() + QStringLiteral("/autostart"));
    }
};

QTEST_GUILESS_MAIN(AutostartTest)
#include "tst_autostart.moc"
