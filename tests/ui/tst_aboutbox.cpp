// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AboutBox.h"
#include "ProductInfo.h"
#include "Prompt.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace ft;
using namespace Qt::StringLiterals;

namespace {

// Checks the about box in two ways: its labels and buttons against the product constants, and its
// system information button against folders of small scripts. Each script writes its own path into
// a marker file, so the marker tells which program the button started. When none can be started,
// the box must report that through the prompt it was given, and this prompt keeps each such
// message for the test to compare.
class RecordingPrompt : public Prompt
{
public:
    QList<std::pair<QString, QString>> informed;
    bool askRetryCancel(const QString&, const QString&) override { return false; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    void inform(const QString& title, const QString& text) override { informed.append({title, text}); }
};

// A file that cannot be opened reads as empty, so a test can poll for the marker before the
// started program has created it.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A program that writes its own path into the marker file when it runs.
void writeProgram(const QString& path, const QString& marker, bool executable = true)
{
    // Creates the folder as well. In rows without a program in "bin" that folder does not exist,
    // so the search has to cope with a missing one too.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // $0 is the path the script was started by, and printf adds no newline, so the marker holds
    // exactly that path.
    file.write("#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.toUtf8() + "'\n");
    // Closing writes out the buffered text, and Linux refuses to run a file that is still open for
    // writing.
    file.close();
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) {
        perms |= QFile::ExeOwner;
    }
    QVERIFY(file.setPermissions(perms));
}

} // namespace

class AboutBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheProductInformation()
    {
        frmInfo box;
        // Needed for the isVisible() check below: a child of a hidden window does not count as
        // visible.
        box.show();
        // A missing label gives a text of its own, so the comparison fails with a readable message
        // instead of a crash on a null pointer.
        auto text = [&box](const char* name) {
            auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
            return label != nullptr ? label->text() : QStringLiteral("<missing>");
        };

        // The version comes from the project's version when it is built.
        QCOMPARE(ProductInfo::Version, QStringLiteral(FT_PROJECT_VERSION));
        QCOMPARE(ProductInfo::Title, QStringLiteral("Flowtally"));
        QCOMPARE(ProductInfo::ProductName, QStringLiteral("NorrowBandwidth"));
        QCOMPARE(box.windowTitle(), QStringLiteral("About Flowtally"));
        QCOMPARE(text("lblTitle"), QStringLiteral("Flowtally version ") + QStringLiteral(FT_PROJECT_VERSION));
        QVERIFY(box.findChild<QLabel*>(QStringLiteral("lblTitle"))->font().bold());
        QCOMPARE(text("lblCopyright"), ProductInfo::Copyright + u'\n' + ProductInfo::Trademarks);
        QCOMPARE(text("lblDescription"),
                 ProductInfo::Company + QStringLiteral(" home page:\n") + ProductInfo::HomePage);
        QCOMPARE(text("lblDisclaimer"), ProductInfo::Comments);
        // The licence the package gives the program, under the comments.
        QCOMPARE(text("lblLicence"), ProductInfo::Licence);
        QVERIFY(ProductInfo::Licence.contains(u"GNU General Public License, version 3 or later"));
        QVERIFY(box.findChild<QLabel*>(QStringLiteral("lblLicence"))->isVisible());
        QVERIFY(!ProductInfo::Copyright.isEmpty() && !ProductInfo::Company.isEmpty() &&
                !ProductInfo::HomePage.isEmpty() && !ProductInfo::Comments.isEmpty());

        auto* ok = box.findChild<QPushButton*>(QStringLiteral("cmdOK"));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(box.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->text(),
                 QStringLiteral("&System Info..."));
        // The click is handled before this call returns, so the box can be checked right after it.
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!box.isVisible());
    }

    // Ties the three separate numbers to the version text: 2, 5 and 0 must go with "2.5.0", and a
    // text such as "2.05.0" would fail.
    void versionLineOfOtherNumbers()
    {
        // Numbers are written without leading zeros.
        QCOMPARE(QStringLiteral("%1.%2.%3")
                     .arg(ProductInfo::Major)
                     .arg(ProductInfo::Minor)
                     .arg(ProductInfo::Revision),
                 ProductInfo::Version);
    }

    // A "!" at the end marks a file written without the right to execute, and "usr bin" stands for
    // the second folder, which the test renames.
    void startsTheFirstProgramFound_data()
    {
        QTest::addColumn<QStringList>("programs"); // relative to the scratch folder
        QTest::addColumn<QString>("expected");     // empty: the unavailable message
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("hardinfo") << QStringList{u"bin/hardinfo"_s} << u"bin/hardinfo"_s;
        // The preferred program lies in the second folder and the other in the first, so a search
        // that finished one folder before the next would start the wrong one.
        QTest::newRow("preferred program wins over folder order")
            << QStringList{u"bin/kinfocenter"_s, u"usr bin/hardinfo2"_s} << u"usr bin/hardinfo2"_s;
        QTest::newRow("first folder wins for the same program")
            << QStringList{u"bin/hardinfo"_s, u"usr bin/hardinfo"_s} << u"bin/hardinfo"_s;
        QTest::newRow("shell characters in the path")
            << QStringList{u"usr bin/hardinfo"_s} << u"usr bin/hardinfo"_s;
        QTest::newRow("not executable") << QStringList{u"bin/hardinfo!"_s} << QString();
    }

    // Folders searched: <tmp>/bin, <tmp>/usr bin, and a relative "bin" that
    // must be ignored although the working folder holds a program there.
    void startsTheFirstProgramFound()
    {
        QFETCH(QStringList, programs);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("usr bin"))));
        // Rename the second folder so its path holds shell characters.
        const QString second = tmp.filePath(QStringLiteral("usr bin; touch pwned $(id)"));
        QVERIFY(QDir().rename(tmp.filePath(QStringLiteral("usr bin")), second));
        const QString marker = tmp.filePath(QStringLiteral("started"));
        for (QString program : programs) {
            const bool executable = !program.endsWith(u'!');
            program.remove(u'!');
            // "usr bin/hardinfo2" becomes "usr bin; touch pwned $(id)/hardinfo2"; the expected
            // path gets the same replacement below.
            program.replace(QStringLiteral("usr bin"), QFileInfo(second).fileName());
            writeProgram(tmp.filePath(program), marker, executable);
        }
        // The decoy writes to a marker of its own, so starting it cannot be mistaken for a right
        // start.
        writeProgram(tmp.filePath(QStringLiteral("cwd/bin/hardinfo")), tmp.filePath(QStringLiteral("wrong")));
        const QString oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tmp.filePath(QStringLiteral("cwd"))));

        RecordingPrompt prompt;
        frmInfo box;
        // The relative "bin" comes first, so it would win over both absolute folders if it were
        // not skipped.
        box.setSysInfo({QStringLiteral("bin"), tmp.filePath(QStringLiteral("bin")), second}, &prompt);
        QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
        // Restored before the checks, because a failing one returns at once and would leave later
        // rows in a folder that is deleted with tmp.
        QDir::setCurrent(oldCwd);

        if (expected.isEmpty()) {
            QCOMPARE(prompt.informed.size(), 1);
            QCOMPARE(prompt.informed.first().first, QStringLiteral("Flowtally"));
            QCOMPARE(prompt.informed.first().second,
                     QStringLiteral("System Information Is Unavailable At This Time"));
        } else {
            QVERIFY(prompt.informed.isEmpty());
            expected.replace(QStringLiteral("usr bin"), QFileInfo(second).fileName());
            // The program runs as a process of its own, so the marker is polled for up to five
            // seconds.
            QTRY_COMPARE_WITH_TIMEOUT(fileText(marker), tmp.filePath(expected), 5000);
        }
        QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("wrong"))));
        QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("cwd/pwned"))));
    }
};

// Creates the QApplication that the widgets need.
QTEST_MAIN(AboutBoxTest)
#include "tst_aboutbox.moc"
