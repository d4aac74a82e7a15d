// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ErrorBoundary.h"
#include "Settings.h"
#include "TrayIcons.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;

namespace nwsystray {
class ISysTray;
}

namespace ft {

class Clock;
class IfTableSource;
class IniFile;
class Prompt;
class ProtocolStatsSource;
class SpeedGraph;
class SpeedSampler;
class TrafficService;
class UsageRecorder;
struct TrafficTick;
struct TrafficView;
class frmDesktop;
class frmInfo;
class frmSettings;
class frmStats;
class UsageWindow;

// Everything the main window works with, handed in by start-up (or a test).
struct MainWindowParts
{
    AppSettings& settings;
    TrafficService& service; // the counting the window shows
    // The usage ledger and the data plan, for the Usage window and the
    // overlay's plan line.
    UsageRecorder& recorder;
    IniFile& iniFile; // the settings file, for the settings dialog
    const Clock& clock;
    Prompt& prompt;
    ErrorReporter& reporter;
    // A fresh reader of the interface table, for each opening of the
    // settings dialog.
    std::function<std::unique_ptr<IfTableSource>()> makeIfTableSource;
    std::function<std::unique_ptr<ProtocolStatsSource>()> makeStatsSource;
    // The folder of the tray icon component; empty for the one beside the
    // executable.
    QString trayPluginDir;
};

// "Bandwidth Information": the program's one long-lived window, a view of the
// traffic service. It owns the tray icon and its popup menu; the counting,
// the speed series and the history save belong to the service, which goes on
// whatever happens to the window or the tray. Closing the window only hides
// it; the Exit item of the popup menu (or a quit request from the system)
// closes the other windows and removes the icon; start-up then ends the
// counting and saves what was counted.
class frmMain : public QWidget
{
    Q_OBJECT

public:
    // Puts up the tray icon with its menu and shows the service's latest
    // update in its tip. The window's controls and graph are built when it
    // is first shown. From then on each update of the service is shown,
    // whether the window is shown or not (a hidden window's own fields are
    // filled when it is shown again).
    explicit frmMain(MainWindowParts parts, QWidget* parent = nullptr);
    ~frmMain() override;

    // Builds the controls before the first showing.
    void setVisible(bool visible) override;

    // Item indices of the popup menu.
    enum MenuItem : int
    {
        MenuInformation = 0,
        MenuDesktop = 1,
        MenuStatistics = 2,
        MenuUsageHistory = 3,
        MenuSeparator1 = 10,
        MenuSettings = 11,
        MenuAbout = 12,
        MenuSeparator2 = 20,
        MenuExit = 21,
    };

    // The display steps of one traffic update: the type caption, the chosen
    // period with the tray tip, the History rows and the activity icon, from
    // the service's latest view. The service calls it through its signal.
    void UpdateTraffic();
    // The display of one speed sample: the estimated speeds, then the
    // graph's range and a redraw.
    void sampleSpeed();
    // Writes the four periods to the settings file (through the service).
    void SaveHistory();

    void mnuMenu_Click(int index);
    void cTray_DblClick();
    // Sets the quit flag and closes the window, which asks start-up to end
    // the program.
    void exitProgram();

    QMenu* popupMenu() const { return mPopup; }
    QAction* menuItem(int index) const;
    // The graph, once the window has been shown (nullptr before).
    SpeedGraph* graph() const { return m_graph; }
    // The tray object, or nullptr when the component could not be loaded.
    nwsystray::ISysTray* tray() const { return cTray; }
    QObject* trayObject() const { return m_trayObject; }
    int currentTab() const { return intCurrentTab; }
    bool isQuitting() const { return blnQuitting; }
    const SpeedSampler& sampler() const;
    // The secondary windows opened from the menu so far (nullptr when not).
    frmStats* statsWindow() const;
    frmSettings* settingsWindow() const;
    frmInfo* aboutWindow() const;
    frmDesktop* desktopWindow() const;

    // Opens the desktop overlay (at its remembered place) or closes it; the
    // menu item "Bandwidth Desktop" is checked while it is open.
    void showDesktop(bool shouldShow);
    // A line added under the tray tip's figures (empty for none), such as
    // the note that the current connection is metered.
    void setTrayTipNote(const QString& note);
    // Whether a tray is running that shows the icon, so that a hidden main
    // window can be brought back from it.
    bool trayHostPresent() const;
    UsageWindow* usageWindow() const;

    // The type captions of the interface type codes ("" for unknown codes).
    static QString typeCaption(std::int32_t type);

signals:
    // The window's part of the end has run: the other windows are closed
    // and the icon is gone. Start-up ends the counting and the program on it.
    void shutDown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWindow();
    void buildMenu();
    // Puts the tab strip over the pane, as high as its captions need.
    void placeTabStrip();
    void Form_Load();
    // The window's part of the load, run once its controls are built.
    void loadWindow();
    void Form_Unload();
    void TabStrip1_Click();
    void resetClicked(int frame);
    void showSecondary(QWidget* window);
    void releaseClosedWindows();
    void showFields(const TrafficView& view);
    void showSpeed(const TrafficView& view);

    AppSettings& m_settings;
    TrafficService& m_service;
    UsageRecorder& m_recorder;
    IniFile& m_iniFile;
    const Clock& m_clock;
    Prompt& m_prompt;
    ErrorReporter& m_reporter;
    std::function<std::unique_ptr<IfTableSource>()> m_makeIfTableSource;
    std::function<std::unique_ptr<ProtocolStatsSource>()> m_makeStatsSource;
    QString m_trayPluginDir;

    TrayIcons m_icons;
    QObject* m_trayObject = nullptr;
    nwsystray::ISysTray* cTray = nullptr;
    class TrayEvents;
    std::unique_ptr<TrayEvents> m_trayEvents;
    RepeatFilter m_updateFilter;
    RepeatFilter m_speedFilter;
    bool m_inUpdate = false;
    bool blnQuitting = false;
    bool m_shutDown = false;
    int intCurrentTab = 1;
    QString m_lastTip;
    QString m_tipNote;
    qint64 m_lastTrayIconKey = 0;

    QTabBar* TabStrip1 = nullptr;
    QFrame* m_pane = nullptr;
    std::array<QWidget*, 4> FrameTab{}; // 1 to 3
    QGroupBox* FrameCnn = nullptr;
    QLabel* lblType = nullptr;
    std::array<QGroupBox*, 5> Frame{}; // 0 "Bandwidth data", 1 to 4 the periods
    std::array<QLabel*, 4> lblInfo{};
    std::array<QLineEdit*, 4> txtInfo{};
    std::array<QLabel*, 4> lblUnit{};
    // History rows by period (0 Today, 1 Month, 2 Last, 3 Total): box 0 sent,
    // box 1 received; labels 0 "Sent", 1 "Received", 2 and 3 their units.
    std::array<std::array<QLineEdit*, 2>, 4> m_periodText{};
    std::array<std::array<QLabel*, 4>, 4> m_periodLabel{};
    std::array<QPushButton*, 4> m_resetButton{};
    SpeedGraph* m_graph = nullptr;

    QMenu* mPopup = nullptr;
    std::map<int, QAction*> mnuMenu;

    std::unique_ptr<ProtocolStatsSource> m_statsSource;
    QPointer<frmDesktop> m_frmDesktop;
    QPointer<frmInfo> m_frmInfo;
    QPointer<frmSettings> m_frmSettings;
    QPointer<frmStats> m_frmStats;

    QPointer<UsageWindow> m_usageWindow;

    // The overlay's place, written when the user has moved it.
    void saveDesktopPlace(QPoint place);
    RepeatFilter m_placeFilter;
};

} // namespace ft
