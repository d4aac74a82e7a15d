// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DesktopOverlay.h"

#include "../tools/TrafficRig.h"
#include "ByteFormat.h"
#include "Clock.h"
#include "ErrorLog.h"
#include "FakeCounterSource.h"
#include "FakeIfTableSource.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "ProtocolStats.h"
#include "SettingsStore.h"
#include "TrafficService.h"
#include "UsageRecorder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <optional>

using namespace ft;
using namespace Qt::StringLiterals;

namespace {

constexpr double kKB = 1024;
constexpr double kMB = 1024 * 1024;
constexpr double kGB = 1024 * kMB;

// A traffic service over counters the test moves, with a settings file in a
// scratch folder; the main window is made only by the tests that need it.
struct Fixture : ft::test::TrafficRig
{
    std::optional<UsageRecorder> recorder;
    std::optional<frmMain> window;

    Fixture()
    {
        counters->links = {FakeCounterSource::link(u"eth0"_s, 2, 50000, 20000)};
        startService();
        recorder.emplace(*service, *ini, clock, *reporter);
        recorder->start();
    }

    frmMain& openMain()
    {
        window.emplace(MainWindowParts{
            settings, *service, *recorder, *ini, clock, prompt, *reporter,
            [] { return std::make_unique<FakeIfTableSource>(std::make_shared<FakeIfTableSource::State>()); },
            [] { return makeLinuxProtocolStatsSource(); }, QStringLiteral(FT_BIN_DIR "/nwsystray")});
        return *window;
    }

    // One update's worth of traffic on eth0, counted by the next update.
    void traffic(std::uint64_t recv, std::uint64_t sent)
    {
        counters->links[0].received += recv;
        counters->links[0].sent += sent;
        service->update();
    }
};

QString text(const QWidget& w, const char* name)
{
    const auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : u"<none>"_s;
}

bool shown(const QWidget& w, const char* name)
{
    const auto* child = w.findChild<QWidget*>(QString::fromLatin1(name));
    return child != nullptr && child->isVisibleTo(&w);
}

void sendMouse(QWidget& w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, w.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// A drag with the left button by (dx, dy), in steps as a hand makes it.
void drag(QWidget& w, QPoint from, int dx, int dy)
{
    const QPoint start = w.mapToGlobal(from);
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) {
        // Local positions follow the window as it moves, as the window
        // system reports them.
        const QPoint global = start + QPoint(dx * step / 4, dy * step / 4);
        QMouseEvent event(QEvent::MouseMove, global - w.pos(), global, Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    }
    const QPoint end = start + QPoint(dx, dy);
    QMouseEvent release(QEvent::MouseButtonRelease, end - w.pos(), end, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
}

// Counts the paint events each watched widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(std::map<QObject*, int>& paints) : m_paints(paints) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_paints[watched];
        }
        return false;
    }

private:
    std::map<QObject*, int>& m_paints;
};

QString amount(double bytes)
{
    return FormatBytes(bytes) + u' ' + BytesUnit(bytes);
}

} // namespace

class DesktopOverlayTest : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        Fixture f;
        frmDesktop overlay(*f.service, f.settings);
        QCOMPARE(overlay.size(), QSize(312, 213));
        QVERIFY(overlay.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(overlay.windowType(), Qt::Tool); // no taskbar entry
        QVERIFY(!overlay.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(qRound(overlay.windowOpacity() * 255), 150);
        QVERIFY(overlay.testAttribute(Qt::WA_ShowWithoutActivating));
    }

    // The chosen period's traffic, from the views the service publishes.
    void periodTexts_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("sent");
        QTest::newRow("0 Today") << 0 << u"Today"_s << u"5.0 MB"_s << u"700 KB"_s;
        QTest::newRow("1 Month") << 1 << u"This Month"_s << u"117.7 MB"_s << u"2 KB"_s;
        QTest::newRow("2 Last") << 2 << u"Last Month"_s << u"1023 Bytes"_s << u"0 Bytes"_s;
        QTest::newRow("3 Total") << 3 << u"Total"_s << u"1.0 GB"_s << u"1024.0 GB"_s;
        QTest::newRow("7 none chosen: speeds only") << 7 << QString() << QString() << QString();
    }
    void periodTexts()
    {
        QFETCH(int, value);
        QFETCH(QString, period);
        QFETCH(QString, received);
        QFETCH(QString, sent);
        Fixture f;
        f.history.RecvToday = 5 * kMB;
        f.history.SentToday = 700 * kKB;
        f.history.RecvMonth = 123456789;
        f.history.SentMonth = 2048;
        f.history.RecvLast = 1023;
        f.history.RecvTotal = kGB;
        f.history.SentTotal = 1024 * kGB;
        f.settings.Value = static_cast<std::int16_t>(value);
        // The next update publishes the periods set above.
        f.service->update();
        frmDesktop overlay(*f.service, f.settings);
        overlay.showView(*f.service->view());
        QCOMPARE(text(overlay, "lblPeriod"), period);
        QCOMPARE(shown(overlay, "lblRecv"), !received.isEmpty());
        QCOMPARE(shown(overlay, "lblSent"), !sent.isEmpty());
        if (!received.isEmpty()) {
            QCOMPARE(text(overlay, "lblRecvCaption"), u"Received"_s);
            QCOMPARE(text(overlay, "lblRecv"), received);
            QCOMPARE(text(overlay, "lblSent"), sent);
        }
        QCOMPARE(text(overlay, "lblDown"), u"0 KB/s"_s);
        QCOMPARE(text(overlay, "lblUp"), u"0 KB/s"_s);
    }

    // Shown, the overlay follows the service once a second: on the update
    // that takes a speed sample, not on the three between.
    void followsTheServiceEachSecond()
    {
        Fixture f;
        frmDesktop overlay(*f.service, f.settings);
        overlay.open(std::nullopt);
        QVERIFY(overlay.isVisible());
        while (!f.service->view()->speedSampled) {
            f.traffic(64 * 1024, 16 * 1024);
        }
        for (int i = 1; i < TrafficService::kUpdatesPerSample; ++i) {
            const QString before = text(overlay, "lblRecv");
            f.traffic(64 * 1024, 16 * 1024);
            QVERIFY(!f.service->view()->speedSampled);
            QCOMPARE(text(overlay, "lblRecv"), before);
        }
        f.traffic(64 * 1024, 16 * 1024);
        const auto view = f.service->view();
        QVERIFY(view->speedSampled);
        QVERIFY(view->speed.downSample > 0);
        // Below 1 MB/s the overlay's speed reads as the main window's field.
        QVERIFY(view->speed.downEstimate < 1024);
        QCOMPARE(text(overlay, "lblDown"), view->speed.downText + u" KB/s"_s);
        QCOMPARE(text(overlay, "lblUp"), view->speed.upText + u" KB/s"_s);
        QCOMPARE(text(overlay, "lblRecv"), amount(view->history.RecvToday));
        QCOMPARE(text(overlay, "lblSent"), amount(view->history.SentToday));
        QVERIFY(overlay.windowTitle().contains(view->speed.downText + u" KB/s"_s));

        // Hidden, it is left alone; shown again, it is up to date at once.
        overlay.hide();
        const QString hidden = text(overlay, "lblRecv");
        for (int i = 0; i < 8; ++i) {
            f.traffic(1024 * 1024, 0);
        }
        QCOMPARE(text(overlay, "lblRecv"), hidden);
        overlay.show();
        QCOMPARE(text(overlay, "lblRecv"), amount(f.service->view()->history.RecvToday));
    }

    void repaintsOnlyWhatChanged()
    {
        // Once a second only the labels whose text changed are painted
        // again, and only those draw their outlined text anew.
        Fixture f;
        frmDesktop overlay(*f.service, f.settings);
        overlay.open(std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        std::map<QObject*, int> paints;
        PaintCounter counter(paints);
        const auto labels = overlay.findChildren<OutlinedLabel*>();
        for (OutlinedLabel* label : labels) {
            label->installEventFilter(&counter);
        }
        // Traffic on the receiving side only, a second's worth at a time.
        const auto second = [&f] {
            for (int i = 0; i < TrafficService::kUpdatesPerSample; ++i) {
                f.traffic(64 * 1024, 0);
            }
            QCoreApplication::processEvents();
        };
        second();
        second();
        std::map<QString, int> drawn;
        for (OutlinedLabel* label : labels) {
            drawn[label->objectName()] = label->drawCount();
        }
        paints.clear();
        const QString recvBefore = text(overlay, "lblRecv");
        second();
        QVERIFY(text(overlay, "lblRecv") != recvBefore);
        const auto* recv = overlay.findChild<OutlinedLabel*>(u"lblRecv"_s);
        QVERIFY(paints[const_cast<OutlinedLabel*>(recv)] >= 1);
        QCOMPARE(recv->drawCount(), drawn[u"lblRecv"_s] + 1);
        for (const char* name : {"lblDownCaption", "lblUpCaption", "lblRecvCaption", "lblSentCaption",
                                 "lblPeriod", "lblUp", "lblSent"}) {
            auto* label = overlay.findChild<OutlinedLabel*>(QString::fromLatin1(name));
            QVERIFY2(paints[label] == 0, name);
            QVERIFY2(label->drawCount() == drawn[QString::fromLatin1(name)], name);
        }
        // What is shown is what would be drawn from scratch.
        const QImage kept = overlay.grab().toImage();
        for (OutlinedLabel* label : labels) {
            // As when the font changes: the kept text is dropped.
            QEvent change(QEvent::FontChange);
            QApplication::sendEvent(label, &change);
        }
        QCOMPARE(overlay.grab().toImage(), kept);
    }

    void planLine_data()
    {
        QTest::addColumn<bool>("hasPlan");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("allowance"); // 0: none set
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("bar"); // -1: no bar
        QTest::newRow("no plan: line hidden") << false << 0.0 << 0.0 << QString() << -1;
        // The plan's amounts are in the units it is stated in: 1 GB = 10^9 bytes.
        QTest::newRow("a third used") << true << 3.2e9 << 10e9 << u"3.20 GB of 10.0 GB (32.0 %)"_s << 32;
        QTest::newRow("just under is not 100 %")
            << true << 9.999e9 << 10e9 << u"10.0 GB of 10.0 GB (99.9 %)"_s << 99;
        QTest::newRow("rounded down to the tenth")
            << true << 6.7689e9 << 10e9 << u"6.77 GB of 10.0 GB (67.6 %)"_s << 67;
        QTest::newRow("past the allowance: bar full")
            << true << 11e9 << 10e9 << u"11.0 GB of 10.0 GB (110.0 %)"_s << 100;
        QTest::newRow("no allowance: use only") << true << 1.5e9 << 0.0 << u"1.50 GB used"_s << -1;
        QTest::newRow("a provider's terabyte")
            << true << 250e9 << 1e12 << u"250.0 GB of 1.00 TB (25.0 %)"_s << 25;
        QTest::newRow("nothing used yet") << true << 0.0 << 500e6 << u"0 B of 500.0 MB (0.0 %)"_s << 0;
    }
    void planLine()
    {
        QFETCH(bool, hasPlan);
        QFETCH(double, used);
        QFETCH(double, allowance);
        QFETCH(QString, expected);
        QFETCH(int, bar);
        Fixture f;
        frmDesktop overlay(*f.service, f.settings);
        overlay.show();
        std::optional<PlanStatus> status;
        if (hasPlan) {
            status.emplace();
            status->periodStart = QDate(2026, 5, 1);
            status->periodEnd = QDate(2026, 5, 31);
            status->usedBytes = static_cast<std::uint64_t>(used);
            if (allowance > 0) {
                status->allowance = static_cast<std::uint64_t>(allowance);
            }
        }
        // The bar keeps its picture from one value to the next: first a
        // plan barely begun is drawn.
        PlanStatus begun;
        begun.usedBytes = 1;
        begun.allowance = 1000;
        overlay.setPlanStatus(begun);
        overlay.grab();
        overlay.setPlanStatus(status);
        QCOMPARE(shown(overlay, "lblPlan"), hasPlan);
        QCOMPARE(shown(overlay, "lblPlanCaption"), hasPlan);
        if (hasPlan) {
            QCOMPARE(text(overlay, "lblPlan"), expected);
        }
        QCOMPARE(shown(overlay, "barPlan"), bar >= 0);
        if (bar >= 0) {
            auto* barWidget = overlay.findChild<KeptProgressBar*>(u"barPlan"_s);
            QCOMPARE(barWidget->value(), bar);
            // What is shown is the new value, as the style draws it from
            // scratch; the same status again draws nothing anew.
            const QImage kept = overlay.grab().toImage();
            const int drawn = barWidget->drawCount();
            overlay.setPlanStatus(status);
            QCOMPARE(overlay.grab().toImage(), kept);
            QCOMPARE(barWidget->drawCount(), drawn);
            QEvent change(QEvent::StyleChange);
            QApplication::sendEvent(barWidget, &change);
            QCOMPARE(overlay.grab().toImage(), kept);
            QCOMPARE(barWidget->drawCount(), drawn + 1);
        }
        // A plan that is removed takes its line with it.
        overlay.setPlanStatus(std::nullopt);
        QVERIFY(!shown(overlay, "lblPlan"));
        QVERIFY(!shown(overlay, "barPlan"));
    }

    void placeOnScreens_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QPoint>("expected");
        const QRect primary(0, 0, 1920, 1050);
        const QRect right(1920, 0, 1280, 1024);
        const QPoint corner(1920 - 312 - 24, 1050 - 213 - 24);
        QTest::newRow("nothing stored: bottom right") << false << QPoint() << QList{primary} << corner;
        QTest::newRow("on the primary screen")
            << true << QPoint(100, 200) << QList{primary} << QPoint(100, 200);
        QTest::newRow("on the second screen")
            << true << QPoint(2500, 300) << QList{primary, right} << QPoint(2500, 300);
        QTest::newRow("second screen removed") << true << QPoint(2500, 300) << QList{primary} << corner;
        QTest::newRow("half off the edge is moved wholly onto the screen")
            << true << QPoint(1800, 900) << QList{primary} << QPoint(1920 - 312, 1050 - 213);
        QTest::newRow("off the bottom after a scale change, kept where it was across")
            << true << QPoint(700, 897) << QList{primary} << QPoint(700, 1050 - 213);
        QTest::newRow("off the top left of the second screen")
            << true << QPoint(1900, -20) << QList{primary, right} << QPoint(1920, 0);
        QTest::newRow("only a sliver left") << true << QPoint(1900, 1040) << QList{primary} << corner;
        QTest::newRow("left of every screen") << true << QPoint(-5000, 10) << QList{primary, right} << corner;
        QTest::newRow("screen smaller than the overlay")
            << false << QPoint() << QList{QRect(0, 0, 300, 200)} << QPoint(0, 0);
        QTest::newRow("no screens") << true << QPoint(10, 10) << QList<QRect>{} << QPoint(0, 0);
    }
    void placeOnScreens()
    {
        QFETCH(bool, stored);
        QFETCH(QPoint, place);
        QFETCH(QList<QRect>, screens);
        QFETCH(QPoint, expected);
        QCOMPARE(frmDesktop::placeOnScreens(stored ? std::optional(place) : std::nullopt, QSize(312, 213),
                                            screens),
                 expected);
    }

    // The place in the settings file: both numbers or nothing.
    void storedPlace_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("no section") << "[GENERAL]\nValue=0\n"_ba << false << QPoint();
        QTest::newRow("both") << "[DESKTOP]\nLeft=640\nTop=-20\n"_ba << true << QPoint(640, -20);
        QTest::newRow("any case") << "[desktop]\nleft=1\ntop=2\n"_ba << true << QPoint(1, 2);
        QTest::newRow("top missing") << "[DESKTOP]\nLeft=640\n"_ba << false << QPoint();
        QTest::newRow("not a number") << "[DESKTOP]\nLeft=12px\nTop=3\n"_ba << false << QPoint();
        QTest::newRow("empty") << "[DESKTOP]\nLeft=\nTop=3\n"_ba << false << QPoint();
        QTest::newRow("out of range") << "[DESKTOP]\nLeft=99999\nTop=3\n"_ba << false << QPoint();
    }
    void storedPlace()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, found);
        QFETCH(QPoint, place);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.ini"_s);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        IniFile ini(path);
        const std::optional<QPoint> read = SettingsStore(ini).desktopPlace();
        QCOMPARE(read.has_value(), found);
        if (found) {
            QCOMPARE(*read, place);
        }
    }

    // The menu item opens and closes the overlay and is checked while it is
    // open; a drag moves it and the new place is written to the settings
    // file, beside every other section, and used at the next opening.
    void menuItemDragAndPlace()
    {
        Fixture f;
        QFile seed(f.settings.SettingsPath);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("[GENERAL]\nDesktop=1\n[DESKTOP]\nLeft=100\nTop=120\n");
        seed.close();
        frmMain& w = f.openMain();
        QAction* item = w.menuItem(frmMain::MenuDesktop);
        QVERIFY(item->isVisible());
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());

        item->trigger();
        frmDesktop* overlay = w.desktopWindow();
        QVERIFY(overlay != nullptr);
        QVERIFY(overlay->isVisible());
        QVERIFY(item->isChecked());
        QVERIFY(f.prompt.asked.isEmpty());
        QCOMPARE(overlay->pos(), QPoint(100, 120));

        QSignalSpy chosen(overlay, &frmDesktop::placeChosen);
        drag(*overlay, QPoint(30, 30), 200, 150);
        QCOMPARE(overlay->pos(), QPoint(300, 270));
        QVERIFY(chosen.wait(2000));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.front().front().toPoint(), QPoint(300, 270));
        QCOMPARE(SettingsStore(*f.ini).desktopPlace(), std::optional(QPoint(300, 270)));
        QCOMPARE(f.ini->ReadIniString(u"GENERAL"_s, u"Desktop"_s, QString()), u"1"_s);

        item->trigger();
        QVERIFY(!overlay->isVisible());
        QVERIFY(!item->isChecked());
        // Moved elsewhere while closed (as another copy of the file might
        // say): the next opening goes by the file.
        QCOMPARE(SettingsStore(*f.ini).saveDesktopPlace(QPoint(40, 50)), 0);
        item->trigger();
        QVERIFY(overlay->isVisible());
        QCOMPARE(w.desktopWindow(), overlay);
        QCOMPARE(overlay->pos(), QPoint(40, 50));

        // A plain click is no drag: nothing moves, nothing is written.
        sendMouse(*overlay, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
        sendMouse(*overlay, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::NoButton);
        QVERIFY(!chosen.wait(600));
        QCOMPARE(overlay->pos(), QPoint(40, 50));
    }

    // A right click gives the tray icon's menu, a double click the main window.
    void rightClickAndDoubleClick()
    {
        Fixture f;
        frmMain& w = f.openMain();
        w.showDesktop(true);
        frmDesktop* overlay = w.desktopWindow();
        QVERIFY(!w.isVisible());

        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20),
                                    overlay->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(overlay, &menuEvent);
        QTRY_VERIFY(w.popupMenu()->isVisible());
        w.popupMenu()->hide();

        QTest::mouseDClick(overlay, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QVERIFY(w.isVisible());
        QVERIFY(overlay->isVisible());
    }

    // A place that cannot be written is said once, not after every drag.
    void unwritablePlaceIsReportedOnce()
    {
        Fixture f;
        frmMain& w = f.openMain();
        w.showDesktop(true);
        frmDesktop* overlay = w.desktopWindow();
        // A folder where the file should be: it can be neither read nor replaced.
        QVERIFY(QDir().mkpath(f.settings.SettingsPath));
        QSignalSpy chosen(overlay, &frmDesktop::placeChosen);
        drag(*overlay, QPoint(30, 30), 50, 0);
        QVERIFY(chosen.wait(2000));
        QCOMPARE(f.prompt.asked.size(), 1);
        QVERIFY(f.prompt.asked.front().text.contains(u"desktop overlay"_s));
        drag(*overlay, QPoint(30, 30), 50, 0);
        QVERIFY(chosen.wait(2000));
        QCOMPARE(f.prompt.asked.size(), 1);
    }

    // Exit closes the overlay with the other windows.
    void exitClosesTheOverlay()
    {
        Fixture f;
        frmMain& w = f.openMain();
        w.showDesktop(true);
        QPointer<frmDesktop> overlay = w.desktopWindow();
        w.exitProgram();
        QVERIFY(overlay.isNull() || !overlay->isVisible());
    }
};

QTEST_MAIN(DesktopOverlayTest)
#include "tst_desktopoverlay.moc"
