// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Autostart.h"
#include "FakeIfTableSource.h"
#include "IniFile.h"
#include "ProductInfo.h"
#include "Prompt.h"
#include "Settings.h"
#include "SettingsDialog.h"
#include "SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ft;

namespace {

// Both questions get the answer no, so code that asks goes down its refusal path. Only the text
// given to inform is kept, without the title, and tests count and search those texts to see what
// the user was told.
class RecordingPrompt : public Prompt
{
public:
    QStringList informed;
    bool askRetryCancel(const QString&, const QString&) override { return false; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    void inform(const QString&, const QString& text) override { informed << text; }
};

// A file that is missing or cannot be opened gives the same empty array as an empty file. Tests
// that care whether the file is there ask QFile::exists instead.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings dialog over a scratch folder: its settings file, its autostart
// folder, three interfaces, and a stand-in main window.
struct Fixture
{
    // The folder must be declared before the members below it, because the settings file, the
    // autostart folder, the program and the entry all take their paths from it while they are
    // initialised. The dialog is declared last, so it is destroyed first, while everything it was
    // given still exists.
    QTemporaryDir tmp;
    AppSettings settings;
    IniFile ini{tmp.filePath(QStringLiteral("settings.ini"))};
    std::shared_ptr<FakeIfTableSource::State> table = std::make_shared<FakeIfTableSource::State>();
    QWidget mainWindow;
    RecordingPrompt prompt;
    QString autostartDir = tmp.filePath(QStringLiteral("autostart"));
    // The spaces in this path make the entry's Exec value one that needs quoting, which the OK
    // test compares with the result of desktopExecValue. The fixture creates no file here.
    QString program = tmp.filePath(QStringLiteral("Program Files/Flow tally/Flowtally"));
    // The tests look for the autostart entry under exactly this file name, so it has to change
    // together with the name the dialog uses.
    QString entry = autostartDir + QStringLiteral("/NorrowBandwidth.desktop");
    std::unique_ptr<frmSettings> dialog;

    Fixture()
    {
        settings.SettingsPath = ini.path();
        // The second argument is the kernel's index. For lo and eth0 it equals the row's position
        // counted from 1; veth0 is third but has index 7, so it is the row that shows which of the
        // two numbers the dialog stores.
        table->rows = {FakeIfTableSource::row(QStringLiteral("lo"), 1),
                       FakeIfTableSource::row(QStringLiteral("eth0"), 2),
                       FakeIfTableSource::row(QStringLiteral("veth0"), 7)};
        table->rows[0].description = QStringLiteral("Loopback");
        table->rows[1].description = QStringLiteral("Ethernet Connection (7) I219-V");
        table->rows[2].description = QStringLiteral("veth");
        // The lambda captures its own shared pointer, so each source it makes works on the one
        // state the test also holds. That is how a test can read the count of reads, or order a
        // failure, after the dialog has been built.
        auto state = table;
        dialog = std::make_unique<frmSettings>(
            settings, ini, [state] { return std::make_unique<FakeIfTableSource>(state); }, &mainWindow);
        // This has to come before any OK, so that the entry is written to and removed from the
        // scratch folder, where the tests look for it.
        dialog->setAutostart(autostartDir, program);
        dialog->setPrompt(&prompt);
    }

    template <class T> T* child(const QString& name) { return dialog->findChild<T*>(name); }
    QCheckBox* check(int i) { return child<QCheckBox>(QStringLiteral("chcGeneral%1").arg(i)); }
    QRadioButton* option(int i) { return child<QRadioButton>(QStringLiteral("optIcon%1").arg(i)); }
    QComboBox* values() { return child<QComboBox>(QStringLiteral("cboValue")); }
    QComboBox* interfaces() { return child<QComboBox>(QStringLiteral("cboInterface")); }
    void click(int button)
    {
        // Button 0 is OK, which stores and applies; button 1 is Cancel. The number is part of the
        // widget's object name, so renaming the buttons breaks every test that clicks through
        // here.
        QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdSettings%1").arg(button)), Qt::LeftButton);
    }
};

} // namespace

// Each test builds its own Fixture, so no settings, files or recorded messages pass from one test
// to the next. A slot whose name ends in _data supplies the rows for the test of the same name,
// which runs once for each row.
class SettingsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void loadShowsTheSettingsAndOneSnapshot()
    {
        Fixture f;
        f.settings.Launch = 1;
        f.settings.Bandwidth = 1;
        f.settings.Value = 2;
        // Interface counts from 1 while the list counts from 0, so 2 must select item 1, eth0.
        // Icon, by contrast, counts from 0 and matches the number in the name of its round button.
        f.settings.Interface = 2;
        f.settings.Icon = 5;
        f.dialog->show();

        QCOMPARE(f.dialog->windowTitle(), QStringLiteral("Bandwidth Settings"));
        const QStringList captions = {
            QStringLiteral("Launch At Startup"), QStringLiteral("Show Desktop on start"),
            QStringLiteral("Show Bandwidth on start"), QStringLiteral("Bandwidth Always On Top")};
        // Launch and Bandwidth were set to 1 above; Desktop and OnTop keep their defaults and must
        // show as off.
        const Qt::CheckState states[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(f.check(i)->text(), captions[i]);
            QCOMPARE(f.check(i)->checkState(), states[i]);
        }
        QCOMPARE(f.values()->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(f.values()->itemData(i).toInt(), i);
        }
        QCOMPARE(f.values()->itemText(3), QStringLiteral("Total"));
        QCOMPARE(f.values()->currentText(), QStringLiteral("Last"));

        // Filling the list takes a single read of the table, so the names and positions shown all
        // come from the same moment.
        QCOMPARE(f.table->reads, 1);
        QCOMPARE(f.interfaces()->count(), 3);
        // The name a user knows, with the hardware's model where there is one.
        QCOMPARE(f.interfaces()->itemText(0), QStringLiteral("lo \u2014 Loopback"));
        QCOMPARE(f.interfaces()->itemText(1), QStringLiteral("eth0 \u2014 Ethernet Connection (7) I219-V"));
        QCOMPARE(f.interfaces()->itemData(2).toInt(), 3); // the position, not the kernel's index 7
        QCOMPARE(f.interfaces()->currentIndex(), 1);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(f.option(i)->isChecked(), i == 5);
        }
        QVERIFY(f.child<QPushButton>(QStringLiteral("cmdSettings0"))->isVisible());
        QVERIFY(!f.child<QPushButton>(QStringLiteral("cmdSettings2"))->isVisible());

        // Showing the open dialog again does not load it again.
        f.dialog->show();
        QCOMPARE(f.table->reads, 1);
    }

    void countedInterfacesAreStoredAndApplied_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("stored");
        QTest::newRow("all interfaces") << 1 << QString() << QStringLiteral("all");
        QTest::newRow("hardware only") << 2 << QString() << QStringLiteral("hardware");
        // The leading, doubled and trailing spaces test the splitting: " eth0  wlan0 " must be
        // stored as the two names eth0 and wlan0, with no empty name between or around them.
        QTest::newRow("chosen by name") << 3 << QStringLiteral(" eth0  wlan0 ") << QStringLiteral("chosen");
    }
    void countedInterfacesAreStoredAndApplied()
    {
        QFETCH(int, index);
        QFETCH(QString, names);
        QFETCH(QString, stored);
        Fixture f;
        f.dialog->show();
        auto* counted = f.child<QComboBox>(QStringLiteral("cboCounted"));
        auto* line = f.child<QLineEdit>(QStringLiteral("txtCounted"));
        // Loopback is left out until asked for; the names are for the last choice.
        QCOMPARE(counted->currentText(), QStringLiteral("All but loopback"));
        QVERIFY(!line->isEnabled());
        counted->setCurrentIndex(index);
        QCOMPARE(line->isEnabled(), index == 3);
        line->setText(names);
        f.click(0);
        // The position in the list is compared directly with the enumerator's number, so
        // reordering either the choices or the enumeration breaks this match.
        QCOMPARE(static_cast<int>(f.settings.counting.interfaces), index);
        const QStringList chosen = names.split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(f.settings.counting.chosen, chosen);
        // A second IniFile on the same path reads what OK left on disk, independently of the
        // object the dialog wrote through.
        const IniFile onDisk(f.ini.path());
        QCOMPARE(onDisk.ReadIniString(QStringLiteral("COUNTING"), QStringLiteral("Interfaces"), QString()),
                 stored);
        QCOMPARE(SettingsStore(f.ini).loadCounting(), f.settings.counting);
    }

    // The switch for the record of applications: on unless the file says 0,
    // written only when changed, and each change told at once.
    void applicationsSwitchIsStoredAndTold()
    {
        Fixture f;
        // The spy is attached before the dialog first opens, so a signal sent merely by loading
        // the stored state into the box would be caught too.
        QSignalSpy told(f.dialog.get(), &frmSettings::applicationsSwitched);
        f.dialog->show();
        auto* box = f.child<QCheckBox>(QStringLiteral("chkApplications"));
        QVERIFY(box != nullptr);
        QCOMPARE(qobject_cast<QGroupBox*>(box->parentWidget())->title(), QStringLiteral("Applications"));
        QVERIFY(box->isChecked());
        f.click(0);
        QVERIFY(told.isEmpty());
        QVERIFY(!fileBytes(f.ini.path()).contains("APPLICATIONS"));

        f.dialog->show();
        QTest::mouseClick(box, Qt::LeftButton);
        f.click(0);
        QCOMPARE(told.size(), 1);
        // Taking the signal out empties the spy, so the size of 1 expected after the next OK
        // counts only the second change.
        QCOMPARE(told.takeFirst().at(0).toBool(), false);
        QCOMPARE(IniFile(f.ini.path())
                     .ReadIniString(QStringLiteral("APPLICATIONS"), QStringLiteral("Record"), QString()),
                 QStringLiteral("0"));

        f.dialog->show();
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        f.click(0);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.takeFirst().at(0).toBool(), true);
        QVERIFY(SettingsStore(f.ini).loadApplicationsRecorded());
    }

    void okStoresTheSevenKeysAndApplies()
    {
        Fixture f;
        f.settings.Interface = 1;
        f.dialog->show();
        f.values()->setCurrentIndex(3);
        f.interfaces()->setCurrentIndex(1);
        QTest::mouseClick(f.option(3), Qt::LeftButton);
        QTest::mouseClick(f.check(0), Qt::LeftButton);
        QTest::mouseClick(f.check(3), Qt::LeftButton);
        f.click(0);

        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.settings.Launch, 1);
        QCOMPARE(f.settings.OnTop, 1);
        QCOMPARE(f.settings.Value, 3);
        QCOMPARE(f.settings.Interface, 2);
        QCOMPARE(f.settings.Icon, 3);
        // Comparing the whole file fixes the order of the sections and keys as well as their
        // values. Desktop and Bandwidth were not touched and are still written, as 0, while the
        // untouched counting and applications choices add no section.
        QCOMPARE(fileBytes(f.ini.path()), QByteArray("[GENERAL]\nLaunch=1\nDesktop=0\nBandwidth=0\nOnTop=1\n"
                                                     "Value=3\nInterface=2\n[ICONS]\nIcon=3\n"));
        QVERIFY(fileBytes(f.entry).contains("Exec=" + desktopExecValue(f.program).toUtf8() + '\n'));
        // The session lists the entry by the program's name, with its icon
        // and a word of what it does, not by the file's name.
        QVERIFY2(fileBytes(f.entry).contains("\nName=Flowtally\n"), fileBytes(f.entry).constData());
        QVERIFY(fileBytes(f.entry).contains("\nIcon=" + ProductInfo::AppId.toUtf8() + '\n'));
        QVERIFY(fileBytes(f.entry).contains("\nComment=Count the traffic of every network interface"));
        QVERIFY(f.mainWindow.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(f.prompt.informed.isEmpty());

        // The next opening loads afresh; turning both off removes the entry
        // and releases the main window.
        f.dialog->show();
        QCOMPARE(f.table->reads, 2);
        QCOMPARE(f.values()->currentIndex(), 3);
        // These clicks turn the boxes off only because the second opening loaded both as checked
        // from the values OK stored.
        QTest::mouseClick(f.check(0), Qt::LeftButton);
        QTest::mouseClick(f.check(3), Qt::LeftButton);
        f.click(0);
        QVERIFY(!QFile::exists(f.entry));
        QVERIFY(!f.mainWindow.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(fileBytes(f.ini.path()).startsWith("[GENERAL]\nLaunch=0\n"));
        // The default of -1 tells a key that is missing from one stored as 0.
        QCOMPARE(f.ini.ReadIniInteger(QStringLiteral("GENERAL"), QStringLiteral("OnTop"), -1), 0);
    }

    void cancelAndCloseBoxChangeNothing_data()
    {
        QTest::addColumn<bool>("useCloseBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }

    // Each control is moved away from the value it loaded, so anything stored by mistake shows up
    // in the settings, the file, the entry or the window's flags. Interface, for example, loads as
    // 3, the last item, and is moved to the first, which would store 1.
    void cancelAndCloseBoxChangeNothing()
    {
        QFETCH(bool, useCloseBox);
        Fixture f;
        f.settings.Launch = 1;
        f.settings.Interface = 3;
        f.settings.Icon = 1;
        QVERIFY(
            f.ini.WriteIniString(QStringLiteral("GENERAL"), QStringLiteral("Launch"), QStringLiteral("1")));
        // The old entry starts a different program from the fixture's, so even rewriting it for
        // the same Launch value would change its bytes.
        QVERIFY(
            AddRunEntry(f.autostartDir, QStringLiteral("NorrowBandwidth"), QStringLiteral("/usr/bin/old")));
        const QByteArray iniBefore = fileBytes(f.ini.path());
        const QByteArray entryBefore = fileBytes(f.entry);
        const Qt::WindowFlags flagsBefore = f.mainWindow.windowFlags();

        f.dialog->show();
        QTest::mouseClick(f.check(0), Qt::LeftButton);
        QTest::mouseClick(f.check(3), Qt::LeftButton);
        f.values()->setCurrentIndex(3);
        f.interfaces()->setCurrentIndex(0);
        QTest::mouseClick(f.option(6), Qt::LeftButton);
        if (useCloseBox) {
            QVERIFY(f.dialog->close());
        } else {
            f.click(1);
        }

        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.settings.Launch, 1);
        QCOMPARE(f.settings.OnTop, 0);
        QCOMPARE(f.settings.Value, 0);
        QCOMPARE(f.settings.Interface, 3);
        QCOMPARE(f.settings.Icon, 1);
        QCOMPARE(fileBytes(f.ini.path()), iniBefore);
        QCOMPARE(fileBytes(f.entry), entryBefore);
        QCOMPARE(f.mainWindow.windowFlags(), flagsBefore);
    }

    // Stored values the controls cannot show: nothing is selected, and OK
    // keeps the stored value unless the user picks one. The greyed third
    // state of a check box is shown and kept; other numbers read as off.
    void storedValuesOutsideTheControls()
    {
        Fixture f;
        // A stored 2 means greyed and 1 means checked, but Qt numbers them the other way round:
        // PartiallyChecked is 1 and Checked is 2. A plain cast between the two would swap the
        // states.
        f.settings.Launch = 2;
        f.settings.Desktop = 5;
        f.settings.Value = 9;
        // 7 is the kernel's index of veth0, yet it must select nothing, because only the positions
        // 1 to 3 can match.
        f.settings.Interface = 7;
        f.settings.Icon = 12;
        f.dialog->show();

        QCOMPARE(f.check(0)->checkState(), Qt::PartiallyChecked);
        QCOMPARE(f.check(1)->checkState(), Qt::Unchecked);
        QCOMPARE(f.values()->currentIndex(), -1);
        QCOMPARE(f.interfaces()->currentIndex(), -1);
        for (int i = 0; i < 8; ++i) {
            QVERIFY(!f.option(i)->isChecked());
        }
        f.click(0);

        QCOMPARE(f.settings.Launch, 2);
        // Unlike the lists and the round buttons, a check box has no way to show that nothing
        // matches. The 5 reads as off, and OK replaces it with 0.
        QCOMPARE(f.settings.Desktop, 0);
        QCOMPARE(f.settings.Value, 9);
        QCOMPARE(f.settings.Interface, 7);
        QCOMPARE(f.settings.Icon, 12);
        QCOMPARE(f.ini.ReadIniInteger(QStringLiteral("GENERAL"), QStringLiteral("Interface"), 0), 7);
        QCOMPARE(f.ini.ReadIniInteger(QStringLiteral("ICONS"), QStringLiteral("Icon"), 0), 12);
        QVERIFY(!QFile::exists(f.entry)); // only 1 asks for the autostart entry

        // Clicking a greyed box makes it an ordinary one.
        f.dialog->show();
        QTest::mouseClick(f.check(0), Qt::LeftButton);
        QCOMPARE(f.check(0)->checkState(), Qt::Checked);
        QTest::mouseClick(f.check(0), Qt::LeftButton);
        QCOMPARE(f.check(0)->checkState(), Qt::Unchecked);
    }

    void unreadableInterfaceTableLeavesTheListEmpty()
    {
        Fixture f;
        f.settings.Interface = 2;
        // The failure must be set before the dialog is shown, since showing it is what reads the
        // table.
        f.table->failNextReads = 1;
        f.dialog->show();
        QCOMPARE(f.interfaces()->count(), 0);
        f.click(0);
        // With an empty list nothing is selected, and OK then keeps the stored number, so a
        // passing read error does not lose the user's choice.
        QCOMPARE(f.settings.Interface, 2);
    }

    // The settings still apply, but the user learns that they will not
    // survive a restart.
    void unwritableSettingsFileIsReported()
    {
        Fixture f;
        // A plain file stands where the path needs a folder, so nothing can be created below it,
        // whatever the user's rights.
        QFile blocker(f.tmp.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        IniFile badIni(blocker.fileName() + QStringLiteral("/settings.ini"));
        // The settings file is given at construction, so this test needs a dialog of its own. The
        // empty braces stand in place of the source factory, and the dialog must open without one.
        frmSettings dialog(f.settings, badIni, {}, &f.mainWindow);
        dialog.setAutostart(f.autostartDir, f.program);
        dialog.setPrompt(&f.prompt);
        dialog.show();
        dialog.findChild<QComboBox*>(QStringLiteral("cboValue"))->setCurrentIndex(1);
        // The handler is called directly because the fixture's click helper looks for the button
        // in the fixture's own dialog.
        dialog.cmdSettings_Click(0);

        QCOMPARE(f.settings.Value, 1);
        QCOMPARE(f.prompt.informed.size(), 1);
        QVERIFY(f.prompt.informed.first().contains(badIni.path()));
    }

    // An autostart entry that cannot be written or removed is reported; the
    // other settings are stored and apply all the same. (Tests run as root,
    // which ignores file modes, so the folder and the entry are blocked by
    // things of the wrong kind in their place.)
    void autostartFailureIsReported_data()
    {
        QTest::addColumn<bool>("launch");
        QTest::addColumn<QString>("words");
        QTest::newRow("entry cannot be written: a file stands where its folder goes")
            << true << QStringLiteral("could not be written");
        QTest::newRow("entry cannot be removed: it is a folder with something in it")
            << false << QStringLiteral("could not be removed");
    }
    void autostartFailureIsReported()
    {
        QFETCH(bool, launch);
        QFETCH(QString, words);
        Fixture f;
        if (launch) {
            QFile blocker(f.autostartDir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            f.settings.Launch = 1;
            // The entry's path becomes a folder with another folder inside it, which can be
            // removed neither as a file nor as an empty folder. Launch starts at 1 so that the
            // click below turns it off and asks for the removal.
            QVERIFY(QDir().mkpath(f.entry + QStringLiteral("/inside")));
        }
        f.dialog->show();
        QTest::mouseClick(f.check(0), Qt::LeftButton); // Launch At Startup turned on or off
        f.click(0);

        QCOMPARE(f.settings.Launch, launch ? 1 : 0);
        QCOMPARE(f.ini.ReadIniInteger(QStringLiteral("GENERAL"), QStringLiteral("Launch"), -1),
                 launch ? 1 : 0);
        QCOMPARE(f.prompt.informed.size(), 1);
        QVERIFY2(f.prompt.informed.first().contains(words), qPrintable(f.prompt.informed.first()));
        QVERIFY(f.prompt.informed.first().contains(f.autostartDir));
    }

    // The pictures of an icon set choose it as its round button does, and the
    // keyboard focus, which moves with the click, shows round the set's row.
    void iconPicturesChooseTheirSet()
    {
        Fixture f;
        f.settings.Icon = 0;
        f.dialog->show();
        f.dialog->activateWindow();
        // A widget reports keyboard focus only while its window is active, so without this wait
        // the hasFocus checks below could fail.
        QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
        auto* row = f.child<QWidget>(QStringLiteral("IconSet2"));
        // This picture of set 2's row, neither chosen nor focused, serves twice: the row must
        // differ from it once set 2 is clicked, and match it again exactly after set 5 takes over.
        const QImage unfocused = row->grab().toImage();

        // The third picture of set 2, and the gap between two of set 5.
        QTest::mouseClick(f.child<QLabel>(QStringLiteral("Image16_2")), Qt::LeftButton);
        QVERIFY(f.option(2)->isChecked());
        QVERIFY(!f.option(0)->isChecked());
        QVERIFY(f.option(2)->hasFocus());
        QVERIFY(row->grab().toImage() != unfocused);

        auto* picture = f.child<QLabel>(QStringLiteral("Image19_1"));
        auto* set5 = f.child<QWidget>(QStringLiteral("IconSet5"));
        // The point lies 4 pixels right of the picture's last column and 8 below its top: for a
        // picture 16 wide at x 40, the last column is 55 and the click lands at 59. The spacing
        // between the pictures must stay wider than that for the click to hit the row itself.
        QTest::mouseClick(set5, Qt::LeftButton, {}, picture->geometry().topRight() + QPoint(4, 8));
        QVERIFY(f.option(5)->isChecked());
        QVERIFY(f.option(5)->hasFocus());
        QCOMPARE(row->grab().toImage(), unfocused);

        // The keyboard takes it on from there.
        QTest::keyClick(f.option(5), Qt::Key_Down);
        QVERIFY(f.option(6)->hasFocus());
        // After the Down key only the focus is checked; the choice of set 6 is tested after Space.
        QTest::keyClick(f.option(6), Qt::Key_Space);
        QVERIFY(f.option(6)->isChecked());
        f.click(0);
        QCOMPARE(f.settings.Icon, 6);
    }
};

// The macro creates the QApplication that widgets need before it runs the tests.
QTEST_MAIN(SettingsDialogTest)
#include "tst_settingsdialog.moc"
