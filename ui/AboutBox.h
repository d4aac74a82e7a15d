// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

namespace ft {

class Prompt;

// The system-information programs the about box can start, most wanted first.
QStringList sysInfoCandidates();

// The full path of the first candidate found as an executable file in one of
// the folders, searched in order; empty when there is none.
QString findSysInfoProgram(const QStringList& folders);

// Starts the first system-information program found in the folders, as a
// program file and never through a shell. When none is found or it cannot be
// started, tells the user "System Information Is Unavailable At This Time".
void StartSysInfo(const QStringList& folders, Prompt& prompt);

// The about box: the product information and a button that starts the
// desktop's system-information tool.
class frmInfo : public QDialog
{
    Q_OBJECT

public:
    explicit frmInfo(QWidget* parent = nullptr);
    ~frmInfo() override;

    // Where "System Info..." looks for a program and how it tells the user
    // that there is none. By default the folders of PATH and a message box.
    void setSysInfo(const QStringList& folders, Prompt* prompt);

    void StartSysInfo();

private:
    QLabel* lblTitle = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QLabel* m_licenceLabel = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;
    QStringList m_sysInfoFolders;
    Prompt* m_prompt = nullptr;
};

} // namespace ft
