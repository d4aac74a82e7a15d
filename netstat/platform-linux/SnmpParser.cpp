// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SnmpParser.h"

#include "ProcFile.h"

#include <cerrno>

namespace ft::snmp {

namespace {

// The next line of text after pos (without its newline), or an empty view
// with pos at the end.
std::string_view nextLine(std::string_view text, std::size_t& pos)
{
    if (pos >= text.size())
        return {};
    const std::size_t end = text.find('\n', pos);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    const std::string_view line = text.substr(pos, stop - pos);
    // After a last line without a newline this is one past the size, so callers must test pos with
    // < or >=, not for equality. Blank lines also return an empty view, which is why callers watch
    // pos and not the result.
    pos = stop + 1;
    return line;
}

// The rest of line after "<section>:", or false when line is not of section.
bool sectionBody(std::string_view line, std::string_view section, std::string_view& body)
{
    // The length test comes first so that indexing the colon stays in range. Requiring the colon
    // right after the name keeps "Tcp" from matching a line that starts with "TcpExt:".
    if (line.size() <= section.size() || line.substr(0, section.size()) != section ||
        line[section.size()] != ':')
        return false;
    body = line.substr(section.size() + 1);
    return true;
}

// Splits off the next space-separated token of text.
std::string_view nextToken(std::string_view& text)
{
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r'))
        ++start;
    std::size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r')
        ++end;
    // When only separators are left the token is empty and text is used up, which callers take as
    // the end of the line.
    const std::string_view token = text.substr(start, end - start);
    text.remove_prefix(end);
    return token;
}

} // namespace

int readSection(std::string_view text, std::string_view section, const Field* fields, std::size_t fieldCount)
{
    std::size_t pos = 0;
    std::string_view names;
    bool haveNames = false;
    while (pos < text.size()) {
        const std::string_view line = nextLine(text, pos);
        std::string_view body;
        if (!sectionBody(line, section, body))
            continue;
        // The first line of the section gives the names and the second the values; the function
        // returns from within the second, so later lines of the section are not looked at.
        if (!haveNames) {
            names = body;
            haveNames = true;
            continue;
        }
        std::string_view values = body;
        for (;;) {
            // Both lines are consumed in step: names "RtoAlgorithm RtoMin" and values "1 200" give
            // the pairs RtoAlgorithm 1 and RtoMin 200.
            const std::string_view name = nextToken(names);
            const std::string_view value = nextToken(values);
            if (name.empty() && value.empty())
                return 0;
            // One line ran out before the other. Targets filled from earlier pairs keep their new
            // values, so the caller must not take them as untouched after an error.
            if (name.empty() || value.empty())
                return EBADMSG;
            for (std::size_t i = 0; i < fieldCount; ++i) {
                if (fields[i].name == name) {
                    // Parsed into a local first, so a malformed value leaves its own target
                    // unchanged.
                    std::uint32_t number = 0;
                    if (!proc::parseU32(value, number))
                        return EBADMSG;
                    *fields[i].target = number;
                    break;
                }
            }
        }
    }
    // Reached when no line belongs to the section, or only its name line does.
    return ENODATA;
}

bool sockstatValue(std::string_view text, std::string_view section, std::string_view key,
                   std::uint32_t& value)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view line = nextLine(text, pos);
        std::string_view body;
        if (!sectionBody(line, section, body))
            continue;
        // Here names and values alternate on one line: in "inuse 5 orphan 0", the key orphan is
        // found in the second pair and gives 0.
        for (;;) {
            const std::string_view name = nextToken(body);
            const std::string_view number = nextToken(body);
            // The first line of the section decides; running out of pairs ends the search.
            if (name.empty() || number.empty())
                return false;
            if (name == key)
                return proc::parseU32(number, value);
        }
    }
    return false;
}

} // namespace ft::snmp
