// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Prompt.h"

#include <QList>
#include <QString>

#include <functional>

// Answers the program's questions from a script: each Retry/Cancel question
// takes the next answer (Cancel once the script is used up) and is recorded.
class ScriptedPrompt final : public ft::Prompt
{
public:
    struct Question
    {
        QString title;
        QString text;
    };

    QList<bool> retryAnswers;
    QList<Question> asked;
    // Runs before each answer, e.g. to mend a file before Retry.
    std::function<void()> onAsk;

    bool askRetryCancel(const QString& title, const QString& text) override
    {
        asked.append({title, text});
        if (onAsk) {
            onAsk();
        }
        return retryAnswers.isEmpty() ? false : retryAnswers.takeFirst();
    }
    bool askYesNo(const QString& title, const QString& text) override
    {
        asked.append({title, text});
        return false;
    }
    void inform(const QString& title, const QString& text) override { asked.append({title, text}); }
};
