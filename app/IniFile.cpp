#include "IniFile.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace ft {

namespace {

// One line of the file as it was read, without its '\n' (a '\r' before it
// stays, so lines that are not changed are written back unchanged).
struct RawLine
{
    QByteArray bytes;

    QString text() const
    {
        QByteArray line = bytes;
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        QString strLine = QString::fromUtf8(line);
        // Some editors start a UTF-8 file with a byte order mark.
        if (strLine.startsWith(QChar(0xfeff))) {
            strLine.remove(0, 1);
        }
        return strLine.trimmed();
    }
};

enum class FileState
{
    Absent,
    Unreadable,
    Read
};

FileState readLines(const QString& path, QList<RawLine>& lines)
{
    QFile file(path);
    if (!file.exists()) {
        return FileState::Absent;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return FileState::Unreadable;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return FileState::Unreadable;
    }
    const QList<QByteArray> parts = data.split('\n');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The text after the last '\n' is a line only when it is not empty.
        if (i + 1 == parts.size() && parts[i].isEmpty()) {
            break;
        }
        lines.append(RawLine{parts[i]});
    }
    return FileState::Read;
}

// The name of a section header line, or nothing for any other line.
std::optional<QString> sectionName(const QString& strLine)
{
    if (!strLine.startsWith(u'[')) {
        return std::nullopt;
    }
    const qsizetype close = strLine.indexOf(u']');
    if (close < 0) {
        return std::nullopt;
    }
    return strLine.mid(1, close - 1).trimmed();
}

// The key of a "key=value" line, or nothing.
std::optional<QString> keyName(const QString& strLine)
{
    const qsizetype eq = strLine.indexOf(u'=');
    if (eq <= 0 || strLine.startsWith(u';')) {
        return std::nullopt;
    }
    return strLine.left(eq).trimmed();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section's lines: from the header (exclusive) to the next header.
struct SectionRange
{
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionRange findSection(const QList<RawLine>& lines, const QString& section)
{
    SectionRange range;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QString> name = sectionName(lines[i].text());
        if (!name) {
            continue;
        }
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(*name, section)) {
            range.header = i;
        }
    }
    if (range.header >= 0) {
        range.end = lines.size();
    }
    return range;
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Names and values that a single line can hold and read back as written.
bool writable(const QString& section, const QString& key, const QString& value)
{
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty()) {
        return false;
    }
    if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value)) {
        return false;
    }
    if (section.contains(u']') || key.contains(u'=') || key.trimmed().startsWith(u'[') ||
        key.trimmed().startsWith(u';')) {
        return false;
    }
    return true;
}

QString cut(const QString& strValue)
{
    if (strValue.size() <= IniFile::MaxValueLength) {
        return strValue;
    }
    qsizetype length = IniFile::MaxValueLength;
    // Never leave half of a character that takes two UTF-16 units.
    if (strValue.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return strValue.left(length);
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

std::optional<QString> IniFile::findValue(const QString& section, const QString& key) const
{
    QList<RawLine> lines;
    if (readLines(m_path, lines) != FileState::Read) {
        return std::nullopt;
    }
    const SectionRange range = findSection(lines, section);
    for (qsizetype i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        const QString strLine = lines[i].text();
        const std::optional<QString> name = keyName(strLine);
        if (name && sameName(*name, key)) {
            return strLine.mid(strLine.indexOf(u'=') + 1).trimmed();
        }
    }
    return std::nullopt;
}

QString IniFile::ReadIniString(const QString& section, const QString& key, const QString& strDefault) const
{
    return cut(findValue(section, key).value_or(strDefault));
}

std::int32_t IniFile::ReadIniInteger(const QString& section, const QString& key,
                                     std::int32_t lngDefault) const
{
    const std::optional<QString> value = findValue(section, key);
    if (!value || value->isEmpty()) {
        return lngDefault;
    }
    const QString& strValue = *value;
    qsizetype i = 0;
    bool blnNegative = false;
    if (strValue.at(0) == u'-' || strValue.at(0) == u'+') {
        blnNegative = strValue.at(0) == u'-';
        ++i;
    }
    // Collect in 64 bits and hold to the 32-bit range, so a huge number stays
    // out of range instead of wrapping to a small one.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < strValue.size() && strValue.at(i).isDigit() && strValue.at(i).unicode() < 128; ++i) {
        magnitude = std::min(limit, magnitude * 10 + (strValue.at(i).unicode() - u'0'));
    }
    const std::int64_t result = blnNegative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        result, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t IniFile::WriteIniString(const QString& section, const QString& key, const QString& value)
{
    return WriteIniStrings(section, {{key, value}});
}

std::int32_t IniFile::WriteIniStrings(const QString& section,
                                      const QList<std::pair<QString, QString>>& keyValues)
{
    if (m_path.isEmpty()) {
        return 0;
    }
    for (const auto& [key, value] : keyValues) {
        if (!writable(section, key, value)) {
            return 0;
        }
    }

    QList<RawLine> lines;
    // A file that exists but cannot be read is never replaced: its other
    // sections would be lost.
    if (readLines(m_path, lines) == FileState::Unreadable) {
        return 0;
    }
    // New lines follow the line ends the file already has.
    const bool blnCrLf = !lines.isEmpty() && lines.first().bytes.endsWith('\r');
    const auto newLine = [blnCrLf](const QString& text) {
        QByteArray bytes = text.toUtf8();
        if (blnCrLf) {
            bytes.append('\r');
        }
        return RawLine{bytes};
    };

    SectionRange range = findSection(lines, section);
    if (range.header < 0) {
        lines.append(newLine(u'[' + section + u']'));
        range = SectionRange{lines.size() - 1, lines.size()};
    }
    for (const auto& [key, value] : keyValues) {
        const RawLine line = newLine(key + u'=' + value);
        qsizetype found = -1;
        qsizetype lastFilled = range.header;
        for (qsizetype i = range.header + 1; i < range.end; ++i) {
            const QString strLine = lines[i].text();
            if (!strLine.isEmpty()) {
                lastFilled = i;
            }
            const std::optional<QString> name = keyName(strLine);
            if (name && sameName(*name, key)) {
                found = i;
                break;
            }
        }
        if (found >= 0) {
            lines[found] = line;
        } else {
            // A new key goes after the section's last line, before any blank
            // lines that separate it from the next section.
            lines.insert(lastFilled + 1, line);
            ++range.end;
        }
    }

    QByteArray data;
    for (const RawLine& line : std::as_const(lines)) {
        data.append(line.bytes);
        data.append('\n');
    }

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        return 0;
    }
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return 0;
    }
    return file.commit() ? 1 : 0;
}

} // namespace ft
