// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The readers of /proc/net/snmp, /proc/net/sockstat and of /proc files.
//
// The first input byte picks a check, the rest is its data:
// 0  a number token, compared with a reading done here: optional '-', then
//    decimal digits that fit 64 bits, giving their low 32 bits;
// 1  snmp text: the section is found and its fields matched by name as a
//    plain reading done here says (the value of a wanted field, the same
//    error codes), and nothing is stored when the section is missing;
// 2  sockstat text, compared with a plain reading done here;
// 3  a file read with ProcFile and readFile gives its bytes exactly, at any
//    size, and a reading is handed out again only as promised.

#include "FuzzSupport.h"

#include "platform-linux/ProcFile.h"
#include "platform-linux/SnmpParser.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace ft;

namespace {

// The whole token as a number, or nothing.
std::optional<std::uint32_t> numberOf(std::string_view token)
{
    // The sign is cut off before the digits are read, so a lone "-" becomes empty and is refused
    // just as "" is. A leading '+' is no digit and is refused too.
    const bool negative = !token.empty() && token[0] == '-';
    if (negative)
        token.remove_prefix(1);
    if (token.empty())
        return std::nullopt;
    // Held in 128 bits so that the range can be judged after each digit: a magnitude that passes
    // the check in the loop is at most 2^64, and ten times that plus nine is still far from
    // overflowing, however long the token is.
    unsigned __int128 magnitude = 0;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
        if (magnitude > (static_cast<unsigned __int128>(1) << 64))
            return std::nullopt;
    }
    // The loop lets exactly 2^64 through, so the exact limits are applied here by sign: up to 2^64
    // - 1 without a minus, up to 2^63 with one.
    if (!negative && magnitude > UINT64_MAX)
        return std::nullopt;
    if (negative && magnitude > (static_cast<unsigned __int128>(1) << 63))
        return std::nullopt;
    const std::uint64_t low = static_cast<std::uint64_t>(magnitude);
    // Negation is done unsigned, where wrapping is defined, and the cast keeps the low 32 bits:
    // "-1" gives 4294967295 and "4294967297" gives 1.
    return static_cast<std::uint32_t>(negative ? 0 - low : low);
}

void checkNumber(std::string_view token)
{
    // Filled beforehand, so a parser that accepts a token without storing anything is noticed when
    // the value is compared below.
    std::uint32_t value = 0xdeadbeef;
    const bool ok = proc::parseU32(token, value);
    const std::optional<std::uint32_t> expected = numberOf(token);
    // The token is a view without a closing NUL, hence the explicit length in the format.
    FT_FUZZ_CHECK(ok == expected.has_value(), "'%.*s' %s", static_cast<int>(token.size()), token.data(),
                  ok ? "taken as a number" : "refused");
    if (ok) {
        FT_FUZZ_CHECK(value == *expected, "'%.*s' read as %u, expected %u", static_cast<int>(token.size()),
                      token.data(), value, *expected);
    }
}

// Empty parts are kept: "a\n" gives "a" and "", and empty text gives one empty part. The parts are
// views into text and are valid only as long as it is.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Runs of blanks count as one separator, so no token is ever empty. '\n' is not among them,
// because callers pass single lines.
std::vector<std::string_view> tokens(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
            ++i;
        // Trailing blanks bring i to the end with nothing after them; without this test they would
        // add an empty token and upset the count of names against values.
        if (i > start)
            result.push_back(text.substr(start, i - start));
    }
    return result;
}

// The lines of text that belong to section, without "<section>:".
std::vector<std::string_view> sectionLines(std::string_view text, std::string_view section)
{
    std::vector<std::string_view> lines;
    for (const std::string_view line : split(text, '\n')) {
        // The colon must follow directly, which keeps "UdpLite:" lines out of "Udp" and "TcpExt:"
        // lines out of "Tcp". The strict size comparison comes first because it makes the index of
        // the colon valid.
        if (line.size() > section.size() && line.substr(0, section.size()) == section &&
            line[section.size()] == ':')
            lines.push_back(line.substr(section.size() + 1));
    }
    return lines;
}

constexpr std::array<std::string_view, 6> kSections{"Tcp", "Udp", "Ip", "Icmp", "UdpLite", "TcpExt"};
constexpr std::array<std::string_view, 8> kWanted{"InSegs",  "OutSegs",     "InErrs",       "OutRsts",
                                                  "MaxConn", "InDatagrams", "OutDatagrams", "NoPorts"};
// Marks a slot that the reader has not written to.
constexpr std::uint32_t kUntouched = 0xdeadbeef;

void checkSnmp(std::uint8_t pick, std::string_view text)
{
    const std::string_view section = kSections[pick % kSections.size()];
    std::array<std::uint32_t, kWanted.size()> values;
    values.fill(kUntouched);
    std::array<snmp::Field, kWanted.size()> fields;
    // Each field points into values, so that array has to outlive the call to readSection.
    for (std::size_t i = 0; i < kWanted.size(); ++i)
        fields[i] = {kWanted[i], &values[i]};
    const int status = snmp::readSection(text, section, fields.data(), fields.size());

    const std::vector<std::string_view> lines = sectionLines(text, section);
    // The section's first line holds the names and its second the values; further lines of the
    // same section are ignored here. A single line is therefore the same as none: ENODATA.
    if (lines.size() < 2) {
        FT_FUZZ_CHECK(status == ENODATA, "no value line, status %d", status);
        for (const std::uint32_t value : values)
            FT_FUZZ_CHECK(value == kUntouched, "a value stored without a value line");
        return;
    }
    const std::vector<std::string_view> names = tokens(lines[0]);
    const std::vector<std::string_view> numbers = tokens(lines[1]);
    // Names and values are paired by position, so unequal counts make every pairing doubtful. What
    // values holds after this error is not checked.
    if (names.size() != numbers.size()) {
        FT_FUZZ_CHECK(status == EBADMSG, "%zu names, %zu values, status %d", names.size(), numbers.size(),
                      status);
        return;
    }
    std::array<std::uint32_t, kWanted.size()> expected;
    expected.fill(kUntouched);
    bool bad = false;
    // A name that occurs twice takes its last value, but one bad number under a wanted name spoils
    // the whole section, even if a later duplicate is good. Text under other names is not looked
    // at: names "InSegs Other" over "5 x" give status 0 and InSegs 5.
    for (std::size_t n = 0; n < names.size(); ++n) {
        for (std::size_t i = 0; i < kWanted.size(); ++i) {
            if (names[n] != kWanted[i])
                continue;
            const std::optional<std::uint32_t> number = numberOf(numbers[n]);
            bad = bad || !number;
            if (number)
                expected[i] = *number;
        }
    }
    if (bad) {
        FT_FUZZ_CHECK(status == EBADMSG, "a wanted value is no number, status %d", status);
        return;
    }
    FT_FUZZ_CHECK(status == 0, "status %d for a matching section", status);
    // A wanted name that the section lacks is still kUntouched in expected, so this also proves
    // that the reader left its slot alone.
    for (std::size_t i = 0; i < kWanted.size(); ++i) {
        FT_FUZZ_CHECK(values[i] == expected[i], "%.*s read as %u, expected %u",
                      static_cast<int>(kWanted[i].size()), kWanted[i].data(), values[i], expected[i]);
    }
}

void checkSockstat(std::uint8_t pick, std::string_view text)
{
    static constexpr std::array<std::string_view, 4> kSockSections{"TCP", "UDP", "TCP6", "RAW"};
    static constexpr std::array<std::string_view, 5> kKeys{"inuse", "orphan", "tw", "alloc", "mem"};
    const std::string_view section = kSockSections[pick % kSockSections.size()];
    // Division and remainder are taken from left to right, so pick selects both independently: 6
    // gives section 6 % 4 = 2, "TCP6", and key 6 / 4 % 5 = 1, "orphan".
    const std::string_view key = kKeys[pick / kSockSections.size() % kKeys.size()];
    std::uint32_t value = kUntouched;
    const bool found = snmp::sockstatValue(text, section, key, value);

    // The first line of the section is read as name/value pairs.
    std::optional<std::uint32_t> expected;
    const std::vector<std::string_view> lines = sectionLines(text, section);
    if (!lines.empty()) {
        const std::vector<std::string_view> words = tokens(lines[0]);
        // Stepping by two compares the key with names only, never with values, and a last word
        // without a partner is skipped.
        for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
            if (words[i] == key) {
                // The first match decides, unlike in checkSnmp: "inuse x inuse 5" counts as not
                // found, since "x" is no number.
                expected = numberOf(words[i + 1]);
                break;
            }
        }
    }
    FT_FUZZ_CHECK(found == expected.has_value(), "%.*s %.*s %s", static_cast<int>(section.size()),
                  section.data(), static_cast<int>(key.size()), key.data(), found ? "found" : "not found");
    if (found)
        FT_FUZZ_CHECK(value == *expected, "read as %u, expected %u", value, *expected);
}

void checkFile(std::uint8_t repeat, const QByteArray& data)
{
    // Repeated contents reach the sizes where the reader grows its buffer.
    const QByteArrayList parts = fuzz::splitFields(data, 1);
    // The low five bits of repeat give 1 to 32 copies, and the high three give 1 to 8 for the
    // second content. With 37 that is 6 copies and 2.
    const QByteArray first = parts[0].repeated(1 + repeat % 32);
    const QByteArray second = parts[1].repeated(1 + repeat / 32 % 8);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/counters");
    const std::string name = path.toStdString();
    // Compares length and bytes, so embedded NULs count and a reading cut short or with leftovers
    // fails.
    const auto same = [](std::string_view text, const QByteArray& bytes) {
        return text == std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };

    fuzz::writeFile(path, first);
    std::string whole;
    FT_FUZZ_CHECK(proc::readFile(name.c_str(), whole) == 0 && same(whole, first), "readFile of %lld bytes",
                  static_cast<long long>(first.size()));
    proc::ProcFile file(name);
    std::string_view text;
    // This reading names no reader, so reader 1 can still be handed it below.
    FT_FUZZ_CHECK(file.read(text) == 0 && same(text, first), "first reading of %lld bytes",
                  static_cast<long long>(first.size()));

    // The file changes in place, as a /proc file does between readings.
    fuzz::writeFile(path, second);
    // Long enough that age cannot be why a kept reading is dropped during the check.
    constexpr std::chrono::hours kLong{1};
    // The order of these calls matters. Reader 1 first gets the kept reading although the file has
    // changed; its second ask must fetch the new contents, which reader 2 then gets as well.
    FT_FUZZ_CHECK(file.read(text, 1, kLong) == 0 && same(text, first),
                  "a new reader not handed the last reading");
    FT_FUZZ_CHECK(file.read(text, 1, kLong) == 0 && same(text, second), "a second ask got an old reading");
    FT_FUZZ_CHECK(file.read(text, 2, kLong) == 0 && same(text, second), "reader 2 missed the fresh reading");
    FT_FUZZ_CHECK(file.read(text, 4, std::chrono::nanoseconds{0}) == 0 && same(text, second),
                  "a reading handed out past its time");
    // The string still holds the first contents, so a shorter second file also shows that nothing
    // old is left behind.
    FT_FUZZ_CHECK(proc::readFile(name.c_str(), whole) == 0 && same(whole, second), "readFile of %lld bytes",
                  static_cast<long long>(second.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Two bytes are needed because data[1] is read before the check is chosen. With exactly two,
    // text is empty, which is a valid case for the checks.
    if (size < 2)
        return 0;
    const std::uint8_t pick = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (data[0] % 4) {
    case 0:
        // The token starts at data[1], so the byte that serves as pick elsewhere is its first
        // character here.
        checkNumber(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        break;
    case 1:
        checkSnmp(pick, text);
        break;
    case 2:
        checkSockstat(pick, text);
        break;
    default:
        checkFile(pick, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        break;
    }
    return 0;
}
