// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ErrorBoundary.h"

#include "ErrorLog.h"
#include "Prompt.h"

namespace ft {

bool ErrorReporter::report(const Failure& failure)
{
    // The log is written first, so the entry exists even if the program is
    // ended while the box is open.
    log(failure);
    return m_prompt.askRetryCancel(QStringLiteral("Fout Melding"), boxText(failure));
}

void ErrorReporter::log(const Failure& failure)
{
    // A log that cannot be written must not be reported through the log
    // again: the box is then shown without a line.
    try {
        m_log.WriteErrorLog(QStringLiteral("Nummer: ") + QString::number(failure.number()) +
                                QStringLiteral(", ") + failure.description(),
                            ErrorLog::kCodeError);
    } catch (const std::exception&) {
    }
}

QString ErrorReporter::boxText(const Failure& failure)
{
    // A number that is not negative gets the space where a minus sign would go.
    const QString numberText =
        failure.number() >= 0 ? u' ' + QString::number(failure.number()) : QString::number(failure.number());
    return QStringLiteral("Nummer: ") + numberText + QStringLiteral("\n\n") + failure.description();
}

bool ErrorBoundary::retry(const Failure& failure, bool retried)
{
    if (m_filter && !retried && m_filter->isRepeat(failure)) {
        m_left = true;
        return false;
    }
    const bool answeredRetry = m_reporter.report(failure);
    if (m_filter) {
        m_filter->remember(failure);
    }
    if (!answeredRetry) {
        m_left = true;
    }
    return answeredRetry;
}

} // namespace ft
