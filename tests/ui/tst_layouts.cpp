// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every window of the program laid out offscreen: at the default font each
// control keeps the size and place it was designed with; at a font half as
// large again, and in Dutch, the windows grow so that no text is cut. The
// desktop overlay keeps its size and draws a long text smaller instead.

#include "../tools/TrafficRig.h"
#include "AboutBox.h"
#include "Clock.h"
#include "DataPlan.h"
#include "DesktopOverlay.h"
#include "ErrorLog.h"
#include "FakeCounterSource.h"
#include "FakeIfTableSource.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "PlanSettings.h"
#include "ProtocolStats.h"
#include "SettingsDialog.h"
#include "SettingsStore.h"
#include "StatsWindow.h"
#include "TrafficService.h"
#include "Translations.h"
#include "UsageLedger.h"
#include "UsageRecorder.h"
#include "UsageWindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTranslator>

#include <memory>
#include <optional>

using namespace ft;

namespace {

constexpr double kMB = 1024 * 1024;

class BigProtocolStats final : public ProtocolStatsSource
{
public:
    // Every counter at its widest: ten digits.
    template <class Record> static std::int32_t fill(Record& r)
    {
        auto* p = reinterpret_cast<std::uint32_t*>(&r);
        for (std::size_t i = 0; i < sizeof(Record) / sizeof(std::uint32_t); ++i) {
            p[i] = 4294967295U;
        }
        return 0;
    }
    std::int32_t GetTcpStatistics(MibTcpStats& s) override { return fill(s); }
    std::int32_t GetIpStatistics(MibIpStats& s) override { return fill(s); }
    std::int32_t GetUdpStatistics(MibUdpStats& s) override { return fill(s); }
    std::int32_t GetIcmpStatistics(MibIcmpStats& s) override { return fill(s); }
};

// All windows with what they need: the traffic service over counters with a
// few hundred megabytes in every period, and a usage ledger with a year of
// heavy traffic (a terabyte a month) on interfaces of every kind, counted by
// a data plan of a terabyte.
struct Scene : ft::test::TrafficRig
{
    std::shared_ptr<FakeIfTableSource::State> table = std::make_shared<FakeIfTableSource::State>();
    std::optional<UsageRecorder> recorder;
    std::unique_ptr<frmMain> main;
    BigProtocolStats stats;
    std::unique_ptr<QWidget> window;

    Scene()
    {
        settings.Interface = 2;
        for (double* d : {&history.SentToday, &history.RecvToday, &history.SentMonth, &history.RecvMonth,
                          &history.SentLast, &history.RecvLast, &history.SentTotal, &history.RecvTotal}) {
            *d = 987.65 * kMB;
        }
        table->rows = {FakeIfTableSource::row(QStringLiteral("lo"), 1, 1000, 1000),
                       FakeIfTableSource::row(QStringLiteral("eth0"), 2, 50000, 20000)};
        table->rows[1].type = 6;
        counters->links = {FakeCounterSource::link(QStringLiteral("lo"), 1, 1000, 1000, 24),
                           FakeCounterSource::link(QStringLiteral("eth0"), 2, 50000, 20000, 6)};
        {
            UsageLedger ledger(dir.filePath(QStringLiteral("usage.db")));
            const QDateTime start = clock.now().addDays(-400);
            for (QDateTime t = start; t < clock.now(); t = t.addSecs(7 * 3600)) {
                ledger.add(t, QStringLiteral("enp0s31f6"), InterfaceKind::Hardware, 9'876'543'210ULL,
                           1'234'567'890ULL);
                ledger.add(t, QStringLiteral("br-3f2a9c1d7e55"), InterfaceKind::Virtual, 55'000'000ULL,
                           44'000'000ULL);
            }
            ledger.add(clock.now(), QStringLiteral("lo"), InterfaceKind::Loopback, 1000, 1000);
            PlanSettings plan;
            plan.enabled = true;
            plan.billingDay = 31;
            plan.allowance = 1'000'000'000'000ULL;
            if (!ledger.save() || SettingsStore(*ini).savePlan(plan) != 0) {
                qFatal("the usage ledger or the data plan could not be written");
            }
        }
        startService();
        recorder.emplace(*service, *ini, clock, *reporter);
        recorder->start();
        main = std::make_unique<frmMain>(MainWindowParts{
            settings, *service, *recorder, *ini, clock, prompt, *reporter,
            [state = table] { return std::make_unique<FakeIfTableSource>(state); },
            [] { return std::unique_ptr<ProtocolStatsSource>(); }, QStringLiteral(FT_BIN_DIR "/nwsystray")});
    }

    QWidget* open(const QString& name)
    {
        QWidget* w = nullptr;
        if (name == u"frmMain") {
            w = main.get();
        } else if (name == u"frmStats") {
            window = std::make_unique<frmStats>(stats);
        } else if (name == u"frmUsage") {
            main->mnuMenu_Click(frmMain::MenuUsageHistory);
            w = main->usageWindow();
        } else if (name == u"frmDesktop") {
            settings.Value = 2; // the longest period's name
            main->showDesktop(true);
            w = main->desktopWindow();
        } else if (name == u"frmSettings") {
            auto state = table;
            window = std::make_unique<frmSettings>(
                settings, *ini, [state] { return std::make_unique<FakeIfTableSource>(state); }, main.get());
        } else {
            window = std::make_unique<frmInfo>();
        }
        if (w == nullptr) {
            w = window.get();
        }
        w->show();
        QApplication::processEvents();
        return w;
    }
};

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The tabs of a window with pages: the main window's own tab strip or the
// tabs of a tab widget; nullptr for a window of one page.
QTabBar* tabsOf(QWidget* window)
{
    if (auto* strip = window->findChild<QTabBar*>(QStringLiteral("TabStrip1"))) {
        return strip;
    }
    auto* pages = window->findChild<QTabWidget*>();
    return pages != nullptr ? pages->tabBar() : nullptr;
}

bool named(const QWidget* w)
{
    return !w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_");
}

// Name -> place within the window of every named control that shows; the
// main window's tabs are visited one after another.
QMap<QString, QRect> geometryOf(QWidget* window)
{
    QMap<QString, QRect> places;
    places.insert(window->objectName(), QRect(QPoint(), window->size()));
    QTabBar* tabs = tabsOf(window);
    const int pages = tabs != nullptr ? tabs->count() : 1;
    for (int page = 0; page < pages; ++page) {
        if (tabs != nullptr) {
            tabs->setCurrentIndex(page);
            QApplication::processEvents();
        }
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (named(w) && w->isVisibleTo(window) && !w->isWindow()) {
                places.insert(w->objectName(), QRect(w->mapTo(window, QPoint()), w->size()));
            }
        }
    }
    if (tabs != nullptr) {
        tabs->setCurrentIndex(0);
        QApplication::processEvents();
    }
    return places;
}

QString describe(const QWidget* w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
}

// The texts of the window's controls that do not fit their control, and the
// controls that stick out of their parent, each with the room it had.
QStringList cutTexts(QWidget* window)
{
    QStringList cut;
    QTabBar* tabs = tabsOf(window);
    const int pages = tabs != nullptr ? tabs->count() : 1;
    for (int page = 0; page < pages; ++page) {
        if (tabs != nullptr) {
            tabs->setCurrentIndex(page);
            QApplication::processEvents();
            // The tabs are as wide as their captions ask, and all of them
            // show (no scroll buttons, nothing elided).
            if (tabs->sizeHint().width() > tabs->width() || tabs->sizeHint().height() > tabs->height()) {
                cut << QStringLiteral("tabs need %1, have %2")
                           .arg(QString::fromLatin1(QTest::toString(tabs->sizeHint())),
                                QString::fromLatin1(QTest::toString(tabs->size())));
            }
        }
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window) || w->isWindow()) {
                continue;
            }
            const QWidget* parent = w->parentWidget();
            // What a scroll area holds is larger than its view by design.
            const auto* scroller = parent != nullptr
                                       ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())
                                       : nullptr;
            const bool scrolled = scroller != nullptr && scroller->viewport() == parent;
            if (parent != nullptr && !scrolled && !QRect(QPoint(), parent->size()).contains(w->geometry())) {
                cut << QStringLiteral("%1 sticks out of %2: %3 in %4")
                           .arg(describe(w), describe(parent))
                           .arg(QString::fromLatin1(QTest::toString(w->geometry())),
                                QString::fromLatin1(QTest::toString(parent->size())));
            }
            const QFontMetrics fm = w->fontMetrics();
            if (auto* o = qobject_cast<OutlinedLabel*>(w); o != nullptr && !o->text().isEmpty()) {
                // Drawn smaller where it is long, but never cut.
                const QFontMetricsF drawn(o->drawnFont());
                const QRectF room = o->contentsRect();
                if (drawn.horizontalAdvance(o->text()) > room.width() ||
                    drawn.ascent() + drawn.descent() > room.height()) {
                    cut << QStringLiteral("%1 \"%2\" at %3 px needs %4x%5, has %6x%7")
                               .arg(describe(o), o->text())
                               .arg(o->drawnFont().pixelSize())
                               .arg(drawn.horizontalAdvance(o->text()))
                               .arg(drawn.ascent() + drawn.descent())
                               .arg(room.width())
                               .arg(room.height());
                }
            } else if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && !l->text().isEmpty()) {
                const QRect room = l->contentsRect();
                // A label with a buddy shows its '&' as an underline.
                const int flags = Qt::TextExpandTabs | (l->buddy() != nullptr ? Qt::TextShowMnemonic : 0);
                const QSize need = l->wordWrap() ? QSize(room.width(), l->heightForWidth(l->width()))
                                                 : fm.boundingRect(QRect(), flags, l->text()).size();
                if (need.width() > room.width() || need.height() > room.height()) {
                    cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                               .arg(describe(l), l->text())
                               .arg(need.width())
                               .arg(need.height())
                               .arg(room.width())
                               .arg(room.height());
                }
            } else if (auto* b = qobject_cast<QAbstractButton*>(w); b != nullptr && !b->text().isEmpty()) {
                const QSize need = b->sizeHint();
                if (need.width() > b->width() || need.height() > b->height()) {
                    cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                               .arg(describe(b), b->text())
                               .arg(need.width())
                               .arg(need.height())
                               .arg(b->width())
                               .arg(b->height());
                }
            } else if (auto* g = qobject_cast<QGroupBox*>(w); g != nullptr && !g->title().isEmpty()) {
                QStyleOptionGroupBox option;
                option.initFrom(g);
                option.text = g->title();
                option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
                option.rect = g->rect();
                option.lineWidth = 1;
                option.textAlignment = g->alignment();
                const QRect title =
                    g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
                if (title.right() >= g->width() || title.width() < fm.horizontalAdvance(g->title())) {
                    cut << QStringLiteral("%1 \"%2\"").arg(describe(g), g->title());
                }
            } else if (auto* e = qobject_cast<QLineEdit*>(w); e != nullptr) {
                // A spin box's edit has no frame of its own.
                const int frame =
                    e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
                const int room = e->width() - 2 * frame - 4;
                if (fm.horizontalAdvance(e->text()) > room || fm.height() > e->height()) {
                    cut << QStringLiteral("%1 \"%2\" has %3").arg(describe(e), e->text()).arg(room);
                }
            } else if (auto* t = qobject_cast<QTableWidget*>(w); t != nullptr) {
                for (int row = 0; row < t->rowCount(); ++row) {
                    for (int col = 0; col < t->columnCount(); ++col) {
                        const QTableWidgetItem* item = t->item(row, col);
                        if (item != nullptr &&
                            QFontMetrics(item->font()).horizontalAdvance(item->text()) + 6 >
                                t->columnWidth(col)) {
                            cut << QStringLiteral("%1 cell \"%2\" has %3")
                                       .arg(describe(t), item->text())
                                       .arg(t->columnWidth(col));
                        }
                    }
                }
            } else if (auto* c = qobject_cast<QComboBox*>(w); c != nullptr) {
                if (c->minimumSizeHint().height() > c->height()) {
                    cut << describe(c);
                }
            }
        }
    }
    if (tabs != nullptr) {
        tabs->setCurrentIndex(0);
    }
    return cut;
}

// The windows whose design is kept in the fixture file.
const QStringList kWindowNames = {QStringLiteral("frmMain"), QStringLiteral("frmStats"),
                                  QStringLiteral("frmSettings"), QStringLiteral("frmInfo")};
// Windows checked for cut texts only: the Usage window with its two pages,
// and the overlay.
const QStringList kLaterWindows = {QStringLiteral("frmUsage"), QStringLiteral("frmDesktop")};

QString expectedFile()
{
    return QStringLiteral(FT_TEST_DATA_DIR "/layouts/default-font.txt");
}

// The expected places: one line per control, "window name x y width height".
QMap<QString, QMap<QString, QRect>> readExpected()
{
    QMap<QString, QMap<QString, QRect>> expected;
    QFile file(expectedFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return expected;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(u' ', Qt::SkipEmptyParts);
        if (f.size() == 6 && !f[0].startsWith(u'#')) {
            expected[f[0]].insert(f[1], QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt()));
        }
    }
    return expected;
}

} // namespace

class LayoutsTest : public QObject
{
    Q_OBJECT

    QFont m_defaultFont;

private slots:
    void initTestCase()
    {
        m_defaultFont = QApplication::font();
        // Writes the places as they are now, for a deliberate change of a
        // window's design.
        if (qEnvironmentVariableIsSet("FT_WRITE_LAYOUTS")) {
            QFile file(QString::fromLocal8Bit(qgetenv("FT_WRITE_LAYOUTS")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
            QTextStream out(&file);
            out << "# window control x y width height, offscreen at the default font\n";
            for (const QString& name : kWindowNames) {
                Scene scene;
                const QMap<QString, QRect> places = geometryOf(scene.open(name));
                for (auto it = places.cbegin(); it != places.cend(); ++it) {
                    out << name << ' ' << it.key() << ' ' << it->x() << ' ' << it->y() << ' ' << it->width()
                        << ' ' << it->height() << '\n';
                }
            }
        }
    }

    void cleanup()
    {
        QApplication::setFont(m_defaultFont);
        QLocale::setDefault(QLocale::system());
    }

    void defaultFontKeepsTheDesign_data()
    {
        QTest::addColumn<QString>("window");
        for (const QString& name : kWindowNames) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    void defaultFontKeepsTheDesign()
    {
        QFETCH(QString, window);
        const QMap<QString, QRect> expected = readExpected().value(window);
        QVERIFY2(!expected.isEmpty(), qPrintable(expectedFile()));
        Scene scene;
        QWidget* w = scene.open(window);
        const QMap<QString, QRect> places = geometryOf(w);
        QStringList differ;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QRect now = places.value(it.key());
            if (now != *it) {
                differ << QStringLiteral("%1: %2 now %3")
                              .arg(it.key(), QString::fromLatin1(QTest::toString(*it)),
                                   QString::fromLatin1(QTest::toString(now)));
            }
        }
        QVERIFY2(differ.isEmpty(), qPrintable(differ.join(u'\n')));
        QVERIFY2(cutTexts(w).isEmpty(), qPrintable(cutTexts(w).join(u'\n')));
    }

    void noTextIsCut_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("language");
        for (const QString& name : kLaterWindows) {
            QTest::addRow("%s", qPrintable(name)) << name << 1.0 << QStringLiteral("en");
        }
        for (const QString& name : kWindowNames + kLaterWindows) {
            QTest::addRow("%s large", qPrintable(name)) << name << 1.5 << QStringLiteral("en");
            QTest::addRow("%s Dutch", qPrintable(name)) << name << 1.0 << QStringLiteral("nl");
            QTest::addRow("%s Dutch large", qPrintable(name)) << name << 1.5 << QStringLiteral("nl");
        }
    }
    void noTextIsCut()
    {
        QFETCH(QString, window);
        QFETCH(double, scale);
        QFETCH(QString, language);
        QFont font = m_defaultFont;
        font.setPointSizeF(font.pointSizeF() * scale);
        QApplication::setFont(font);
        Translations translations;
        QVERIFY(translations.install(QLocale(language)) || language == u"en");
        // Dates and numbers as a user of the language has them.
        QLocale::setDefault(QLocale(language));

        Scene scene;
        QWidget* w = scene.open(window);
        const QStringList cut = cutTexts(w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        if (scale > 1.0 && kWindowNames.contains(window)) {
            // It did grow: the design's size would not have held the text.
            const QSize designed = readExpected().value(window).value(window).size();
            QVERIFY(w->width() > designed.width() || w->height() > designed.height());
        }
    }

    // Every window can be made small enough for a laptop's 1366 x 768 screen
    // at a scale of one and a 1920 x 1080 screen at a scale of two (960 x 540
    // logical pixels), with room left for a title bar and a panel: where the
    // content needs more, it scrolls. Checked in English and in Dutch, whose
    // texts are longer.
    void fitsSmallScreens_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("screen"); // in logical pixels
        const QList<std::pair<const char*, QSize>> screens{{"1366x768 at 1x", QSize(1366, 768)},
                                                           {"1920x1080 at 2x", QSize(960, 540)}};
        for (const QString& name : kWindowNames + kLaterWindows) {
            for (const auto& [screenName, size] : screens) {
                for (const char* language : {"en", "nl"}) {
                    QTest::addRow("%s %s %s", qPrintable(name), screenName, language)
                        << name << QString::fromLatin1(language) << size;
                }
            }
        }
    }
    void fitsSmallScreens()
    {
        QFETCH(QString, window);
        QFETCH(QString, language);
        QFETCH(QSize, screen);
        Translations translations;
        QVERIFY(translations.install(QLocale(language)) || language == u"en");
        QLocale::setDefault(QLocale(language));
        Scene scene;
        QWidget* w = scene.open(window);
        // The smallest the window manager can make it: a fixed size, or the
        // least its layout allows.
        QSize least = w->minimumSize();
        if (w->layout() != nullptr) {
            least = least.expandedTo(w->layout()->totalMinimumSize());
        }
        // A title bar, the window's frame and a panel along one edge.
        const QSize room = screen - QSize(16, 72);
        QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
                 qPrintable(QStringLiteral("%1 cannot be made smaller than %2x%3; the screen leaves %4x%5")
                                .arg(window)
                                .arg(least.width())
                                .arg(least.height())
                                .arg(room.width())
                                .arg(room.height())));
        // Shrunk to that, nothing sticks out of its place.
        w->resize(least);
        QApplication::processEvents();
        QVERIFY(w->width() <= room.width() && w->height() <= room.height());
    }

    // FT_SCREENSHOTS names a folder for pictures of every window on the
    // smallest screens it must fit: run with QT_SCALE_FACTOR=2 for a
    // 1920 x 1080 screen at a scale of two, without it for 1366 x 768. Each
    // window is made as small as that screen asks (its room less a title bar
    // and a panel) and drawn where a window manager would put it, so the
    // picture shows what a user of that screen sees.
    void screenshotsOnSmallScreens()
    {
        const QString shotFolder = qEnvironmentVariable("FT_SCREENSHOTS");
        if (shotFolder.isEmpty() || QLocale::system().language() == QLocale::Dutch) {
            QSKIP("FT_SCREENSHOTS names no folder");
        }
        const qreal scale = qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? 2.0 : 1.0;
        const QSize logical = scale > 1 ? QSize(960, 540) : QSize(1366, 768);
        const QString suffix = scale > 1 ? QStringLiteral("1920x1080-scale2") : QStringLiteral("1366x768");
        const int titleBar = 28;
        const QSize room = logical - QSize(16, 72);
        QStringList shots;
        for (const QString& name :
             kWindowNames + kLaterWindows + QStringList{QStringLiteral("frmUsage plan")}) {
            Scene scene;
            QWidget* w = scene.open(name.section(u' ', 0, 0));
            if (name.endsWith(u" plan")) {
                auto* pages = w->findChild<QTabWidget*>(QStringLiteral("tabUsage"));
                QVERIFY(pages != nullptr && pages->count() == 2);
                pages->setCurrentIndex(1);
            }
            w->resize(w->size().boundedTo(room));
            QApplication::processEvents();
            const QPixmap face = w->grab();
            QImage screen(logical * scale, QImage::Format_RGB32);
            screen.setDevicePixelRatio(scale);
            screen.fill(QColor(58, 110, 165));
            QPainter p(&screen);
            // A panel along the top, and a plain frame with the title.
            p.fillRect(QRect(0, 0, logical.width(), 28), QColor(40, 40, 40));
            const QRect frame(8, 28 + 8, w->width() + 2, w->height() + titleBar + 1);
            p.fillRect(frame, QColor(70, 70, 70));
            p.setPen(Qt::white);
            p.drawText(QRect(frame.left() + 8, frame.top(), frame.width() - 16, titleBar),
                       Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
            p.drawPixmap(QPoint(frame.left() + 1, frame.top() + titleBar), face);
            p.end();
            QVERIFY2(frame.right() < logical.width() && frame.bottom() < logical.height(),
                     qPrintable(name + QStringLiteral(" runs off the screen")));
            const QString file = QStringLiteral("%1/screens/%2-%3.png")
                                     .arg(shotFolder, QString(name).replace(u' ', u'-'), suffix);
            QVERIFY(QDir().mkpath(shotFolder + QStringLiteral("/screens")));
            QVERIFY2(screen.save(file), qPrintable(file));
            shots << file;
        }
        qInfo("%s", qPrintable(shots.join(u'\n')));
    }

    // Run with a Dutch desktop locale (LANG=nl_NL.UTF-8): the program's and
    // Qt's own texts come in Dutch. FT_SCREENSHOTS names a folder for
    // pictures of the Dutch main window and of the settings dialog at a
    // large font.
    void dutchDesktop()
    {
        if (QLocale::system().language() != QLocale::Dutch) {
            QSKIP("the desktop's locale is not Dutch");
        }
        Translations translations;
        QVERIFY(translations.install(QLocale::system()));
        Scene scene;
        QWidget* w = scene.open(QStringLiteral("frmMain"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Bandbreedte-informatie"));
        auto* tabs = w->findChild<QTabBar*>(QStringLiteral("TabStrip1"));
        QCOMPARE(
            QStringList({tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}),
            QStringList({QStringLiteral("&Nu"), QStringLiteral("&Grafiek"), QStringLiteral("&Historie")}));
        QCOMPARE(w->findChild<QGroupBox*>(QStringLiteral("Frame_0"))->title(),
                 QStringLiteral("Bandbreedtegegevens"));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblInfo_2"))->text(),
                 QStringLiteral("Geschatte downloadsnelheid"));
        QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("cmdTotal"))->text(),
                 QStringLiteral("Nulstellen"));
        QStringList menu;
        for (QAction* action : scene.main->popupMenu()->actions()) {
            if (!action->isSeparator()) {
                menu << action->text();
            }
        }
        QCOMPARE(menu, QStringList({QStringLiteral("Bandbreedte-&informatie"),
                                    QStringLiteral("Bandbreedte op &bureaublad"),
                                    QStringLiteral("Bandbreedte&statistieken"),
                                    QStringLiteral("&Verbruiksgeschiedenis"), QStringLiteral("Ins&tellingen"),
                                    QStringLiteral("&Over"), QStringLiteral("&Afsluiten")}));
        // The Usage window with its data plan page, and the overlay.
        QWidget* usage = scene.open(QStringLiteral("frmUsage"));
        QCOMPARE(usage->windowTitle(), QStringLiteral("Verbruiksgeschiedenis"));
        QTabBar* pages = tabsOf(usage);
        QCOMPARE(QStringList({pages->tabText(0), pages->tabText(1)}),
                 QStringList({QStringLiteral("&Historie"), QStringLiteral("&Databundel")}));
        QCOMPARE(usage->findChild<QTableWidget*>(QStringLiteral("tblUsage"))->horizontalHeaderItem(1)->text(),
                 QStringLiteral("Ontvangen"));
        QWidget* overlay = scene.open(QStringLiteral("frmDesktop"));
        QCOMPARE(overlay->findChild<QLabel*>(QStringLiteral("lblPeriod"))->text(),
                 QStringLiteral("Vorige maand"));
        QCOMPARE(overlay->findChild<QLabel*>(QStringLiteral("lblPlanCaption"))->text(),
                 QStringLiteral("Bundel"));
        // The data plan's alerts, which are not in a window of their own.
        PlanAlert alert;
        alert.threshold = 80;
        alert.status.allowance = 1'000'000'000ULL;
        alert.status.usedBytes = 969'606'288ULL;
        QCOMPARE(planAlertSummary(alert), QStringLiteral("Databundel: 96,9 % van de bundel verbruikt"));
        // Qt's own texts, such as the standard buttons of message boxes.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuleren"));
        // The error box keeps its own Dutch, the settings file its keys: what
        // is stored is never translated.
        scene.settings.Value = 3;
        QCOMPARE(SettingsStore(*scene.ini).saveSettings(scene.settings), 0);
        QVERIFY(fileText(scene.ini->path()).contains(QStringLiteral("[GENERAL]\nLaunch=")));

        const QString shots = qEnvironmentVariable("FT_SCREENSHOTS");
        if (!shots.isEmpty()) {
            QVERIFY(w->grab().save(shots + QStringLiteral("/main-window-dutch.png")));
        }
    }

    void screenshotOfLargeFont()
    {
        const QString shots = qEnvironmentVariable("FT_SCREENSHOTS");
        if (shots.isEmpty() || QLocale::system().language() == QLocale::Dutch) {
            QSKIP("FT_SCREENSHOTS names no folder");
        }
        QFont font = m_defaultFont;
        font.setPointSizeF(font.pointSizeF() * 1.5);
        QApplication::setFont(font);
        Scene scene;
        QWidget* w = scene.open(QStringLiteral("frmSettings"));
        QVERIFY(w->grab().save(shots + QStringLiteral("/settings-dialog-large-font.png")));
        scene.main->show();
        QVERIFY(scene.main->grab().save(shots + QStringLiteral("/main-window-large-font.png")));
    }
};

QTEST_MAIN(LayoutsTest)
#include "tst_layouts.moc"
