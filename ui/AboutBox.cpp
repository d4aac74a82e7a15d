// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AboutBox.h"

#include "MessageBoxPrompt.h"
#include "ProductInfo.h"
#include "Prompt.h"
#include "TrayIcons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

namespace ft {

namespace {

// Builds the about box and finds and starts a system-information program for its second button.
// The constructor takes the folders from PATH and lays out the labels, pictures and buttons. A
// click on the button runs the member StartSysInfo, which passes the stored folders to the free
// function of the same name; that one searches them with findSysInfoProgram and starts what it
// finds. If nothing is found or the start fails, the user is told through a Prompt: the one given
// to setSysInfo, or else a message box made for that click.
QStringList pathFolders()
{
    // Empty entries are dropped here, so "/usr/bin::/bin" gives two folders; relative ones stay in
    // until findSysInfoProgram filters them.
    return qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
}

// The program's own icon; without one, the tray picture of traffic both ways.
QIcon programIcon(const QWidget* widget)
{
    QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        return icon;
    }
    // An exception while the tray picture is made must not keep the about box from opening, so the
    // style's own icon is the last resort.
    try {
        return TrayIcons().icon(0, 4);
    } catch (const std::exception&) {
        return widget->style()->standardIcon(QStyle::SP_ComputerIcon);
    }
}

} // namespace

QStringList sysInfoCandidates()
{
    return {QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"), QStringLiteral("kinfocenter")};
}

QString findSysInfoProgram(const QStringList& folders)
{
    // Only absolute folders: an empty or relative PATH entry would make the
    // program run whatever lies in the current folder.
    QStringList absolute;
    for (const QString& folder : folders) {
        if (QDir::isAbsolutePath(folder)) {
            absolute += folder;
        }
    }
    // findExecutable searches PATH by itself when it gets an empty list, which would bring back
    // the folders just filtered out.
    if (absolute.isEmpty()) {
        return {};
    }
    // The program's rank counts before the folder's: with hardinfo in the first folder and
    // hardinfo2 in the second, the second folder's hardinfo2 is returned.
    for (const QString& name : sysInfoCandidates()) {
        const QString path = QStandardPaths::findExecutable(name, absolute);
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}

void StartSysInfo(const QStringList& folders, Prompt& prompt)
{
    const QString program = findSysInfoProgram(folders);
    // Started as a program file with no arguments: nothing in the path is
    // ever read by a shell.
    if (!program.isEmpty() && QProcess::startDetached(program, {})) {
        return;
    }
    // A free function has no tr(), so the context is spelled out to find the text among the
    // dialog's translations.
    prompt.inform(ProductInfo::Title, QCoreApplication::translate(
                                          "ft::frmInfo", "System Information Is Unavailable At This Time"));
}

frmInfo::frmInfo(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_sysInfoFolders(pathFolders())
{
    // A tool window: it has a title and a close box but no taskbar entry.
    setObjectName(QStringLiteral("frmInfo"));
    setWindowTitle(tr("About %1").arg(ProductInfo::Title));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Button, Qt::white);
    setPalette(pal);
    const QIcon icon = programIcon(this);
    setWindowIcon(icon);

    auto* picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(icon.pixmap(32, 32));
    picIcon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // Plain text keeps characters such as "<" or "&" in the product strings from being read as
    // markup. The home page is therefore no clickable link, but it can be selected and copied.
    auto makeLabel = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    lblTitle = makeLabel("lblTitle", tr("%1 version %2.%3.%4")
                                         .arg(ProductInfo::Title)
                                         .arg(ProductInfo::Major)
                                         .arg(ProductInfo::Minor)
                                         .arg(ProductInfo::Revision));
    QFont fntBold = lblTitle->font();
    fntBold.setBold(true);
    // Relative to the user's font rather than a fixed size: 10 points become 12.5.
    fntBold.setPointSizeF(fntBold.pointSizeF() * 1.25);
    lblTitle->setFont(fntBold);
    lblCopyright = makeLabel("lblCopyright", ProductInfo::Copyright + u'\n' + ProductInfo::Trademarks);
    lblDescription =
        makeLabel("lblDescription", tr("%1 home page:\n%2").arg(ProductInfo::Company, ProductInfo::HomePage));
    lblDisclaimer = makeLabel("lblDisclaimer", ProductInfo::Comments);
    m_licenceLabel = makeLabel("lblLicence", ProductInfo::Licence);

    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(tr("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Buttons in a dialog are auto-default, so this one would take over the Enter key while it has
    // the focus. With that off, Enter still means OK.
    cmdSysInfo->setAutoDefault(false);

    auto* picLogo = new QLabel(this);
    picLogo->setObjectName(QStringLiteral("picLogo"));
    picLogo->setPixmap(icon.pixmap(64, 64));
    picLogo->setAlignment(Qt::AlignRight | Qt::AlignBottom);

    auto* text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblCopyright);
    text->addWidget(lblDescription);
    text->addWidget(lblDisclaimer);
    text->addWidget(m_licenceLabel);
    text->addStretch();

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);

    auto* grid = new QGridLayout(this);
    grid->addWidget(picIcon, 0, 0, Qt::AlignTop);
    // The text spans columns 1 and 2, while the row below splits them between the buttons and the
    // logo. Column 2 takes the spare width, which keeps the logo at the right edge.
    grid->addLayout(text, 0, 1, 1, 2);
    grid->addLayout(buttons, 1, 1, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(picLogo, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    grid->setColumnStretch(2, 1);
    // The dialog keeps to the layout's size hint, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Wrapped labels need a set width, or the fixed-size layout picks one
    // that cuts the last word of a line.
    for (QLabel* label : {lblTitle, lblCopyright, lblDescription, lblDisclaimer, m_licenceLabel}) {
        label->setFixedWidth(360);
    }

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, qOverload<>(&frmInfo::StartSysInfo));
}

frmInfo::~frmInfo() = default;

void frmInfo::setSysInfo(const QStringList& folders, Prompt* prompt)
{
    // Replaces the PATH folders rather than adding to them; an empty list makes the button report
    // that nothing is available. The prompt is only pointed to, so it must outlive its use here;
    // null brings back the message box.
    m_sysInfoFolders = folders;
    m_prompt = prompt;
}

void frmInfo::StartSysInfo()
{
    if (m_prompt != nullptr) {
        // The ft:: is needed: inside the class the member of the same name hides the free
        // function.
        ft::StartSysInfo(m_sysInfoFolders, *m_prompt);
        return;
    }
    MessageBoxPrompt prompt(this);
    ft::StartSysInfo(m_sysInfoFolders, prompt);
}

} // namespace ft
