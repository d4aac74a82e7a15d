// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainWindow.h"

#include "AboutBox.h"
#include "ByteFormat.h"
#include "Clock.h"
#include "DesignLayout.h"
#include "DesktopOverlay.h"
#include "Error.h"
#include "History.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "ProductInfo.h"
#include "Prompt.h"
#include "ProtocolStats.h"
#include "SettingsDialog.h"
#include "SettingsStore.h"
#include "SpeedGraph.h"
#include "SpeedSampler.h"
#include "StatsWindow.h"
#include "TrafficService.h"
#include "UsageRecorder.h"
#include "UsageWindow.h"
#include "ValueForms.h"
#include "WindowHelpers.h"

#include <nwsystray/SysTray.h>
#include <nwsystray/SysTrayLoader.h>

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ft {

namespace {

// The window's client area: what is left of a 449 x 355 fixed dialog once
// its three-pixel frame and title bar are taken off.
constexpr int kClientWidth = 443;
constexpr int kClientHeight = 326;

const QString kTrayStartTip = QStringLiteral("Norrow Bandwidth");

// A read-only display field with the button-face background, as wide as
// designed or as a four-digit amount with two decimals needs, whichever is
// more.
class DisplayBox final : public QLineEdit
{
public:
    DisplayBox(int designed, QWidget* parent) : QLineEdit(QStringLiteral("0"), parent), m_designed(designed)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QSize text(fontMetrics().horizontalAdvance(QStringLiteral("8888.88")) + 8,
                         fontMetrics().height());
        const QSize need = style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this);
        return QSize(std::max(m_designed, need.width()), QLineEdit::sizeHint().height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_designed;
};

QLineEdit* displayBox(const QString& name, int designed, QWidget* parent)
{
    auto* box = new DisplayBox(designed, parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    box->setPalette(pal);
    return box;
}

QLabel* label(const QString& text, const QString& name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QString indexed(const char* name, int index)
{
    return QString::fromLatin1(name) + u'_' + QString::number(index);
}

void checkTray(const nwsystray::ISysTray& tray)
{
    if (const nwsystray::SysTrayError error = tray.lastError()) {
        throw Failure(error.number, error.description);
    }
}

} // namespace

// Receives the tray object's events; only the double click is acted on.
class frmMain::TrayEvents final : public nwsystray::ISysTrayEvents
{
public:
    explicit TrayEvents(frmMain& window) : m_window(window) {}
    void DblClick(int /*button*/) override { m_window.cTray_DblClick(); }

private:
    frmMain& m_window;
};

frmMain::frmMain(MainWindowParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_settings(parts.settings), m_service(parts.service), m_recorder(parts.recorder),
      m_iniFile(parts.iniFile), m_clock(parts.clock), m_prompt(parts.prompt), m_reporter(parts.reporter),
      m_makeIfTableSource(std::move(parts.makeIfTableSource)),
      m_makeStatsSource(std::move(parts.makeStatsSource)), m_trayPluginDir(std::move(parts.trayPluginDir))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(tr("Bandwidth Information"));
    setWindowIcon(m_icons.icon(0, 4));
    buildMenu();

    // The tray icon comes first; the window's controls, their fonts and the
    // graph are made when the window is first shown (a program that starts
    // in the tray may never need them).
    Form_Load();

    // The load is over before the first update is shown.
    connect(&m_service, &TrafficService::updated, this, &frmMain::UpdateTraffic);
}

frmMain::~frmMain()
{
    // The windows opened from the menu have no parent; they go with this one.
    delete m_frmDesktop.data();
    delete m_frmInfo.data();
    delete m_frmSettings.data();
    delete m_frmStats.data();
    delete m_usageWindow.data();
    if (cTray != nullptr) {
        cTray->setVisible(false);
    }
    delete m_trayObject;
}

void frmMain::setVisible(bool visible)
{
    if (visible && TabStrip1 == nullptr) {
        buildWindow();
        loadWindow();
    }
    QWidget::setVisible(visible);
}

void frmMain::buildWindow()
{
    // The window keeps the size its contents ask for: the designed size at
    // the usual font, more with a larger font or longer translated texts.
    auto* outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setSpacing(0);

    TabStrip1 = new QTabBar(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->addTab(tr("&Now"));
    TabStrip1->addTab(tr("&Graph"));
    TabStrip1->addTab(tr("&History"));
    TabStrip1->setDrawBase(false);
    TabStrip1->setExpanding(false);
    connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });

    // The tabs overlap the pane's top border by one pixel, as a tab strip's
    // do; the layout leaves the room and placeTabStrip() puts them there.
    m_pane = new QFrame(this);
    m_pane->setObjectName(QStringLiteral("pane"));
    m_pane->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_pane->setMinimumSize(kClientWidth - 12, kClientHeight - 37);
    outer->addWidget(m_pane);
    auto* pages = new QGridLayout(m_pane);
    setDesignedMargins(m_pane, pages, QMargins(4, 4, 4, 4), 0);
    for (int i = 1; i <= 3; ++i) {
        QWidget* page = new QWidget(m_pane);
        FrameTab[static_cast<std::size_t>(i)] = page;
        page->setObjectName(indexed("FrameTab", i));
        // A hidden page keeps its place, so showing it moves nothing.
        QSizePolicy policy = page->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        page->setSizePolicy(policy);
        pages->addWidget(page, 0, 0);
        page->setVisible(i == 1);
    }

    // Now: the connection type and the traffic of the chosen period.
    auto* nowLayout = new QVBoxLayout(FrameTab[1]);
    nowLayout->setContentsMargins(4, 2, 4, 2);
    nowLayout->setSpacing(8);
    FrameCnn = new QGroupBox(tr("Connection"), FrameTab[1]);
    FrameCnn->setObjectName(QStringLiteral("FrameCnn"));
    FrameCnn->setMinimumSize(415, 56);
    nowLayout->addWidget(FrameCnn);
    lblType = label(QString(), QStringLiteral("lblType"), FrameCnn);
    (new QHBoxLayout(FrameCnn))->addWidget(lblType);

    Frame[0] = new QGroupBox(tr("Bandwidth data"), FrameTab[1]);
    Frame[0]->setObjectName(indexed("Frame", 0));
    Frame[0]->setMinimumSize(415, 150);
    nowLayout->addWidget(Frame[0]);
    nowLayout->addStretch(1);
    auto* rows = new QGridLayout(Frame[0]);
    rows->setColumnStretch(1, 1);
    const std::array<QString, 4> captions{tr("Received"), tr("Sent"), tr("Estimated Download Speed"),
                                          tr("Estimated Upload Speed")};
    const std::array<int, 4> topToBottom{1, 0, 3, 2};
    for (int row = 0; row < 4; ++row) {
        const int i = topToBottom[static_cast<std::size_t>(row)];
        const auto k = static_cast<std::size_t>(i);
        lblInfo[k] = label(captions[k], indexed("lblInfo", i), Frame[0]);
        txtInfo[k] = displayBox(indexed("txtInfo", i), 110, Frame[0]);
        lblUnit[k] = label(QStringLiteral("KB"), indexed("lblUnit", i), Frame[0]);
        lblUnit[k]->setMinimumWidth(40);
        rows->addWidget(lblInfo[k], row, 0);
        rows->addWidget(txtInfo[k], row, 2);
        rows->addWidget(lblUnit[k], row, 3);
    }

    // Graph.
    auto* graphLayout = new QVBoxLayout(FrameTab[2]);
    graphLayout->setContentsMargins(4, 2, 4, 2);
    auto* graphics = new QGroupBox(tr("Graphics"), FrameTab[2]);
    graphics->setObjectName(QStringLiteral("FrameGraphics"));
    graphics->setMinimumSize(415, 277);
    graphLayout->addWidget(graphics);
    m_graph = new SpeedGraph(m_clock, &m_reporter, graphics);
    auto* inGraphics = new QVBoxLayout(graphics);
    setDesignedMargins(graphics, inGraphics, QMargins(6, 22, 0, 0), 0);
    inGraphics->addWidget(m_graph, 0, Qt::AlignLeft | Qt::AlignTop);

    // History: one frame per period, two by two.
    auto* historyLayout = new QGridLayout(FrameTab[3]);
    historyLayout->setContentsMargins(4, 2, 0, 0);
    historyLayout->setSpacing(4);
    historyLayout->setRowStretch(2, 1);
    historyLayout->setColumnStretch(2, 1);
    const std::array<QString, 4> periodCaption{tr("Today"), tr("This Month"), tr("Last Month"),
                                               tr("Total Counter")};
    const std::array<const char*, 4> boxName{"txtToday", "txtMonth", "txtLast", "txtTotal"};
    const std::array<const char*, 4> labelName{"lblToday", "lblMonth", "lblLast", "lblTotal"};
    const std::array<const char*, 4> buttonName{"cmdToday", "cmdMonth", "cmdLast", "cmdTotal"};
    for (int p = 0; p < 4; ++p) {
        const auto k = static_cast<std::size_t>(p);
        auto* frame = new QGroupBox(periodCaption[k], FrameTab[3]);
        Frame[k + 1] = frame;
        frame->setObjectName(indexed("Frame", p + 1));
        frame->setMinimumSize(205, 135);
        historyLayout->addWidget(frame, p / 2, p % 2);
        auto* grid = new QGridLayout(frame);
        grid->setVerticalSpacing(4);
        for (int j = 0; j < 2; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            m_periodLabel[k][jj] =
                label(j == 0 ? tr("Sent") : tr("Received"), indexed(labelName[k], j), frame);
            m_periodText[k][jj] = displayBox(indexed(boxName[k], j), 78, frame);
            m_periodLabel[k][jj + 2] = label(tr("Bytes"), indexed(labelName[k], j + 2), frame);
            m_periodLabel[k][jj + 2]->setMinimumWidth(36);
            grid->addWidget(m_periodLabel[k][jj], j, 0);
            grid->addWidget(m_periodText[k][jj], j, 1);
            grid->addWidget(m_periodLabel[k][jj + 2], j, 2);
        }
        m_resetButton[k] = new QPushButton(tr("Reset"), frame);
        m_resetButton[k]->setObjectName(QString::fromLatin1(buttonName[k]));
        grid->addWidget(m_resetButton[k], 2, 1, 1, 2, Qt::AlignRight);
        connect(m_resetButton[k], &QPushButton::clicked, this, [this, p] { resetClicked(p + 1); });
    }
    placeTabStrip();
}

void frmMain::placeTabStrip()
{
    const QSize tabs = TabStrip1->sizeHint();
    const int height = std::max(26, tabs.height());
    layout()->setContentsMargins(6, 6 + height - 1, 6, 6);
    m_pane->setMinimumWidth(std::max(kClientWidth - 12, tabs.width()));
    layout()->activate();
    TabStrip1->setGeometry(6, 6, m_pane->width(), height);
}

void frmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (TabStrip1 != nullptr &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        placeTabStrip();
    }
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (TabStrip1 != nullptr) {
        TabStrip1->setGeometry(6, 6, m_pane->width(), TabStrip1->height());
    }
}

void frmMain::buildMenu()
{
    mPopup = new QMenu(tr("Bandwidth"), this);
    mPopup->setObjectName(QStringLiteral("mPopup"));
    const std::array<std::pair<int, const char*>, 9> items{
        {{MenuInformation, QT_TR_NOOP("Bandwidth &Information")},
         {MenuDesktop, QT_TR_NOOP("Bandwidth &Desktop")},
         {MenuStatistics, QT_TR_NOOP("Bandwidth &Statistics")},
         {MenuUsageHistory, QT_TR_NOOP("Usage &History")},
         {MenuSeparator1, "-"},
         {MenuSettings, QT_TR_NOOP("Se&ttings")},
         {MenuAbout, QT_TR_NOOP("&About")},
         {MenuSeparator2, "-"},
         {MenuExit, QT_TR_NOOP("&Exit")}}};
    for (const auto& [index, caption] : items) {
        QAction* action = nullptr;
        if (qstrcmp(caption, "-") == 0) {
            action = mPopup->addSeparator();
        } else {
            action = mPopup->addAction(tr(caption));
            connect(action, &QAction::triggered, this, [this, i = index] { mnuMenu_Click(i); });
        }
        action->setObjectName(indexed("mnuMenu", index));
        action->setData(index);
        mnuMenu[index] = action;
    }
    // Checked while the desktop overlay is open.
    mnuMenu[MenuDesktop]->setCheckable(true);
}

QAction* frmMain::menuItem(int index) const
{
    const auto it = mnuMenu.find(index);
    return it == mnuMenu.end() ? nullptr : it->second;
}

const SpeedSampler& frmMain::sampler() const
{
    return m_service.sampler();
}

frmStats* frmMain::statsWindow() const
{
    return m_frmStats;
}

frmSettings* frmMain::settingsWindow() const
{
    return m_frmSettings;
}

frmInfo* frmMain::aboutWindow() const
{
    return m_frmInfo;
}

frmDesktop* frmMain::desktopWindow() const
{
    return m_frmDesktop;
}

bool frmMain::trayHostPresent() const
{
    return cTray != nullptr && m_trayObject->property("TrayAvailable").toBool();
}

void frmMain::showDesktop(bool shouldShow)
{
    if (!shouldShow) {
        if (m_frmDesktop != nullptr) {
            m_frmDesktop->hide();
        }
        mnuMenu[MenuDesktop]->setChecked(false);
        return;
    }
    if (m_frmDesktop.isNull()) {
        m_frmDesktop = new frmDesktop(m_service, m_settings);
        // The overlay offers the tray icon's own menu and brings the main
        // window back the way the icon does.
        connect(m_frmDesktop, &frmDesktop::contextMenuRequested, this,
                [this](QPoint globalPos) { mPopup->popup(globalPos); });
        connect(m_frmDesktop, &frmDesktop::doubleClicked, this, &frmMain::cTray_DblClick);
        connect(m_frmDesktop, &frmDesktop::placeChosen, this, &frmMain::saveDesktopPlace);
        connect(m_frmDesktop, &frmDesktop::shownChanged, this,
                [this](bool shown) { mnuMenu[MenuDesktop]->setChecked(shown); });
        // The plan's use, when a plan is followed, from the plan's own monitor.
        const PlanMonitor& plan = m_recorder.planMonitor();
        m_frmDesktop->setPlanStatus(plan.status());
        connect(&plan, &PlanMonitor::statusChanged, m_frmDesktop.data(), &frmDesktop::setPlanStatus);
    }
    m_frmDesktop->open(SettingsStore(m_iniFile).desktopPlace());
    mnuMenu[MenuDesktop]->setChecked(m_frmDesktop->isVisible());
}

void frmMain::saveDesktopPlace(QPoint place)
{
    // A place that cannot be written (a full disk) is said once, not after
    // every drag; the overlay stays where the user put it meanwhile.
    ErrorBoundary boundary(m_reporter, &m_placeFilter);
    const bool saved = boundary.step([&] {
        QString why;
        if (const int error = SettingsStore(m_iniFile).saveDesktopPlace(place, &why); error != 0) {
            throw Failure(error, why);
        }
    });
    if (saved) {
        m_placeFilter.clear();
    }
}

UsageWindow* frmMain::usageWindow() const
{
    return m_usageWindow;
}

void frmMain::Form_Load()
{
    ErrorBoundary boundary(m_reporter);
    boundary.step([this] {
        QString error;
        m_trayObject = nwsystray::loadSysTray(m_trayPluginDir, &error, nullptr);
        if (m_trayObject == nullptr) {
            throw Failure(ErrNotAvailable, error);
        }
        cTray = nwsystray::asSysTray(m_trayObject);
        m_trayEvents = std::make_unique<TrayEvents>(*this);
        cTray->advise(m_trayEvents.get(), this);
    });
    boundary.step([this] {
        if (m_settings.OnTop == 1) {
            SetWindowOnTop(this, true);
        }
    });
    // The bound window first: binding a window clears the popup menu.
    boundary.step([this] {
        cTray->setForm(this);
        checkTray(*cTray);
        cTray->setPopupMenu(mPopup);
        checkTray(*cTray);
        cTray->setPopupStyle(nwsystray::stOnRightUp);
        cTray->setRestoreFromTrayOn(nwsystray::stOnLeftDblClick | nwsystray::stOnRightDblClick);
        cTray->setIcon(windowIcon());
        checkTray(*cTray);
        m_lastTrayIconKey = windowIcon().cacheKey();
        cTray->setTrayTip(kTrayStartTip);
        m_lastTip = kTrayStartTip;
        cTray->setVisible(true);
        checkTray(*cTray);
    });
    boundary.step([this] { UpdateTraffic(); });
}

void frmMain::loadWindow()
{
    // The series belong to the service: the graph shows them from the start,
    // whatever the steps below get to.
    m_graph->setSeries(&m_service.sampler().downSpeed(), &m_service.sampler().upSpeed());
    ErrorBoundary boundary(m_reporter);
    boundary.step([this] { layout()->activate(); });
    boundary.step([this] { intCurrentTab = 1; });
    boundary.step([this] { m_graph->scaleChanged(); });
    boundary.step([this] { m_graph->SetGraphRange(); });
    boundary.step([this] { Frame[1]->setToolTip(todayTip(m_service.history())); });
    boundary.step([this] {
        m_periodText[2][0]->setText(formatByteCount(m_service.history().SentLast));
        m_periodText[2][1]->setText(formatByteCount(m_service.history().RecvLast));
    });
    boundary.step([this] { Frame[4]->setToolTip(totalTip(m_service.history())); });
}

QString frmMain::typeCaption(std::int32_t type)
{
    switch (type) {
    case 1:
        return tr("Other");
    case 6:
        return QStringLiteral("Ethernet");
    case 9:
        return QStringLiteral("TokenRing");
    case 15:
        return QStringLiteral("FDDI");
    case 23:
        return QStringLiteral("PPP");
    case 24:
        return QStringLiteral("Loopback");
    case 28:
        return QStringLiteral("SLIP");
    default:
        return QString();
    }
}

void frmMain::setTrayTipNote(const QString& note)
{
    if (note == m_tipNote)
        return;
    m_tipNote = note;
    UpdateTraffic();
}

void frmMain::UpdateTraffic()
{
    // A message box opened by this display runs a nested event loop in which
    // the service's updates go on; they are shown by the next call.
    if (m_inUpdate) {
        return;
    }
    const QScopedValueRollback<bool> busy(m_inUpdate, true);
    const std::shared_ptr<const TrafficView> view = m_service.view();

    // A failure that comes back on every update (an icon set that does not
    // exist) is shown once, not four times a second. The fields of a hidden
    // window are left alone: showEvent() fills them.
    ErrorBoundary boundary(m_reporter, &m_updateFilter);
    const bool shown = isVisible();
    if (shown) {
        boundary.step([&] { showFields(*view); });
    }
    boundary.step([&] {
        const std::optional<PeriodBytes> period = chosenPeriod(view->history, m_settings.Value);
        if (!period) {
            // No period chosen: the tip keeps what it shows.
            return;
        }
        // The first line names the period: the same figures could be today's
        // or all time's, and nothing else in the tip tells which.
        const std::array<QString, 4> periodNames{tr("Today"), tr("This month"), tr("Last month"),
                                                 tr("Total")};
        const QString lineBreak = QStringLiteral("\r\n");
        const QString tip = ProductInfo::Title + QStringLiteral(" \u2014 ") +
                            periodNames[static_cast<std::size_t>(m_settings.Value)] + lineBreak +
                            tr("Recv: ") + trafficAmount(period->received) + lineBreak + tr("Sent: ") +
                            trafficAmount(period->sent) +
                            (m_tipNote.isEmpty() ? QString() : lineBreak + m_tipNote);
        // An unchanged tip is not sent again: each change costs the panel a
        // round trip, four times a second.
        if (cTray != nullptr && tip != m_lastTip) {
            cTray->setTrayTip(tip);
            m_lastTip = tip;
        }
    });
    boundary.step([&] {
        const QIcon& icon =
            m_icons.icon(m_settings.Icon, TrayIcons::activityImage(view->recvActive, view->sentActive));
        // The same picture is not handed to the window system again.
        if (icon.cacheKey() != windowIcon().cacheKey()) {
            setWindowIcon(icon);
        }
    });
    boundary.step([&] {
        if (cTray != nullptr && windowIcon().cacheKey() != m_lastTrayIconKey) {
            cTray->setIcon(windowIcon());
            checkTray(*cTray);
            m_lastTrayIconKey = windowIcon().cacheKey();
        }
    });
    if (!boundary.left()) {
        m_updateFilter.clear();
    }
    if (view->speedSampled && shown) {
        sampleSpeed();
    }
}

void frmMain::showFields(const TrafficView& view)
{
    if (TabStrip1 == nullptr) {
        return; // not built yet: the first showing fills the fields
    }
    lblType->setText(typeCaption(view.interfaceType));
    const TrafficHistory& h = view.history;
    const std::array<std::pair<double, double>, 4> periods{{{h.SentToday, h.RecvToday},
                                                            {h.SentMonth, h.RecvMonth},
                                                            {h.SentLast, h.RecvLast},
                                                            {h.SentTotal, h.RecvTotal}}};
    if (m_settings.Value >= 0 && m_settings.Value <= 3) {
        // No period chosen: the rows keep what they show.
        const auto& chosen = periods[static_cast<std::size_t>(m_settings.Value)];
        txtInfo[0]->setText(FormatBytes(chosen.second));
        lblUnit[0]->setText(BytesUnit(chosen.second));
        txtInfo[1]->setText(FormatBytes(chosen.first));
        lblUnit[1]->setText(BytesUnit(chosen.first));
    }
    for (std::size_t p = 0; p < 4; ++p) {
        m_periodText[p][0]->setText(FormatBytes(periods[p].first));
        m_periodLabel[p][2]->setText(BytesUnit(periods[p].first));
        m_periodText[p][1]->setText(FormatBytes(periods[p].second));
        m_periodLabel[p][3]->setText(BytesUnit(periods[p].second));
    }
}

void frmMain::sampleSpeed()
{
    showSpeed(*m_service.view());
}

void frmMain::showSpeed(const TrafficView& view)
{
    if (TabStrip1 == nullptr) {
        return;
    }
    ErrorBoundary boundary(m_reporter, &m_speedFilter);
    boundary.step([&] {
        txtInfo[2]->setText(view.speed.downText);
        txtInfo[3]->setText(view.speed.upText);
    });
    boundary.step([&] { m_graph->SetGraphRange(); });
    boundary.step([&] { m_graph->DrawGraph(); });
    if (!boundary.left()) {
        m_speedFilter.clear();
    }
}

void frmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // What the updates left out while the window was hidden.
    const std::shared_ptr<const TrafficView> view = m_service.view();
    ErrorBoundary boundary(m_reporter, &m_updateFilter);
    boundary.step([&] { showFields(*view); });
    showSpeed(*view);
}

void frmMain::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden in the tray, the window may stay so for days: its native window
    // and the picture it was drawn into go (the next showing makes them
    // anew), and what its drawing left behind is handed back as for a
    // closed window.
    if (!event->spontaneous() && !blnQuitting) {
        QTimer::singleShot(0, this, [this] {
            if (!isVisible() && testAttribute(Qt::WA_WState_Created)) {
                destroy();
            }
            releaseClosedWindows();
        });
    }
}

void frmMain::SaveHistory()
{
    m_service.saveHistory();
}

void frmMain::resetClicked(int frame)
{
    if (!m_service.resetPeriod(frame, m_prompt)) {
        return;
    }
    ErrorBoundary boundary(m_reporter);
    boundary.step([&] {
        if (frame == 1) {
            Frame[1]->setToolTip(todayTip(m_service.history()));
        } else if (frame == 4) {
            Frame[4]->setToolTip(totalTip(m_service.history()));
        }
    });
}

void frmMain::TabStrip1_Click()
{
    ErrorBoundary boundary(m_reporter);
    boundary.step([this] {
        const int newIndex = TabStrip1->currentIndex() + 1;
        if (newIndex == intCurrentTab || newIndex < 1 || newIndex > 3) {
            return;
        }
        // The new page is shown before the old one is hidden, so the window
        // never shows an empty pane.
        FrameTab[static_cast<std::size_t>(newIndex)]->setVisible(true);
        FrameTab[static_cast<std::size_t>(intCurrentTab)]->setVisible(false);
        intCurrentTab = newIndex;
    });
}

void frmMain::showSecondary(QWidget* window)
{
    // A window from the menu is deleted when it closes; what it used is
    // handed back once it has gone, so a program that spends its days in the
    // tray holds no more than before the window was opened.
    if (window != this && !window->property("releaseWatched").toBool()) {
        window->setProperty("releaseWatched", true);
        connect(window, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &frmMain::releaseClosedWindows); });
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void frmMain::releaseClosedWindows()
{
    // The pictures the styles drew for the closed window's controls, and
    // the heap pages its widgets left free.
    QPixmapCache::clear();
    // The fonts' engines and glyph caches the window's text used, and the
    // font files they held open; the fonts still shown find their engines
    // again in a new cache.
    QFont::cleanup();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void frmMain::mnuMenu_Click(int index)
{
    ErrorBoundary boundary(m_reporter);
    boundary.step([&] {
        switch (index) {
        case MenuInformation:
            showSecondary(this);
            break;
        case MenuDesktop:
            showDesktop(m_frmDesktop.isNull() || !m_frmDesktop->isVisible());
            break;
        case MenuStatistics:
            if (m_frmStats.isNull()) {
                if (!m_statsSource) {
                    m_statsSource = m_makeStatsSource();
                }
                m_frmStats = new frmStats(*m_statsSource);
                // Closed, the window and the statistics source it reads go;
                // the next opening makes both anew.
                m_frmStats->setAttribute(Qt::WA_DeleteOnClose);
                connect(m_frmStats, &QObject::destroyed, this, [this] { m_statsSource.reset(); });
            }
            showSecondary(m_frmStats);
            break;
        case MenuUsageHistory:
            // Saved first, so the window shows the traffic up to now.
            m_recorder.save();
            if (m_usageWindow.isNull()) {
                m_usageWindow = new UsageWindow(m_recorder.ledgerPath(), m_clock.now().date());
                m_usageWindow->setAttribute(Qt::WA_DeleteOnClose);
                m_usageWindow->setCounting(m_settings.counting);
                m_usageWindow->setPlanMonitor(&m_recorder.planMonitor());
            } else {
                m_usageWindow->setCounting(m_settings.counting);
                m_usageWindow->reload();
            }
            showSecondary(m_usageWindow);
            break;
        case MenuSettings:
            if (m_frmSettings.isNull()) {
                m_frmSettings = new frmSettings(m_settings, m_iniFile, m_makeIfTableSource, this);
                m_frmSettings->setAttribute(Qt::WA_DeleteOnClose);
                // Switched off, applications are no longer recorded from
                // this moment; switched on, from now.
                connect(m_frmSettings, &frmSettings::applicationsSwitched, this,
                        [this] { m_recorder.followApplicationsSetting(); });
            }
            showSecondary(m_frmSettings);
            break;
        case MenuAbout:
            if (m_frmInfo.isNull()) {
                m_frmInfo = new frmInfo();
                m_frmInfo->setAttribute(Qt::WA_DeleteOnClose);
            }
            showSecondary(m_frmInfo);
            break;
        case MenuExit:
            exitProgram();
            break;
        default:
            break;
        }
    });
}

void frmMain::cTray_DblClick()
{
    showSecondary(this);
}

void frmMain::exitProgram()
{
    blnQuitting = true;
    if (!close()) {
        // A window that is not shown still goes through its shutdown.
        if (!m_shutDown) {
            Form_Unload();
        }
    }
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Without a tray icon, or with no tray running to show it, a hidden window
    // could never be brought back nor the program ended: closing it then ends
    // the program the orderly way. A tray that starts later brings hiding back.
    if (!trayHostPresent()) {
        blnQuitting = true;
    }
    if (!blnQuitting) {
        // Closing only hides the window; the timers and the icon go on.
        event->ignore();
        hide();
        return;
    }
    if (!m_shutDown) {
        Form_Unload();
    }
    event->accept();
}

void frmMain::Form_Unload()
{
    m_shutDown = true;
    ErrorBoundary boundary(m_reporter);
    boundary.step([this] {
        for (QWidget* window : std::initializer_list<QWidget*>{m_frmDesktop, m_frmInfo, m_frmSettings,
                                                               m_frmStats, m_usageWindow}) {
            if (window != nullptr) {
                window->close();
            }
        }
    });
    boundary.step([this] {
        if (cTray != nullptr) {
            cTray->setVisible(false);
            cTray = nullptr;
            m_trayObject->deleteLater();
            m_trayObject = nullptr;
        }
    });
    emit shutDown();
}

} // namespace ft
