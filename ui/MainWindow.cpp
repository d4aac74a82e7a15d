#include "MainWindow.h"

#include "AboutBox.h"
#include "ByteFormat.h"
#include "Clock.h"
#include "DesktopOverlay.h"
#include "Error.h"
#include "History.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "PlanNotifier.h"
#include "ProductInfo.h"
#include "Prompt.h"
#include "ProtocolStats.h"
#include "SettingsDialog.h"
#include "SpeedGraph.h"
#include "SpeedSampler.h"
#include "StatsWindow.h"
#include "TrafficService.h"
#include "UsageLedger.h"
#include "UsageWindow.h"
#include "ValueForms.h"
#include "WindowHelpers.h"

#include <nwsystray/SysTray.h>
#include <nwsystray/SysTrayLoader.h>

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTabBar>

namespace ft {

namespace {

// The window's client area: what is left of a 449 x 355 fixed dialog once
// its three-pixel frame and title bar are taken off.
constexpr int ClientWidth = 443;
constexpr int ClientHeight = 326;

const QString TrayStartTip = QStringLiteral("Norrow Bandwidth");

// A read-only display field with the button-face background.
QLineEdit* displayBox(const QString& name, QWidget* parent)
{
    auto* box = new QLineEdit(QStringLiteral("0"), parent);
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
      m_settings(parts.settings), m_service(parts.service), m_iniFile(parts.iniFile), m_clock(parts.clock),
      m_prompt(parts.prompt), m_reporter(parts.reporter),
      m_makeIfTableSource(std::move(parts.makeIfTableSource)),
      m_makeStatsSource(std::move(parts.makeStatsSource)), m_trayPluginDir(std::move(parts.trayPluginDir)),
      m_ledger(std::make_unique<UsageLedger>(QFileInfo(m_iniFile.path()).absolutePath() +
                                             QStringLiteral("/usage.db")))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Bandwidth Information"));
    setWindowIcon(m_icons.icon(0, 4));
    buildWindow();
    buildMenu();
    // The series belong to the service: the graph shows them from the start,
    // whatever the load below gets to.
    m_graph->setSeries(&m_service.sampler().downSpeed(), &m_service.sampler().upSpeed());

    Form_Load();

    // The load is over before the first update is shown.
    connect(&m_service, &TrafficService::updated, this, &frmMain::UpdateTraffic);
    // The usage ledger takes every counted update's bytes per interface and
    // is written whenever the periods are.
    connect(&m_service, &TrafficService::counted, this, &frmMain::feedLedger);
    connect(&m_service, &TrafficService::historySaved, this, &frmMain::saveLedger);

    // The data plan counts from the ledger and alerts through the desktop's
    // notifications.
    m_planMonitor = std::make_unique<PlanMonitor>(*m_ledger, m_iniFile, m_clock);
    m_planNotifier = std::make_unique<PlanNotifier>();
    connect(m_planMonitor.get(), &PlanMonitor::alert, m_planNotifier.get(), &PlanNotifier::notify);
    m_planMonitor->refresh();
}

frmMain::~frmMain()
{
    // The windows opened from the menu have no parent; they go with this one.
    delete m_frmDesktop.data();
    delete m_frmInfo.data();
    delete m_frmSettings.data();
    delete m_frmStats.data();
    // The Usage window's plan page works on the plan monitor, which goes
    // with this window.
    delete m_frmUsage.data();
    if (cTray != nullptr) {
        cTray->setVisible(false);
    }
    delete m_trayObject;
}

void frmMain::buildWindow()
{
    setFixedSize(ClientWidth, ClientHeight);

    TabStrip1 = new QTabBar(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->addTab(QStringLiteral("&Now"));
    TabStrip1->addTab(QStringLiteral("&Graph"));
    TabStrip1->addTab(QStringLiteral("&History"));
    TabStrip1->setDrawBase(false);
    TabStrip1->setGeometry(6, 6, ClientWidth - 12, 26);
    connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });

    auto* pane = new QFrame(this);
    pane->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    pane->setGeometry(6, 31, ClientWidth - 12, ClientHeight - 37);
    const QRect inside(4, 4, pane->width() - 8, pane->height() - 8);
    for (int i = 1; i <= 3; ++i) {
        FrameTab[static_cast<std::size_t>(i)] = new QWidget(pane);
        FrameTab[static_cast<std::size_t>(i)]->setObjectName(indexed("FrameTab", i));
        FrameTab[static_cast<std::size_t>(i)]->setGeometry(inside);
        FrameTab[static_cast<std::size_t>(i)]->setVisible(i == 1);
    }

    // Now: the connection type and the traffic of the chosen period.
    QWidget* now = FrameTab[1];
    FrameCnn = new QGroupBox(QStringLiteral("Connection"), now);
    FrameCnn->setObjectName(QStringLiteral("FrameCnn"));
    FrameCnn->setGeometry(4, 2, inside.width() - 8, 56);
    lblType = label(QString(), QStringLiteral("lblType"), FrameCnn);
    (new QHBoxLayout(FrameCnn))->addWidget(lblType);

    Frame[0] = new QGroupBox(QStringLiteral("Bandwidth data"), now);
    Frame[0]->setObjectName(indexed("Frame", 0));
    Frame[0]->setGeometry(4, 66, inside.width() - 8, 150);
    auto* rows = new QGridLayout(Frame[0]);
    rows->setColumnStretch(1, 1);
    const std::array<const char*, 4> captions{"Received", "Sent", "Estimated Download Speed",
                                              "Estimated Upload Speed"};
    const std::array<int, 4> topToBottom{1, 0, 3, 2};
    for (int row = 0; row < 4; ++row) {
        const int i = topToBottom[static_cast<std::size_t>(row)];
        const auto k = static_cast<std::size_t>(i);
        lblInfo[k] = label(QString::fromLatin1(captions[k]), indexed("lblInfo", i), Frame[0]);
        txtInfo[k] = displayBox(indexed("txtInfo", i), Frame[0]);
        txtInfo[k]->setFixedWidth(110);
        lblUnit[k] = label(QStringLiteral("KB"), indexed("lblUnit", i), Frame[0]);
        lblUnit[k]->setMinimumWidth(40);
        rows->addWidget(lblInfo[k], row, 0);
        rows->addWidget(txtInfo[k], row, 2);
        rows->addWidget(lblUnit[k], row, 3);
    }

    // Graph.
    auto* graphics = new QGroupBox(QStringLiteral("Graphics"), FrameTab[2]);
    graphics->setObjectName(QStringLiteral("FrameGraphics"));
    graphics->setGeometry(4, 2, inside.width() - 8, inside.height() - 4);
    m_graph = new SpeedGraph(m_clock, &m_reporter, graphics);
    m_graph->move(6, 22);

    // History: one frame per period.
    const std::array<const char*, 4> periodCaption{"Today", "This Month", "Last Month", "Total Counter"};
    const std::array<const char*, 4> boxName{"txtToday", "txtMonth", "txtLast", "txtTotal"};
    const std::array<const char*, 4> labelName{"lblToday", "lblMonth", "lblLast", "lblTotal"};
    const std::array<const char*, 4> buttonName{"cmdToday", "cmdMonth", "cmdLast", "cmdTotal"};
    const int frameWidth = (inside.width() - 12) / 2;
    const int frameHeight = (inside.height() - 10) / 2;
    for (int p = 0; p < 4; ++p) {
        const auto k = static_cast<std::size_t>(p);
        auto* frame = new QGroupBox(QString::fromLatin1(periodCaption[k]), FrameTab[3]);
        Frame[k + 1] = frame;
        frame->setObjectName(indexed("Frame", p + 1));
        frame->setGeometry(4 + (p % 2) * (frameWidth + 4), 2 + (p / 2) * (frameHeight + 4), frameWidth,
                           frameHeight);
        auto* grid = new QGridLayout(frame);
        grid->setVerticalSpacing(4);
        for (int j = 0; j < 2; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            m_periodLabel[k][jj] = label(j == 0 ? QStringLiteral("Sent") : QStringLiteral("Received"),
                                         indexed(labelName[k], j), frame);
            m_periodText[k][jj] = displayBox(indexed(boxName[k], j), frame);
            m_periodLabel[k][jj + 2] = label(QStringLiteral("Bytes"), indexed(labelName[k], j + 2), frame);
            m_periodLabel[k][jj + 2]->setMinimumWidth(36);
            grid->addWidget(m_periodLabel[k][jj], j, 0);
            grid->addWidget(m_periodText[k][jj], j, 1);
            grid->addWidget(m_periodLabel[k][jj + 2], j, 2);
        }
        m_resetButton[k] = new QPushButton(QStringLiteral("Reset"), frame);
        m_resetButton[k]->setObjectName(QString::fromLatin1(buttonName[k]));
        grid->addWidget(m_resetButton[k], 2, 1, 1, 2, Qt::AlignRight);
        connect(m_resetButton[k], &QPushButton::clicked, this, [this, p] { resetClicked(p + 1); });
    }
}

void frmMain::buildMenu()
{
    mPopup = new QMenu(QStringLiteral("Bandwidth"), this);
    mPopup->setObjectName(QStringLiteral("mPopup"));
    const std::array<std::pair<int, const char*>, 9> items{{{mnuInformation, "Bandwidth &Information"},
                                                            {mnuDesktop, "Bandwidth &Desktop"},
                                                            {mnuStatistics, "Bandwidth &Statistics"},
                                                            {mnuUsageHistory, "Usage &History"},
                                                            {mnuSeparator1, "-"},
                                                            {mnuSettings, "Se&ttings"},
                                                            {mnuAbout, "&About"},
                                                            {mnuSeparator2, "-"},
                                                            {mnuExit, "&Exit"}}};
    for (const auto& [index, caption] : items) {
        QAction* action = nullptr;
        if (qstrcmp(caption, "-") == 0) {
            action = mPopup->addSeparator();
        } else {
            action = mPopup->addAction(QString::fromLatin1(caption));
            connect(action, &QAction::triggered, this, [this, i = index] { mnuMenu_Click(i); });
        }
        action->setObjectName(indexed("mnuMenu", index));
        action->setData(index);
        mnuMenu[index] = action;
    }
    // The desktop overlay has nothing to show yet.
    mnuMenu[mnuDesktop]->setVisible(false);
}

QAction* frmMain::menuItem(int intIndex) const
{
    const auto it = mnuMenu.find(intIndex);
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

frmUsage* frmMain::usageWindow() const
{
    return m_frmUsage;
}

void frmMain::Form_Load()
{
    ErrorBoundary boundary(m_reporter);
    boundary.step([this] {
        QString strError;
        m_trayObject = nwsystray::loadSysTray(m_trayPluginDir, &strError, nullptr);
        if (m_trayObject == nullptr) {
            throw Failure(ErrNotAvailable, strError);
        }
        cTray = nwsystray::asSysTray(m_trayObject);
        m_trayEvents = std::make_unique<TrayEvents>(*this);
        cTray->advise(m_trayEvents.get(), this);
    });
    boundary.step([this] { setFixedSize(ClientWidth, ClientHeight); });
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
        cTray->setTrayTip(TrayStartTip);
        m_lastTip = TrayStartTip;
        cTray->setVisible(true);
        checkTray(*cTray);
    });
    boundary.step([this] { intCurrentTab = 1; });
    boundary.step([this] { m_graph->ScaleChanged(); });
    boundary.step([this] { m_graph->SetGraphRange(); });
    boundary.step([this] { Frame[1]->setToolTip(TodayTip(m_service.history())); });
    boundary.step([this] {
        m_periodText[2][0]->setText(formatByteCount(m_service.history().SentLast));
        m_periodText[2][1]->setText(formatByteCount(m_service.history().RecvLast));
    });
    boundary.step([this] { Frame[4]->setToolTip(TotalTip(m_service.history())); });
    boundary.step([this] { UpdateTraffic(); });
}

QString frmMain::typeCaption(std::int32_t lngType)
{
    switch (lngType) {
    case 1:
        return QStringLiteral("Other");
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
    const bool blnShown = isVisible();
    if (blnShown) {
        boundary.step([&] { showFields(*view); });
    }
    boundary.step([&] {
        const TrafficHistory& h = view->history;
        double dblRecv = 0;
        double dblSent = 0;
        switch (m_settings.Value) {
        case 0:
            dblRecv = h.RecvToday;
            dblSent = h.SentToday;
            break;
        case 1:
            dblRecv = h.RecvMonth;
            dblSent = h.SentMonth;
            break;
        case 2:
            dblRecv = h.RecvLast;
            dblSent = h.SentLast;
            break;
        case 3:
            dblRecv = h.RecvTotal;
            dblSent = h.SentTotal;
            break;
        default:
            // No period chosen: the tip keeps what it shows.
            return;
        }
        const QString strTip = ProductInfo::Title + QStringLiteral("\r\nRecv: ") + FormatBytes(dblRecv) +
                               u' ' + BytesUnit(dblRecv) + QStringLiteral("\r\nSent: ") +
                               FormatBytes(dblSent) + u' ' + BytesUnit(dblSent);
        // An unchanged tip is not sent again: each change costs the panel a
        // round trip, four times a second.
        if (cTray != nullptr && strTip != m_lastTip) {
            cTray->setTrayTip(strTip);
            m_lastTip = strTip;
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
    if (view->speedSampled && blnShown) {
        SampleSpeed();
    }
}

void frmMain::showFields(const TrafficView& view)
{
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

void frmMain::SampleSpeed()
{
    showSpeed(*m_service.view());
}

void frmMain::showSpeed(const TrafficView& view)
{
    ErrorBoundary boundary(m_reporter, &m_speedFilter);
    boundary.step([&] {
        txtInfo[2]->setText(view.speed.strDownText);
        txtInfo[3]->setText(view.speed.strUpText);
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

void frmMain::SaveHistory()
{
    m_service.saveHistory();
}

void frmMain::feedLedger(const TrafficTick& tick)
{
    for (const TrafficTick::InterfaceDelta& delta : tick.interfaceDeltas) {
        auto kind = m_interfaceKinds.constFind(delta.name);
        if (kind == m_interfaceKinds.cend()) {
            kind = m_interfaceKinds.insert(delta.name, interfaceKindOf(delta.name, delta.type));
        }
        m_ledger->add(tick.when, delta.name, *kind, delta.received, delta.sent);
    }
}

void frmMain::saveLedger()
{
    // The ledger goes its own way: its failures never touch the periods, and
    // each is reported once (the ledger hands out every failure only once).
    ErrorBoundary boundary(m_reporter);
    boundary.step([this] {
        m_ledger->save();
        if (m_planMonitor)
            m_planMonitor->refresh();
        const QString problem = m_ledger->takeProblem();
        if (!problem.isEmpty())
            throw Failure(ErrInvalidData, problem);
    });
}

void frmMain::resetClicked(int intFrame)
{
    if (!m_service.resetPeriod(intFrame, m_prompt)) {
        return;
    }
    ErrorBoundary boundary(m_reporter);
    boundary.step([&] {
        if (intFrame == 1) {
            Frame[1]->setToolTip(TodayTip(m_service.history()));
        } else if (intFrame == 4) {
            Frame[4]->setToolTip(TotalTip(m_service.history()));
        }
    });
}

void frmMain::TabStrip1_Click()
{
    ErrorBoundary boundary(m_reporter);
    boundary.step([this] {
        const int intNew = TabStrip1->currentIndex() + 1;
        if (intNew == intCurrentTab || intNew < 1 || intNew > 3) {
            return;
        }
        // The new page is shown before the old one is hidden, so the window
        // never shows an empty pane.
        FrameTab[static_cast<std::size_t>(intNew)]->setVisible(true);
        FrameTab[static_cast<std::size_t>(intCurrentTab)]->setVisible(false);
        intCurrentTab = intNew;
    });
}

void frmMain::showSecondary(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void frmMain::mnuMenu_Click(int intIndex)
{
    ErrorBoundary boundary(m_reporter);
    boundary.step([&] {
        switch (intIndex) {
        case mnuInformation:
            showSecondary(this);
            break;
        case mnuDesktop:
            m_prompt.inform(ProductInfo::Title,
                            QStringLiteral("Sorry, this function is not in at the moment !!!"));
            break;
        case mnuStatistics:
            if (m_frmStats.isNull()) {
                if (!m_statsSource) {
                    m_statsSource = m_makeStatsSource();
                }
                m_frmStats = new frmStats(*m_statsSource);
            }
            showSecondary(m_frmStats);
            break;
        case mnuUsageHistory:
            // Saved first, so the window shows the traffic up to now.
            saveLedger();
            if (m_frmUsage.isNull()) {
                m_frmUsage = new frmUsage(m_ledger->path(), m_clock.now().date());
                m_frmUsage->setAttribute(Qt::WA_DeleteOnClose);
                m_frmUsage->setPlanMonitor(m_planMonitor.get());
            } else {
                m_frmUsage->reload();
            }
            showSecondary(m_frmUsage);
            break;
        case mnuSettings:
            if (m_frmSettings.isNull()) {
                m_frmSettings = new frmSettings(m_settings, m_iniFile, m_makeIfTableSource, this);
            }
            showSecondary(m_frmSettings);
            break;
        case mnuAbout:
            if (m_frmInfo.isNull()) {
                m_frmInfo = new frmInfo();
            }
            showSecondary(m_frmInfo);
            break;
        case mnuExit:
            Exit();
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

void frmMain::Exit()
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
    if (cTray == nullptr || !m_trayObject->property("TrayAvailable").toBool()) {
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
    // The counting stops and the history is saved one last time.
    m_service.shutDown();
    ErrorBoundary boundary(m_reporter);
    boundary.step([this] {
        for (QWidget* window : std::initializer_list<QWidget*>{m_frmDesktop, m_frmInfo, m_frmSettings,
                                                               m_frmStats, m_frmUsage}) {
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
