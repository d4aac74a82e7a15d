#include "IniFile.h"

#include "SafeFile.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace ft {

namespace {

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

// The text of a line as the rules see it: without its '\r', without a byte
// order mark at its start, trimmed.
QString lineText(const char* bytes, qsizetype length)
{
    if (length > 0 && bytes[length - 1] == '\r') {
        --length;
    }
    QString strLine = QString::fromUtf8(bytes, length);
    // Some editors start a UTF-8 file with a byte order mark.
    if (strLine.startsWith(QChar(0xfeff))) {
        strLine.remove(0, 1);
    }
    return strLine.trimmed();
}

// Whether a line can be a section header, judged on its bytes so that the
// many other lines of a large file are never decoded: after ASCII blanks it
// must start with '[' or with a byte of a multi-byte character (a byte order
// mark or a Unicode blank, which only the full decoding can judge).
bool mayBeHeader(const char* bytes, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            continue;
        }
        return c == '[' || c >= 0x80;
    }
    return false;
}

struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

enum class FileState
{
    Absent,
    Unreadable,
    Read
};

// The state of path on disk now: absent, or there with its stamp.
FileState statFile(const QString& path, FileStamp& stamp)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return errno == ENOENT ? FileState::Absent : FileState::Unreadable;
    }
    stamp = FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return FileState::Read;
}

} // namespace

// One reading of the file: its bytes, where each line starts, and where each
// section is. Keys are indexed per section the first time a section is asked.
class IniFile::Document
{
public:
    struct Line
    {
        qsizetype start = 0;
        qsizetype length = 0; // without the '\n', with a '\r' before it
    };
    struct Section
    {
        QString name;
        qsizetype header = -1; // line of the header
        qsizetype end = -1;    // first line after the section
        // Case-folded key name to the line of its first occurrence.
        mutable std::optional<QHash<QString, qsizetype>> keys;
    };

    FileState state = FileState::Absent;
    FileStamp stamp;
    QByteArray data;
    std::vector<Line> lines;
    std::vector<Section> sections;

    void parse()
    {
        lines.clear();
        sections.clear();
        const char* const begin = data.constData();
        const char* const end = begin + data.size();
        const char* at = begin;
        while (at < end) {
            const auto* newline =
                static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
            const char* lineEnd = newline ? newline : end;
            lines.push_back(Line{at - begin, lineEnd - at});
            at = newline ? newline + 1 : end;
        }
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
            const char* bytes = begin + lines[i].start;
            if (!mayBeHeader(bytes, lines[i].length)) {
                continue;
            }
            if (const std::optional<QString> name = sectionName(lineText(bytes, lines[i].length))) {
                if (!sections.empty()) {
                    sections.back().end = i;
                }
                sections.push_back(Section{*name, i, qsizetype(lines.size()), std::nullopt});
            }
        }
    }

    QString text(qsizetype line) const
    {
        return lineText(data.constData() + lines[line].start, lines[line].length);
    }

    // The first section of that name, or null.
    const Section* find(const QString& section) const
    {
        for (const Section& candidate : sections) {
            if (sameName(candidate.name, section)) {
                return &candidate;
            }
        }
        return nullptr;
    }

    // The line of the key's first occurrence in the section, or -1.
    qsizetype keyLine(const Section& section, const QString& key) const
    {
        if (!section.keys) {
            QHash<QString, qsizetype> keys;
            for (qsizetype i = section.header + 1; i < section.end; ++i) {
                if (const std::optional<QString> name = keyName(text(i))) {
                    const QString folded = name->toCaseFolded();
                    // The first occurrence is the one that counts.
                    if (!keys.contains(folded)) {
                        keys.insert(folded, i);
                    }
                }
            }
            section.keys = std::move(keys);
        }
        return section.keys->value(key.toCaseFolded(), -1);
    }
};

IniFile::IniFile(QString path) : m_path(std::move(path)) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

const IniFile::Document* IniFile::document() const
{
    FileStamp stamp;
    const FileState state = statFile(m_path, stamp);
    if (m_document && m_document->state == FileState::Read && state == FileState::Read &&
        m_document->stamp == stamp) {
        return m_document.get();
    }
    auto document = std::make_unique<Document>();
    m_lastError.clear();
    m_lastErrorNumber = 0;
    if (state == FileState::Read) {
        FileRead read = readRegularFile(m_path);
        if (read.state == FileRead::State::Read) {
            document->state = FileState::Read;
            // Stamped before the read: a change during the read makes the
            // next use read again rather than trust a mixed reading.
            document->stamp = stamp;
            document->data = std::move(read.data);
            document->parse();
        } else if (read.state == FileRead::State::Failed) {
            document->state = FileState::Unreadable;
            m_lastError = read.description;
            m_lastErrorNumber = read.error;
        }
    } else if (state == FileState::Unreadable) {
        document->state = FileState::Unreadable;
        m_lastErrorNumber = errno;
        m_lastError =
            QStringLiteral("Cannot read %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    m_document = std::move(document);
    return m_document.get();
}

bool IniFile::unreadable() const
{
    return document()->state == FileState::Unreadable;
}

std::optional<QString> IniFile::findValue(const QString& section, const QString& key) const
{
    const Document* doc = document();
    if (doc->state != FileState::Read) {
        return std::nullopt;
    }
    const Document::Section* found = doc->find(section);
    if (!found) {
        return std::nullopt;
    }
    const qsizetype line = doc->keyLine(*found, key);
    if (line < 0) {
        return std::nullopt;
    }
    const QString strLine = doc->text(line);
    return strLine.mid(strLine.indexOf(u'=') + 1).trimmed();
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

    const Document* doc = document();
    // A file that exists but cannot be read is never replaced: its other
    // sections would be lost.
    if (doc->state == FileState::Unreadable) {
        return 0;
    }
    const auto& lines = doc->lines;
    const qsizetype lineCount = qsizetype(lines.size());
    // New lines follow the line ends the file already has.
    const bool blnCrLf =
        lineCount > 0 && lines.front().length > 0 && doc->data.at(lines.front().length - 1) == '\r';
    const auto newLine = [blnCrLf](const QString& text) {
        QByteArray bytes = text.toUtf8();
        if (blnCrLf) {
            bytes.append('\r');
        }
        return bytes;
    };

    // What changes: lines replaced in place, and new lines that go after the
    // section's last filled line (before any blank lines that separate it
    // from the next section), or at the end with a new header.
    QHash<qsizetype, QByteArray> replaced;
    QList<std::pair<QString, QByteArray>> inserted; // case-folded key, line
    qsizetype insertAfter = -1;
    const Document::Section* found = doc->find(section);
    if (found) {
        insertAfter = found->header;
        for (qsizetype i = found->end - 1; i > found->header; --i) {
            if (!doc->text(i).isEmpty()) {
                insertAfter = i;
                break;
            }
        }
    } else {
        insertAfter = lineCount; // after the end, with a new header
    }
    for (const auto& [key, value] : keyValues) {
        const QByteArray line = newLine(key + u'=' + value);
        const QString folded = key.toCaseFolded();
        const qsizetype existing = found ? doc->keyLine(*found, key) : -1;
        if (existing >= 0) {
            replaced.insert(existing, line);
            continue;
        }
        const auto same = std::find_if(inserted.begin(), inserted.end(),
                                       [&folded](const auto& entry) { return entry.first == folded; });
        if (same != inserted.end()) {
            same->second = line;
        } else {
            inserted.append({folded, line});
        }
    }

    // The new file: unchanged runs of lines are copied as they stand.
    QByteArray data;
    data.reserve(doc->data.size() + 256 * (keyValues.size() + 1));
    const auto copyLines = [&](qsizetype from, qsizetype to) {
        if (from >= to) {
            return;
        }
        const qsizetype first = lines[from].start;
        const qsizetype last = lines[to - 1].start + lines[to - 1].length;
        data.append(doc->data.constData() + first, last - first);
        data.append('\n');
    };
    QList<qsizetype> edits = replaced.keys();
    std::sort(edits.begin(), edits.end());
    qsizetype next = 0;
    bool blnInserted = false;
    const auto insertNow = [&] {
        const qsizetype upTo = std::min(insertAfter + 1, lineCount);
        copyLines(next, upTo);
        next = std::max(next, upTo);
        if (!found) {
            data.append(newLine(u'[' + section + u']')).append('\n');
        }
        for (const auto& entry : std::as_const(inserted)) {
            data.append(entry.second).append('\n');
        }
        blnInserted = true;
    };
    for (const qsizetype line : std::as_const(edits)) {
        if (!blnInserted && insertAfter < line) {
            insertNow();
        }
        copyLines(next, line);
        data.append(replaced.value(line)).append('\n');
        next = line + 1;
    }
    if (!blnInserted && insertAfter < lineCount) {
        insertNow();
    }
    copyLines(next, lineCount);
    next = lineCount;
    if (!blnInserted) {
        insertNow();
    }

    QString why;
    const int error = writeFileAtomically(m_path, data, &why);
    if (error != 0) {
        m_lastError = why;
        m_lastErrorNumber = error;
        return 0;
    }
    m_lastError.clear();
    m_lastErrorNumber = 0;
    // The file now holds exactly what was written: keep that as the reading.
    auto written = std::make_unique<Document>();
    if (statFile(m_path, written->stamp) == FileState::Read) {
        written->state = FileState::Read;
        written->data = std::move(data);
        written->parse();
        m_document = std::move(written);
    } else {
        m_document.reset();
    }
    return 1;
}

} // namespace ft
