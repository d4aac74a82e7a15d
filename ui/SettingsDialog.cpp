// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SettingsDialog.h"

#include "Autostart.h"
#include "CIpHelper.h"
#include "CounterSwitch.h"
#include "DesignLayout.h"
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
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <exception>

namespace ft {

QString interfaceLabel(const QString& name, const QString& description)
{
    // The name tells the entries apart (two ifb links share a driver) and is
    // what every other tool shows; the description, where it says more than
    // the name, tells which hardware it is.
    if (name.isEmpty()) {
        return description;
    }
    if (description.isEmpty() || description.compare(name, Qt::CaseInsensitive) == 0) {
        return name;
    }
    return name + QStringLiteral(" \u2014 ") + description;
}

namespace {

// The autostart functions say "done" either as true or as a failure number
// of 0; either way this tells whether the entry is not as asked.
[[maybe_unused]] bool failed(bool done)
{
    return !done;
}
[[maybe_unused]] bool failed(int failure)
{
    return failure != 0;
}

} // namespace

namespace {

// A stored check box value: 0 unchecked, 1 checked, 2 the greyed third
// state. Anything else cannot be shown and reads as unchecked.
void setCheckValue(QCheckBox* box, std::int16_t value)
{
    box->setTristate(value == 2);
    box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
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

namespace {

// One tray icon set in the dialog: its round button and its four pictures.
// A click anywhere on the row chooses the set, as a click on the button does;
// while the button has the keyboard focus a focus frame goes round the row.
class IconSetRow final : public QWidget
{
public:
    explicit IconSetRow(QWidget* parent) : QWidget(parent)
    {
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(4, 4, 4, 4);
        m_layout->setSpacing(8);
    }

    void setButton(QRadioButton* button)
    {
        m_button = button;
        m_layout->addWidget(button, 0, Qt::AlignTop);
        m_layout->addSpacing(7);
        button->installEventFilter(this);
    }
    void addPicture(QLabel* picture) { m_layout->addWidget(picture, 0, Qt::AlignTop); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || m_button == nullptr) {
            QWidget::mousePressEvent(event);
            return;
        }
        m_button->setFocus(Qt::MouseFocusReason);
        m_button->click();
        event->accept();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            update();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent* /*event*/) override
    {
        if (m_button == nullptr || !m_button->hasFocus()) {
            return;
        }
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        option.backgroundColor = palette().color(backgroundRole());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }

private:
    QHBoxLayout* m_layout = nullptr;
    QRadioButton* m_button = nullptr;
};

} // namespace

frmSettings::frmSettings(AppSettings& settings, IniFile& iniFile, IfTableSourceFactory makeSource,
                         QWidget* mainWindow, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_settings(settings), m_iniFile(iniFile), m_makeSource(std::move(makeSource)), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(tr("Bandwidth Settings"));

    // The general options, the first screen's period and the interface on
    // the left, the icon sets on the right, the buttons under them. Each frame
    // has its designed size, or more when its texts need more room.
    auto* Frame = new QGroupBox(tr("General"), this);
    Frame->setObjectName(QStringLiteral("Frame"));
    Frame->setMinimumSize(217, 129);
    auto* general = new QVBoxLayout(Frame);
    setDesignedMargins(Frame, general, QMargins(16, 24, 8, 8));
    general->setSpacing(4);
    const QString checks[4] = {tr("Launch At Startup"), tr("Show Desktop on start"),
                               tr("Show Bandwidth on start"), tr("Bandwidth Always On Top")};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(checks[i], Frame);
        box->setObjectName(QStringLiteral("chcGeneral%1").arg(i));
        box->setMinimumSize(193, 20);
        general->addWidget(box);
        // A greyed box that the user clicks becomes an ordinary one again.
        connect(box, &QCheckBox::clicked, box, [box] { box->setTristate(false); });
        chcGeneral[static_cast<std::size_t>(i)] = box;
    }
    general->addStretch(1);

    auto listFrame = [this](const QString& title, const QString& name, int height, QComboBox*& list,
                            const QString& listName) {
        auto* frame = new QGroupBox(title, this);
        frame->setObjectName(name);
        frame->setMinimumSize(217, height);
        auto* inside = new QVBoxLayout(frame);
        setDesignedMargins(frame, inside, QMargins(16, 24, 16, 4));
        list = new QComboBox(frame);
        list->setObjectName(listName);
        list->setMinimumSize(185, 24);
        // A long interface name makes the open list wide, not the dialog.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(12);
        inside->addWidget(list);
        inside->addStretch(1);
        return frame;
    };
    QGroupBox* Frame2 = listFrame(tr("Value First Screen"), QStringLiteral("Frame2"), 57, cboValue,
                                  QStringLiteral("cboValue"));
    QGroupBox* Frame1 = listFrame(tr("Interface"), QStringLiteral("Frame1"), 65, cboInterface,
                                  QStringLiteral("cboInterface"));

    auto* FrameIcon = new QGroupBox(tr("System Tray Icon"), this);
    FrameIcon->setObjectName(QStringLiteral("FrameIcon"));
    FrameIcon->setMinimumSize(169, 281);
    auto* sets = new QVBoxLayout(FrameIcon);
    setDesignedMargins(FrameIcon, sets, QMargins(12, 20, 8, 8), 0);
    sets->setSpacing(7);
    m_iconGroup = new QButtonGroup(this);
    m_iconGroup->setExclusive(true);
    try {
        m_trayIcons = std::make_unique<TrayIcons>();
    } catch (const std::exception&) {
        m_trayIcons.reset(); // the buttons still work without their pictures
    }
    for (int set = 0; set < TrayIcons::kSetCount; ++set) {
        // The round button and the set's pictures: a click on either chooses
        // the set.
        auto* row = new IconSetRow(FrameIcon);
        row->setObjectName(QStringLiteral("IconSet%1").arg(set));
        auto* opt = new QRadioButton(row);
        opt->setObjectName(QStringLiteral("optIcon%1").arg(set));
        opt->setFixedSize(17, 17);
        opt->setAccessibleName(tr("Tray icon set %1").arg(set + 1));
        row->setButton(opt);
        m_iconGroup->addButton(opt, set);
        optIcon[static_cast<std::size_t>(set)] = opt;
        for (int image = 0; image < TrayIcons::kImagesPerSet; ++image) {
            auto* picture = new QLabel(row);
            picture->setObjectName(QStringLiteral("Image%1_%2").arg(14 + set).arg(image));
            picture->setFixedSize(16, 16);
            if (m_trayIcons) {
                picture->setPixmap(m_trayIcons->icon(set, image + 1).pixmap(16, 16));
            }
            row->addPicture(picture);
        }
        sets->addWidget(row, 0, Qt::AlignLeft);
    }
    sets->addStretch(1);

    // Which links' traffic the periods count: loopback carries local
    // connections that never cross the network, so it is left out unless
    // asked for. The names are for the last choice only. The frame spans the
    // dialog under the designed frames, which keep their places; it comes
    // after them in the tab order too.
    auto* FrameCounted = new QGroupBox(tr("Counted interfaces"), this);
    FrameCounted->setObjectName(QStringLiteral("FrameCounted"));
    FrameCounted->setMinimumSize(401, 57);
    auto* counting = new QHBoxLayout(FrameCounted);
    setDesignedMargins(FrameCounted, counting, QMargins(16, 24, 16, 4));
    m_countedChoice = new QComboBox(FrameCounted);
    m_countedChoice->setObjectName(QStringLiteral("cboCounted"));
    m_countedChoice->setMinimumSize(185, 24);
    m_countedChoice->addItem(tr("All but loopback"), static_cast<int>(CountedInterfaces::AllButLoopback));
    m_countedChoice->addItem(tr("All interfaces"), static_cast<int>(CountedInterfaces::All));
    m_countedChoice->addItem(tr("Hardware only"), static_cast<int>(CountedInterfaces::Hardware));
    m_countedChoice->addItem(tr("Chosen by name"), static_cast<int>(CountedInterfaces::Chosen));
    m_countedNames = new QLineEdit(FrameCounted);
    m_countedNames->setObjectName(QStringLiteral("txtCounted"));
    m_countedNames->setPlaceholderText(tr("Names, separated by spaces"));
    m_countedNames->setAccessibleName(tr("Counted interface names"));
    counting->addWidget(m_countedChoice);
    counting->addWidget(m_countedNames, 1);
    connect(m_countedChoice, &QComboBox::currentIndexChanged, this, [this] {
        m_countedNames->setEnabled(m_countedChoice->currentData().toInt() ==
                                   static_cast<int>(CountedInterfaces::Chosen));
    });

    // Whether the program keeps a record of which applications use the
    // network: some people will not want one. A section of its own.
    auto* FrameApps = new QGroupBox(tr("Applications"), this);
    FrameApps->setObjectName(QStringLiteral("FrameApps"));
    FrameApps->setMinimumSize(217, 57);
    auto* apps = new QVBoxLayout(FrameApps);
    setDesignedMargins(FrameApps, apps, QMargins(16, 24, 16, 4));
    m_recordApplications = new QCheckBox(tr("Record which applications use the network"), FrameApps);
    m_recordApplications->setObjectName(QStringLiteral("chkApplications"));
    m_recordApplications->setToolTip(tr("Each application's traffic is kept in the usage history. "
                                        "Off: nothing about applications is recorded."));
    apps->addWidget(m_recordApplications);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(15);
    buttons->addStretch(1);
    const QString buttonTexts[3] = {tr("&OK"), tr("&Cancel"), tr("&Help")};
    for (int i = 0; i < 3; ++i) {
        auto* cmd = new QPushButton(buttonTexts[i], this);
        cmd->setObjectName(QStringLiteral("cmdSettings%1").arg(i));
        cmd->setMinimumSize(81, 25);
        // Neither Enter nor Escape presses a button of this dialog.
        cmd->setAutoDefault(false);
        cmd->setDefault(false);
        connect(cmd, &QPushButton::clicked, this, [this, i] { cmdSettings_Click(i); });
        cmdSettings[static_cast<std::size_t>(i)] = cmd;
    }
    // Help, hidden, would stand left of OK.
    buttons->addWidget(cmdSettings[2]);
    buttons->addWidget(cmdSettings[0]);
    buttons->addWidget(cmdSettings[1]);
    buttons->addSpacing(8);

    auto* left = new QVBoxLayout;
    left->setSpacing(15);
    left->addWidget(Frame);
    left->addWidget(Frame2);
    left->addWidget(Frame1);
    left->addStretch(1);
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(8, 8, 10, 10);
    grid->setSpacing(15);
    grid->addLayout(left, 0, 0);
    grid->addWidget(FrameIcon, 0, 1);
    grid->addWidget(FrameCounted, 1, 0, 1, 2);
    // Beside the counted interfaces rather than under them, so the dialog
    // still fits a small screen at twice the scale.
    grid->addWidget(FrameApps, 1, 2);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The optional exact counter of every application, in a section of its
    // own, in a column beside the designed ones, which keep their places.
    m_counterSwitch = new CounterSwitch(this);
    m_counterSwitch->setMinimumWidth(200);
    grid->addWidget(m_counterSwitch, 0, 2, 3, 1);
    cmdSettings[2]->hide();
}

frmSettings::~frmSettings() = default;

void frmSettings::setAutostart(const QString& folder, const QString& program)
{
    m_autostartFolder = folder;
    m_autostartProgram = program;
}

void frmSettings::showEvent(QShowEvent* event)
{
    if (!m_loaded) {
        Form_Load();
    }
    m_counterSwitch->refresh();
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
    const QString periods[4] = {tr("Today"), tr("Month"), tr("Last"), tr("Total")};
    for (int i = 0; i < 4; ++i) {
        cboValue->addItem(periods[i], i);
    }
    // A stored period outside the list selects nothing; OK then keeps it.
    cboValue->setCurrentIndex(m_settings.Value >= 0 && m_settings.Value <= 3 ? m_settings.Value : -1);

    cboInterface->clear();
    cboInterface->setCurrentIndex(-1);
    try {
        if (m_makeSource) {
            CIpHelper objIpHelper(m_makeSource());
            const auto interfaces = objIpHelper.Interfaces();
            for (std::int32_t i = 1; i <= interfaces->Count(); ++i) {
                const auto& objInterface = interfaces->Item(i);
                cboInterface->addItem(
                    interfaceLabel(objInterface->InterfaceName(), objInterface->InterfaceDescription()), i);
                if (i == m_settings.Interface) {
                    cboInterface->setCurrentIndex(cboInterface->count() - 1);
                }
            }
            if (m_settings.Interface < 1 || m_settings.Interface > interfaces->Count()) {
                cboInterface->setCurrentIndex(-1);
            }
        }
    } catch (const std::exception&) {
        // Without the interface table the list stays as far as it got; OK
        // keeps the stored interface when none is chosen.
    }

    m_countedChoice->setCurrentIndex(
        m_countedChoice->findData(static_cast<int>(m_settings.counting.interfaces)));
    m_countedNames->setText(m_settings.counting.chosen.join(u' '));
    m_countedNames->setEnabled(m_settings.counting.interfaces == CountedInterfaces::Chosen);

    m_recordApplications->setChecked(SettingsStore(m_iniFile).loadApplicationsRecorded());

    m_iconGroup->setExclusive(false);
    for (QRadioButton* opt : optIcon) {
        opt->setChecked(false);
    }
    m_iconGroup->setExclusive(true);
    if (m_settings.Icon >= 0 && m_settings.Icon < static_cast<std::int16_t>(optIcon.size())) {
        optIcon[static_cast<std::size_t>(m_settings.Icon)]->setChecked(true);
    }
}

void frmSettings::cmdSettings_Click(int index)
{
    if (index == 0) {
        storeAndApply();
        close();
    } else if (index == 1) {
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

    const CountingSettings countedBefore = m_settings.counting;
    if (m_countedChoice->currentIndex() >= 0) {
        m_settings.counting.interfaces =
            static_cast<CountedInterfaces>(m_countedChoice->currentData().toInt());
    }
    m_settings.counting.chosen = m_countedNames->text().split(u' ', Qt::SkipEmptyParts);

    // The section is written only when the choice changed, so a file that
    // never had it keeps its form.
    SettingsStore store(m_iniFile);
    bool saved = store.saveSettings(m_settings) == 0;
    if (m_settings.counting != countedBefore) {
        saved = store.saveCounting(m_settings.counting) == 0 && saved;
    }
    // Likewise the applications' switch, which the file keeps alone.
    const bool record = m_recordApplications->isChecked();
    if (record != store.loadApplicationsRecorded()) {
        saved = store.saveApplicationsRecorded(record) == 0 && saved;
        emit applicationsSwitched(record);
    }

    const QString folder = m_autostartFolder.isEmpty() ? autostartFolder() : m_autostartFolder;
    QString autostart;
    if (m_settings.Launch == 1) {
        const QString program =
            m_autostartProgram.isEmpty() ? QCoreApplication::applicationFilePath() : m_autostartProgram;
        const RunEntryLook look{ProductInfo::Title, ProductInfo::AppId, ProductInfo::Summary};
        if (failed(AddRunEntry(folder, ProductInfo::ProductName, program, look))) {
            autostart = tr("The autostart entry could not be written to %1: %2 will not start "
                           "when you log in.")
                            .arg(folder, ProductInfo::Title);
        }
    } else if (failed(RemoveRunEntry(folder, ProductInfo::ProductName))) {
        autostart = tr("The autostart entry in %1 could not be removed: %2 will still start "
                       "when you log in.")
                        .arg(folder, ProductInfo::Title);
    }

    SetWindowOnTop(m_mainWindow, m_settings.OnTop == 1);

    // The new settings are in force either way; say so when they will not
    // survive a restart, or when the login start does not follow them.
    QStringList problems;
    if (!saved) {
        problems.append(tr("The settings could not be saved to %1. They apply until %2 ends.")
                            .arg(m_iniFile.path(), ProductInfo::Title));
    }
    if (!autostart.isEmpty()) {
        problems.append(autostart);
    }
    if (!problems.isEmpty()) {
        const QString text = problems.join(QStringLiteral("\n\n"));
        if (m_prompt != nullptr) {
            m_prompt->inform(ProductInfo::Title, text);
        } else {
            MessageBoxPrompt prompt(this);
            prompt.inform(ProductInfo::Title, text);
        }
    }
}

} // namespace ft
