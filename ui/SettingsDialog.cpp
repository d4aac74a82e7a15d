#include "SettingsDialog.h"

#include "Autostart.h"
#include "CIpHelper.h"
#include "IniFile.h"
#include "MessageBoxPrompt.h"
#include "ProductInfo.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "TrayIcons.h"
#include "WindowHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStringList>

#include <exception>

namespace ft {

namespace {

// The autostart functions say "done" either as true or as a failure number
// of 0; either way this tells whether the entry is not as asked.
[[maybe_unused]] bool failed(bool blnDone)
{
    return !blnDone;
}
[[maybe_unused]] bool failed(int intFailure)
{
    return intFailure != 0;
}

} // namespace

namespace {

// A stored check box value: 0 unchecked, 1 checked, 2 the greyed third
// state. Anything else cannot be shown and reads as unchecked.
void setCheckValue(QCheckBox* box, std::int16_t intValue)
{
    box->setTristate(intValue == 2);
    box->setCheckState(intValue == 1 ? Qt::Checked : intValue == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

std::int16_t checkValue(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

} // namespace

frmSettings::frmSettings(AppSettings& settings, IniFile& iniFile, IfTableSourceFactory makeSource,
                         QWidget* mainWindow, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_settings(settings), m_iniFile(iniFile), m_makeSource(std::move(makeSource)), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Bandwidth Settings"));
    setFixedSize(419, 339);

    auto* Frame = new QGroupBox(QStringLiteral("General"), this);
    Frame->setObjectName(QStringLiteral("Frame"));
    Frame->setGeometry(8, 8, 217, 129);
    const QString strChecks[4] = {
        QStringLiteral("Launch At Startup"), QStringLiteral("Show Desktop on start"),
        QStringLiteral("Show Bandwidth on start"), QStringLiteral("Bandwidth Always On Top")};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(strChecks[i], Frame);
        box->setObjectName(QStringLiteral("chcGeneral%1").arg(i));
        box->setGeometry(16, 24 + 24 * i, 193, 20);
        // A greyed box that the user clicks becomes an ordinary one again.
        connect(box, &QCheckBox::clicked, box, [box] { box->setTristate(false); });
        chcGeneral[static_cast<std::size_t>(i)] = box;
    }

    auto* Frame2 = new QGroupBox(QStringLiteral("Value First Screen"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(8, 152, 217, 57);
    cboValue = new QComboBox(Frame2);
    cboValue->setObjectName(QStringLiteral("cboValue"));
    cboValue->setGeometry(16, 24, 185, 24);

    auto* Frame1 = new QGroupBox(QStringLiteral("Interface"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(8, 224, 217, 65);
    cboInterface = new QComboBox(Frame1);
    cboInterface->setObjectName(QStringLiteral("cboInterface"));
    cboInterface->setGeometry(16, 24, 185, 24);

    auto* FrameIcon = new QGroupBox(QStringLiteral("System Tray Icon"), this);
    FrameIcon->setObjectName(QStringLiteral("FrameIcon"));
    FrameIcon->setGeometry(240, 8, 169, 281);
    m_iconGroup = new QButtonGroup(this);
    m_iconGroup->setExclusive(true);
    try {
        m_trayIcons = std::make_unique<TrayIcons>();
    } catch (const std::exception&) {
        m_trayIcons.reset(); // the buttons still work without their pictures
    }
    for (int intSet = 0; intSet < TrayIcons::SetCount; ++intSet) {
        const int intTop = 24 + 32 * intSet;
        // Only the round button shows; the pictures beside it name the set.
        auto* opt = new QRadioButton(QStringLiteral("Option1"), FrameIcon);
        opt->setObjectName(QStringLiteral("optIcon%1").arg(intSet));
        opt->setGeometry(16, intTop, 17, 17);
        opt->setAccessibleName(QStringLiteral("Tray icon set %1").arg(intSet + 1));
        m_iconGroup->addButton(opt, intSet);
        optIcon[static_cast<std::size_t>(intSet)] = opt;
        for (int intImage = 0; intImage < TrayIcons::ImagesPerSet; ++intImage) {
            auto* picture = new QLabel(FrameIcon);
            picture->setObjectName(QStringLiteral("Image%1_%2").arg(14 + intSet).arg(intImage));
            picture->setGeometry(48 + 24 * intImage, intTop, 16, 16);
            if (m_trayIcons) {
                picture->setPixmap(m_trayIcons->icon(intSet, intImage + 1).pixmap(16, 16));
            }
        }
    }

    const QString strButtons[3] = {QStringLiteral("&OK"), QStringLiteral("&Cancel"), QStringLiteral("&Help")};
    const int intLefts[3] = {224, 320, 128};
    for (int i = 0; i < 3; ++i) {
        auto* cmd = new QPushButton(strButtons[i], this);
        cmd->setObjectName(QStringLiteral("cmdSettings%1").arg(i));
        cmd->setGeometry(intLefts[i], 304, 81, 25);
        // Neither Enter nor Escape presses a button of this dialog.
        cmd->setAutoDefault(false);
        cmd->setDefault(false);
        connect(cmd, &QPushButton::clicked, this, [this, i] { cmdSettings_Click(i); });
        cmdSettings[static_cast<std::size_t>(i)] = cmd;
    }
    cmdSettings[2]->hide();
}

frmSettings::~frmSettings() = default;

void frmSettings::setAutostart(const QString& strFolder, const QString& strProgram)
{
    m_autostartFolder = strFolder;
    m_autostartProgram = strProgram;
}

void frmSettings::showEvent(QShowEvent* event)
{
    if (!m_loaded) {
        Form_Load();
    }
    QWidget::showEvent(event);
}

void frmSettings::closeEvent(QCloseEvent* event)
{
    m_loaded = false;
    QWidget::closeEvent(event);
}

void frmSettings::Form_Load()
{
    m_loaded = true;
    for (std::size_t i = 0; i < chcGeneral.size(); ++i) {
        const std::int16_t values[4] = {m_settings.Launch, m_settings.Desktop, m_settings.Bandwidth,
                                        m_settings.OnTop};
        setCheckValue(chcGeneral[i], values[i]);
    }

    cboValue->clear();
    const QString strPeriods[4] = {QStringLiteral("Today"), QStringLiteral("Month"), QStringLiteral("Last"),
                                   QStringLiteral("Total")};
    for (int i = 0; i < 4; ++i) {
        cboValue->addItem(strPeriods[i], i);
    }
    // A stored period outside the list selects nothing; OK then keeps it.
    cboValue->setCurrentIndex(m_settings.Value >= 0 && m_settings.Value <= 3 ? m_settings.Value : -1);

    cboInterface->clear();
    cboInterface->setCurrentIndex(-1);
    try {
        if (m_makeSource) {
            CIpHelper objIpHelper(m_makeSource());
            const auto colInterfaces = objIpHelper.Interfaces();
            for (std::int32_t i = 1; i <= colInterfaces->Count(); ++i) {
                cboInterface->addItem(colInterfaces->Item(i)->InterfaceDescription(), i);
                if (i == m_settings.Interface) {
                    cboInterface->setCurrentIndex(cboInterface->count() - 1);
                }
            }
            if (m_settings.Interface < 1 || m_settings.Interface > colInterfaces->Count()) {
                cboInterface->setCurrentIndex(-1);
            }
        }
    } catch (const std::exception&) {
        // Without the interface table the list stays as far as it got; OK
        // keeps the stored interface when none is chosen.
    }

    m_iconGroup->setExclusive(false);
    for (QRadioButton* opt : optIcon) {
        opt->setChecked(false);
    }
    m_iconGroup->setExclusive(true);
    if (m_settings.Icon >= 0 && m_settings.Icon < static_cast<std::int16_t>(optIcon.size())) {
        optIcon[static_cast<std::size_t>(m_settings.Icon)]->setChecked(true);
    }
}

void frmSettings::cmdSettings_Click(int intIndex)
{
    if (intIndex == 0) {
        storeAndApply();
        close();
    } else if (intIndex == 1) {
        close();
    }
}

void frmSettings::storeAndApply()
{
    m_settings.Launch = checkValue(chcGeneral[0]);
    m_settings.Desktop = checkValue(chcGeneral[1]);
    m_settings.Bandwidth = checkValue(chcGeneral[2]);
    m_settings.OnTop = checkValue(chcGeneral[3]);
    // A list with no line chosen keeps the stored value: the stored interface
    // may simply be absent from this snapshot (unplugged for a moment).
    if (cboValue->currentIndex() >= 0) {
        m_settings.Value = static_cast<std::int16_t>(cboValue->currentData().toInt());
    }
    if (cboInterface->currentIndex() >= 0) {
        m_settings.Interface = static_cast<std::int16_t>(cboInterface->currentData().toInt());
    }
    if (m_iconGroup->checkedId() >= 0) {
        m_settings.Icon = static_cast<std::int16_t>(m_iconGroup->checkedId());
    }

    const bool blnSaved = SettingsStore(m_iniFile).saveSettings(m_settings);

    const QString strFolder = m_autostartFolder.isEmpty() ? autostartFolder() : m_autostartFolder;
    QString strAutostart;
    if (m_settings.Launch == 1) {
        const QString strProgram =
            m_autostartProgram.isEmpty() ? QCoreApplication::applicationFilePath() : m_autostartProgram;
        if (failed(AddRunEntry(strFolder, ProductInfo::ProductName, strProgram))) {
            strAutostart = QStringLiteral("The autostart entry could not be written to %1: %2 will not start "
                                          "when you log in.")
                               .arg(strFolder, ProductInfo::Title);
        }
    } else if (failed(RemoveRunEntry(strFolder, ProductInfo::ProductName))) {
        strAutostart = QStringLiteral("The autostart entry in %1 could not be removed: %2 will still start "
                                      "when you log in.")
                           .arg(strFolder, ProductInfo::Title);
    }

    SetWindowOnTop(m_mainWindow, m_settings.OnTop == 1);

    // The new settings are in force either way; say so when they will not
    // survive a restart, or when the login start does not follow them.
    QStringList problems;
    if (!blnSaved) {
        problems.append(QStringLiteral("The settings could not be saved to %1. They apply until %2 ends.")
                            .arg(m_iniFile.path(), ProductInfo::Title));
    }
    if (!strAutostart.isEmpty()) {
        problems.append(strAutostart);
    }
    if (!problems.isEmpty()) {
        const QString strText = problems.join(QStringLiteral("\n\n"));
        if (m_prompt != nullptr) {
            m_prompt->inform(ProductInfo::Title, strText);
        } else {
            MessageBoxPrompt prompt(this);
            prompt.inform(ProductInfo::Title, strText);
        }
    }
}

} // namespace ft
