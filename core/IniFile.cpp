// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "IniFile.h"

#include "Error.h"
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
std::optional<QString> sectionName(const QString& text)
{
    if (!text.startsWith(u'[')) {
        return std::nullopt;
    }
    const qsizetype close = text.indexOf(u']');
    if (close < 0) {
        return std::nullopt;
    }
    return text.mid(1, close - 1).trimmed();
}

// The key of a "key=value" line, or nothing.
std::optional<QString> keyName(const QString& text)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0 || text.startsWith(u';')) {
        return std::nullopt;
    }
    return text.left(eq).trimmed();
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
    // Half of a character (an unpaired surrogate) has no UTF-8 form: it would
    // be written as something else and read back changed.
    if (!section.isValidUtf16() || !key.isValidUtf16() || !value.isValidUtf16()) {
        return false;
    }
    if (section.contains(u']') || key.contains(u'=') || key.trimmed().startsWith(u'[') ||
        key.trimmed().startsWith(u';')) {
        return false;
    }
    return true;
}

QString cut(const QString& value)
{
    if (value.size() <= IniFile::kMaxValueLength) {
        return value;
    }
    qsizetype length = IniFile::kMaxValueLength;
    // Never leave half of a character that takes two UTF-16 units.
    if (value.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return value.left(length);
}

// The text of a line as the rules see it: without its '\r', without a byte
// order mark at its start, trimmed.
QString lineText(const char* bytes, qsizetype length)
{
    if (length > 0 && bytes[length - 1] == '\r') {
        --length;
    }
    QString text = QString::fromUtf8(bytes, length);
    // Some editors start a UTF-8 file with a byte order mark.
    if (text.startsWith(QChar(0xfeff))) {
        text.remove(0, 1);
    }
    return text.trimmed();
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

// One reading of the file: its bytes (every line ending in '\n', the way the
// file is written back), and where each section is. Lines are found by their
// byte offsets; only section headers are decoded when the file is read, and
// the keys of a section when it is first asked for, so the lines of sections
// nobody asks for cost one scan for '\n'.
class IniFile::Document
{
public:
    struct Section
    {
        QString name;
        qsizetype header = 0; // offset of the header line
        qsizetype body = 0;   // offset of the line after it
        qsizetype end = 0;    // offset of the next header, or the end
        // Case-folded key name to the offset of its first occurrence.
        mutable std::optional<QHash<QString, qsizetype>> keys;
    };

    FileState state = FileState::Absent;
    FileStamp stamp;
    // Why an unreadable file cannot be read: its errno and a sentence.
    int error = 0;
    QString description;

    int failure() const { return error != 0 ? error : ErrNotAvailable; }
    QByteArray data;
    std::vector<Section> sections;

    void parse()
    {
        sections.clear();
        if (!data.isEmpty() && !data.endsWith('\n')) {
            data.append('\n');
        }
        const char* const begin = data.constData();
        for (qsizetype at = 0, next = 0; at < data.size(); at = next) {
            const qsizetype length = lineEnd(at) - at;
            next = at + length + 1;
            if (!mayBeHeader(begin + at, length)) {
                continue;
            }
            if (const std::optional<QString> name = sectionName(lineText(begin + at, length))) {
                if (!sections.empty()) {
                    sections.back().end = at;
                }
                sections.push_back(Section{*name, at, at + length + 1, data.size(), std::nullopt});
            }
        }
    }

    // The offset of the '\n' that ends the line starting at offset.
    qsizetype lineEnd(qsizetype offset) const
    {
        const auto* newline = static_cast<const char*>(
            std::memchr(data.constData() + offset, '\n', static_cast<size_t>(data.size() - offset)));
        return newline ? newline - data.constData() : data.size();
    }

    QString text(qsizetype offset) const
    {
        return lineText(data.constData() + offset, lineEnd(offset) - offset);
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

    // The offset of the line of the key's first occurrence in the section, or -1.
    qsizetype keyLine(const Section& section, const QString& key) const
    {
        if (!section.keys) {
            QHash<QString, qsizetype> keys;
            for (qsizetype at = section.body; at < section.end; at = lineEnd(at) + 1) {
                if (const std::optional<QString> name = keyName(text(at))) {
                    // The first occurrence is the one that counts.
                    keys.insert(name->toCaseFolded(), keys.value(name->toCaseFolded(), at));
                }
            }
            section.keys = std::move(keys);
        }
        return section.keys->value(key.toCaseFolded(), -1);
    }

    // Where new keys of the section go: after its last line that is not
    // blank, so blank lines that part it from the next section stay there.
    qsizetype insertionPoint(const Section& section) const
    {
        qsizetype end = section.end;
        while (end > section.body) {
            const char* const begin = data.constData();
            const void* previous =
                end - 1 > section.body
                    ? memrchr(begin + section.body, '\n', static_cast<size_t>(end - 1 - section.body))
                    : nullptr;
            const qsizetype start = previous ? static_cast<const char*>(previous) - begin + 1 : section.body;
            if (!text(start).isEmpty()) {
                return end;
            }
            end = start;
        }
        return section.body;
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
            document->error = read.error;
            document->description = read.description;
        }
    } else if (state == FileState::Unreadable) {
        document->state = FileState::Unreadable;
        document->error = errno;
        document->description = QStringLiteral("Cannot read %1: %2")
                                    .arg(m_path, QString::fromLocal8Bit(std::strerror(document->error)));
    }
    m_document = std::move(document);
    return m_document.get();
}

int IniFile::readError(QString* why) const
{
    const Document* doc = document();
    if (doc->state != FileState::Unreadable) {
        return 0;
    }
    if (why != nullptr) {
        *why = doc->description;
    }
    return doc->failure();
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
    const QString text = doc->text(line);
    return text.mid(text.indexOf(u'=') + 1).trimmed();
}

QString IniFile::ReadIniString(const QString& strSection, const QString& strKey,
                               const QString& strDefault) const
{
    return cut(findValue(strSection, strKey).value_or(strDefault));
}

std::int32_t IniFile::ReadIniInteger(const QString& strSection, const QString& strKey,
                                     std::int32_t lngDefault) const
{
    const std::optional<QString> found = findValue(strSection, strKey);
    if (!found || found->isEmpty()) {
        return lngDefault;
    }
    const QString& value = *found;
    qsizetype i = 0;
    bool negative = false;
    if (value.at(0) == u'-' || value.at(0) == u'+') {
        negative = value.at(0) == u'-';
        ++i;
    }
    // Collect in 64 bits and hold to the 32-bit range, so a huge number stays
    // out of range instead of wrapping to a small one.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < value.size() && value.at(i).isDigit() && value.at(i).unicode() < 128; ++i) {
        magnitude = std::min(kLimit, magnitude * 10 + (value.at(i).unicode() - u'0'));
    }
    const std::int64_t result = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        result, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t IniFile::WriteIniString(const QString& strSection, const QString& strKey,
                                     const QString& strValue)
{
    return writeIniStrings(strSection, {{strKey, strValue}}) == 0 ? 1 : 0;
}

int IniFile::writeIniStrings(const QString& section, const QList<std::pair<QString, QString>>& keyValues,
                             QString* why)
{
    const auto fail = [why](int error, const QString& reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return error;
    };
    if (m_path.isEmpty()) {
        return fail(ErrNotAvailable, QStringLiteral("No settings file to write [%1] to").arg(section));
    }
    for (const auto& [key, value] : keyValues) {
        if (!writable(section, key, value)) {
            return fail(ErrInvalidData, QStringLiteral("Cannot write %1 in [%2] to %3: a line cannot hold it")
                                            .arg(key, section, m_path));
        }
    }

    const Document* doc = document();
    // A file that exists but cannot be read is never replaced: its other
    // sections would be lost.
    if (doc->state == FileState::Unreadable) {
        return fail(doc->failure(), doc->description);
    }
    // New lines follow the line ends the file already has.
    const qsizetype firstEnd = doc->data.isEmpty() ? 0 : doc->lineEnd(0);
    const bool crLf = firstEnd > 0 && doc->data.at(firstEnd - 1) == '\r';
    const auto newLine = [crLf](const QString& text) {
        QByteArray bytes = text.toUtf8();
        if (crLf) {
            bytes.append('\r');
        }
        return bytes.append('\n');
    };

    // What changes: lines replaced in place, and new lines that go after the
    // section's last filled line, or at the end under a new header.
    QHash<qsizetype, QByteArray> replaced;
    QList<std::pair<QString, QByteArray>> inserted; // case-folded key, line
    const Document::Section* found = doc->find(section);
    const qsizetype insertAt = found ? doc->insertionPoint(*found) : doc->data.size();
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

    // The new file: the bytes between the changes are copied as they stand.
    QByteArray data;
    data.reserve(doc->data.size() + 256 * (keyValues.size() + 1));
    qsizetype cursor = 0;
    const auto copyUpTo = [&](qsizetype offset) {
        data.append(doc->data.constData() + cursor, offset - cursor);
        cursor = offset;
    };
    QList<qsizetype> edits = replaced.keys();
    std::sort(edits.begin(), edits.end());
    for (const qsizetype offset : std::as_const(edits)) {
        copyUpTo(offset);
        data.append(replaced.value(offset));
        cursor = doc->lineEnd(offset) + 1;
    }
    copyUpTo(insertAt);
    if (!found) {
        data.append(newLine(u'[' + section + u']'));
    }
    for (const auto& entry : std::as_const(inserted)) {
        data.append(entry.second);
    }
    copyUpTo(doc->data.size());

    if (const int error = writeFileAtomically(m_path, data, why); error != 0) {
        return error;
    }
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
    return 0;
}

} // namespace ft
