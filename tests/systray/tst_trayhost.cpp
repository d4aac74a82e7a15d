// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tray icon component against a real tray host on a private X server:
// trayer (XEmbed) or xfce4-panel (StatusNotifierItem over a private session
// bus), as tests/tools/xsession.sh provides them through FT_TRAY_HOST.
#include <nwsystray/SysTrayLoader.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

using namespace nwsystray;
using namespace Qt::StringLiterals;

namespace {

const QString kPluginDir = QStringLiteral(FT_BIN_DIR "/nwsystray");

QMetaMethod signalByName(const QObject* object, const char* signature)
{
    const QMetaObject* meta = object->metaObject();
    return meta->method(meta->indexOfSignal(QMetaObject::normalizedSignature(signature).constData()));
}

// Runs a helper program while this process goes on serving its event loop
// (the tray icon answers D-Bus calls from here). Bounded.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr, int msecTimeout = 15000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return {};
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < msecTimeout)
        QTest::qWait(10);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString dbusSend(const QStringList& args)
{
    return run(u"dbus-send"_s, QStringList{u"--session"_s, u"--print-reply=literal"_s} + args);
}

QStringList registeredItems()
{
    const QString reply =
        dbusSend({u"--dest=org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
                  u"org.freedesktop.DBus.Properties.Get"_s, u"string:org.kde.StatusNotifierWatcher"_s,
                  u"string:RegisteredStatusNotifierItems"_s});
    QStringList items;
    const QString list = reply.section(u"array ["_s, 1).section(u']', 0, 0);
    for (const QString& word : list.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts))
        items << word;
    return items;
}

// The registered items that answer. The watcher may list an icon that was
// hidden for a while: Qt takes the item's object off the bus but keeps the
// connection the watcher knows it by.
QStringList liveItems()
{
    QStringList items;
    for (const QString& item : registeredItems()) {
        const qsizetype slash = item.indexOf(u'/');
        const QString service = slash < 0 ? item : item.left(slash);
        const QString path = slash < 0 ? u"/StatusNotifierItem"_s : item.mid(slash);
        int exitCode = -1;
        run(u"dbus-send"_s,
            {u"--session"_s, u"--print-reply"_s, u"--dest="_s + service, path,
             u"org.freedesktop.DBus.Properties.Get"_s, u"string:org.kde.StatusNotifierItem"_s,
             u"string:Id"_s},
            &exitCode);
        if (exitCode == 0)
            items << item;
    }
    return items;
}

// The item's tool tip title, read from the item as the tray host reads it.
QString itemToolTip(const QString& service, const QString& path)
{
    const QString reply = dbusSend({u"--dest="_s + service, path, u"org.freedesktop.DBus.Properties.Get"_s,
                                    u"string:org.kde.StatusNotifierItem"_s, u"string:ToolTip"_s});
    return reply;
}

QIcon pictureOf(const QColor& color)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Chooses an item of a menu the component pops up, by keyboard, once the menu
// is open. The keys go again while the menu stays open: a popup that has not
// taken the keyboard yet loses them, and a menu left open would hold the test
// inside its event loop for good.
class MenuChooser
{
public:
    MenuChooser(QStringList keys, const QMenu* only = nullptr) : m_keys(std::move(keys)), m_only(only)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
        m_timer.start(100);
    }

    // Whether the keys were sent at least once.
    bool sent() const { return m_sent > 0; }

private:
    void tick()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || (m_only && menu != m_only))
            return;
        if (m_sent > 0 && m_since.elapsed() < 1000)
            return;
        ++m_sent;
        m_since.start();
        QProcess::startDetached(u"xdotool"_s, QStringList{u"key"_s, u"--delay"_s, u"50"_s} + m_keys);
    }

    QStringList m_keys;
    const QMenu* m_only;
    QTimer m_timer;
    QElapsedTimer m_since;
    int m_sent = 0;
};

QList<QWidget*> trayIconWindows()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys") && widget->isVisible())
            windows << widget;
    }
    return windows;
}

QWidget* trayIconWindow()
{
    const QList<QWidget*> windows = trayIconWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

// Where xfce4-panel draws the one item of its tray: the panel runs along the
// top with a separator filling its left part, so whatever is drawn in the
// right half of the panel is the icon.
QRect panelIconRect()
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, 400, 0, 400, 32).toImage();
    if (shot.isNull())
        return {};
    const QRgb background = shot.pixel(0, 0);
    QRect box;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            const int distance = qAbs(qRed(pixel) - qRed(background)) +
                                 qAbs(qGreen(pixel) - qGreen(background)) +
                                 qAbs(qBlue(pixel) - qBlue(background));
            if (distance > 60)
                box |= QRect(x + 400, y, 1, 1);
        }
    }
    return box;
}

void xdotool(const QStringList& args)
{
    run(u"xdotool"_s, args);
}

QPoint stable(const std::function<QPoint()>& reading)
{
    // A docked icon is placed provisionally for a moment: wait until two
    // readings 200 ms apart agree.
    QPoint previous(-1, -1);
    for (int attempt = 0; attempt < 60; ++attempt) {
        const QPoint now = reading();
        if (!now.isNull() && now == previous)
            return now;
        previous = now;
        QTest::qWait(200);
    }
    return {};
}

} // namespace

class TestTrayHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void xembedDocksAndPopsTheMenu();
    void xembedDoubleClick();
    void sniRegistersWithTip();
    void sniClicksOverDBus();
    void sniUnchangedValuesCostNothing();
    void sniRightClickShowsTheOwnersMenu();
    void eachIconGetsOnlyItsOwnClicks();
    void hostRestartBringsTheIconBack();

private:
    bool isXEmbed() const { return m_host == u"xembed"_s; }
    bool isSni() const { return m_host == u"sni"_s; }
    // Centre of the docked icon on the screen, once its position is stable.
    QPoint dockedIconCentre();
    QString sniItem(QString* path);

    QString m_host;
    QObject m_owner;
    QObject* m_tray = nullptr;
    ISysTray* m_typed = nullptr;
};

void TestTrayHost::initTestCase()
{
    m_host = qEnvironmentVariable("FT_TRAY_HOST");
    if (m_host.isEmpty())
        QSKIP("needs a tray host: run through tests/tools/xsession.sh");
    QString error;
    m_tray = loadSysTray(kPluginDir, &error, &m_owner);
    QVERIFY2(m_tray, qPrintable(error));
    m_typed = asSysTray(m_tray);
    QVERIFY(m_tray->setProperty("TrayTip", u"Flowtally tray test"_s));
    QVERIFY(m_tray->setProperty("Visible", true));
    QVERIFY(m_typed->visible());
}

void TestTrayHost::cleanupTestCase()
{
    if (m_tray)
        m_tray->setProperty("Visible", false);
}

QPoint TestTrayHost::dockedIconCentre()
{
    // Qt reports a provisional place for a moment after docking: wait until
    // two readings 100 ms apart agree and lie inside the tray along the top.
    QPoint previous(-1, -1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTest::qWait(100);
        QWidget* icon = trayIconWindow();
        if (!icon)
            continue;
        const QPoint centre = icon->mapToGlobal(icon->rect().center());
        if (centre == previous && centre.y() < 32 && centre.x() > 400)
            return centre;
        previous = centre;
    }
    return {};
}

QString TestTrayHost::sniItem(QString* path)
{
    // Right after a host restart the list can be empty or still hold the
    // entry of the old registration for a moment.
    QStringList items;
    for (int attempt = 0; attempt < 50 && items.size() != 1; ++attempt) {
        items = liveItems();
        if (items.size() != 1)
            QTest::qWait(100);
    }
    if (items.size() != 1)
        return {};
    // An entry is "service/path" or, from some hosts, the service alone.
    const QString entry = items.first();
    const qsizetype slash = entry.indexOf(u'/');
    *path = slash < 0 ? u"/StatusNotifierItem"_s : entry.mid(slash);
    return slash < 0 ? entry : entry.left(slash);
}

void TestTrayHost::xembedDocksAndPopsTheMenu()
{
    if (!isXEmbed())
        QSKIP("XEmbed host only");
    const QPoint centre = dockedIconCentre();
    QVERIFY2(!centre.isNull(), "the icon did not dock in the tray");

    // With the defaults a right-button release pops up the menu with "About";
    // it is chosen by keyboard once the menu is open.
    QSignalSpy click(m_tray, signalByName(m_tray, "Click(int)"));
    MenuChooser chooser({u"Down"_s, u"Return"_s});
    run(u"xdotool"_s,
        {u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y()), u"click"_s, u"3"_s});
    QTRY_VERIFY_WITH_TIMEOUT(chooser.sent(), 10000);
    QWidget* about = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((about = qobject_cast<QWidget*>(m_tray->property("Form").value<QObject*>())) &&
                                 about->isVisible(),
                             10000);
    QCOMPARE(about->windowTitle(), u"About nwSystray"_s);
    QCOMPARE(click.count(), 1);
    QCOMPARE(click.first().first().toInt(), int(stRightButton));
    about->hide();
}

void TestTrayHost::xembedDoubleClick()
{
    if (!isXEmbed())
        QSKIP("XEmbed host only");
    const QPoint centre = dockedIconCentre();
    QVERIFY(!centre.isNull());
    QSignalSpy down(m_tray, signalByName(m_tray, "MouseDown(int)"));
    QSignalSpy up(m_tray, signalByName(m_tray, "MouseUp(int)"));
    QSignalSpy dbl(m_tray, signalByName(m_tray, "DblClick(int)"));
    run(u"xdotool"_s, {u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y()), u"click"_s,
                       u"--repeat"_s, u"2"_s, u"--delay"_s, u"60"_s, u"1"_s});
    QTRY_COMPARE_WITH_TIMEOUT(dbl.count(), 1, 10000);
    QCOMPARE(dbl.first().first().toInt(), int(stLeftButton));
    // Press, release, double click, release: one press and two releases.
    QTRY_COMPARE(up.count(), 2);
    QCOMPARE(down.count(), 1);
}

void TestTrayHost::sniRegistersWithTip()
{
    if (!isSni())
        QSKIP("StatusNotifierItem host only");
    QString path;
    const QString service = sniItem(&path);
    QVERIFY2(!service.isEmpty(), qPrintable(registeredItems().join(u' ')));
    QTRY_VERIFY_WITH_TIMEOUT(itemToolTip(service, path).contains(u"Flowtally tray test"_s), 5000);

    // A long tip reaches the host cut to what the icon's record holds.
    const QString longValue = u"Today: "_s + QString(80, u'x');
    m_typed->setTrayTip(longValue);
    QTRY_VERIFY_WITH_TIMEOUT(itemToolTip(service, path).contains(longValue.left(63)), 5000);
    QVERIFY(!itemToolTip(service, path).contains(longValue.left(64)));
    m_typed->setTrayTip(u"Flowtally tray test"_s);
}

void TestTrayHost::sniClicksOverDBus()
{
    if (!isSni())
        QSKIP("StatusNotifierItem host only");
    // No menu in the way of the clicks. The icon then hands over no menu
    // either, which takes a new registration: look the item up afterwards.
    m_typed->setPopupStyle(stNone);
    QString path;
    const QString service = sniItem(&path);
    QVERIFY(!service.isEmpty());

    QSignalSpy click(m_tray, signalByName(m_tray, "Click(int)"));
    QSignalSpy dbl(m_tray, signalByName(m_tray, "DblClick(int)"));
    const QStringList target{u"--session"_s, u"--print-reply"_s, u"--dest="_s + service, path};
    auto call = [&](const QString& member) {
        return QStringList(target) << u"org.kde.StatusNotifierItem."_s + member << u"int32:700"_s
                                   << u"int32:20"_s;
    };

    // One activation (the host's single left click) opens as a double click does.
    run(u"dbus-send"_s, call(u"Activate"_s));
    QTRY_COMPARE_WITH_TIMEOUT(dbl.count(), 1, 5000);
    QCOMPARE(dbl.takeFirst().first().toInt(), int(stLeftButton));
    // Its releases are clicks, as those of a double click on any tray are.
    QCOMPARE(click.count(), 2);
    QCOMPARE(click.takeFirst().first().toInt(), int(stLeftButton));
    QCOMPARE(click.takeFirst().first().toInt(), int(stLeftButton));
    QTest::qWait(QApplication::doubleClickInterval() + 100);

    run(u"dbus-send"_s, call(u"SecondaryActivate"_s));
    QTRY_COMPARE_WITH_TIMEOUT(click.count(), 1, 5000);
    QCOMPARE(click.takeFirst().first().toInt(), int(stMiddleButton));

    run(u"dbus-send"_s, call(u"ContextMenu"_s));
    QTRY_COMPARE_WITH_TIMEOUT(click.count(), 1, 5000);
    QCOMPARE(click.takeFirst().first().toInt(), int(stRightButton));
    QCOMPARE(dbl.count(), 0);

    // Two activations in quick succession (the host's double click) open
    // once, not twice. Wait out the double-click interval first so the
    // earlier activation does not pair up.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    const QString twice =
        u"dbus-send "_s + call(u"Activate"_s).join(u' ') + u"; dbus-send "_s + call(u"Activate"_s).join(u' ');
    run(u"sh"_s, {u"-c"_s, twice});
    QTRY_COMPARE_WITH_TIMEOUT(dbl.count(), 1, 5000);
    QCOMPARE(dbl.first().first().toInt(), int(stLeftButton));
    QVERIFY(!dbl.wait(QApplication::doubleClickInterval() + 200));
    QCOMPARE(dbl.count(), 1);
    m_typed->setPopupStyle(stOnRightUp);
}

void TestTrayHost::sniUnchangedValuesCostNothing()
{
    if (!isSni())
        QSKIP("StatusNotifierItem host only");
    QString path;
    const QString service = sniItem(&path);
    QVERIFY(!service.isEmpty());
    QString sender = service;
    if (!service.startsWith(u':'))
        sender = dbusSend({u"--dest=org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                           u"org.freedesktop.DBus.GetNameOwner"_s, u"string:"_s + service})
                     .trimmed();
    QVERIFY2(sender.startsWith(u':'), qPrintable(sender));

    // Every message the icon's connection sends, as the bus sees it.
    QProcess monitor;
    monitor.start(u"dbus-monitor"_s, {u"--session"_s, u"sender='%1'"_s.arg(sender)});
    QVERIFY(monitor.waitForStarted(5000));
    QByteArray seen;
    auto messages = [&] {
        seen += monitor.readAllStandardOutput();
        static const QRegularExpression head(u"^(signal|method call|method return|error) "_s,
                                             QRegularExpression::MultilineOption);
        return QString::fromUtf8(seen).count(head);
    };
    // A change must show up: that proves the monitor is listening.
    int probe = 0;
    QElapsedTimer timer;
    timer.start();
    while (messages() == 0 && timer.elapsed() < 10000) {
        m_typed->setTrayTip(u"probe %1"_s.arg(++probe));
        QTest::qWait(200);
    }
    QVERIFY2(messages() > 0, "the bus monitor saw no change of the tip");

    const QIcon picture = pictureOf(Qt::darkGreen);
    m_typed->setTrayTip(u"Today: 1.2 MB"_s);
    m_typed->setIcon(picture);
    // Let the host finish reading the new values.
    int before = -1;
    for (int i = 0; i < 50 && before != messages(); ++i) {
        before = messages();
        QTest::qWait(300);
    }

    // The program sets icon and tip four times a second; with unchanged
    // values nothing may reach the host.
    const int seconds = qEnvironmentVariableIsSet("FT_TRAY_IDLE_SECONDS")
                            ? qEnvironmentVariableIntValue("FT_TRAY_IDLE_SECONDS")
                            : 3;
    QTimer ticker;
    int ticks = 0;
    connect(&ticker, &QTimer::timeout, this, [&] {
        ++ticks;
        m_typed->setTrayTip(u"Today: 1.2 MB"_s);
        m_typed->setIcon(ticks % 2 ? picture : pictureOf(Qt::darkGreen)); // same image, new object
    });
    ticker.start(250);
    QTest::qWait(seconds * 1000);
    ticker.stop();
    const int idle = messages() - before;
    qInfo("messages to the tray host during %d s of %d unchanged updates: %d", seconds, ticks, idle);
    QCOMPARE(idle, 0);
    monitor.terminate();
    if (!monitor.waitForFinished(3000))
        monitor.kill();
    m_typed->setTrayTip(u"Flowtally tray test"_s);
}

void TestTrayHost::sniRightClickShowsTheOwnersMenu()
{
    if (!isSni())
        QSKIP("StatusNotifierItem host only");
    // xfce4-panel never reports a right click: it draws the menu it reads
    // from the item, and only if the item hands one over.
    QWidget form;
    form.setObjectName(u"frmMenuOwner"_s);
    QMenu menu(u"Popup"_s, &form);
    QAction* statistics = menu.addAction(u"Bandwidth &Statistics"_s);
    QAction* hidden = menu.addAction(u"Bandwidth &Desktop"_s);
    hidden->setVisible(false);
    menu.addSeparator();
    QAction* exit = menu.addAction(u"&Exit"_s);
    QSignalSpy chosenStatistics(statistics, &QAction::triggered);
    QSignalSpy chosenHidden(hidden, &QAction::triggered);
    QSignalSpy chosenExit(exit, &QAction::triggered);
    QSignalSpy shown(&menu, &QMenu::aboutToShow);

    m_typed->setVisible(false);
    m_typed->setForm(&form);
    m_typed->setPopupMenu(&menu);
    m_typed->setPopupStyle(stOnRightUp);
    m_typed->setVisible(true);
    auto restore = qScopeGuard([this] {
        m_typed->setVisible(false);
        m_typed->setForm(nullptr);
        m_typed->setPopupMenu(m_typed->form()->findChild<QMenu*>(u"mPopup"_s));
        m_typed->setVisible(true);
    });

    const QPoint centre = stable([] { return panelIconRect().center(); });
    QVERIFY2(!centre.isNull(), "the icon is not drawn on the panel");
    auto openMenu = [&] {
        shown.clear();
        xdotool(
            {u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y()), u"click"_s, u"3"_s});
        // The panel asks the item before it shows the menu.
        if (!shown.wait(5000) && shown.isEmpty())
            return false;
        QTest::qWait(300);
        return true;
    };
    QVERIFY2(openMenu(), "a right click on the icon did not open the item's menu");
    // The hidden item's access key chooses nothing; the shown one's does.
    xdotool({u"key"_s, u"d"_s});
    xdotool({u"key"_s, u"s"_s});
    QTRY_COMPARE_WITH_TIMEOUT(chosenStatistics.count(), 1, 5000);
    QCOMPARE(chosenHidden.count(), 0);
    QCOMPARE(chosenExit.count(), 0);

    QVERIFY(openMenu());
    xdotool({u"key"_s, u"e"_s});
    QTRY_COMPARE_WITH_TIMEOUT(chosenExit.count(), 1, 5000);
    QCOMPARE(chosenStatistics.count(), 1);

    // Hosts that report the right click instead (they call ContextMenu) get
    // the menu popped up by the component, as on an XEmbed tray.
    QString path;
    const QString service = sniItem(&path);
    QVERIFY(!service.isEmpty());
    MenuChooser chooser({u"s"_s}, &menu);
    // No reply is awaited: the component answers once the menu has closed.
    run(u"dbus-send"_s, {u"--session"_s, u"--type=method_call"_s, u"--dest="_s + service, path,
                         u"org.kde.StatusNotifierItem.ContextMenu"_s, u"int32:700"_s, u"int32:20"_s});
    QTRY_VERIFY_WITH_TIMEOUT(chooser.sent(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(chosenStatistics.count(), 2, 5000);
    QCOMPARE(chosenHidden.count(), 0);
}

void TestTrayHost::eachIconGetsOnlyItsOwnClicks()
{
    // Two icons bound to two windows, clicked for real: each reports only its
    // own clicks, also after a third icon came and went.
    QWidget firstForm;
    firstForm.setObjectName(u"frmFirst"_s);
    QWidget secondForm;
    secondForm.setObjectName(u"frmSecond"_s);
    QString error;
    QObject owner;
    QObject* first = loadSysTray(kPluginDir, &error, &owner);
    QObject* second = loadSysTray(kPluginDir, &error, &owner);
    QVERIFY2(first && second, qPrintable(error));
    for (auto [tray, form] : {std::pair{first, &firstForm}, std::pair{second, &secondForm}}) {
        ISysTray* typed = asSysTray(tray);
        typed->setForm(form);
        typed->setPopupStyle(stNone);
        typed->setIcon(pictureOf(tray == first ? Qt::red : Qt::blue));
    }
    m_typed->setVisible(false);
    auto restore = qScopeGuard([&] {
        asSysTray(first)->setVisible(false);
        asSysTray(second)->setVisible(false);
        m_typed->setVisible(true);
    });
    QSignalSpy firstClicks(first, signalByName(first, "Click(int)"));
    QSignalSpy secondClicks(second, signalByName(second, "Click(int)"));

    // Which click reaches which icon, one click on each.
    std::function<void(QObject*)> click;
    if (isXEmbed()) {
        // Each icon docks a window of its own: tell them apart by showing
        // one at a time.
        QMap<QObject*, QPointer<QWidget>> windows;
        for (QObject* tray : {first, second}) {
            const QList<QWidget*> before = trayIconWindows();
            asSysTray(tray)->setVisible(true);
            QTRY_VERIFY_WITH_TIMEOUT(trayIconWindows().size() == before.size() + 1, 5000);
            for (QWidget* window : trayIconWindows()) {
                if (!before.contains(window))
                    windows[tray] = window;
            }
        }
        click = [windows](QObject* tray) {
            QPointer<QWidget> window = windows.value(tray);
            const QPoint centre = stable([window] {
                return window && window->isVisible() ? window->mapToGlobal(window->rect().center())
                                                     : QPoint();
            });
            QVERIFY(!centre.isNull());
            xdotool({u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y()), u"click"_s,
                     u"1"_s});
        };
    } else {
        asSysTray(first)->setVisible(true);
        asSysTray(second)->setVisible(true);
        // The host activates the items over D-Bus: each item must reach
        // exactly one of the two icons.
    }

    auto checkRouting = [&] {
        if (isXEmbed()) {
            click(first);
            QTRY_COMPARE_WITH_TIMEOUT(firstClicks.count(), 1, 5000);
            QTest::qWait(300);
            QCOMPARE(secondClicks.count(), 0);
            firstClicks.clear();
            click(second);
            QTRY_COMPARE_WITH_TIMEOUT(secondClicks.count(), 1, 5000);
            QTest::qWait(300);
            QCOMPARE(firstClicks.count(), 0);
            secondClicks.clear();
            return;
        }
        QStringList items;
        for (int attempt = 0; attempt < 50 && items.size() != 2; ++attempt) {
            items = liveItems();
            if (items.size() != 2)
                QTest::qWait(100);
        }
        QVERIFY2(items.size() == 2, qPrintable(items.join(u' ')));
        QSet<QObject*> reached;
        for (const QString& item : std::as_const(items)) {
            const qsizetype slash = item.indexOf(u'/');
            const QString service = slash < 0 ? item : item.left(slash);
            const QString path = slash < 0 ? u"/StatusNotifierItem"_s : item.mid(slash);
            const qsizetype before = firstClicks.count() + secondClicks.count();
            const qsizetype firstBefore = firstClicks.count();
            run(u"dbus-send"_s,
                {u"--session"_s, u"--print-reply"_s, u"--dest="_s + service, path,
                 u"org.kde.StatusNotifierItem.SecondaryActivate"_s, u"int32:700"_s, u"int32:20"_s});
            QTRY_COMPARE_WITH_TIMEOUT(firstClicks.count() + secondClicks.count(), before + 1, 5000);
            QTest::qWait(300);
            QCOMPARE(firstClicks.count() + secondClicks.count(), before + 1);
            reached << (firstClicks.count() > firstBefore ? first : second);
        }
        QCOMPARE(reached.size(), 2); // each item is one of the two icons
        firstClicks.clear();
        secondClicks.clear();
    };
    checkRouting();
    if (QTest::currentTestFailed())
        return;
    {
        QObject* third = loadSysTray(kPluginDir, &error, nullptr);
        QVERIFY(third);
        asSysTray(third)->setVisible(true);
        QTest::qWait(500);
        asSysTray(third)->setVisible(false);
        delete third;
    }
    checkRouting();
}

void TestTrayHost::hostRestartBringsTheIconBack()
{
    QSignalSpy refreshed(m_tray, signalByName(m_tray, "Refreshed()"));
    QVERIFY(m_typed->persistent());
    int exitCode = -1;
    run(QStringLiteral(FT_XSESSION), {u"restart-host"_s}, &exitCode, 30000);
    QCOMPARE(exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 5000);
    // Raised once: further ticks of the watch see the same host.
    QVERIFY(!refreshed.wait(2500));
    QVERIFY(m_typed->visible());
    if (isXEmbed()) {
        QVERIFY2(!dockedIconCentre().isNull(), "the icon did not dock again");
    } else {
        QString path;
        const QString service = sniItem(&path);
        QVERIFY2(!service.isEmpty(),
                 qPrintable(u"the icon was not registered again: "_s + registeredItems().join(u' ')));
        QTRY_VERIFY_WITH_TIMEOUT(itemToolTip(service, path).contains(u"Flowtally tray test"_s), 5000);
    }
}

QTEST_MAIN(TestTrayHost)
#include "tst_trayhost.moc"
