// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainWindow.h"

#include "../tools/TrafficRig.h"
#include "AboutBox.h"
#include "Clock.h"
#include "ErrorLog.h"
#include "FakeCounterSource.h"
#include "FakeIfTableSource.h"
#include "IniFile.h"
#include "ProtocolStats.h"
#include "SettingsDialog.h"
#include "SpeedGraph.h"
#include "SpeedSampler.h"
#include "StatsWindow.h"
#include "TrafficService.h"
#include "UsageRecorder.h"
#include "UsageStore.h"
#include "UsageWindow.h"

#include <nwsystray/SysTray.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using namespace ft;

namespace {

// Doubles, like the history fields they are compared with. Whole byte counts of this size are
// exact in a double, so a sum such as 1 * kMB + 300 * kKB is exactly 1355776.
constexpr double kKB = 1024;
constexpr double kMB = 1024 * 1024;

// One window with everything it needs: the traffic rig (settings file,
// clock, answers and counters) and an interface table the test moves.
struct Fixture : ft::test::TrafficRig
{
    // Held by shared pointer because the window makes its own source through a factory; each
    // source made there looks at these same rows, so a test can change them after open().
    std::shared_ptr<FakeIfTableSource::State> table = std::make_shared<FakeIfTableSource::State>();
    // Both stay empty until open(), so a test can first set history and settings. The order
    // matters at the end too: members go in reverse, so the window is destroyed before the
    // recorder, and both before the rig's service they refer to.
    std::optional<UsageRecorder> recorder;
    std::optional<frmMain> window;

    Fixture()
    {
        // The table and the counter links describe the same two interfaces in the same order, so
        // row 2 and links[1] both mean eth0. Only the links move in traffic(); the table keeps
        // these numbers.
        table->rows = {FakeIfTableSource::row(QStringLiteral("lo"), 1, 1000, 1000),
                       FakeIfTableSource::row(QStringLiteral("eth0"), 2, 50000, 20000)};
        table->rows[0].type = 24;
        counters->links = {FakeCounterSource::link(QStringLiteral("lo"), 1, 1000, 1000, 24),
                           FakeCounterSource::link(QStringLiteral("eth0"), 2, 50000, 20000)};
    }

    // Starts the counting and the recording as start-up does, then opens the
    // window; its end ends the counting, as at start-up.
    frmMain& open(const QString& trayPluginDir = QStringLiteral(FT_BIN_DIR "/nwsystray"))
    {
        // The service has to exist before the next lines dereference it, and the recorder before
        // the window takes it. Loading the window already runs one update, so anything that update
        // should show must be set before open() is called.
        startService();
        recorder.emplace(*service, *ini, clock, *reporter);
        recorder->start();
        // Tests go on changing settings after open() and expect the next update to notice, so the
        // program has to work on this very object. The first lambda copies the shared pointer,
        // which keeps the table state alive as long as the factory is.
        window.emplace(MainWindowParts{settings, *service, *recorder, *ini, clock, prompt, *reporter,
                                       [state = table] { return std::make_unique<FakeIfTableSource>(state); },
                                       [] { return makeLinuxProtocolStatsSource(); }, trayPluginDir});
        QObject::connect(&*window, &frmMain::shutDown, &*service, &TrafficService::shutDown);
        return *window;
    }

    // Runs one update directly, so a test decides exactly how many have happened instead of
    // waiting for a timer. speedTick depends on that count.
    void update() { service->update(); }

    // Traffic on eth0 seen by the next two updates: the first takes the
    // reading, the second counts it.
    void traffic(std::uint64_t recv, std::uint64_t sent)
    {
        // The counters are running totals, so the amounts are added, never assigned. Both
        // directions move before the first update and therefore land in the same reading.
        counters->links[1].received += recv;
        counters->links[1].sent += sent;
        update();
        update();
    }

    // Finds a control by its object name. The main window makes its controls when it is first
    // shown, so show() must come before any call that goes through here; earlier, the search finds
    // nothing and the assertion stops a debug build.
    template <class T> T* child(const QString& name) const
    {
        T* w = window->findChild<T*>(name);
        Q_ASSERT(w);
        return w;
    }
    // Amount and unit sit in separate controls, a line edit and a label, so tests that want "5.0
    // MB" join text() and caption() themselves.
    QString text(const QString& name) const { return child<QLineEdit>(name)->text(); }
    QString caption(const QString& name) const { return child<QLabel>(name)->text(); }
    // Needs a loaded tray component, since tray() is null without one.
    QString tip() const { return window->tray()->trayTip(); }
};

// QIcon has no comparison of its own, so icons are compared as pixels. One fixed size and one
// pixel format keep two renderings of the same icon equal.
QImage picture(const QIcon& icon)
{
    return icon.pixmap(QSize(22, 22)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each test builds its own Fixture, so no state passes from one to the next. The usual course is
// to set history and settings, call open(), show the window if its fields are to be read, drive
// updates by hand, then check the window, the history and the saved file. Message boxes don't
// appear on screen but gather in prompt.asked, so its size tells how often the program spoke up.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void layoutAndLoad()
    {
        Fixture f;
        f.history.RecvToday = 5 * kMB;
        f.history.SentToday = 700 * kKB;
        f.history.SentLast = 123456789;
        f.history.RecvLast = 987654321;
        frmMain& w = f.open();
        w.show();

        QCOMPARE(w.windowTitle(), QStringLiteral("Bandwidth Information"));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        auto* tabs = f.child<QTabBar>(QStringLiteral("TabStrip1"));
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("&Now"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("&History"));
        QCOMPARE(f.child<QGroupBox>(QStringLiteral("Frame_0"))->title(), QStringLiteral("Bandwidth data"));
        QCOMPARE(f.child<QGroupBox>(QStringLiteral("Frame_4"))->title(), QStringLiteral("Total Counter"));
        QCOMPARE(f.child<QPushButton>(QStringLiteral("cmdLast"))->text(), QStringLiteral("Reset"));
        QVERIFY(f.child<QLineEdit>(QStringLiteral("txtInfo_2"))->isReadOnly());
        // Sent stands above Received on the first tab.
        f.child<QGroupBox>(QStringLiteral("Frame_0"))->layout()->activate();
        // The layout was activated just above because the boxes may not have their final positions
        // before that, and y() would then say nothing about their order.
        QVERIFY(f.child<QLineEdit>(QStringLiteral("txtInfo_1"))->y() <
                f.child<QLineEdit>(QStringLiteral("txtInfo_0"))->y());

        // The load ran one update: its tip replaced the one set at load.
        QVERIFY(w.tray() != nullptr);
        QVERIFY(w.tray()->visible());
        // 5 * 1024 * 1024 bytes give "5.0 MB" and 700 * 1024 bytes give "700 KB": megabytes carry
        // one decimal, kilobytes here none.
        QCOMPARE(f.tip(), QStringLiteral("Flowtally \u2014 Today\r\nRecv: 5.0 MB\r\nSent: 700 KB"));
        QCOMPARE(f.text(QStringLiteral("txtInfo_0")), QStringLiteral("5.0"));
        QCOMPARE(f.caption(QStringLiteral("lblUnit_0")), QStringLiteral("MB"));
        QCOMPARE(f.caption(QStringLiteral("lblType")), QStringLiteral("Loopback"));
        // The expected times are constants, so they must come from what the rig sets up and not
        // from the machine's clock.
        QCOMPARE(f.child<QGroupBox>(QStringLiteral("Frame_1"))->toolTip(),
                 QStringLiteral("Today started on 09:30:00"));
        QCOMPARE(f.child<QGroupBox>(QStringLiteral("Frame_4"))->toolTip(),
                 QStringLiteral("Total last reset is 02-01-2025 03:04:05"));
        // currentTab() counts from 1, while the tab bar's own index counts from 0.
        QCOMPARE(w.currentTab(), 1);
        QCOMPARE(w.graph()->scale(), 100);
        QCOMPARE(w.graph()->historyBar()->maximum(), 0);
        // An undisturbed load must not ask anything; the tests of failing loads count on that when
        // they expect exactly one box.
        QVERIFY(f.prompt.asked.isEmpty());
        QVERIFY(f.service->isRunning());
    }

    // The eight amounts all differ, so a period or a direction mixed up with another shows at
    // once. Together they also cover the units from Bytes to GB.
    void chosenPeriod_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("recv");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("tipTitle"); // the tip names the period it shows
        QTest::newRow("0 Today") << 0 << QStringLiteral("1 KB") << QStringLiteral("2 KB")
                                 << QStringLiteral("Flowtally \u2014 Today");
        QTest::newRow("1 Month") << 1 << QStringLiteral("3.0 MB") << QStringLiteral("4.0 MB")
                                 << QStringLiteral("Flowtally \u2014 This month");
        QTest::newRow("2 Last") << 2 << QStringLiteral("5.0 GB") << QStringLiteral("6.0 GB")
                                << QStringLiteral("Flowtally \u2014 Last month");
        QTest::newRow("3 Total") << 3 << QStringLiteral("700 Bytes") << QStringLiteral("800 Bytes")
                                 << QStringLiteral("Flowtally \u2014 Total");
    }
    // settings.Value picks the period for the first tab and the tip, 0 to 3, while the History tab
    // must not depend on it.
    void chosenPeriod()
    {
        QFETCH(int, value);
        QFETCH(QString, recv);
        QFETCH(QString, sent);
        QFETCH(QString, tipTitle);
        Fixture f;
        f.history.RecvToday = 1 * kKB;
        f.history.SentToday = 2 * kKB;
        f.history.RecvMonth = 3 * kMB;
        f.history.SentMonth = 4 * kMB;
        // 5 * 1024 MB is 5 * 1024^3 bytes, which has to be shown as "5.0 GB" and not as 5120 MB.
        f.history.RecvLast = 5 * 1024 * kMB;
        f.history.SentLast = 6 * 1024 * kMB;
        f.history.RecvTotal = 700;
        f.history.SentTotal = 800;
        f.settings.Value = static_cast<std::int16_t>(value);
        f.open().show();
        QCOMPARE(f.text(QStringLiteral("txtInfo_0")) + u' ' + f.caption(QStringLiteral("lblUnit_0")), recv);
        QCOMPARE(f.text(QStringLiteral("txtInfo_1")) + u' ' + f.caption(QStringLiteral("lblUnit_1")), sent);
        QCOMPARE(f.tip(),
                 tipTitle + QStringLiteral("\r\nRecv: ") + recv + QStringLiteral("\r\nSent: ") + sent);
        // Within what the tray's record holds.
        QVERIFY(f.tip().toUtf8().size() <= 63);
        // The History tab shows all four periods, sent in box 0.
        QCOMPARE(f.text(QStringLiteral("txtMonth_0")) + u' ' + f.caption(QStringLiteral("lblMonth_2")),
                 QStringLiteral("4.0 MB"));
        QCOMPARE(f.text(QStringLiteral("txtMonth_1")) + u' ' + f.caption(QStringLiteral("lblMonth_3")),
                 QStringLiteral("3.0 MB"));
        QCOMPARE(f.text(QStringLiteral("txtTotal_1")), QStringLiteral("700"));
    }

    // A Value outside 0 to 3 chooses no period. The first tab and the tip then keep what they last
    // showed, while counting and the History tab carry on.
    void noPeriodKeepsRowsAndTip()
    {
        Fixture f;
        f.history.RecvToday = 1 * kMB;
        f.open().show();
        const QString tipBefore = f.tip();
        // Set only after the load, so that there is an earlier display to keep.
        f.settings.Value = 7;
        f.traffic(300 * 1024, 0);
        QCOMPARE(f.tip(), tipBefore);
        // Still the 1 MB from the load, although 300 KB more have been counted by now.
        QCOMPARE(f.text(QStringLiteral("txtInfo_0")), QStringLiteral("1.0"));
        // The History tab still counts: 1 MB + 300 KB.
        QCOMPARE(f.text(QStringLiteral("txtToday_1")) + u' ' + f.caption(QStringLiteral("lblToday_3")),
                 QStringLiteral("1.3 MB"));
        QCOMPARE(f.history.RecvToday, 1 * kMB + 300 * kKB);
    }

    // The image number follows from the two directions: 1 for none, 2 for sent only, 3 for
    // received only, 4 for both. The size of the amount plays no part in the rows. Sets count from
    // 0, so 7 is the eighth.
    void activityIcon_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("recv");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("image");
        QTest::newRow("no traffic") << 0 << 0 << 0 << 1;
        QTest::newRow("sending") << 0 << 0 << 500 << 2;
        QTest::newRow("receiving") << 0 << 500 << 0 << 3;
        QTest::newRow("both") << 0 << 500 << 500 << 4;
        QTest::newRow("eighth set, both") << 7 << 500 << 500 << 4;
        QTest::newRow("eighth set, receiving") << 7 << 500 << 0 << 3;
    }
    void activityIcon()
    {
        QFETCH(int, set);
        QFETCH(int, recv);
        QFETCH(int, sent);
        QFETCH(int, image);
        Fixture f;
        f.settings.Icon = static_cast<std::int16_t>(set);
        frmMain& w = f.open();
        // The second of the two updates counts the traffic, so the icon is checked right after it;
        // one more update without traffic could change it again.
        f.traffic(static_cast<std::uint32_t>(recv), static_cast<std::uint32_t>(sent));
        // A separate set of icons supplies the expected picture. The window is never shown here,
        // so this also proves that both icons change while it is hidden.
        const TrayIcons icons;
        const QImage expected = picture(icons.icon(set, image));
        QCOMPARE(picture(w.windowIcon()), expected);
        QCOMPARE(picture(w.tray()->icon()), expected);
    }

    // A failure that repeats with every update must not open a box each time, or the user could
    // not get out of them.
    void missingIconSetIsReportedOnce()
    {
        Fixture f;
        f.settings.Icon = 9;
        f.open();
        for (int i = 0; i < 5; ++i) {
            f.update();
        }
        // The load already reported the failure, so the five updates after it must add nothing.
        QCOMPARE(f.prompt.asked.size(), 1);
        QCOMPARE(f.prompt.asked.front().title, QStringLiteral("Fout Melding"));
        // The counting was not held up by the failing display.
        f.traffic(2048, 0);
        QCOMPARE(f.history.RecvTotal, 2048.0);
    }

    // The interface number counts table rows from 1. A number beyond the table empties the type
    // caption and is reported once, but the amounts don't depend on it.
    void missingInterfaceIsReportedOnceAndDisplayGoesOn()
    {
        Fixture f;
        f.settings.Interface = 3; // the table has two rows
        f.open().show();
        QCOMPARE(f.prompt.asked.size(), 1);
        f.traffic(2 * 1024 * 1024, 0);
        f.update();
        QCOMPARE(f.prompt.asked.size(), 1);
        QCOMPARE(f.caption(QStringLiteral("lblType")), QString());
        // The 2 MB came in over eth0 and are counted although the chosen row does not exist.
        QCOMPARE(f.tip(), QStringLiteral("Flowtally \u2014 Today\r\nRecv: 2.0 MB\r\nSent: 0 Bytes"));
        // Once the interface is back, a later loss is reported again.
        f.settings.Interface = 2;
        // A good update in between is what makes the later loss count as new; without it the same
        // failure would stay quiet.
        f.update();
        QCOMPARE(f.caption(QStringLiteral("lblType")), QStringLiteral("Ethernet"));
        f.settings.Interface = 3;
        f.update();
        QCOMPARE(f.prompt.asked.size(), 2);
    }

    void boxOpenDuringUpdateIsNotReentered()
    {
        // A message box runs a nested event loop in which the update timer
        // keeps firing; those ticks must not count the same traffic again.
        Fixture f;
        f.settings.Icon = 9;
        f.open();
        QCOMPARE(f.prompt.asked.size(), 1);
        f.counters->links[1].received += 1000;
        f.update();          // takes the reading; the same failure stays quiet
        f.settings.Icon = 8; // a different failure is shown again
        int nested = 0;
        // Runs while the outer update is still waiting in its box. Two updates are needed to prove
        // the point: the first could take the new reading and only the second would count it.
        f.prompt.onAsk = [&] {
            ++nested;
            f.counters->links[1].received += 5000;
            f.update();
            f.update();
        };
        f.update();
        QCOMPARE(nested, 1);
        QCOMPARE(f.prompt.asked.size(), 2);
        // Only the 1000 bytes read before the box are counted. Had the nested updates been let in,
        // their 5000 would have made it 6000.
        QCOMPARE(f.history.RecvTotal, 1000.0);
    }

    // Only the exact value 1 counts as on; the row with 2 guards against reading the setting as a
    // plain true or false.
    void onTopSetting_data()
    {
        QTest::addColumn<int>("onTop");
        QTest::addColumn<bool>("topmost");
        QTest::newRow("1 puts the window on top") << 1 << true;
        QTest::newRow("0 leaves it") << 0 << false;
        QTest::newRow("any other value leaves it") << 2 << false;
    }
    void onTopSetting()
    {
        QFETCH(int, onTop);
        QFETCH(bool, topmost);
        Fixture f;
        f.settings.OnTop = static_cast<std::int16_t>(onTop);
        frmMain& w = f.open();
        QCOMPARE(bool(w.windowFlags() & Qt::WindowStaysOnTopHint), topmost);
    }

    void withoutTrayCloseEndsProgram()
    {
        // The component is missing: the load reports it and, answered
        // Cancel, stops there. The counting goes on all the same. A hidden
        // window without an icon could never come back, so the close box
        // then ends the program, history saved.
        Fixture f;
        // An empty folder given as the plugin folder, so the tray component cannot be found there.
        QTemporaryDir empty;
        f.history.RecvTotal = 777;
        frmMain& w = f.open(empty.path());
        QCOMPARE(f.prompt.asked.size(), 1);
        QVERIFY(w.tray() == nullptr);
        f.traffic(50000, 0);
        // 777 from the history plus 50000 just counted.
        QCOMPARE(f.history.RecvTotal, 50777.0);
        QSignalSpy shutDown(&w, &frmMain::shutDown);
        w.show();
        // 50777 / 1024 is about 49.6, shown rounded as 50.
        QCOMPARE(f.text(QStringLiteral("txtTotal_1")), QStringLiteral("50"));
        w.close();
        QCOMPARE(shutDown.size(), 1);
        QVERIFY(!f.service->isRunning());
        // The file holds whole bytes, so nothing is lost to the rounding seen in the window.
        QCOMPARE(f.ini->ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("RecvTotal"), QString()),
                 QStringLiteral("50777"));
    }

    void withoutTrayHostCloseEndsProgram()
    {
        // The component is there but no tray runs to show its icon (a desktop
        // without a notification area): the close box ends the program,
        // history saved, rather than leave it running out of reach.
        Fixture f;
        f.history.RecvTotal = 4242;
        frmMain& w = f.open();
        QVERIFY(w.tray() != nullptr);
        // With a tray host the close box would only hide the window, which is the case
        // closeBoxHidesAndCountingGoesOn covers; one of the two tests is skipped on any given
        // desktop.
        if (w.trayObject()->property("TrayAvailable").toBool())
            QSKIP("a tray host is running");
        QSignalSpy shutDown(&w, &frmMain::shutDown);
        w.show();
        // close() returns true because the window accepts the closing. When it merely hides to the
        // tray, it returns false.
        QVERIFY(w.close());
        QCOMPARE(shutDown.size(), 1);
        QVERIFY(w.isQuitting());
        QCOMPARE(f.ini->ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("RecvTotal"), QString()),
                 QStringLiteral("4242"));
        QVERIFY(f.prompt.asked.isEmpty());
    }

    void closeBoxHidesAndCountingGoesOn()
    {
        Fixture f;
        frmMain& w = f.open();
        // Run with a tray host by the test tst_mainwindow_tray.
        if (!w.trayObject()->property("TrayAvailable").toBool())
            QSKIP("needs a tray host");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy shutDown(&w, &frmMain::shutDown);
        // The close is refused and the window hides itself instead, hence false here and a hidden
        // window on the next line.
        QVERIFY(!w.close());
        QVERIFY(w.isHidden());
        QVERIFY(!w.isQuitting());
        QVERIFY(w.tray()->visible());
        f.traffic(4096, 1024);
        // One amount is checked in Today and the other in Total, since the same traffic is added
        // to both periods.
        QCOMPARE(f.history.RecvToday, 4096.0);
        QCOMPARE(f.history.SentTotal, 1024.0);
        QVERIFY(f.service->isRunning());
        QVERIFY(shutDown.isEmpty());
        // A double click on the icon brings the window back.
        QVERIFY(QMetaObject::invokeMethod(w.trayObject(), "DblClick", Q_ARG(int, nwsystray::stLeftButton)));
        QVERIFY(w.isVisible());
    }

    // Exactly one of the three frames may be showing at a time. Tab index 0 belongs to FrameTab_1
    // and currentTab() 1, so index 2 gives 3.
    void tabSwitch()
    {
        Fixture f;
        frmMain& w = f.open();
        w.show();
        auto* tabs = f.child<QTabBar>(QStringLiteral("TabStrip1"));
        auto frame = [&](int i) {
            return f.child<QWidget>(QStringLiteral("FrameTab_%1").arg(i));
        };
        // isHidden() asks about the frame's own state, whether or not its parent is on screen.
        QVERIFY(!frame(1)->isHidden() && frame(2)->isHidden() && frame(3)->isHidden());
        tabs->setCurrentIndex(2);
        QCOMPARE(w.currentTab(), 3);
        QVERIFY(frame(1)->isHidden() && frame(2)->isHidden() && !frame(3)->isHidden());
        // Choosing the current tab again must leave everything as it is; QTabBar sends no change
        // signal for it.
        tabs->setCurrentIndex(2);
        QCOMPARE(w.currentTab(), 3);
        tabs->setCurrentIndex(1);
        QVERIFY(frame(1)->isHidden() && !frame(2)->isHidden() && frame(3)->isHidden());
    }

    // Each reset button asks before it acts, so four clicks give four boxes. Amounts, the stored
    // month and the start time in the tool tip must all survive the refusal.
    void resetAnsweredNoChangesNothing()
    {
        Fixture f;
        f.history.SentToday = 10;
        f.history.RecvTotal = 20;
        f.open().show();
        const QString todayTip = f.child<QGroupBox>(QStringLiteral("Frame_1"))->toolTip();
        for (const char* button : {"cmdToday", "cmdMonth", "cmdLast", "cmdTotal"}) {
            f.child<QPushButton>(QString::fromLatin1(button))->click();
        }
        QCOMPARE(f.prompt.asked.size(), 4);
        QCOMPARE(f.history.SentToday, 10.0);
        QCOMPARE(f.history.RecvTotal, 20.0);
        QCOMPARE(f.history.DateMonth, std::int16_t{5});
        QCOMPARE(f.child<QGroupBox>(QStringLiteral("Frame_1"))->toolTip(), todayTip);
    }

    void speedTick()
    {
        // Every fourth update takes a speed sample. 16 KB in one update is
        // 4 KB/s over the four seconds the estimate spans.
        Fixture f;
        frmMain& w = f.open(); // the first update
        f.traffic(16 * 1024, 0);
        // Three updates so far, one from the load and two from traffic(); the sample is due on the
        // fourth, which comes next.
        QVERIFY(!f.service->view()->speedSampled);
        f.update();
        QVERIFY(f.service->view()->speedSampled);
        QCOMPARE(f.service->view()->speed.downText, QStringLiteral("4"));
        // A single sample has been taken, and it sits at index 1.
        QCOMPARE(w.sampler().downSpeed().highestIndex(), 1);
        QCOMPARE(w.sampler().downSpeed().at(1), 4);
        // A window hidden from the start has no controls yet: they are made
        // and filled when it is first shown.
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("txtInfo_2")), nullptr);
        QCOMPARE(w.graph(), nullptr);
        w.show();
        QCOMPARE(f.text(QStringLiteral("txtInfo_2")), QStringLiteral("4"));
        QCOMPARE(f.text(QStringLiteral("txtInfo_3")), QStringLiteral("0"));
        // The 16 KB were counted while no control existed; showing the window has to fill in what
        // was missed.
        QCOMPARE(f.text(QStringLiteral("txtToday_1")), QStringLiteral("16"));
        // Shown, each update fills them.
        f.counters->links[1].sent += 2048;
        // Updates five to eight: the second of them counts the 2 KB and the fourth takes the
        // sample, giving 2 KB / 4 s = 0.5.
        for (int i = 0; i < 4; ++i) {
            f.update();
        }
        QCOMPARE(f.text(QStringLiteral("txtToday_0")), QStringLiteral("2"));
        QCOMPARE(f.text(QStringLiteral("txtInfo_3")), QStringLiteral("0.5"));
        // Hidden again, its fields are left alone until it is shown.
        w.hide();
        QCoreApplication::processEvents();
        f.counters->links[1].sent += 2048;
        for (int i = 0; i < 4; ++i) {
            f.update();
        }
        // The count has gone on to 4 KB, but the hidden box still holds the old text.
        QCOMPARE(f.text(QStringLiteral("txtToday_0")), QStringLiteral("2"));
        w.show();
        QCOMPARE(f.text(QStringLiteral("txtToday_0")), QStringLiteral("4"));
    }

    // Menu items are addressed by fixed numbers with gaps, not by their position; the table below
    // pairs each position with its number.
    void popupMenu()
    {
        Fixture f;
        frmMain& w = f.open();
        QCOMPARE(w.popupMenu()->title(), QStringLiteral("Bandwidth"));
        const QList<QAction*> actions = w.popupMenu()->actions();
        // A null caption marks a separator.
        struct Item
        {
            int index;
            const char* caption;
            bool visible;
        };
        const Item items[] = {{0, "Bandwidth &Information", true},
                              {1, "Bandwidth &Desktop", true},
                              {2, "Bandwidth &Statistics", true},
                              {3, "Usage &History", true},
                              {10, nullptr, true},
                              {11, "Se&ttings", true},
                              {12, "&About", true},
                              {20, nullptr, true},
                              {21, "&Exit", true}};
        // Checked before the loop, since a failed QCOMPARE leaves the test and so keeps actions[i]
        // in range.
        QCOMPARE(actions.size(), 9);
        for (int i = 0; i < 9; ++i) {
            QAction* a = actions[i];
            QCOMPARE(a, w.menuItem(items[i].index));
            QCOMPARE(a->data().toInt(), items[i].index);
            QCOMPARE(a->isVisible(), items[i].visible);
            QCOMPARE(a->isSeparator(), items[i].caption == nullptr);
            if (items[i].caption != nullptr) {
                QCOMPARE(a->text(), QString::fromLatin1(items[i].caption));
            }
        }
        QVERIFY(w.menuItem(4) == nullptr);

        // The statistics window is made once and then only brought forward.
        w.menuItem(frmMain::MenuStatistics)->trigger();
        frmStats* stats = w.statsWindow();
        QVERIFY(stats != nullptr && stats->isVisible());
        w.menuItem(frmMain::MenuStatistics)->trigger();
        // The same pointer proves that the second trigger made no second window.
        QCOMPARE(w.statsWindow(), stats);
        w.menuItem(frmMain::MenuSettings)->trigger();
        QWidget* settings = w.settingsWindow();
        QVERIFY(settings != nullptr && settings->isVisible());
        w.menuItem(frmMain::MenuSettings)->trigger();
        QCOMPARE(w.settingsWindow(), settings);
        w.menuItem(frmMain::MenuAbout)->trigger();
        QVERIFY(w.aboutWindow() != nullptr && w.aboutWindow()->isVisible());

        // The usage window reads the ledger beside the settings file, which
        // the item saves first.
        w.menuItem(frmMain::MenuUsageHistory)->trigger();
        // Looked up by object name among the top-level widgets, so it is also shown to be a window
        // of its own.
        QWidget* usage = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("frmUsage"))
                usage = top;
        }
        QVERIFY(usage != nullptr && usage->isVisible());
        QCOMPARE(usage->windowTitle(), QStringLiteral("Usage History"));
        QVERIFY(QFileInfo::exists(QFileInfo(f.settings.SettingsPath).absolutePath() +
                                  QStringLiteral("/usage.db")));
    }

    void secondaryWindowsGoWhenClosed()
    {
        // A window opened from the menu and closed again leaves nothing
        // behind; the next opening makes it anew, with its texts.
        Fixture f;
        frmMain& w = f.open();
        // The windows are fetched through functions because each opening makes a new object, so a
        // pointer kept in the table would be out of date. A null title means that the title is not
        // checked.
        const struct
        {
            int item;
            std::function<QWidget*()> window;
            const char* title;
        } windows[] = {
            {frmMain::MenuStatistics, [&w] { return static_cast<QWidget*>(w.statsWindow()); },
             "Bandwidth Statistics"},
            {frmMain::MenuSettings, [&w] { return static_cast<QWidget*>(w.settingsWindow()); },
             "Bandwidth Settings"},
            {frmMain::MenuAbout, [&w] { return static_cast<QWidget*>(w.aboutWindow()); }, nullptr},
            {frmMain::MenuUsageHistory, [&w] { return static_cast<QWidget*>(w.usageWindow()); },
             "Usage History"},
        };
        for (const auto& entry : windows) {
            // The second round shows that the item still works after its window has been deleted.
            for (int round = 0; round < 2; ++round) {
                w.menuItem(entry.item)->trigger();
                QPointer<QWidget> opened = entry.window();
                QVERIFY(opened != nullptr && opened->isVisible());
                if (entry.title != nullptr) {
                    QCOMPARE(opened->windowTitle(), QString::fromLatin1(entry.title));
                }
                QVERIFY(opened->close());
                // The deletion may wait for the event loop, so the check is retried while events
                // run. QPointer turns null when the object is gone.
                QTRY_VERIFY(opened.isNull());
                // The main window must forget the pointer as well, or the next trigger would use a
                // deleted window.
                QVERIFY(entry.window() == nullptr);
            }
        }
        // Closing them never ends the program.
        QVERIFY(!w.isQuitting());
    }

    void failingHistorySave()
    {
        // The settings file cannot be replaced (its path is a folder): the
        // minute timer reports that once; the save at exit is retried
        // without asking anyone and its failure kept for the end's report.
        Fixture f;
        // Done before open(), so that every save in this test meets a folder where the file should
        // go.
        QVERIFY(QDir().mkpath(f.settings.SettingsPath));
        frmMain& w = f.open();
        w.SaveHistory();
        w.SaveHistory();
        QCOMPARE(f.prompt.asked.size(), 1);
        // Tries the save once more. No box may open now, so the failure is read from the service
        // afterwards.
        w.exitProgram();
        QCOMPARE(f.prompt.asked.size(), 1);
        QVERIFY(f.service->endFailure().has_value());
        QVERIFY2(f.service->endFailure()->description().contains(f.settings.SettingsPath),
                 qPrintable(f.service->endFailure()->description()));
    }

    void damagedLedgerLeavesThePeriodsAlone()
    {
        // A usage ledger that is no database is renamed aside and reported
        // once; the periods are saved and counted as ever, and the bytes go
        // to a new ledger.
        Fixture f;
        const QString db = QFileInfo(f.settings.SettingsPath).absolutePath() + QStringLiteral("/usage.db");
        QFile garbage(db);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // 1500 bytes of plain text, written before open() so that the recorder meets the damaged
        // ledger from the start.
        garbage.write(QByteArray("not a database\n").repeated(100));
        garbage.close();
        frmMain& w = f.open();
        f.traffic(3000, 0);
        w.SaveHistory();
        QCOMPARE(f.prompt.asked.size(), 1);
        QVERIFY2(f.prompt.asked.front().text.contains(QStringLiteral("renamed")),
                 qPrintable(f.prompt.asked.front().text));
        QCOMPARE(f.ini->ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("RecvTotal"), QString()),
                 QStringLiteral("3000"));
        // Traffic after the ledger was replaced, to show that both parts end up in the new one.
        f.traffic(1000, 0);
        w.exitProgram();
        QCOMPARE(f.prompt.asked.size(), 1);
        QCOMPARE(f.ini->ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("RecvTotal"), QString()),
                 QStringLiteral("4000"));
        UsageStore::OpenError error;
        QString why;
        const auto store = UsageStore::open(db, &error, &why);
        QVERIFY2(store, qPrintable(why));
        QList<UsageCell> cells;
        // The day comes from the rig's clock, by which the program dates its records, not from the
        // machine.
        const QDate today = f.clock.now().date();
        QVERIFY(store->cells(UsageGrain::Day, today, today, {}, cells, &why));
        QCOMPARE(cells.size(), 1);
        // 3000 from before the first save plus 1000 from after it: the bytes pending when the
        // damaged ledger was set aside were not lost.
        QCOMPARE(cells.front().received, 4000u);
    }

    void exitSavesHistoryAndRemovesIcon()
    {
        Fixture f;
        frmMain& w = f.open();
        w.menuItem(frmMain::MenuStatistics)->trigger();
        QVERIFY(w.statsWindow()->isVisible());
        w.hide(); // hidden first: Exit works from the tray alone
        f.traffic(3000, 0);
        QSignalSpy shutDown(&w, &frmMain::shutDown);
        // Taken before Exit, because afterwards the window no longer offers the tray. The QPointer
        // shows whether the object itself was deleted.
        QPointer<QObject> trayObject = w.trayObject();
        w.menuItem(frmMain::MenuExit)->trigger();
        QVERIFY(w.isQuitting());
        QCOMPARE(shutDown.size(), 1);
        // Deleting the statistics window may take a turn of the event loop, so gone and merely
        // closed are both accepted.
        QVERIFY(w.statsWindow() == nullptr || !w.statsWindow()->isVisible());
        QVERIFY(w.tray() == nullptr);
        QTRY_VERIFY(trayObject.isNull());
        QCOMPARE(f.ini->ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("RecvTotal"), QString()),
                 QStringLiteral("3000"));
        QVERIFY(f.prompt.asked.isEmpty());
    }
};

// Creates the application object that widgets need and runs the private slots as tests. The moc
// include after it is required because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
