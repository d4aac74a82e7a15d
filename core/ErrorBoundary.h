// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Error.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <utility>

namespace ft {

class ErrorLog;
class Prompt;

// Logs a failure to the error log and asks the user Retry or Cancel.
class ErrorReporter
{
public:
    ErrorReporter(ErrorLog& log, Prompt& prompt) : m_log(log), m_prompt(prompt) {}

    // Writes the failure to the log (when the log can be written) and shows
    // the error box. Returns true when the user chose Retry.
    bool report(const Failure& failure);

    // Writes the failure to the log only, for a failure shown without
    // asking (a box that must not stop the program). A log that cannot be
    // written is passed over.
    void log(const Failure& failure);

    // The text of the error box: "Nummer: ", the number (one extra space
    // before a non-negative number), an empty line, the description.
    static QString boxText(const Failure& failure);

private:
    ErrorLog& m_log;
    Prompt& m_prompt;
};

// Remembers the last failure a periodic handler reported, so a failure that
// repeats on every timer tick is shown once rather than on every tick. The
// handler clears it on a tick that succeeded.
class RepeatFilter
{
public:
    bool isRepeat(const Failure& failure) const
    {
        return m_last && m_last->first == failure.number() && m_last->second == failure.description();
    }
    void remember(const Failure& failure) { m_last.emplace(failure.number(), failure.description()); }
    void clear() { m_last.reset(); }

private:
    std::optional<std::pair<std::int32_t, QString>> m_last;
};

// Runs the steps of one procedure. A failing step is reported; Retry runs the
// step again, Cancel leaves the procedure: every later step is skipped and the
// caller carries on as if the procedure had completed.
class ErrorBoundary
{
public:
    // With a filter, a failure equal to the last one the filter saw is
    // neither logged nor shown and counts as Cancel; a failure after the
    // user chose Retry is always shown.
    explicit ErrorBoundary(ErrorReporter& reporter, RepeatFilter* filter = nullptr)
        : m_reporter(reporter), m_filter(filter)
    {
    }

    // Runs f until it succeeds or the user cancels. Returns false when the
    // step did not complete (it failed and was cancelled, or an earlier
    // step was cancelled).
    template <class F> bool step(F&& f)
    {
        if (m_left) {
            return false;
        }
        bool retried = false;
        for (;;) {
            try {
                std::forward<F>(f)();
                return true;
            } catch (const Failure& failure) {
                if (!retry(failure, retried)) {
                    return false;
                }
            } catch (const std::bad_alloc&) {
                if (!retry(Failure(ErrOutOfMemory, QStringLiteral("Out of memory")), retried)) {
                    return false;
                }
            } catch (const std::exception& e) {
                if (!retry(Failure(ErrUnexpected, QString::fromLocal8Bit(e.what())), retried)) {
                    return false;
                }
            }
            retried = true;
        }
    }

    // True once a failure was cancelled.
    bool left() const noexcept { return m_left; }

private:
    // Reports the failure; true when the step is to run again. On Cancel the
    // procedure is left.
    bool retry(const Failure& failure, bool retried);

    ErrorReporter& m_reporter;
    RepeatFilter* m_filter = nullptr;
    bool m_left = false;
};

} // namespace ft
