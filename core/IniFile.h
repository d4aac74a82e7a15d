// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace ft {

// The settings file: sections in square brackets, then "key=value" lines.
// Section and key names match without regard to case; values are trimmed and
// read as UTF-8. A write replaces the file as a whole (new file, flushed to
// disk, renamed over the old one), so the file on disk is always either the
// old or the new one; it keeps every line it does not change byte for byte,
// including comments, other sections and the old line ends (CR LF or LF).
//
// The file is read once and kept: later reads and writes use that reading
// as long as the file on disk is still the same one (same inode, size and
// change times), so even a file of tens of megabytes costs one read per
// change, not one per key. A file that is not a regular file (a FIFO, a
// device, a folder) is never opened for reading in a way that could block.
class IniFile
{
public:
    // A value read is cut to this many characters.
    static constexpr qsizetype kMaxValueLength = 254;

    explicit IniFile(QString path);
    ~IniFile();
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;
    const QString& path() const { return m_path; }

    // 0 when the file can be read or is absent. When it is there but cannot
    // be read (not a regular file, no access, an I/O error), the errno that
    // stops it (EISDIR for a folder, EINVAL for another kind of file), and
    // why says so.
    int readError(QString* why = nullptr) const;

    // The key's value, or strDefault when the key or the file is absent or
    // the file cannot be read. A key present with an empty value gives "".
    QString ReadIniString(const QString& strSection, const QString& strKey, const QString& strDefault) const;

    // The integer at the start of the key's value (an optional sign and
    // digits; held to the 32-bit range). lngDefault when the key or file is
    // absent or the value is empty; 0 when it does not start with a number.
    std::int32_t ReadIniInteger(const QString& strSection, const QString& strKey,
                                std::int32_t lngDefault) const;

    // Writes one key, creating the file and the section as needed. Returns 0
    // when nothing was written (names or value that a line cannot hold, a
    // file that cannot be read or replaced); the old file is then untouched.
    std::int32_t WriteIniString(const QString& strSection, const QString& strKey, const QString& strValue);

    // Writes several keys of one section in one replacement of the file.
    // Returns 0 when it did, else the failure's number with why set: the
    // errno of a file that cannot be read or replaced, ErrInvalidData for
    // names or values that a line cannot hold, ErrNotAvailable when there is
    // no file name. The old file is then untouched.
    int writeIniStrings(const QString& section, const QList<std::pair<QString, QString>>& keyValues,
                        QString* why = nullptr);

    class Document;

private:
    std::optional<QString> findValue(const QString& section, const QString& key) const;
    // The file's contents as they are now, read again only when the file changed.
    const Document* document() const;

    QString m_path;
    mutable std::unique_ptr<Document> m_document;
};

} // namespace ft
