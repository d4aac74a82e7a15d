// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CounterSwitch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace ft {

namespace {

const QString kServiceCommand = QStringLiteral("sudo systemctl enable --now flowtally-counterd.service");

} // namespace

// The widgets are built first, then refresh() fills the label and the button from the current
// state. From there each click runs toggle(), whose process ends in one of two handlers; both
// store m_outcome and call refresh() again.
CounterSwitch::CounterSwitch(QWidget* parent, QString setupProgram, QString pkexec)
    : QGroupBox(tr("Exact application counting"), parent), m_setupProgram(std::move(setupProgram)),
      m_pkexec(std::move(pkexec))
{
    setObjectName(QStringLiteral("FrameCounter"));
    auto* layout = new QVBoxLayout(this);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("lblCounter"));
    m_state->setWordWrap(true);
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("cmdCounter"));
    // In a dialog a push button is auto-default, so Enter in another field could press it and ask
    // for a password.
    m_button->setAutoDefault(false);
    layout->addWidget(m_state);
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(m_button, &QPushButton::clicked, this, &CounterSwitch::toggle);
    refresh();
}

bool CounterSwitch::counterRunning()
{
    // Only the path's presence is tested; nothing is read from it.
    return QFileInfo::exists(QStringLiteral("/sys/fs/bpf/flowtally/state"));
}

QString CounterSwitch::installedSetupProgram()
{
    // A relative path is resolved against the program's own folder, an absolute one is used as it
    // stands.
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral(FT_INSTALLED_COUNTER_SETUP));
}

// Looks everything up anew, so it can be called at any time. The last failure stays in the text
// until a later run succeeds.
void CounterSwitch::refresh()
{
    const bool running = counterRunning();
    QString text = running ? tr("On: flowtally-counterd counts every protocol of every application.")
                           : tr("Off: the applications' figures cover their TCP connections only.");
    const bool canSwitch =
        QFileInfo(m_setupProgram).isExecutable() && !QStandardPaths::findExecutable(m_pkexec).isEmpty();
    if (!canSwitch && !running)
        text += QLatin1Char(' ') + tr("Turn it on with: %1").arg(kServiceCommand);
    if (!m_outcome.isEmpty())
        text += QLatin1Char(' ') + m_outcome;
    m_state->setText(text);
    m_button->setText(running ? tr("Turn Off…") : tr("Turn On…"));
    // A refresh while the helper runs must not enable the button again.
    m_button->setEnabled(canSwitch && m_process == nullptr);
    m_button->setToolTip(canSwitch ? tr("Asks for an administrator's password")
                                   : tr("Only a copy installed from the package can switch the service"));
}

void CounterSwitch::toggle()
{
    if (m_process != nullptr)
        return;
    // Decided at the click, as the service may have changed since the button's text was set.
    const bool turnOn = !counterRunning();
    m_process = new QProcess(this);
    m_process->setProgram(m_pkexec);
    m_process->setArguments({m_setupProgram, turnOn ? QStringLiteral("on") : QStringLiteral("off")});
    // Error output is merged in, so the failure message can quote it.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::finished, this, [this](int status, QProcess::ExitStatus exit) {
        const QString said = QString::fromLocal8Bit(m_process->readAll()).trimmed();
        // pkexec: 126 the password was refused or the dialog closed, 127 not authorised.
        if (exit != QProcess::NormalExit)
            m_outcome = tr("The switch failed.");
        else if (status == 126 || status == 127)
            m_outcome = tr("Not changed: no administrator's permission.");
        else if (status != 0)
            m_outcome = tr("The switch failed: %1").arg(said.isEmpty() ? tr("status %1").arg(status) : said);
        else
            m_outcome.clear();
        // The process is still emitting its signal here, so it is deleted later. The pointer is
        // cleared before refresh(), which would otherwise keep the button off.
        m_process->deleteLater();
        m_process = nullptr;
        refresh();
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that never started emits no finished(), so it is cleaned up here. After a
        // crash finished() follows and does the cleaning up.
        if (error != QProcess::FailedToStart)
            return;
        m_outcome = tr("The switch failed: %1 could not be started.").arg(m_pkexec);
        m_process->deleteLater();
        m_process = nullptr;
        refresh();
    });
    // Disabled before start(), because a failure reported from within start() enables the button
    // again through refresh().
    m_button->setEnabled(false);
    m_process->start();
}

} // namespace ft
