// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ErrorLog.h"

#include "Clock.h"
#include "Error.h"
#include "SafeFile.h"
#include "TimeFormat.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>

namespace ft {

namespace {

const QString& newLogText()
{
    static const QString text = QStringLiteral("Nieuwe logfile aangemaakt");
    return text;
}

// The date at the start of a line ("dd-MM-yyyy"), or an invalid date.
QDate lineDate(const QByteArray& line)
{
    return QDate::fromString(QString::fromLatin1(line.left(10)), QStringLiteral("dd-MM-yyyy"));
}

} // namespace

ErrorLog::ErrorLog(QString folder, const Clock& clock, int retentionMonths, QLocale locale)
    : m_folder(std::move(folder)), m_clock(clock), m_retentionMonths(retentionMonths),
      m_locale(std::move(locale))
{
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/')) {
        m_folder += u'/';
    }
}

QString ErrorLog::path() const
{
    return m_folder + QStringLiteral("bandwidth.log");
}

QString ErrorLog::scratchPath() const
{
    return m_folder + QStringLiteral("tmp.log");
}

QString ErrorLog::stamp(const QDateTime& when) const
{
    return when.date().toString(QStringLiteral("dd-MM-yyyy")) + u' ' + clockTime(when.time(), m_locale);
}

void ErrorLog::WriteErrorLog(const QString& strText, std::int32_t lngCode)
{
    const QDateTime now = m_clock.now();
    const QDate cutoff = now.date().addMonths(-m_retentionMonths);
    const auto line = [&](std::int32_t code, QString text) {
        // One entry is one line, whatever the description holds.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
        return (stamp(now) + QStringLiteral(" - ") + QString::number(code) + QStringLiteral(" - ") + text)
            .toUtf8();
    };

    const QByteArray newLine = line(lngCode, strText) + "\r\n";
    // Only the end of a log can stay, so only the end is read.
    const FileRead old = readRegularFile(path(), kMaxBytes);
    if (old.state == FileRead::State::Failed) {
        throw Failure(old.error, old.description);
    }
    QList<QByteArray> oldLines;
    if (old.state == FileRead::State::Read) {
        oldLines = old.data.split('\n');
        // A read that began inside a line starts with the rest of that line.
        if (old.data.size() >= kMaxBytes && !oldLines.isEmpty()) {
            oldLines.removeFirst();
        }
    } else {
        oldLines.append(line(kCodeNewLog, newLogText()));
    }

    QList<QByteArray> kept;
    for (QByteArray& oldLine : oldLines) {
        if (oldLine.endsWith('\r')) {
            oldLine.chop(1);
        }
        if (oldLine.trimmed().isEmpty()) {
            continue;
        }
        // A line without a date at its start is not ours to judge: keep it.
        const QDate day = lineDate(oldLine);
        if (day.isValid() && day <= cutoff) {
            continue;
        }
        kept.append(oldLine);
    }
    // The newest lines that fit beside the new one stay.
    qsizetype size = newLine.size();
    qsizetype first = kept.size();
    while (first > 0 && size + kept[first - 1].size() + 2 <= kMaxBytes) {
        --first;
        size += kept[first].size() + 2;
    }
    QByteArray data;
    data.reserve(size);
    for (qsizetype i = first; i < kept.size(); ++i) {
        data.append(kept[i]).append("\r\n");
    }
    data.append(newLine);

    QString why;
    const int error = writeFileAtomically(path(), data, &why, QStringLiteral("tmp.log"));
    if (error != 0) {
        throw Failure(error, why);
    }
}

} // namespace ft
