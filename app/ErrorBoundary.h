#pragma once

#include "Error.h"

#include <QString>

#include <exception>
#include <new>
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

    // The text of the error box: "Nummer: ", the number (one extra space
    // before a non-negative number), an empty line, the description.
    static QString boxText(const Failure& failure);

private:
    ErrorLog& m_log;
    Prompt& m_prompt;
};

// Runs the steps of one procedure. A failing step is reported; Retry runs the
// step again, Cancel leaves the procedure: every later step is skipped and the
// caller carries on as if the procedure had completed.
class ErrorBoundary
{
public:
    explicit ErrorBoundary(ErrorReporter& reporter) : m_reporter(reporter) {}

    // Runs f until it succeeds or the user cancels. Returns false when the
    // step did not complete (it failed and was cancelled, or an earlier
    // step was cancelled).
    template <class F> bool step(F&& f)
    {
        if (m_left) {
            return false;
        }
        for (;;) {
            try {
                std::forward<F>(f)();
                return true;
            } catch (const Failure& failure) {
                if (!m_reporter.report(failure)) {
                    m_left = true;
                    return false;
                }
            } catch (const std::bad_alloc&) {
                if (!m_reporter.report(Failure(ErrOutOfMemory, QStringLiteral("Out of memory")))) {
                    m_left = true;
                    return false;
                }
            } catch (const std::exception& e) {
                if (!m_reporter.report(Failure(ErrUnexpected, QString::fromLocal8Bit(e.what())))) {
                    m_left = true;
                    return false;
                }
            }
        }
    }

    // True once a failure was cancelled.
    bool left() const noexcept { return m_left; }

private:
    ErrorReporter& m_reporter;
    bool m_left = false;
};

} // namespace ft
