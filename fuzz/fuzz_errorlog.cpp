// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One line written to an error log whose old contents come from the fuzzer,
// on a real file, with the clock standing at a fuzzed day.
//
// Input: clock 0x1f code 0x1f text 0x1f old log. With fewer fields there is
// no old log. The clock field's first three bytes give the day (2000 to 2099)
// and the time.
//
// Checked:
// - the new log is lines ending in CR LF, none of them empty;
// - its last line is the new entry, with the clock's time, the code and the
//   text on one line;
// - a missing log starts with the line saying it is new;
// - every other line was an old line, in the old order; an old line is kept
//   exactly when it is undated or dated after the retention cut-off, except
//   that oldest lines may go to keep a log of more than 1 MiB within bounds;
// - the scratch file is gone.

#include "FuzzSupport.h"

#include "Clock.h"
#include "Error.h"
#include "ErrorLog.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <cstdint>

using namespace ft;
using namespace ft::fuzz;

namespace {

// Logs above this size may lose their oldest lines.
constexpr qsizetype kSizeBound = 1024 * 1024;

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Old lines as the log holds them: split at '\n', one '\r' before it
// dropped.
QByteArrayList linesOf(const QByteArray& bytes)
{
    QByteArrayList lines = bytes.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

QDate dateOf(const QByteArray& line)
{
    return QDate::fromString(QString::fromLatin1(line.left(10)), QStringLiteral("dd-MM-yyyy"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArrayList fields = splitFields(input, 3);
    const bool logPresent = input.count('\x1f') >= 3;
    const QByteArray clockBytes = fields[0] + QByteArray(3, '\0');
    const auto byte = [&](int i) {
        return static_cast<std::uint8_t>(clockBytes[i]);
    };
    const QDate today = QDate(2000, 1, 1).addDays((byte(0) | byte(1) << 8) % 36525);
    const QTime time(byte(2) % 24, byte(2) * 7 % 60, byte(2) * 13 % 60);
    const QDateTime now(today, time);
    if (!now.isValid())
        return 0;
    const std::int32_t code = fields[1].toInt();
    const QString text = QString::fromUtf8(fields[2]);
    const QByteArray oldLog = fields[3];

    const QString folder = scratchFolder();
    const QString logPath = folder + QStringLiteral("/bandwidth.log");
    QFile::remove(logPath);
    if (logPresent)
        writeFile(logPath, oldLog);

    ManualClock clock(now);
    ErrorLog log(folder, clock, ErrorLog::kRetentionMonths, QLocale::c());
    try {
        log.WriteErrorLog(text, code);
    } catch (const Failure& failure) {
        FT_FUZZ_CHECK(false, "the log could not be written: %s", qPrintable(failure.description()));
    }
    const QByteArray newLog = readFile(logPath);
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    FT_FUZZ_CHECK(left == QStringList{QStringLiteral("bandwidth.log")}, "files left: %s",
                  qPrintable(left.join(u' ')));

    // Whole lines ending in CR LF, none empty.
    FT_FUZZ_CHECK(newLog.endsWith("\r\n"), "the log does not end with CR LF");
    QByteArrayList lines = newLog.split('\n');
    lines.removeLast();
    for (QByteArray& line : lines) {
        FT_FUZZ_CHECK(line.endsWith('\r'), "a line ends without CR");
        line.chop(1);
        FT_FUZZ_CHECK(!line.trimmed().isEmpty(), "an empty line");
    }

    // The new entry comes last, on one line.
    const QString stamp = today.toString(QStringLiteral("dd-MM-yyyy")) + u' ' + twoDigits(time.hour()) +
                          u':' + twoDigits(time.minute()) + u':' + twoDigits(time.second());
    QString oneLine = text;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray entry =
        (stamp + QStringLiteral(" - ") + QString::number(code) + QStringLiteral(" - ") + oneLine).toUtf8();
    FT_FUZZ_CHECK(lines.last() == entry, "last line '%s', expected '%s'", lines.last().constData(),
                  entry.constData());
    lines.removeLast();

    QByteArrayList expected;
    if (!logPresent) {
        expected.append((stamp + QStringLiteral(" - 4 - Nieuwe logfile aangemaakt")).toUtf8());
    } else {
        const QDate cutoff = today.addMonths(-ErrorLog::kRetentionMonths);
        for (const QByteArray& line : linesOf(oldLog)) {
            if (line.trimmed().isEmpty())
                continue;
            const QDate date = dateOf(line);
            if (!date.isValid() || date > cutoff)
                expected.append(line);
        }
    }
    // A log above the bound keeps its newest lines; any other keeps them all.
    if (newLog.size() > kSizeBound || oldLog.size() > kSizeBound) {
        FT_FUZZ_CHECK(lines.size() <= expected.size(), "more lines than the old log had");
        expected = expected.mid(expected.size() - lines.size());
        FT_FUZZ_CHECK(newLog.size() <= kSizeBound + entry.size() + 2, "a log of %lld bytes",
                      static_cast<long long>(newLog.size()));
    }
    FT_FUZZ_CHECK(lines.size() == expected.size(), "%lld old lines kept, expected %lld",
                  static_cast<long long>(lines.size()), static_cast<long long>(expected.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        FT_FUZZ_CHECK(lines[i] == expected[i], "line %lld is '%s', expected '%s'", static_cast<long long>(i),
                      lines[i].constData(), expected[i].constData());
    }
    return 0;
}
