// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MessageBoxPrompt.h"

#include <QMessageBox>

namespace ft {

// Puts each question in a modal message box that blocks in exec() until the user answers, and
// turns the button pressed into a bool. Enter takes the affirmative button, while Escape or
// closing the window counts as the refusal, so a dismissed box returns false.
bool MessageBoxPrompt::askRetryCancel(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Retry | QMessageBox::Cancel, m_parent);
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Retry;
}

bool MessageBoxPrompt::askYesNo(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxPrompt::inform(const QString& title, const QString& text)
{
    // With Ok as the only button there is no answer to read, so exec()'s result is dropped.
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_parent);
    box.exec();
}

} // namespace ft
