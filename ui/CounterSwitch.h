// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QGroupBox>
#include <QString>

class QLabel;
class QProcess;
class QPushButton;

namespace ft {

// The settings' section for flowtally-counterd, the optional service that
// counts every application's traffic exactly: says whether it runs, and
// turns it on or off for good through pkexec and the package's polkit
// action (the helper flowtally-counter-setup). A refusal or a failure is
// said in the section itself, never in a message box.
class CounterSwitch : public QGroupBox
{
    Q_OBJECT

public:
    // setupProgram: the installed helper; pkexec: the program that runs it
    // as root. Either missing (a copy not installed from the package) leaves
    // the button off and names the command to use instead.
    explicit CounterSwitch(QWidget* parent = nullptr, QString setupProgram = installedSetupProgram(),
                           QString pkexec = QStringLiteral("pkexec"));

    // Whether the service's maps are there to read.
    static bool counterRunning();
    // The helper beside an installed program.
    static QString installedSetupProgram();

    // Looks again whether the service runs.
    void refresh();

private:
    void toggle();

    QString m_setupProgram;
    QString m_pkexec;
    QLabel* m_state = nullptr;
    QPushButton* m_button = nullptr;
    QProcess* m_process = nullptr;
    QString m_outcome;
};

} // namespace ft
