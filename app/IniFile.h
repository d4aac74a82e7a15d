#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace ft {

// The settings file: sections in square brackets, then "key=value" lines.
// Section and key names match without regard to case; values are trimmed and
// read as UTF-8. A write replaces the file as a whole (new file, flushed to
// disk, renamed over the old one), so the file on disk is always either the
// old or the new one; it keeps every line it does not change byte for byte,
// including comments, other sections and the old line ends (CR LF or LF).
class IniFile
{
public:
    // A value read is cut to this many characters.
    static constexpr qsizetype MaxValueLength = 254;

    explicit IniFile(QString path);
    const QString& path() const { return m_path; }

    // The key's value, or strDefault when the key or the file is absent or
    // the file cannot be read. A key present with an empty value gives "".
    QString ReadIniString(const QString& section, const QString& key, const QString& strDefault) const;

    // The integer at the start of the key's value (an optional sign and
    // digits; held to the 32-bit range). lngDefault when the key or file is
    // absent or the value is empty; 0 when it does not start with a number.
    std::int32_t ReadIniInteger(const QString& section, const QString& key, std::int32_t lngDefault) const;

    // Writes one key, creating the file and the section as needed. Returns 0
    // when nothing was written (names or value that a line cannot hold, a
    // file that cannot be read or replaced); the old file is then untouched.
    std::int32_t WriteIniString(const QString& section, const QString& key, const QString& value);

    // Writes several keys of one section in one replacement of the file.
    std::int32_t WriteIniStrings(const QString& section, const QList<std::pair<QString, QString>>& keyValues);

private:
    std::optional<QString> findValue(const QString& section, const QString& key) const;

    QString m_path;
};

} // namespace ft
