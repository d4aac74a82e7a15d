// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ft {

class CounterSwitch;

// How the interface list names an interface: "eth0 — Virtio network device",
// or the name alone when the description adds nothing to it.
QString interfaceLabel(const QString& name, const QString& description);

struct AppSettings;
class IniFile;
class IfTableSource;
class Prompt;
class TrayIcons;

// "Bandwidth Settings": edits the general options, the period shown first,
// the interface whose type the main window shows, the interfaces whose
// traffic is counted, whether applications are recorded and the tray icon
// set. OK
// stores them in the settings and the file, sets or removes the autostart
// entry and applies always-on-top to the main window; Cancel and the close
// box change nothing. The dialog is modeless and keeps nothing between
// openings: every time it is shown after being closed it loads afresh.
class frmSettings : public QWidget
{
    Q_OBJECT

public:
    using IfTableSourceFactory = std::function<std::unique_ptr<IfTableSource>()>;

    // settings and iniFile are the program's; makeSource gives the interface
    // table for the one snapshot the interface list is filled from;
    // mainWindow is the window that always-on-top is applied to.
    frmSettings(AppSettings& settings, IniFile& iniFile, IfTableSourceFactory makeSource, QWidget* mainWindow,
                QWidget* parent = nullptr);
    ~frmSettings() override;

    // Where the autostart entry is written and which program it starts. By
    // default the user's autostart folder and the running executable.
    void setAutostart(const QString& folder, const QString& program);

    // How the dialog tells the user that the settings file could not be
    // written. By default a message box.
    void setPrompt(Prompt* prompt) { m_prompt = prompt; }

    // Fills the controls from the settings and one interface snapshot. Runs
    // by itself when the closed dialog is shown.
    void Form_Load();

    // 0 OK, 1 Cancel.
    void cmdSettings_Click(int index);

signals:
    // OK turned the record of applications on or off in the settings file.
    void applicationsSwitched(bool recorded);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void storeAndApply();

    AppSettings& m_settings;
    IniFile& m_iniFile;
    IfTableSourceFactory m_makeSource;
    QWidget* m_mainWindow;
    QString m_autostartFolder;
    QString m_autostartProgram;
    Prompt* m_prompt = nullptr;
    bool m_loaded = false;

    std::array<QCheckBox*, 4> chcGeneral{};
    QComboBox* cboValue = nullptr;
    QComboBox* cboInterface = nullptr;
    QComboBox* m_countedChoice = nullptr;
    QLineEdit* m_countedNames = nullptr; // the names, for "chosen by name"
    QCheckBox* m_recordApplications = nullptr;
    std::array<QRadioButton*, 8> optIcon{};
    QButtonGroup* m_iconGroup = nullptr;
    std::array<QPushButton*, 3> cmdSettings{};
    CounterSwitch* m_counterSwitch = nullptr;
    std::unique_ptr<TrayIcons> m_trayIcons;
};

} // namespace ft
