// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>

#ifndef FT_INSTALLED_PLUGIN_DIR
#error "FT_INSTALLED_PLUGIN_DIR must name the installed component folder relative to the executable's folder"
#endif

namespace ft::report {

namespace {

// The longest value the program reads, in UTF-16 units.
constexpr std::size_t kMaxValueLength = 254;

// Reads text[at] without a bounds check, so at must lie inside text. length is written only when
// the answer is true: 1 for an ASCII blank, 2 for a two-byte one.
bool blankAt(std::string_view text, std::size_t at, std::size_t* length)
{
    // Through unsigned char, because a plain char may be signed and the byte 0xc2 would then never
    // compare equal.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        *length = 1;
        return true;
    }
    // No-break space and next line, the blanks of Latin-1 beyond ASCII.
    if (c == 0xc2 && at + 1 < text.size() &&
        (static_cast<unsigned char>(text[at + 1]) == 0xa0 ||
         static_cast<unsigned char>(text[at + 1]) == 0x85)) {
        *length = 2;
        return true;
    }
    return false;
}

// Returns a view into the caller's bytes, so the result lives no longer than they do. Text made of
// blanks alone comes back empty.
std::string_view trimmed(std::string_view text)
{
    std::size_t length = 0;
    while (!text.empty() && blankAt(text, 0, &length))
        text.remove_prefix(length);
    while (!text.empty()) {
        const std::size_t last = text.size() - 1;
        // The last byte is tried alone first, then the last two as one character. The length == 2
        // test matters there: in "a b" the space before the b is a blank of length 1, and without
        // the test " b" would be dropped.
        if (blankAt(text, last, &length))
            text.remove_suffix(1);
        else if (text.size() >= 2 && blankAt(text, text.size() - 2, &length) && length == 2)
            text.remove_suffix(2);
        else
            break;
    }
    return text;
}

// Compares whole names and folds only A to Z, whatever the locale. Bytes beyond ASCII must match
// exactly.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The first UTF-16 units of a value, never half of a character.
std::string_view cut(std::string_view value)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        // Continuation bytes add no units, so a cut can only fall on the first byte of a
        // character.
        if ((byte & 0xc0) == 0x80)
            continue;
        // A four-byte UTF-8 character takes two UTF-16 units, a surrogate pair. With 253 units
        // counted, such a character would make 255, so the value ends before it at 253.
        const std::size_t need = byte >= 0xf0 ? 2 : 1;
        if (units + need > kMaxValueLength)
            return value.substr(0, i);
        units += need;
    }
    return value;
}

// The whole of a regular file; nothing for anything else of that name (a
// FIFO is opened without waiting for a writer and then refused).
std::optional<std::string> readRegularFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    std::optional<std::string> data;
    // The check is made on the open descriptor, so it concerns the very file that is read below.
    // An empty regular file gives an empty string, not nothing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        data.emplace();
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // A failed read discards what was gathered so far, so that callers never take part of
            // a file for the whole.
            if (n < 0)
                data.reset();
            if (n <= 0)
                break;
            data->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return data;
}

// The values of the first section named section in an ini file's text, the
// first occurrence of each key, as the program's settings file reads them.
std::optional<std::string> iniValue(const std::string& data, std::string_view section, std::string_view key)
{
    bool inSection = false;
    bool seen = false;
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t end = data.find('\n', at);
        if (end == std::string::npos)
            end = data.size();
        std::string_view line(data.data() + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Some editors start a UTF-8 file with a byte order mark.
        if (line.substr(0, 3) == "\xef\xbb\xbf")
            line.remove_prefix(3);
        // lineText owns the checked copy that text looks into. It is made anew for each line,
        // which is why the value found below is returned as a string of its own. Being passed as a
        // C string, the line ends at a NUL byte.
        const std::string lineText = validUtf8(std::string(trimmed(line)).c_str());
        const std::string_view text = lineText;
        if (!text.empty() && text.front() == '[') {
            const std::size_t close = text.find(']');
            if (close != std::string_view::npos) {
                // The next header after the wanted section ends the search, so a later section of
                // the same name is not consulted.
                if (inSection || seen)
                    return std::nullopt;
                inSection = sameName(trimmed(text.substr(1, close - 1)), section);
                seen = inSection;
                continue;
            }
        }
        if (!inSection)
            continue;
        const std::size_t eq = text.find('=');
        // A line without a key before the equals sign is passed over, as is one starting with a
        // semicolon. Only the first equals sign divides, so "a=b=c" has the value "b=c".
        if (eq == std::string_view::npos || eq == 0 || text.front() == ';')
            continue;
        // Trimmed again after the cut, since shortening a long value can leave a blank at its new
        // end.
        if (sameName(trimmed(text.substr(0, eq)), key))
            return std::string(trimmed(cut(trimmed(text.substr(eq + 1)))));
    }
    return std::nullopt;
}

// An empty folder becomes "/", which the callers rely on for the root.
std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool isDir(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether files can be made in folder, probed by making and removing one.
bool isFolderWritable(const std::string& folder)
{
    if (folder.empty() || !isDir(folder))
        return false;
    std::string probe = withSlash(folder) + ".flowtally-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// An installed copy: no tray component beside the executable, but the
// program's private library folder.
bool isInstalledCopy(const std::string& folder)
{
    return !isDir(withSlash(folder) + "nwsystray") &&
           isDir(cleanPath(withSlash(folder) + FT_INSTALLED_PLUGIN_DIR));
}

// A relative XDG_CONFIG_HOME is ignored like an unset one, in favour of .config under HOME. An
// absolute "/tmp/cfg" gives "/tmp/cfg/flowtally/". The path is only put together here, not
// created.
std::string userDataFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base = config != nullptr ? config : "";
    if (base.empty() || base.front() != '/') {
        const char* home = std::getenv("HOME");
        base = cleanPath(home != nullptr && *home != '\0' ? home : "/");
        base += "/.config";
    }
    return withSlash(base) + "flowtally/";
}

} // namespace

CountedSetting countedBeside(const std::string& ledger)
{
    CountedSetting setting;
    const std::size_t slash = ledger.rfind('/');
    // "ledger.db" looks in ".", "/a/ledger.db" in "/a", and "/ledger.db" in the empty folder,
    // which becomes "/settings.ini" once the name is added.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "" : ledger.substr(0, slash);
    const std::optional<std::string> data = readRegularFile(folder + "/settings.ini");
    if (!data)
        return setting;
    if (const std::optional<std::string> interfaces = iniValue(*data, "COUNTING", "Interfaces")) {
        static constexpr const char* kWords[] = {"all-but-loopback", "all", "hardware", "chosen"};
        // The position of a word is cast to Counted, so kWords must keep the order of that
        // enumeration. An unknown word leaves the default in place.
        for (int i = 0; i < 4; ++i) {
            if (sameName(*interfaces, kWords[i]))
                setting.counted = static_cast<Counted>(i);
        }
    }
    if (const std::optional<std::string> chosen = iniValue(*data, "COUNTING", "Chosen")) {
        std::size_t at = 0;
        while (at <= chosen->size()) {
            std::size_t end = chosen->find(' ', at);
            if (end == std::string::npos)
                end = chosen->size();
            // Runs of spaces give empty pieces, which are skipped. "eth0  wlan0" yields two names,
            // in the order written.
            if (end > at)
                setting.chosen.push_back(chosen->substr(at, end - at));
            at = end + 1;
        }
    }
    return setting;
}

std::string executableFolder()
{
    // The link the kernel keeps to the running file.
    char file[PATH_MAX];
    if (::realpath("/proc/self/exe", file) == nullptr)
        return {};
    const std::string path(file);
    const std::size_t slash = path.rfind('/');
    // A program directly in the root has its slash at 0, and withSlash turns the empty folder back
    // into "/". An empty result means the folder is unknown.
    return slash == std::string::npos ? std::string() : withSlash(path.substr(0, slash));
}

std::string companionDataFolderFor(const std::string& folder)
{
    if (!folder.empty()) {
        const std::string program = withSlash(folder) + "flowtally";
        struct stat st
        {
        };
        // The write probe comes last because it makes a file: it runs only beside an executable
        // program that is not an installed copy. If any test fails, the user's data folder is
        // used.
        if (::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(program.c_str(), X_OK) == 0 && !isInstalledCopy(folder) && isFolderWritable(folder)) {
            return withSlash(folder);
        }
    }
    return userDataFolder();
}

} // namespace ft::report
