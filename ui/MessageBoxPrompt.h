// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Prompt.h"

class QWidget;

namespace ft {

// The desktop answer to the program's questions: modal message boxes.
class MessageBoxPrompt final : public Prompt
{
public:
    explicit MessageBoxPrompt(QWidget* parent = nullptr) : m_parent(parent) {}

    bool askRetryCancel(const QString& title, const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    void inform(const QString& title, const QString& text) override;

private:
    QWidget* m_parent;
};

} // namespace ft
