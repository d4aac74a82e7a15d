// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace ft {

class Clock;

// The error log "bandwidth.log": one line per entry,
// "dd-MM-yyyy HH:mm:ss - code - text" with CR LF line ends, in UTF-8. The
// time uses the locale's time separator; the date always has hyphens, so the
// date of a line is found at fixed places whatever the locale.
//
// Every write drops the lines that are RetentionMonths calendar months old or
// older, and the oldest lines beyond MaxBytes, so the log stays short without
// a separate clean-up.
class ErrorLog
{
public:
    // Lines dated on or before today moved back this many months are dropped.
    static constexpr int kRetentionMonths = 3;
    // The log never grows beyond this size: the oldest lines make room.
    static constexpr qsizetype kMaxBytes = 1024 * 1024;

    // Codes of a log line.
    static constexpr std::int32_t kCodeError = 1;
    static constexpr std::int32_t kCodeNewLog = 4;

    ErrorLog(QString folder, const Clock& clock, int retentionMonths = kRetentionMonths,
             QLocale locale = QLocale());

    // Rewrites the log without its old lines and appends one line with the
    // present time, lngCode and strText. A missing log is created first with
    // the line "Nieuwe logfile aangemaakt" (code 4). The new log is written to
    // "tmp.log" in the same folder, synced, and renamed over the old one, so
    // a crash leaves either the old or the new log; a "tmp.log" that is not a
    // leftover of this program (a link, a FIFO) is left alone and the write
    // fails. Lines that do not begin with a date are kept; empty lines are
    // dropped. A bandwidth.log that is not a regular file is a failure.
    // Throws ft::Failure when the log cannot be read or written.
    void WriteErrorLog(const QString& strText, std::int32_t lngCode);

    QString path() const;
    QString scratchPath() const;

    // The time of a log line: "dd-MM-yyyy HH:mm:ss" with the locale's time
    // separator.
    QString stamp(const QDateTime& when) const;

private:
    QString m_folder;
    const Clock& m_clock;
    int m_retentionMonths;
    QLocale m_locale;
};

} // namespace ft
