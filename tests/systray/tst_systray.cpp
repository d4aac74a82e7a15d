// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// SysTray against a real bound window (offscreen): the routing of the icon's
// mouse messages, minimise and restore, and what reaches the tray host.
#include "SysTrayObject.h"
#include "TrayHost.h"
#include "TrayMessage.h"
#include "frmInternal.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace nwsystray;
using namespace Qt::StringLiterals;

namespace {

// Records the events of a SysTray, and each popup of a menu, in order.
class EventLog
{
public:
    EventLog(SysTray& tray, QMenu* menu)
    {
        QObject::connect(&tray, &SysTray::MouseDown, &m_context,
                         [this](int b) { m_lines << QStringLiteral("MouseDown(%1)").arg(b); });
        QObject::connect(&tray, &SysTray::MouseUp, &m_context,
                         [this](int b) { m_lines << QStringLiteral("MouseUp(%1)").arg(b); });
        QObject::connect(&tray, &SysTray::MouseMove, &m_context,
                         [this] { m_lines << QStringLiteral("MouseMove"); });
        QObject::connect(&tray, &SysTray::Click, &m_context,
                         [this](int b) { m_lines << QStringLiteral("Click(%1)").arg(b); });
        QObject::connect(&tray, &SysTray::DblClick, &m_context,
                         [this](int b) { m_lines << QStringLiteral("DblClick(%1)").arg(b); });
        QObject::connect(&tray, &SysTray::Minimize, &m_context,
                         [this] { m_lines << QStringLiteral("Minimize"); });
        QObject::connect(&tray, &SysTray::Restore, &m_context,
                         [this] { m_lines << QStringLiteral("Restore"); });
        if (menu)
            watch(menu);
    }

    // Logs "popup" when the menu opens and closes it again at once, so that
    // the popup's nested event loop ends.
    void watch(QMenu* menu)
    {
        QObject::connect(menu, &QMenu::aboutToShow, &m_context, [this, menu] {
            m_lines << QStringLiteral("popup");
            QTimer::singleShot(0, menu, &QMenu::close);
        });
    }

    QStringList take() { return std::exchange(m_lines, {}); }

private:
    QObject m_context;
    QStringList m_lines;
};

// A message of tray's icon, as its host connection delivers it to window.
void sendTrayMessage(const SysTray& tray, QWidget* window, int lParam)
{
    TrayMessageEvent event(&tray.host(), lParam);
    QCoreApplication::sendEvent(window, &event);
}

// Lets the window system catch up with state changes made so far, so that
// its late reports do not arrive in the middle of the case under test.
void settle()
{
    QCoreApplication::processEvents();
}

QIcon solidIcon(const QColor& color)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

class TestSysTray : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createsWithDefaults();
    void dispatchTable_data();
    void dispatchTable();
    void doubleClickSequenceFromHost();
    void windowMouseMoveIsNoTrayMessage();
    void popupStyleFallsBackWithoutMenu();
    void formMinimizeOnVisibleFormRaisesMinimizeTwice();
    void hideFormWhenMinRestoresSavedState();
    void hideTrayWhenNotMin();
    void visibleToSameValueDoesNothing();
    void setForm();
    void wrongKindsAreRefused();
    void missingIconIsAnError();
    void tipIsCut_data();
    void tipIsCut();
    void onlyChangesReachTheHost();
    void activationMapping_data();
    void activationMapping();
    void aboutWindow();
    void eachIconGetsOnlyItsOwnMessages();
    void menuIsExportedForRightButtonStyles_data();
    void menuIsExportedForRightButtonStyles();

private:
    std::unique_ptr<QWidget> m_form;
    std::unique_ptr<QMenu> m_menu;
};

void TestSysTray::init()
{
    m_form = std::make_unique<QWidget>();
    m_form->setObjectName(QStringLiteral("frmOwner"));
    m_form->resize(200, 100);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(QStringLiteral("Exit"));
}

void TestSysTray::cleanup()
{
    m_menu.reset();
    m_form.reset();
}

void TestSysTray::createsWithDefaults()
{
    SysTray tray;
    QCOMPARE(tray.persistent(), true);
    QCOMPARE(tray.popupStyle(), int(stOnRightUp));
    QCOMPARE(tray.restoreFromTrayOn(), int(stOnLeftDblClick));
    QCOMPARE(tray.trayFormStyle(), int(stNormal));
    QCOMPARE(tray.visible(), false);
    QVERIFY(tray.trayTip().isEmpty());
    QCOMPARE(tray.form()->objectName(), QStringLiteral("frmInternal"));
    auto* menu = qobject_cast<QMenu*>(tray.popupMenu());
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("mPopup"));
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("About"));
    QVERIFY(!tray.icon().isNull());

    // The taskbar watch is shared: stopping it for one stops it for all.
    SysTray other;
    other.setPersistent(false);
    QCOMPARE(tray.persistent(), false);
    tray.setPersistent(true);
    QCOMPARE(other.persistent(), true);
}

void TestSysTray::dispatchTable_data()
{
    QTest::addColumn<int>("lParam");
    QTest::addColumn<bool>("inRestoreSet");
    QTest::addColumn<bool>("inPopupStyle");
    QTest::addColumn<QStringList>("expected");

    struct Row
    {
        const char* name;
        int lParam;
        QStringList steps; // with the row's bit in both sets
    };
    const QList<Row> rows = {
        {"left down", WM_LBUTTONDOWN, {u"Restore"_s, u"MouseDown(1)"_s, u"popup"_s}},
        {"left up", WM_LBUTTONUP, {u"Restore"_s, u"MouseUp(1)"_s, u"Click(1)"_s, u"popup"_s}},
        {"left double", WM_LBUTTONDBLCLK, {u"Restore"_s, u"popup"_s, u"DblClick(1)"_s}},
        {"right down", WM_RBUTTONDOWN, {u"Restore"_s, u"MouseDown(2)"_s, u"popup"_s}},
        {"right up", WM_RBUTTONUP, {u"Restore"_s, u"MouseUp(2)"_s, u"Click(2)"_s, u"popup"_s}},
        {"right double", WM_RBUTTONDBLCLK, {u"Restore"_s, u"DblClick(2)"_s, u"popup"_s}},
        {"middle down", WM_MBUTTONDOWN, {u"Restore"_s, u"MouseDown(4)"_s, u"popup"_s}},
        {"middle up", WM_MBUTTONUP, {u"Restore"_s, u"MouseUp(4)"_s, u"Click(4)"_s, u"popup"_s}},
        {"middle double", WM_MBUTTONDBLCLK, {u"Restore"_s, u"DblClick(4)"_s, u"popup"_s}},
    };
    for (const Row& row : rows) {
        for (bool restore : {true, false}) {
            for (bool popup : {true, false}) {
                QStringList expected = row.steps;
                if (!restore)
                    expected.removeAll(QStringLiteral("Restore"));
                if (!popup)
                    expected.removeAll(QStringLiteral("popup"));
                QTest::addRow("%s, %s restore, %s popup", row.name, restore ? "with" : "no",
                              popup ? "with" : "no")
                    << row.lParam << restore << popup << expected;
            }
        }
    }
    QTest::newRow("move") << int(WM_MOUSEMOVE) << true << true << QStringList{u"MouseMove"_s};
    QTest::newRow("unknown message") << 0x20A << true << true << QStringList{};
}

void TestSysTray::dispatchTable()
{
    QFETCH(int, lParam);
    QFETCH(bool, inRestoreSet);
    QFETCH(bool, inPopupStyle);
    QFETCH(QStringList, expected);

    SysTray tray;
    tray.setForm(m_form.get());
    tray.setPopupMenu(m_menu.get());
    tray.setVisible(true);
    QVERIFY(tray.visible());
    // The row's bit alone decides: every other bit is set in the other case.
    const int bit = [lParam] {
        switch (lParam) {
        case WM_LBUTTONDOWN:
            return int(stOnLeftDown);
        case WM_LBUTTONUP:
            return int(stOnLeftUp);
        case WM_LBUTTONDBLCLK:
            return int(stOnLeftDblClick);
        case WM_RBUTTONDOWN:
            return int(stOnRightDown);
        case WM_RBUTTONUP:
            return int(stOnRightUp);
        case WM_RBUTTONDBLCLK:
            return int(stOnRightDblClick);
        case WM_MBUTTONDOWN:
            return int(stOnMiddleDown);
        case WM_MBUTTONUP:
            return int(stOnMiddleUp);
        case WM_MBUTTONDBLCLK:
            return int(stOnMiddleDblClick);
        default:
            return 0;
        }
    }();
    tray.setRestoreFromTrayOn(inRestoreSet ? bit : (stOnAllClickEvents & ~bit));
    tray.setPopupStyle(inPopupStyle ? bit : (stOnAllClickEvents & ~bit));
    m_form->setWindowState(Qt::WindowMinimized);
    settle();

    EventLog log(tray, m_menu.get());
    sendTrayMessage(tray, m_form.get(), lParam);
    QCOMPARE(log.take(), expected);
    const bool restored = expected.contains(QStringLiteral("Restore"));
    QCOMPARE(bool(m_form->windowState() & Qt::WindowMinimized), !restored);
}

void TestSysTray::doubleClickSequenceFromHost()
{
    // A desktop that reports each press and release gives a double click as
    // down, up, double, up; a minimised window comes back before the menu.
    SysTray tray;
    tray.setForm(m_form.get());
    tray.setPopupMenu(m_menu.get());
    tray.setPopupStyle(stOnLeftDblClick);
    tray.setVisible(true);
    m_form->setWindowState(Qt::WindowMinimized);
    settle();
    EventLog log(tray, m_menu.get());
    for (int lParam : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        sendTrayMessage(tray, m_form.get(), lParam);
    QCOMPARE(log.take(), (QStringList{u"MouseDown(1)"_s, u"MouseUp(1)"_s, u"Click(1)"_s, u"Restore"_s,
                                      u"popup"_s, u"DblClick(1)"_s, u"MouseUp(1)"_s, u"Click(1)"_s}));
    QVERIFY(!(m_form->windowState() & Qt::WindowMinimized));
}

void TestSysTray::windowMouseMoveIsNoTrayMessage()
{
    // A move over the window at x 512, y 0 once passed for a tray message.
    SysTray tray;
    tray.setForm(m_form.get()); // clears the popup menu
    tray.setVisible(true);
    m_form->resize(600, 100);
    EventLog log(tray, nullptr);
    for (int x = 512; x <= 521; ++x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 0), m_form->mapToGlobal(QPointF(x, 0)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_form.get(), &move);
    }
    QVERIFY(log.take().isEmpty());
    QCOMPARE(tray.popupStyle(), int(stOnRightUp)); // untouched: no tray message was seen
}

void TestSysTray::popupStyleFallsBackWithoutMenu()
{
    SysTray tray;
    tray.setForm(m_form.get());
    QCOMPARE(tray.popupMenu(), nullptr);
    tray.setVisible(true);
    EventLog log(tray, m_menu.get());

    sendTrayMessage(tray, m_form.get(), WM_RBUTTONUP);
    QCOMPARE(tray.popupStyle(), int(stNone));
    QCOMPARE(log.take(), (QStringList{u"MouseUp(2)"_s, u"Click(2)"_s}));

    // Setting a menu does not bring the style back; setting the style does.
    tray.setPopupMenu(m_menu.get());
    sendTrayMessage(tray, m_form.get(), WM_RBUTTONUP);
    QCOMPARE(log.take(), (QStringList{u"MouseUp(2)"_s, u"Click(2)"_s}));
    tray.setPopupStyle(stOnRightUp);
    sendTrayMessage(tray, m_form.get(), WM_RBUTTONUP);
    QCOMPARE(log.take(), (QStringList{u"MouseUp(2)"_s, u"Click(2)"_s, u"popup"_s}));
}

void TestSysTray::formMinimizeOnVisibleFormRaisesMinimizeTwice()
{
    SysTray tray;
    tray.setForm(m_form.get());
    tray.setTrayFormStyle(stHideTrayWhenNotMin);
    QSignalSpy minimize(&tray, &SysTray::Minimize);

    tray.FormMinimize();
    // Minimising makes the window report the change at once, which minimises
    // again from inside the first call.
    QCOMPARE(minimize.count(), 2);
    QVERIFY(m_form->windowState() & Qt::WindowMinimized);
    QVERIFY(tray.visible());
    // Added once: the picture and the show, nothing more.
    QCOMPARE(tray.host().messagesSent(), 2);
}

void TestSysTray::hideFormWhenMinRestoresSavedState()
{
    SysTray tray;
    m_form->setWindowState(Qt::WindowMaximized);
    tray.setForm(m_form.get());
    tray.setPopupMenu(m_menu.get());
    tray.setTrayFormStyle(stHideFormWhenMin);
    tray.setVisible(true);

    tray.FormMinimize();
    QVERIFY(!m_form->isVisible());

    // Restoring from the tray brings the window back maximised.
    sendTrayMessage(tray, m_form.get(), WM_LBUTTONDBLCLK);
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_form->windowState(), Qt::WindowMaximized);

    // Hidden but not minimised: the double click restores nothing.
    m_form->hide();
    QSignalSpy restore(&tray, &SysTray::Restore);
    sendTrayMessage(tray, m_form.get(), WM_LBUTTONDBLCLK);
    QCOMPARE(restore.count(), 0);
    QVERIFY(!m_form->isVisible());
}

void TestSysTray::hideTrayWhenNotMin()
{
    SysTray tray;
    tray.setForm(m_form.get());
    tray.setTrayFormStyle(stHideTrayWhenNotMin);
    QCOMPARE(tray.host().messagesSent(), 0);

    // The icon may only show while the window is hidden.
    tray.setVisible(true);
    QVERIFY(!tray.visible());
    QCOMPARE(tray.host().messagesSent(), 0);

    tray.FormMinimize();
    QVERIFY(tray.visible());
    QVERIFY(tray.host().isShown());

    QSignalSpy restore(&tray, &SysTray::Restore);
    tray.FormRestore();
    QCOMPARE(restore.count(), 1);
    QVERIFY(!(m_form->windowState() & Qt::WindowMinimized));
    QVERIFY(!tray.visible());
    QVERIFY(!tray.host().isShown());

    // Choosing the style while the window shows takes a shown icon away.
    tray.setTrayFormStyle(stNormal);
    tray.setVisible(true);
    QVERIFY(tray.host().isShown());
    tray.setTrayFormStyle(stHideTrayWhenNotMin);
    QVERIFY(!tray.visible());
    QVERIFY(!tray.host().isShown());
}

void TestSysTray::visibleToSameValueDoesNothing()
{
    SysTray tray;
    tray.setForm(m_form.get());
    tray.setVisible(true);
    const int sent = tray.host().messagesSent();
    tray.setVisible(true);
    QCOMPARE(tray.host().messagesSent(), sent);

    EventLog log(tray, nullptr);
    sendTrayMessage(tray, m_form.get(), WM_MOUSEMOVE);
    QCOMPARE(log.take(), QStringList{u"MouseMove"_s});

    tray.setVisible(false);
    tray.setVisible(false);
    QCOMPARE(tray.host().messagesSent(), sent + 1);
    // The hook is gone with the icon.
    sendTrayMessage(tray, m_form.get(), WM_MOUSEMOVE);
    QVERIFY(log.take().isEmpty());
}

void TestSysTray::setForm()
{
    SysTray tray;
    tray.setForm(m_form.get());
    tray.setPopupMenu(m_menu.get());
    QCOMPARE(tray.form(), m_form.get());

    // Windows are told apart by name: a namesake changes nothing.
    QWidget namesake;
    namesake.setObjectName(m_form->objectName());
    tray.setForm(&namesake);
    QCOMPARE(tray.form(), m_form.get());
    QCOMPARE(tray.popupMenu(), m_menu.get());

    // Unnamed windows are told apart by identity, not taken for namesakes.
    QWidget unnamedA;
    QWidget unnamedB;
    tray.setForm(&unnamedA);
    QCOMPARE(tray.form(), &unnamedA);
    QCOMPARE(tray.popupMenu(), nullptr);
    tray.setForm(&unnamedB);
    QCOMPARE(tray.form(), &unnamedB);

    // Nothing binds the internal window again.
    tray.setForm(nullptr);
    QCOMPARE(tray.form()->objectName(), QStringLiteral("frmInternal"));

    // A window that its owner deletes falls back to the internal one.
    {
        QWidget shortLived;
        shortLived.setObjectName(QStringLiteral("frmShort"));
        tray.setForm(&shortLived);
    }
    QCOMPARE(tray.form()->objectName(), QStringLiteral("frmInternal"));
}

void TestSysTray::wrongKindsAreRefused()
{
    SysTray tray;
    tray.setPopupMenu(m_menu.get());

    QObject notAMenu;
    tray.setPopupMenu(&notAMenu);
    QCOMPARE(tray.lastError().number, int(stErrTypeMismatch));
    QCOMPARE(tray.popupMenu(), m_menu.get());

    QLabel child(m_form.get());
    tray.setForm(&child);
    QCOMPARE(tray.lastError().number, int(stErrTypeMismatch));
    QCOMPARE(tray.form()->objectName(), QStringLiteral("frmInternal"));

    // The next call starts clean.
    tray.setPopupMenu(nullptr);
    QVERIFY(!tray.lastError());
    QCOMPARE(tray.popupMenu(), nullptr);
}

void TestSysTray::missingIconIsAnError()
{
    SysTray tray;
    tray.setForm(m_form.get());
    tray.setIcon(QIcon());
    QVERIFY(!tray.lastError()); // hidden: only the property changes
    tray.setVisible(true);
    QCOMPARE(tray.lastError().number, int(stErrInvalidPicture));
    QVERIFY(!tray.visible());
    QCOMPARE(tray.host().messagesSent(), 0);
    EventLog log(tray, nullptr);
    sendTrayMessage(tray, m_form.get(), WM_MOUSEMOVE);
    QVERIFY(log.take().isEmpty()); // no hook either

    tray.setIcon(solidIcon(Qt::red));
    tray.setVisible(true);
    QVERIFY(tray.visible());
    tray.setIcon(QIcon());
    QCOMPARE(tray.lastError().number, int(stErrInvalidPicture));
}

void TestSysTray::tipIsCut_data()
{
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("shown");

    const QString a63(63, u'a');
    QTest::newRow("short") << QStringLiteral("Today 1.2 MB") << QStringLiteral("Today 1.2 MB");
    QTest::newRow("exactly 63 bytes") << a63 << a63;
    QTest::newRow("70 ascii") << QString(70, u'x') << QString(63, u'x');
    // "é" takes two bytes: the one that would straddle byte 63 is dropped whole.
    QTest::newRow("two-byte char across the cut")
        << QString(62, u'a') + QStringLiteral("éb") << QString(62, u'a');
    QTest::newRow("two-byte chars only") << QString(40, u'é') << QString(31, u'é');
    QTest::newRow("four-byte char across the cut")
        << QString(61, u'a') + QString::fromUtf8("\xF0\x9F\x93\xB6") << QString(61, u'a');
    QTest::newRow("empty") << QString() << QString();
}

void TestSysTray::tipIsCut()
{
    QFETCH(QString, tip);
    QFETCH(QString, shown);

    SysTray tray;
    tray.setForm(m_form.get());
    tray.setVisible(true);
    tray.setTrayTip(tip);
    QCOMPARE(tray.trayTip(), tip);
    QVERIFY(tray.record().szTip.size() <= kTipBytes);
    QCOMPARE(QString::fromUtf8(tray.record().szTip), shown);
    QCOMPARE(tray.host().shownTip(), shown);
}

void TestSysTray::onlyChangesReachTheHost()
{
    SysTray tray;
    tray.setForm(m_form.get());

    // While hidden nothing is sent; the add takes the values set meanwhile.
    tray.setTrayTip(QStringLiteral("Today 1 MB"));
    tray.setIcon(solidIcon(Qt::green));
    QCOMPARE(tray.host().messagesSent(), 0);
    tray.setVisible(true);
    QCOMPARE(tray.host().messagesSent(), 3); // picture, tip, show
    QCOMPARE(tray.host().shownTip(), QStringLiteral("Today 1 MB"));
    QCOMPARE(tray.record().uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);

    // The owner sets both four times a second; unchanged values cost nothing,
    // even when the picture is a new object with the same image.
    for (int tick = 0; tick < 40; ++tick) {
        tray.setTrayTip(QStringLiteral("Today 1 MB"));
        tray.setIcon(solidIcon(Qt::green));
    }
    QCOMPARE(tray.host().messagesSent(), 3);

    tray.setTrayTip(QStringLiteral("Today 2 MB"));
    QCOMPARE(tray.host().messagesSent(), 4);
    QCOMPARE(tray.record().uFlags, NIF_TIP);
    tray.setIcon(solidIcon(Qt::blue));
    QCOMPARE(tray.host().messagesSent(), 5);
    QCOMPARE(tray.record().uFlags, NIF_ICON);
}

void TestSysTray::activationMapping_data()
{
    QTest::addColumn<QList<int>>("reasons");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<int>>("expected");

    const int trigger = QSystemTrayIcon::Trigger;
    // A single activation is the host's "open": a click and a double click.
    const QList<int> opening{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    QTest::newRow("one activation opens as a double click")
        << QList<int>{trigger} << QList<int>{1000} << opening;
    QTest::newRow("the second activation of a double click is not a second opening")
        << QList<int>{trigger, trigger} << QList<int>{1000, 1400} << opening;
    QTest::newRow("two activations too far apart open twice")
        << QList<int>{trigger, trigger} << QList<int>{1000, 1401} << opening + opening;
    QTest::newRow("third activation starts a new click")
        << QList<int>{trigger, trigger, trigger} << QList<int>{1000, 1100, 1200} << opening + opening;
    QTest::newRow("context") << QList<int>{int(QSystemTrayIcon::Context)} << QList<int>{0}
                             << QList<int>{WM_RBUTTONDOWN, WM_RBUTTONUP};
    QTest::newRow("middle") << QList<int>{int(QSystemTrayIcon::MiddleClick)} << QList<int>{0}
                            << QList<int>{WM_MBUTTONDOWN, WM_MBUTTONUP};
    QTest::newRow("a context click between two activations leaves them one double click")
        << QList<int>{trigger, int(QSystemTrayIcon::Context), trigger} << QList<int>{1000, 1100, 1200}
        << opening + QList<int>{WM_RBUTTONDOWN, WM_RBUTTONUP};
    QTest::newRow("a host that reports the double click itself")
        << QList<int>{trigger, int(QSystemTrayIcon::DoubleClick)} << QList<int>{1000, 1100}
        << opening + QList<int>{WM_LBUTTONDBLCLK, WM_LBUTTONUP};
}

void TestSysTray::activationMapping()
{
    QFETCH(QList<int>, reasons);
    QFETCH(QList<int>, times);
    QFETCH(QList<int>, expected);

    ActivationMapper mapper;
    QList<int> messages;
    for (qsizetype i = 0; i < reasons.size(); ++i)
        messages += mapper.messagesFor(static_cast<QSystemTrayIcon::ActivationReason>(reasons.at(i)),
                                       times.at(i), 400);
    QCOMPARE(messages, expected);
}

void TestSysTray::aboutWindow()
{
    SysTray tray;
    // With the defaults a right-button release pops up "About"; choosing it
    // shows the About window, and Ok hides it.
    auto* menu = qobject_cast<QMenu*>(tray.popupMenu());
    QVERIFY(menu);
    QWidget* about = qobject_cast<QWidget*>(tray.form());
    QVERIFY(about);
    QVERIFY(!about->isVisible());
    QObject context;
    connect(menu, &QMenu::aboutToShow, &context, [menu] {
        QTimer::singleShot(0, menu, [menu] { menu->actions().first()->trigger(); });
        QTimer::singleShot(0, menu, &QMenu::close);
    });
    tray.setVisible(true);
    sendTrayMessage(tray, about, WM_RBUTTONUP);
    QTRY_VERIFY(about->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("About nwSystray"));
    auto* label = about->findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(label && !label->text().isEmpty());
    auto* ok = about->findChild<QPushButton*>(QStringLiteral("cmdOk"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("&Ok"));
    ok->click();
    QVERIFY(!about->isVisible());

    tray.ShowAbout();
    QVERIFY(about->isVisible());
    about->hide();
}

void TestSysTray::eachIconGetsOnlyItsOwnMessages()
{
    // Two icons bound to two windows: each host connection delivers its
    // clicks to its own window, and only that icon reacts, also after a third
    // icon came and went (a process-wide hook target once handed everything
    // to the newest icon, and to nobody once that one was deleted).
    QWidget second;
    second.setObjectName(QStringLiteral("frmSecond"));
    SysTray first;
    first.setForm(m_form.get());
    first.setVisible(true);
    SysTray other;
    other.setForm(&second);
    other.setVisible(true);
    EventLog firstLog(first, nullptr);
    EventLog otherLog(other, nullptr);

    auto check = [&] {
        first.host().deliver(WM_LBUTTONUP);
        QCOMPARE(firstLog.take(), (QStringList{u"MouseUp(1)"_s, u"Click(1)"_s}));
        QVERIFY(otherLog.take().isEmpty());
        other.host().deliver(WM_MBUTTONUP);
        QCOMPARE(otherLog.take(), (QStringList{u"MouseUp(4)"_s, u"Click(4)"_s}));
        QVERIFY(firstLog.take().isEmpty());
    };
    check();
    if (QTest::currentTestFailed())
        return;
    {
        // A third icon bound to the first one's window sees neither's clicks.
        SysTray third;
        third.setForm(m_form.get());
        third.setVisible(true);
        EventLog thirdLog(third, nullptr);
        check();
        QVERIFY(thirdLog.take().isEmpty());
        third.host().deliver(WM_LBUTTONUP);
        QCOMPARE(thirdLog.take(), (QStringList{u"MouseUp(1)"_s, u"Click(1)"_s}));
        QVERIFY(firstLog.take().isEmpty());
        third.setVisible(false);
    }
    check();
}

void TestSysTray::menuIsExportedForRightButtonStyles_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("exported");
    QTest::newRow("right button up") << int(stOnRightUp) << true;
    QTest::newRow("right button down") << int(stOnRightDown) << true;
    QTest::newRow("right double click") << int(stOnRightDblClick) << true;
    QTest::newRow("right among others") << int(stOnLeftUp | stOnRightUp) << true;
    QTest::newRow("left and middle only") << int(stOnLeftUp | stOnLeftDblClick | stOnMiddleUp) << false;
    QTest::newRow("none") << int(stNone) << false;
}

void TestSysTray::menuIsExportedForRightButtonStyles()
{
    // Hosts that draw the menu themselves get the menu a right click pops up.
    QFETCH(int, style);
    QFETCH(bool, exported);
    SysTray tray;
    tray.setForm(m_form.get());
    tray.setPopupMenu(m_menu.get());
    tray.setPopupStyle(style);
    tray.setVisible(true);
    QCOMPARE(tray.host().exportedMenu(), exported ? m_menu.get() : nullptr);

    // A new window clears the menu, and with it the exported one.
    QWidget other;
    other.setObjectName(QStringLiteral("frmOther"));
    tray.setVisible(false);
    tray.setForm(&other);
    QCOMPARE(tray.host().exportedMenu(), nullptr);
    tray.setPopupMenu(m_menu.get());
    QCOMPARE(tray.host().exportedMenu(), exported ? m_menu.get() : nullptr);
    tray.setPopupMenu(nullptr);
    QCOMPARE(tray.host().exportedMenu(), nullptr);
}

QTEST_MAIN(TestSysTray)
#include "tst_systray.moc"
