// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace ft {

// The modal questions the program asks. The desktop build answers them with
// message boxes; tests answer them with a script.
class Prompt
{
public:
    virtual ~Prompt() = default;

    // Error box: exclamation icon, buttons Retry (the default) and Cancel.
    // Returns true for Retry; Cancel, Escape or the close box give false.
    virtual bool askRetryCancel(const QString& title, const QString& text) = 0;

    // Question box: question icon, buttons Yes (the default) and No.
    // Returns true only for Yes.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;

    // Information box with an OK button.
    virtual void inform(const QString& title, const QString& text) = 0;
};

} // namespace ft
