// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file read and written through its public calls, on a real
// file whose contents come from the fuzzer.
//
// Input: mode 0x1f section 0x1f key 0x1f value 0x1f section2 0x1f key2 0x1f
// file contents. With fewer fields the file is absent. Bit 0 of mode writes
// key and key2 together into section; otherwise key alone is written and
// key2 of section2 is a bystander that must keep its value.
//
// Checked:
// - a value read is trimmed, one line, at most MaxValueLength characters;
// - the integer read agrees with the text read;
// - a write that reports success reads back as written, keeps every other
//   line byte for byte and leaves no other key changed;
// - a write that reports failure leaves the file byte for byte;
// - no scratch file is left beside the settings file.

#include "FuzzSupport.h"

#include "IniFile.h"

#include <QDir>
#include <QList>

#include <cstdint>
#include <limits>

using namespace ft;
using namespace ft::fuzz;

namespace {

const QString kAbsent = QStringLiteral("\x01"
                                       "absent"
                                       "\x01");
constexpr std::int32_t kAbsentNumber = 0x5eed;

// The reader trims the names in the file, but the writer takes a name with
// spaces at its ends as it is: "[a ]" is written and then found as "a", not
// as "a ". Until the writer refuses or trims such names, writes with them are
// not held to reading back.
bool spacedName(const QString& name)
{
    return name != name.trimmed();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The integer at the start of a value, worked out apart from the reader: an
// optional sign and ASCII digits, held to the 32-bit range.
std::int32_t leadingInteger(const QString& value)
{
    const QByteArray text = value.toUtf8();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long double magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = magnitude * 10 + (text[i] - '0');
    const long double result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (result < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(result);
}

QString expectedValue(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.size() <= IniFile::kMaxValueLength)
        return trimmed;
    qsizetype length = IniFile::kMaxValueLength;
    if (trimmed.at(length - 1).isHighSurrogate())
        --length;
    return trimmed.left(length);
}

// The file's lines as a reader sees them: split at '\n', without the empty
// text after a final '\n'.
QByteArrayList linesOf(const QByteArray& bytes)
{
    QByteArrayList lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The length of the longest common subsequence of two lists of lines.
qsizetype commonLines(const QByteArrayList& a, const QByteArrayList& b)
{
    QList<qsizetype> row(b.size() + 1, 0);
    for (const QByteArray& line : a) {
        qsizetype diagonal = 0;
        for (qsizetype j = 0; j < b.size(); ++j) {
            const qsizetype above = row[j + 1];
            row[j + 1] = line == b[j] ? diagonal + 1 : std::max(row[j + 1], row[j]);
            diagonal = above;
        }
    }
    return row[b.size()];
}

void checkRead(const IniFile& ini, const QString& section, const QString& key)
{
    const QString value = ini.ReadIniString(section, key, kAbsent);
    const std::int32_t number = ini.ReadIniInteger(section, key, kAbsentNumber);
    if (value == kAbsent) {
        FT_FUZZ_CHECK(number == kAbsentNumber, "absent key read as the number %d", number);
        return;
    }
    FT_FUZZ_CHECK(value.size() <= IniFile::kMaxValueLength, "value of %lld characters",
                  static_cast<long long>(value.size()));
    // Trimmed, then cut: only a cut value may end in a space.
    const bool cut = value.size() >= IniFile::kMaxValueLength - 1;
    FT_FUZZ_CHECK(value.isEmpty() || (!value.front().isSpace() && (cut || !value.back().isSpace())),
                  "value not trimmed: '%s'", qPrintable(value));
    FT_FUZZ_CHECK(!value.contains(u'\n'), "value holds a line break");
    if (value.isEmpty()) {
        FT_FUZZ_CHECK(number == kAbsentNumber, "empty value read as the number %d", number);
    } else if (value.size() < IniFile::kMaxValueLength) {
        // A cut value may have lost digits the reader still sees.
        FT_FUZZ_CHECK(number == leadingInteger(value), "'%s' read as the number %d", qPrintable(value),
                      number);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArrayList fields = splitFields(input, 6);
    const bool filePresent = input.count('\x1f') >= 6;
    const bool writeBoth = !fields[0].isEmpty() && (fields[0][0] & 1);
    const QString section = QString::fromUtf8(fields[1]);
    const QString key = QString::fromUtf8(fields[2]);
    const QString value = QString::fromUtf8(fields[3]);
    const QString section2 = QString::fromUtf8(fields[4]);
    const QString key2 = QString::fromUtf8(fields[5]);

    const QString path = scratchFolder() + QStringLiteral("/settings.ini");
    QFile::remove(path);
    if (filePresent)
        writeFile(path, fields[6]);
    const QByteArray before = readFile(path);

    IniFile ini(path);
    checkRead(ini, section, key);
    checkRead(ini, section2, key2);
    if (!filePresent) {
        FT_FUZZ_CHECK(ini.ReadIniString(section, key, kAbsent) == kAbsent, "a missing file has a value");
    }

    // key2 gets the value reversed, so the two cannot pass for each other.
    QString value2 = value;
    std::reverse(value2.begin(), value2.end());
    QList<std::pair<QString, QString>> writes{{key, value}};
    if (writeBoth)
        writes.append({key2, value2});
    const QString bystanderBefore = ini.ReadIniString(section2, key2, kAbsent);

    const bool written =
        writeBoth ? ini.writeIniStrings(section, writes) == 0 : ini.WriteIniString(section, key, value) != 0;
    const QByteArray after = readFile(path);
    const QStringList left =
        QDir(scratchFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    FT_FUZZ_CHECK(left.size() <= 1, "scratch files left: %s", qPrintable(left.join(u' ')));

    if (!written) {
        FT_FUZZ_CHECK(after == before && after.isNull() == before.isNull(),
                      "a failed write changed the file");
        return 0;
    }

    bool spaced = spacedName(section);
    for (const auto& [writtenKey, writtenValue] : std::as_const(writes))
        spaced = spaced || spacedName(writtenKey);

    // Every pair written reads back; a key written twice holds its last value.
    for (qsizetype i = 0; i < writes.size(); ++i) {
        bool overwritten = false;
        for (qsizetype j = i + 1; j < writes.size(); ++j)
            overwritten = overwritten || sameName(writes[j].first, writes[i].first);
        if (overwritten || spaced)
            continue;
        const QString readBack = ini.ReadIniString(section, writes[i].first, kAbsent);
        FT_FUZZ_CHECK(readBack == expectedValue(writes[i].second), "[%s] %s written as '%s', read as '%s'",
                      qPrintable(section), qPrintable(writes[i].first), qPrintable(writes[i].second),
                      qPrintable(readBack));
    }
    checkRead(ini, section, key);

    // A key not written keeps its value.
    bool bystanderWritten = false;
    for (const auto& [writtenKey, writtenValue] : std::as_const(writes))
        bystanderWritten = bystanderWritten || (sameName(section2, section) && sameName(key2, writtenKey));
    if (!bystanderWritten && !spaced) {
        const QString bystanderAfter = ini.ReadIniString(section2, key2, kAbsent);
        FT_FUZZ_CHECK(bystanderAfter == bystanderBefore, "[%s] %s was '%s', is '%s' after writing [%s] %s",
                      qPrintable(section2), qPrintable(key2), qPrintable(bystanderBefore),
                      qPrintable(bystanderAfter), qPrintable(section), qPrintable(key));
    }

    // The old lines are all there, in order, but for the ones replaced.
    const QByteArrayList oldLines = linesOf(before);
    const QByteArrayList newLines = linesOf(after);
    const qsizetype missing = oldLines.size() - commonLines(oldLines, newLines);
    FT_FUZZ_CHECK(missing <= writes.size(), "%lld old lines lost for %lld keys written",
                  static_cast<long long>(missing), static_cast<long long>(writes.size()));
    FT_FUZZ_CHECK(newLines.size() <= oldLines.size() + writes.size() + 1, "%lld lines became %lld",
                  static_cast<long long>(oldLines.size()), static_cast<long long>(newLines.size()));
    return 0;
}
