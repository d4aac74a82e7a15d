// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Report.h"

#include "AmountScale.h"
#include "LedgerReader.h"
#include "ReportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#ifndef FT_VERSION
// Used when the build defines no version. It is printed by --version and appears as the "version"
// member of the JSON output.
#define FT_VERSION "0"
#endif
#ifndef FT_INSTALLED_PLUGIN_DIR
#error "FT_INSTALLED_PLUGIN_DIR must name the installed component folder relative to the executable's folder"
#endif

namespace ft::report {

namespace {

// Printed verbatim by runReport for --help. The defaults it quotes, 30 days and 12 months, are
// plain numbers repeated in parse, Periods and listSpan, so a change to one of them has to be made
// in all of these places.
const char* const kHelp = "Usage: flowtally-report [OPTION]...\n"
                          "Prints the traffic Flowtally recorded per interface in its usage ledger.\n"
                          "\n"
                          "Without a view option: today, yesterday, this month and last month, for the\n"
                          "counted interfaces together and for each of them.\n"
                          "\n"
                          "The totals cover the interfaces Flowtally counts into its periods (the\n"
                          "\"Counted interfaces\" setting in the settings.ini beside the ledger; all but\n"
                          "loopback when there is none), so they equal the periods.\n"
                          "\n"
                          "  --hours            each hour of today (or of the days from --from to --to;\n"
                          "                     hours are kept for 62 days)\n"
                          "  --days [N]         each of the last N days (default 30)\n"
                          "  --months [N]       each of the last N months (default 12)\n"
                          "  --apps             the applications of today (or of the days from --from to\n"
                          "                     --to, or of the last N days or months with --days or\n"
                          "                     --months) by use: TCP payload, and the rest of the\n"
                          "                     counted traffic as Other\n"
                          "  --networks         the networks of today (or of the days chosen as for\n"
                          "                     --apps) by use, on every interface or on --interface\n"
                          "  --network NAME     only the traffic over the network NAME (its name or its\n"
                          "                     connection's UUID; see --networks)\n"
                          "  --interface NAME   only the interface NAME\n"
                          "  --all-interfaces   every interface the ledger holds, loopback included,\n"
                          "                     whatever Flowtally counts\n"
                          "  --from DATE        first day (YYYY-MM-DD) of the hours, days or months shown\n"
                          "  --to DATE          last day (YYYY-MM-DD); --from and --to without a view\n"
                          "                     option show days\n"
                          "  --json             JSON instead of text (the shape is in the README)\n"
                          "  --csv              CSV instead of text\n"
                          "  --units UNITS      the amounts of the text: \"binary\" (the default, as the\n"
                          "                     program shows them: 1 KB = 1024 bytes), \"decimal\" (as\n"
                          "                     providers count: 1 kB = 1000 bytes) or \"bytes\";\n"
                          "                     JSON and CSV always give exact bytes\n"
                          "  --db PATH          the ledger to read (default: the one Flowtally writes:\n"
                          "                     beside a portable copy of it, else\n"
                          "                     $XDG_CONFIG_HOME/flowtally/usage.db)\n"
                          "  --help             this text\n"
                          "  --version          the version\n"
                          "\n"
                          "The ledger is only read, also while Flowtally is running.\n"
                          "Decimal separators follow the locale (LC_NUMERIC, LANG).\n"
                          "Exit status: 0 success, 1 ledger missing or unreadable, 2 usage error.\n";

// Which periods become rows. For --apps and --networks no rows are made, and the view only helps
// listSpan choose the span of days.
enum class View
{
    Summary,
    Hours,
    Days,
    Months,
};

// Affects only the text output, through textAmount and the column widths. The CSV and JSON writers
// stream the integers directly.
enum class Units
{
    Binary,
    Decimal,
    Bytes,
};

enum class Format
{
    Text,
    Csv,
    Json,
};

// A pair of running sums. The arithmetic is unsigned, so a sum past 2^64 - 1 would wrap around
// instead of failing.
struct Bytes
{
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    void add(std::uint64_t r, std::uint64_t s)
    {
        received += r;
        sent += s;
    }
};

// Thrown by parse and parseDate and caught in runReport, which puts the program's name before the
// text and returns 2.
struct UsageError
{
    std::string text;
};

bool startsWith(std::string_view text, std::string_view start)
{
    // substr clamps the length to what the text has, so a text shorter than start compares unequal
    // and nothing is thrown.
    return text.substr(0, start.size()) == start;
}

// The length of UTF-8 text in UTF-16 units, the measure the program's
// columns have always been padded by.
std::size_t width(std::string_view text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) are skipped, so each character counts once, at its lead
        // byte. Lead bytes from 0xf0 begin four-byte characters, which take a surrogate pair in
        // UTF-16: "é" is 2 bytes and 1 unit, an emoji is 4 bytes and 2 units.
        if ((byte & 0xc0) != 0x80)
            units += byte >= 0xf0 ? 2 : 1;
    }
    return units;
}

// Pads with blanks on the right up to columns, measured by width and not by bytes. A text that is
// too wide is returned whole, pushing the later columns to the right, unless truncate asks for a
// cut.
std::string leftJustified(std::string_view text, std::size_t columns, bool truncate = false)
{
    const std::size_t units = width(text);
    if (units >= columns) {
        if (!truncate || units == columns)
            return std::string(text);
        // Cut after the character that fills the last column; half of a
        // two-unit character reads as a replacement character.
        std::string cut;
        std::size_t taken = 0;
        for (std::size_t i = 0; i < text.size() && taken < columns;) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // The lead byte tells how many bytes the character has, so a cut never falls inside
            // one. The clamp on the next line keeps a sequence that breaks off at the end of the
            // text from reaching past it.
            std::size_t length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
            length = std::min(length, text.size() - i);
            const std::size_t need = byte >= 0xf0 ? 2 : 1;
            // With 29 of 30 columns taken, a two-unit character would reach column 31. The
            // replacement character appended instead, U+FFFD in UTF-8, is one unit wide, so the
            // result is exactly 30 units.
            if (taken + need > columns) {
                cut += "\xef\xbf\xbd";
                taken = columns;
                break;
            }
            cut.append(text.substr(i, length));
            taken += need;
            i += length;
        }
        return cut;
    }
    return std::string(text) + std::string(columns - units, ' ');
}

// Unlike leftJustified this never cuts: an amount wider than its column is printed in full,
// because a shortened number would read as a different one.
std::string rightJustified(std::string_view text, std::size_t columns)
{
    const std::size_t units = width(text);
    return units >= columns ? std::string(text) : std::string(columns - units, ' ') + std::string(text);
}

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

// Returns the text with its surrounding quotes, ready to be written as a JSON name or value. Bytes
// from 0x20 up, UTF-8 sequences included, are copied unchanged apart from the quote and the
// backslash.
std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // The cast matters where char is signed: without it the bytes of a UTF-8 sequence
            // would be negative, pass the test for control characters and be escaped one by one.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

std::string csvField(std::string_view text)
{
    // A spreadsheet evaluates a cell that starts with one of these as a
    // formula: an interface named "=1+2" (or worse, one that calls out to
    // another program) must arrive as the text it is. The leading apostrophe
    // is how spreadsheets are told that a cell is text.
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    // Plain text goes out without quotes. Text that looks like a formula takes the quoting path
    // even when it has no comma, quote or line break, because that is where the apostrophe is
    // added.
    if (!formula && text.find_first_of(",\"\n") == std::string_view::npos)
        return std::string(text);
    // The apostrophe goes inside the quotes, so =1+2 is written as "'=1+2".
    std::string quoted = formula ? "\"'" : "\"";
    for (const char c : text) {
        // A quote within a quoted field is doubled, so a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Never returns an invalid date: what fromIso does not accept ends the parsing with a usage error
// that names the option.
CivilDate parseDate(const std::string& text, const std::string& option)
{
    if (const std::optional<CivilDate> date = CivilDate::fromIso(text))
        return *date;
    throw UsageError{option + " wants a date as YYYY-MM-DD, not \"" + text + "\""};
}

// A whole number as the options take it: blanks around it, a sign, then
// decimal digits only.
std::optional<long long> parseNumber(std::string_view text)
{
    const auto blank = [](char c) {
        return c == ' ' || (c >= '\t' && c <= '\r');
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Reached with nothing left when the text was empty, all blanks or a lone sign. None of these
    // is a number.
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        // The limit is checked before multiplying, since signed overflow is undefined. (LLONG_MAX
        // - 9) / 10 is the largest value for which value * 10 + 9 still fits, so whatever digit
        // follows is fine. A second sign or a blank between digits is refused here too.
        if (c < '0' || c > '9' || value > (LLONG_MAX - 9) / 10)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// The command line after parse has checked it. A count of 0 means that none was given, and Periods
// and listSpan then put in their own default. An empty db means the default ledger, which is
// unambiguous because parse refuses an empty --db.
struct Options
{
    View view = View::Summary;
    bool viewGiven = false;
    int count = 0;
    Format format = Format::Text;
    bool formatGiven = false;
    Units units = Units::Binary;
    std::optional<std::string> interfaceName;
    bool allInterfaces = false;
    std::optional<CivilDate> from;
    std::optional<CivilDate> to;
    std::string db;
    bool apps = false;
    bool networks = false;
    std::optional<std::string> network;
    bool help = false;
    bool version = false;
};

// Reads the words from left to right and throws UsageError at the first one it cannot take. Most
// rules about combinations are tested after the loop, so they hold in whatever order the options
// were written.
Options parse(const std::vector<std::string>& args)
{
    Options o;
    // Refuses a second view even when it is the same one, so "--days 5 --days 7" is an error and
    // not a silent choice of the last count.
    const auto setView = [&](View view, const std::string& option) {
        if (o.viewGiven)
            throw UsageError{option + " cannot be combined with another of --hours, --days and --months"};
        o.view = view;
        o.viewGiven = true;
    };
    // More lenient than setView: repeating --json is harmless, and only a change of format is
    // refused.
    const auto setFormat = [&](Format format) {
        if (o.formatGiven && o.format != format)
            throw UsageError{"--json and --csv cannot be combined"};
        o.format = format;
        o.formatGiven = true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> inlineValue;
        const std::size_t eq = option.find('=');
        // Splits "--name=value" at the first equals sign, so "--db=/tmp/a=b" keeps "/tmp/a=b" as
        // its value. Words without the two leading dashes are left whole, and so is "--=x", which
        // has no name before the sign.
        if (startsWith(option, "--") && eq != std::string::npos && eq > 2) {
            inlineValue = option.substr(eq + 1);
            option.resize(eq);
        }
        // Takes the inline value or else consumes the next word by advancing i, so it must be
        // called at most once for an option. A following word that starts with "--" is treated as
        // the next option. A value that really begins that way has to be given as --name=value.
        const auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size() || startsWith(args[i + 1], "--"))
                throw UsageError{option + " needs a value"};
            return args[++i];
        };
        // The count may be left out, so the next word is taken only if it does not start with a
        // dash: "--days --json" uses the fallback and leaves --json to the loop. A word that is
        // taken must be a number, so "--days abc" is an error.
        const auto optionalCount = [&](int fallback) {
            std::string text;
            if (inlineValue)
                text = *inlineValue;
            else if (i + 1 < args.size() && !startsWith(args[i + 1], "-"))
                text = args[++i];
            else
                return fallback;
            const std::optional<long long> n = parseNumber(text);
            // The upper limit keeps the cast to int and the later date arithmetic within small
            // numbers. An empty inline value, as in "--days=", gives no number and is refused as
            // well.
            if (!n || *n < 1 || *n > 100000)
                throw UsageError{option + " wants a positive number, not \"" + text + "\""};
            return static_cast<int>(*n);
        };
        // Must list each option whose branch below calls value or optionalCount. One left out here
        // would still work with a separate word but be refused as --name=value.
        const bool takesValue = option == "--interface" || option == "--network" || option == "--from" ||
                                option == "--to" || option == "--db" || option == "--days" ||
                                option == "--months" || option == "--units";
        if (inlineValue && !takesValue)
            throw UsageError{option + " takes no value"};
        if (option == "--hours") {
            setView(View::Hours, option);
        } else if (option == "--days") {
            setView(View::Days, option);
            o.count = optionalCount(30);
        } else if (option == "--months") {
            setView(View::Months, option);
            o.count = optionalCount(12);
        } else if (option == "--apps") {
            o.apps = true;
        } else if (option == "--networks") {
            o.networks = true;
        } else if (option == "--network") {
            o.network = value();
            if (o.network->empty())
                throw UsageError{"--network needs a name or UUID"};
        } else if (option == "--all-interfaces") {
            o.allInterfaces = true;
        } else if (option == "--interface") {
            o.interfaceName = value();
            if (o.interfaceName->empty())
                throw UsageError{"--interface needs a name"};
        } else if (option == "--from") {
            o.from = parseDate(value(), option);
        } else if (option == "--to") {
            o.to = parseDate(value(), option);
        } else if (option == "--json") {
            setFormat(Format::Json);
        } else if (option == "--csv") {
            setFormat(Format::Csv);
        } else if (option == "--units") {
            const std::string units = value();
            if (units == "binary")
                o.units = Units::Binary;
            else if (units == "decimal")
                o.units = Units::Decimal;
            else if (units == "bytes")
                o.units = Units::Bytes;
            else
                throw UsageError{"--units wants binary, decimal or bytes, not \"" + units + "\""};
        } else if (option == "--db") {
            o.db = value();
            if (o.db.empty())
                throw UsageError{"--db needs a path"};
        } else if (option == "--help" || option == "-h") {
            o.help = true;
        } else if (option == "--version") {
            o.version = true;
        } else {
            // Quotes the word as it was typed, with a possible "=value", and not the shortened
            // option.
            throw UsageError{"unknown argument \"" + args[i] + "\" (see --help)"};
        }
    }
    // Equal dates pass, as they name a single day. A --from later than today without --to is not
    // caught here; Periods then yields no rows.
    if (o.from && o.to && *o.from > *o.to)
        throw UsageError{"--from " + o.from->iso() + " is after --to " + o.to->iso()};
    if (o.apps && o.view == View::Hours)
        throw UsageError{"--apps shows whole days: it cannot be combined with --hours"};
    if (o.apps && o.interfaceName)
        throw UsageError{"--apps covers every interface: it cannot be combined with --interface"};
    if (o.networks && o.view == View::Hours)
        throw UsageError{"--networks shows whole days: it cannot be combined with --hours"};
    if (o.networks && o.apps)
        throw UsageError{"--networks cannot be combined with --apps"};
    if (o.apps && o.network)
        throw UsageError{"--apps covers every network: it cannot be combined with --network"};
    if (o.allInterfaces && o.interfaceName)
        throw UsageError{"--all-interfaces and --interface cannot be combined"};
    // Dates alone select the day view, while viewGiven stays false. This also applies with --apps
    // and --networks, where it decides the span that listSpan gives.
    if (!o.viewGiven && (o.from || o.to))
        o.view = View::Days;
    return o;
}

// The words are written as the "view" of the JSON output, so renaming one changes what readers of
// that output see.
const char* viewName(View view)
{
    switch (view) {
    case View::Hours:
        return "hours";
    case View::Days:
        return "days";
    case View::Months:
        return "months";
    case View::Summary:
        break;
    }
    return "summary";
}

// Supplies the part after "counted:" in scopeName. The text output uses the longer titles that
// runReport builds instead.
const char* countedName(Counted counted)
{
    switch (counted) {
    case Counted::All:
        return "all";
    case Counted::Hardware:
        return "hardware";
    case Counted::Chosen:
        return "chosen";
    case Counted::AllButLoopback:
        break;
    }
    return "all-but-loopback";
}

// What the totals cover, as JSON names it: the interface given, every
// interface, or the counted set by its settings name.
std::string scopeName(const Filter& filter)
{
    switch (filter.scope) {
    case Filter::Scope::One:
        return "interface";
    case Filter::Scope::All:
        return "all-interfaces";
    case Filter::Scope::Counted:
        break;
    }
    return std::string("counted:") + countedName(filter.counted);
}

// One row of the output: a period with its sum and its interfaces' parts.
struct Row
{
    std::string period; // "today", "2024-03-12", "2024-03-12 10:00", "2024-03"
    CivilDate from;
    CivilDate to;
    Bytes total;
    std::map<int, Bytes> interfaces; // by index into Ledger::interfaces()
};

// The periods of an hours, days or months view in order, every one of the
// range with or without traffic, each with the key its cells carry.
class Periods
{
public:
    // Works out the first and last period and the first day to read. A --from takes precedence
    // over a count, and a count includes the period it ends with, hence the minus one.
    Periods(const Options& o, CivilDate today) : m_view(o.view)
    {
        switch (o.view) {
        case View::Hours:
            // With neither date this is today alone, with only --to it is that one day, and with
            // only --from it runs from there to today.
            m_first = o.from.value_or(o.to.value_or(today));
            m_last = o.to.value_or(o.from ? today : m_first);
            m_readFrom = m_first;
            break;
        case View::Months:
            // Without --from, 12 months ending on 2024-03-12 start at 2024-03-01 moved back 11
            // months, which is 2023-04-01. Going to the first of the month before stepping keeps
            // the day number from mattering.
            m_last = o.to.value_or(today);
            m_first = o.from ? o.from->firstOfMonth()
                             : m_last.firstOfMonth().addMonths(-((o.count > 0 ? o.count : 12) - 1));
            // A --from in mid-month still gives a row for that month, so m_first is its first day,
            // but only the days from --from on are read into it.
            m_readFrom = o.from.value_or(m_first);
            break;
        case View::Days:
        case View::Summary:
            m_last = o.to.value_or(today);
            m_first = o.from.value_or(m_last.addDays(-((o.count > 0 ? o.count : 30) - 1)));
            m_readFrom = m_first;
            break;
        }
        m_at = m_first;
    }

    // The grain has to agree with the keys that next builds, because forEachRow matches cells to
    // rows by comparing the two.
    Grain grain() const
    {
        return m_view == View::Hours ? Grain::Hour : m_view == View::Months ? Grain::Month : Grain::Day;
    }
    // The days whose cells the periods add up.
    CivilDate readFrom() const { return m_readFrom; }
    CivilDate readTo() const { return m_last; }

    // Makes row the next period, without bytes, and key its cells' key;
    // false after the last.
    bool next(Row& row, std::int64_t& key)
    {
        // The position only moves forward, so once this is false it stays false. An empty range,
        // with the first day after the last, gives false on the first call.
        if (!m_at.isValid() || m_at > m_last)
            return false;
        // forEachRow passes the same Row each time, so the previous period's sums must be cleared
        // before new cells are added.
        row.total = {};
        row.interfaces.clear();
        switch (m_view) {
        case View::Hours: {
            char hour[8];
            // A blank, five characters and the terminating zero take seven of the eight bytes.
            std::snprintf(hour, sizeof hour, " %02d:00", m_hour);
            row.period = m_at.iso() + hour;
            row.from = row.to = m_at;
            // Two decimal digits are left for the hour, so keys rise through the day and on into
            // the next one: hour 23 of a day still sorts before hour 0 of the following day.
            key = dayKey(m_at) * 100 + m_hour;
            // The day moves on only after its hour 23, so each day gives 24 rows, and for today
            // the hours still to come are among them.
            if (++m_hour == 24) {
                m_hour = 0;
                m_at = m_at.addDays(1);
            }
            return true;
        }
        case View::Months:
            row.period = m_at.yearMonth();
            // The dates are clipped to what is covered. For --from 2024-03-12 --to 2024-04-05 the
            // rows are 2024-03-12 to 2024-03-31 and 2024-04-01 to 2024-04-05, though their labels
            // are the whole months.
            row.from = std::max(m_at, m_readFrom);
            row.to = std::min(m_at.addMonths(1).addDays(-1), m_last);
            // March 2024 becomes 202403, so keys keep their order across a change of year.
            key = std::int64_t{m_at.year()} * 100 + m_at.month();
            m_at = m_at.addMonths(1);
            return true;
        case View::Days:
        case View::Summary:
            break;
        }
        row.period = m_at.iso();
        row.from = row.to = m_at;
        key = dayKey(m_at);
        m_at = m_at.addDays(1);
        return true;
    }

private:
    View m_view;
    CivilDate m_first;
    CivilDate m_last;
    // Differs from m_first only in a months view whose --from is not the first of a month.
    CivilDate m_readFrom;
    // The period that the next call hands out. In an hours view m_hour goes with it.
    CivilDate m_at;
    int m_hour = 0;
};

// Adds a cell to both the total and its interface's part, so the total stays the sum of the parts.
// The subscript creates a zeroed entry on first use, which means that only interfaces with a cell
// in the period are in the map.
void addCell(Row& row, const Cell& c)
{
    row.total.add(c.received, c.sent);
    row.interfaces[c.interfaceIndex].add(c.received, c.sent);
}

// Hands over the rows of an hours, days or months view in order as the
// ledger's cells fill them (they come sorted by key), holding one row at a
// time: years of days take no more memory than a week.
bool forEachRow(const Ledger& ledger, const Options& o, CivilDate today, const Filter& filter,
                const std::function<void(const Row&)>& take, std::string* why)
{
    Periods periods(o, today);
    Row row;
    std::int64_t key = 0;
    // One row is open at a time, and key belongs to it. more turns false once the periods run out,
    // after which row must not be handed over again.
    bool more = periods.next(row, key);
    const bool read = ledger.forEachCell(
        periods.grain(), periods.readFrom(), periods.readTo(), filter,
        [&](const Cell& c) {
            // A cell beyond the open row shows that the row is complete. With rows for the 10th,
            // 11th and 12th and the first cell on the 12th, the 10th and 11th are handed over
            // empty before the cell is added. A cell with the open row's key leaves it open, since
            // several interfaces can share a period.
            while (more && key < c.key) {
                take(row);
                more = periods.next(row, key);
            }
            if (more && key == c.key)
                addCell(row, c);
        },
        why);
    // The open row is not handed over after a failed read, because its sums may lack cells that
    // were never reached.
    if (!read)
        return false;
    // Hands over the open row and then the empty periods after the last cell. Without this the
    // final row would be lost, and a ledger with no cells would show no rows at all.
    for (; more; more = periods.next(row, key))
        take(row);
    return true;
}

// The summary's rows: today, yesterday, this month and last month.
bool summaryRows(const Ledger& ledger, CivilDate today, const Filter& filter, std::vector<Row>& rows,
                 std::string* why)
{
    // The first day of last month is never later than yesterday, so a single read from there to
    // today covers all four rows.
    const CivilDate firstOfMonth = today.firstOfMonth();
    const CivilDate firstOfLast = firstOfMonth.addMonths(-1);
    rows = {Row{"today", today, today, {}, {}},
            Row{"yesterday", today.addDays(-1), today.addDays(-1), {}, {}},
            Row{"this_month", firstOfMonth, today, {}, {}},
            Row{"last_month", firstOfLast, firstOfMonth.addDays(-1), {}, {}}};
    return ledger.forEachCell(
        Grain::Day, firstOfLast, today, filter,
        [&rows](const Cell& c) {
            // There is no early exit, because a day can belong to several rows. Today is also part
            // of this month, and on 2024-03-01 yesterday, 2024-02-29, is counted in last_month as
            // well.
            for (Row& row : rows) {
                if (c.key >= dayKey(row.from) && c.key <= dayKey(row.to))
                    addCell(row, c);
            }
        },
        why);
}

// An amount in the report's text, in the units asked for, with the
// decimal separator and digits of the user's language.
std::string textAmount(std::uint64_t bytes, Units units, const NumberForm& numbers)
{
    // Exact counts bypass the scaling and carry no unit.
    if (units == Units::Bytes)
        return number(bytes);
    // The scaling function picks the value, the unit and the kind of digits; the switch below only
    // formats them. The decimal point that snprintf writes is what localize then replaces.
    const ScaledAmount amount =
        units == Units::Decimal ? planScale(bytes) : trafficScale(static_cast<double>(bytes));
    char text[64];
    switch (amount.digits) {
    case ScaledAmount::Digits::Shortest:
        // Below 1 KB: a whole number of bytes.
        std::snprintf(text, sizeof text, "%.0f", amount.value);
        return numbers.localize(text) + ' ' + amount.unit;
    case ScaledAmount::Digits::Fixed:
        std::snprintf(text, sizeof text, "%.*f", amount.decimals, amount.value);
        return numbers.localize(text) + ' ' + amount.unit;
    case ScaledAmount::Digits::Plain:
        break;
    }
    std::snprintf(text, sizeof text, "%.0f", amount.value);
    return std::string(text) + ' ' + amount.unit;
}

// Prints the rows of a view as they come: the heading before the first row,
// the closing lines (the text's total) after the last. The text of the
// summary, which lists its four rows once for each interface, keeps them
// until the end.
class RowPrinter
{
public:
    RowPrinter(std::ostream& out, const Ledger& ledger, const Options& o, const Filter& filter,
               const std::string& scope, const std::string& path, CivilDate today, const NumberForm& numbers)
        : m_out(out), m_ledger(ledger), m_o(o), m_filter(filter), m_scope(scope), m_path(path),
          m_today(today), m_numbers(numbers)
          // Exact counts of a busy month need more room than the scaled forms.
          ,
          m_width(o.units == Units::Bytes ? 22 : 14)
    {
    }

    // Call this once for each row in order, then finish once. The row may be reused by the caller
    // afterwards: it is either written at once or copied into m_summary.
    void print(const Row& row)
    {
        // The heading waits for the first row, so a read that fails before any row leaves the
        // output empty.
        if (!m_begun)
            begin();
        switch (m_o.format) {
        case Format::Text:
            if (m_o.view == View::Summary) {
                m_summary.push_back(row);
            } else {
                line(row.period, row.total);
                m_sum.add(row.total.received, row.total.sent);
            }
            break;
        case Format::Csv:
            csvRow(row);
            break;
        case Format::Json:
            jsonRow(row);
            break;
        }
    }

    // Only called after a complete read. Without it a JSON document stays unclosed, and the text
    // of a summary is not printed at all.
    void finish()
    {
        // A view without rows still gets its heading here, so CSV has its column names and JSON is
        // a complete document with an empty list.
        if (!m_begun)
            begin();
        switch (m_o.format) {
        case Format::Text:
            if (m_o.view == View::Summary) {
                summaryText();
            } else {
                // As wide as the table: 18 columns for the label and three amounts, so 60 dashes
                // with scaled units and 84 with exact bytes.
                m_out << std::string(18 + 3 * m_width, '-') << '\n';
                line("total", m_sum);
            }
            break;
        case Format::Csv:
            break;
        case Format::Json:
            m_out << (m_first ? "]\n" : "\n  ]\n");
            m_out << "}\n";
            break;
        }
    }

private:
    void begin()
    {
        m_begun = true;
        switch (m_o.format) {
        case Format::Text:
            // The summary has a heading for each of its blocks, which summaryText writes, so none
            // is printed here.
            if (m_o.view != View::Summary)
                header(m_scope, m_o.view == View::Hours ? "hour" : m_o.view == View::Days ? "day" : "month");
            break;
        case Format::Csv:
            m_out << "period,from,to,interface,kind,received,sent\n";
            break;
        case Format::Json:
            jsonHead();
            break;
        }
    }

    // The largest 64-bit count has 20 digits, so it fits the 22 columns used for exact bytes with
    // a gap before it.
    std::string amount(std::uint64_t bytes) const
    {
        return rightJustified(textAmount(bytes, m_o.units, m_numbers), m_width);
    }

    void line(const std::string& label, const Bytes& b)
    {
        m_out << leftJustified(label, 18) << amount(b.received) << amount(b.sent)
              << amount(b.received + b.sent) << '\n';
    }

    void header(const std::string& title, const std::string& first)
    {
        m_out << title << '\n';
        m_out << leftJustified(first, 18) << rightJustified("received", m_width)
              << rightJustified("sent", m_width) << rightJustified("total", m_width) << '\n';
    }

    // Writes one block for the whole scope, then one for each interface that has something to
    // show. That is why the four rows must be kept: each block goes through all of them again.
    void summaryText()
    {
        static const std::map<std::string, std::string> labels = {{"today", "today"},
                                                                  {"yesterday", "yesterday"},
                                                                  {"this_month", "this month"},
                                                                  {"last_month", "last month"}};
        const auto label = [&](const Row& row) {
            const auto found = labels.find(row.period);
            return found != labels.end() ? found->second : row.period;
        };
        header(m_scope, std::string());
        for (const Row& row : m_summary)
            line(label(row), row.total);
        const std::vector<Interface>& interfaces = m_ledger.interfaces();
        for (std::size_t i = 0; i < interfaces.size(); ++i) {
            if (!m_filter.matches(interfaces[i]))
                continue;
            const int index = static_cast<int>(i);
            // Interfaces without a cell in any of the four periods are left out, so the report
            // does not fill up with blocks of zeros for interfaces unused since last month.
            bool any = false;
            for (const Row& row : m_summary)
                any = any || row.interfaces.count(index) > 0;
            if (!any)
                continue;
            m_out << '\n';
            header(interfaces[i].name + " (" + kindName(interfaces[i].kind) + ')', std::string());
            for (const Row& row : m_summary) {
                // An interface that has a block shows all four lines, with zeros for the periods
                // it has no entry in.
                const auto found = row.interfaces.find(index);
                line(label(row), found == row.interfaces.end() ? Bytes{} : found->second);
            }
        }
    }

    // Writes a line for the total and one for each interface with traffic in the period. Adding up
    // the received column of the whole output would therefore count traffic twice; readers have to
    // select by kind.
    void csvRow(const Row& row)
    {
        const std::vector<Interface>& interfaces = m_ledger.interfaces();
        const std::string lead = csvField(row.period) + ',' + row.from.iso() + ',' + row.to.iso() + ',';
        // The interface field is left empty and the kind is "total", as in
        // today,2024-03-12,2024-03-12,,total,500,20.
        m_out << lead << ",total," << row.total.received << ',' << row.total.sent << '\n';
        for (const auto& [index, bytes] : row.interfaces) {
            const Interface& i = interfaces[static_cast<std::size_t>(index)];
            m_out << lead << csvField(i.name) << ',' << kindName(i.kind) << ',' << bytes.received << ','
                  << bytes.sent << '\n';
        }
    }

    // Leaves the object and its "periods" list open. jsonRow fills the list and finish closes
    // both.
    void jsonHead()
    {
        m_out << "{\n";
        m_out << "  \"version\": " << jsonString(FT_VERSION) << ",\n";
        m_out << "  \"ledger\": " << jsonString(m_path) << ",\n";
        m_out << "  \"today\": " << jsonString(m_today.iso()) << ",\n";
        m_out << "  \"view\": " << jsonString(viewName(m_o.view)) << ",\n";
        m_out << "  \"interface\": "
              << (m_o.interfaceName ? jsonString(*m_o.interfaceName) : std::string("null")) << ",\n";
        // Present only with --network, and it repeats the name or UUID as the user gave it, not
        // the name the ledger has for it.
        if (m_o.network)
            m_out << "  \"network\": " << jsonString(*m_o.network) << ",\n";
        m_out << "  \"scope\": " << jsonString(scopeName(m_filter)) << ",\n";
        m_out << "  \"interfaces\": [";
        bool first = true;
        for (const Interface& i : m_ledger.interfaces()) {
            // Lists the interfaces within the scope whether or not they have traffic, while the
            // periods name only those that do.
            if (!m_filter.matches(i))
                continue;
            m_out << (first ? "\n" : ",\n") << "    {\"name\": " << jsonString(i.name)
                  << ", \"kind\": " << jsonString(kindName(i.kind)) << '}';
            first = false;
        }
        m_out << (first ? "],\n" : "\n  ],\n");
        m_out << "  \"periods\": [";
    }

    // The separator goes before each row and not after it, since a row cannot know whether another
    // will follow. m_first also tells finish whether the list stayed empty.
    void jsonRow(const Row& row)
    {
        const std::vector<Interface>& interfaces = m_ledger.interfaces();
        m_out << (m_first ? "\n" : ",\n") << "    {\"period\": " << jsonString(row.period)
              << ", \"from\": " << jsonString(row.from.iso()) << ", \"to\": " << jsonString(row.to.iso())
              << ", \"received\": " << row.total.received << ", \"sent\": " << row.total.sent
              << ", \"interfaces\": {";
        bool firstInterface = true;
        for (const auto& [index, bytes] : row.interfaces) {
            m_out << (firstInterface ? "" : ", ")
                  << jsonString(interfaces[static_cast<std::size_t>(index)].name)
                  << ": {\"received\": " << bytes.received << ", \"sent\": " << bytes.sent << '}';
            firstInterface = false;
        }
        m_out << "}}";
        m_first = false;
    }

    // The printer keeps references and owns none of these objects, so they must outlive it. In
    // runReport they are all locals or parameters of the same call.
    std::ostream& m_out;
    const Ledger& m_ledger;
    const Options& m_o;
    const Filter& m_filter;
    const std::string& m_scope;
    const std::string& m_path;
    CivilDate m_today;
    const NumberForm& m_numbers;
    std::size_t m_width;
    bool m_begun = false;
    bool m_first = true; // no JSON period printed yet
    // Used only by the text of the hours, days and months views, for their closing line.
    Bytes m_sum;
    std::vector<Row> m_summary;
};

// The span of days --apps and --networks cover.
std::pair<CivilDate, CivilDate> listSpan(const Options& o, CivilDate today)
{
    // An explicit --from wins over a count. With only --to, parse has already set the day view, so
    // "--apps --to 2024-03-12" covers the 30 days from 2024-02-12.
    const CivilDate to = o.to.value_or(today);
    if (o.from)
        return {*o.from, to};
    if (o.view == View::Days)
        return {to.addDays(-((o.count > 0 ? o.count : 30) - 1)), to};
    if (o.view == View::Months)
        return {to.firstOfMonth().addMonths(-((o.count > 0 ? o.count : 12) - 1)), to};
    // Reached for the summary view, which after parse means that no dates and no view were given,
    // so to is today.
    return {to, to};
}

// One application or network of --apps or --networks, with what each
// format shows of it besides its bytes.
struct ListEntry
{
    std::string label;      // the text's first column
    std::string csvFields;  // the CSV fields before from and to
    std::string jsonFields; // the JSON members before received and sent
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// What --apps or --networks prints, by use, over the days from and to.
struct Listing
{
    std::string title;       // the text's first line
    std::string column;      // the text's first column head
    std::string csvHead;     // the CSV fields before from and to
    std::string view;        // JSON's view
    std::string jsonMembers; // JSON's members after the view, each ending ",\n"
    std::string jsonList;    // the name of JSON's list
    std::vector<ListEntry> entries;
};

// Turns each application into finished fragments of text, CSV and JSON. Escaping happens here,
// because printListing writes the fragments as they are. The order of the entries is the one the
// ledger returned.
Listing appsListing(const std::vector<AppUsage>& apps, CivilDate from, CivilDate to)
{
    Listing listing{"Applications, " + from.iso() + " to " + to.iso() +
                        " (TCP payload; Other is the rest of the counted traffic)",
                    "application",
                    "application,name,other",
                    "apps",
                    std::string(),
                    "applications",
                    {}};
    for (const AppUsage& a : apps) {
        // The CSV fields must match csvHead in number and order: key, name, then yes or no.
        listing.entries.push_back(
            {a.name, csvField(a.key) + ',' + csvField(a.name) + ',' + (a.other ? "yes" : "no"),
             "\"key\": " + jsonString(a.key) + ", \"name\": " + jsonString(a.name) +
                 ", \"icon\": " + jsonString(a.icon) + ", \"other\": " + (a.other ? "true" : "false"),
             a.received, a.sent});
    }
    return listing;
}

// The counterpart of appsListing for networks. The "interface" member is always written, as null
// when no interface was asked for, and it ends in a comma and line break because printListing puts
// more members after it.
Listing networksListing(const Options& o, const std::vector<NetworkUsage>& networks, CivilDate from,
                        CivilDate to)
{
    Listing listing{
        "Networks, " + from.iso() + " to " + to.iso() +
            (o.interfaceName ? ", on " + *o.interfaceName : std::string()),
        "network",
        "network,name,type,uuid,ssid",
        "networks",
        "  \"interface\": " + (o.interfaceName ? jsonString(*o.interfaceName) : std::string("null")) + ",\n",
        "networks",
        {}};
    for (const NetworkUsage& n : networks) {
        const Network& w = n.network;
        // A network without a name is called "unknown" only in the text column. CSV and JSON keep
        // the empty name, so a program can tell it from a network that is really called that.
        listing.entries.push_back(
            {w.name.empty() ? std::string("unknown") : w.name,
             join({csvField(w.key), csvField(w.name), csvField(w.type), csvField(w.uuid), csvField(w.ssid)},
                  ","),
             "\"key\": " + jsonString(w.key) + ", \"name\": " + jsonString(w.name) +
                 ", \"type\": " + jsonString(w.type) + ", \"uuid\": " + jsonString(w.uuid) +
                 ", \"ssid\": " + jsonString(w.ssid),
             n.received, n.sent});
    }
    return listing;
}

// Prints either kind of listing in the chosen format. It knows nothing of applications or
// networks: what differs between them is already in the Listing, and this adds the dates, the
// amounts and the sums.
void printListing(std::ostream& out, const Options& o, const Listing& listing, CivilDate from, CivilDate to,
                  const std::string& path, CivilDate today, const NumberForm& numbers)
{
    const std::size_t columns = o.units == Units::Bytes ? 22 : 14;
    const auto human = [&](std::uint64_t bytes) {
        return rightJustified(textAmount(bytes, o.units, numbers), columns);
    };
    // Summed before anything is written, because JSON gives the totals ahead of its list.
    Bytes sum;
    for (const ListEntry& e : listing.entries)
        sum.add(e.received, e.sent);
    switch (o.format) {
    case Format::Text: {
        out << listing.title << '\n';
        const auto line = [&](const std::string& label, std::uint64_t received, std::uint64_t sent) {
            // Labels longer than 30 columns are cut here, unlike in the period tables, since names
            // of applications and networks can be of any length and would push the amounts out of
            // line.
            out << leftJustified(label, 30, true) << human(received) << human(sent) << human(received + sent)
                << '\n';
        };
        out << leftJustified(listing.column, 30) << rightJustified("received", columns)
            << rightJustified("sent", columns) << rightJustified("total", columns) << '\n';
        for (const ListEntry& e : listing.entries)
            line(e.label, e.received, e.sent);
        // 30 columns for the label and three amounts: 72 dashes with scaled units, 96 with exact
        // bytes.
        out << std::string(30 + 3 * columns, '-') << '\n';
        line("total", sum.received, sum.sent);
        break;
    }
    case Format::Csv:
        out << listing.csvHead << ",from,to,received,sent\n";
        for (const ListEntry& e : listing.entries)
            out << e.csvFields << ',' << from.iso() << ',' << to.iso() << ',' << e.received << ',' << e.sent
                << '\n';
        break;
    case Format::Json: {
        out << "{\n";
        out << "  \"version\": " << jsonString(FT_VERSION) << ",\n";
        out << "  \"ledger\": " << jsonString(path) << ",\n";
        out << "  \"today\": " << jsonString(today.iso()) << ",\n";
        out << "  \"view\": " << jsonString(listing.view) << ",\n";
        // Already complete lines, or empty for --apps, so no separator is added.
        out << listing.jsonMembers;
        out << "  \"from\": " << jsonString(from.iso()) << ",\n";
        out << "  \"to\": " << jsonString(to.iso()) << ",\n";
        out << "  \"received\": " << sum.received << ",\n";
        out << "  \"sent\": " << sum.sent << ",\n";
        out << "  " << jsonString(listing.jsonList) << ": [";
        bool first = true;
        for (const ListEntry& e : listing.entries) {
            out << (first ? "\n" : ",\n") << "    {" << e.jsonFields << ", \"received\": " << e.received
                << ", \"sent\": " << e.sent << '}';
            first = false;
        }
        out << (first ? "]\n" : "\n  ]\n");
        out << "}\n";
        break;
    }
    }
}

} // namespace

// Tells whether runReport could need its defaultDb argument. It looks at the words without parsing
// them, so it never throws, and errors in the arguments are left for runReport to report.
bool needsDefaultLedger(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--db" || startsWith(arg, "--db=") || arg == "--help" || arg == "--version")
            return false;
    }
    return true;
}

// Runs the whole report: parses the arguments, opens the ledger, builds the filter and its title,
// then prints either a listing or rows of periods. Results go to out and messages to err. Returns
// 0 on success, 1 if the ledger cannot be opened or read, and 2 if the arguments are wrong or name
// a network or interface the ledger does not have.
int runReport(const std::vector<std::string>& args, const std::string& defaultDb, CivilDate today,
              const ReportLocale& locale, std::ostream& out, std::ostream& err)
{
    const NumberForm& numbers = locale.numbers;
    Options o;
    try {
        o = parse(args);
    } catch (const UsageError& e) {
        err << "flowtally-report: " << e.text << '\n' << std::flush;
        return 2;
    }
    // Handled before the ledger is opened, so both work without one. The arguments were parsed
    // first, though, so --help together with an unknown option still returns 2.
    if (o.help) {
        out << kHelp << std::flush;
        return 0;
    }
    if (o.version) {
        out << "flowtally-report " << FT_VERSION << '\n' << std::flush;
        return 0;
    }
    const std::string path = o.db.empty() ? defaultDb : o.db;
    std::string why;
    bool missing = false;
    const std::unique_ptr<Ledger> ledger = Ledger::open(path, &why, &missing);
    if (!ledger) {
        err << "flowtally-report: " << why << '\n' << std::flush;
        return 1;
    }
    // Every view reads the ledger's pages in one pass.
    ledger->setCacheKiB(64);
    // Looked up from the path in use, so with --db the totals follow the setting that goes with
    // that ledger and not the one of the default ledger.
    const CountedSetting counting = countedBeside(path);
    Filter filter;
    filter.scope = Filter::Scope::Counted;
    filter.counted = counting.counted;
    filter.chosen = counting.chosen;
    std::string scope;
    switch (filter.counted) {
    case Counted::AllButLoopback:
        scope = "Counted interfaces (all but loopback)";
        break;
    case Counted::All:
        scope = "Counted interfaces (all)";
        break;
    case Counted::Hardware:
        scope = "Counted interfaces (hardware only)";
        break;
    case Counted::Chosen:
        scope = "Counted interfaces (" + join(filter.chosen, ", ") + ")";
        break;
    }
    // Replaces the whole filter, so it has to come before the network and interface are set below;
    // after them it would discard both.
    if (o.allInterfaces) {
        filter = Filter{};
        scope = "All interfaces";
    }
    const Network* network = nullptr;
    // A name the ledger does not know is an error, since filtering by it could only produce a
    // report of zeros that looks like a real answer.
    if (o.network) {
        network = ledger->findNetwork(*o.network);
        if (network == nullptr) {
            err << "flowtally-report: the ledger has no network named \"" << *o.network << "\"\n"
                << std::flush;
            return 2;
        }
        // Narrows the filter without touching its scope, so --network can be combined with the
        // counted set, --all-interfaces or --interface.
        filter.network = network->id;
    }
    if (o.interfaceName) {
        bool known = false;
        for (const Interface& i : ledger->interfaces())
            known = known || i.name == *o.interfaceName;
        if (!known) {
            err << "flowtally-report: the ledger has no interface named \"" << *o.interfaceName << "\"\n"
                << std::flush;
            return 2;
        }
        // Replaces the counted scope, so an interface that Flowtally does not count can still be
        // reported by name. The network set above stays in force.
        filter.scope = Filter::Scope::One;
        filter.name = *o.interfaceName;
        scope = *o.interfaceName;
    }
    // Comes last because the interface branch assigns a new title; added earlier, the network's
    // name would be lost.
    if (network != nullptr)
        scope += ", network " + network->name;
    if (o.apps || o.networks) {
        // --apps takes neither --network nor --interface, so the filter is
        // still the counted set (or every interface) here.
        const auto [from, to] = listSpan(o, today);
        Listing listing;
        bool read = false;
        if (o.apps) {
            // Connections within the machine count where loopback does.
            bool withLoopback = filter.scope == Filter::Scope::All;
            for (const Interface& i : ledger->interfaces())
                withLoopback = withLoopback || (i.kind == Kind::Loopback && filter.matches(i));
            std::vector<AppUsage> apps;
            // applications is not given the filter, only whether loopback belongs to it, so the
            // scope reaches this listing through that one flag.
            read = ledger->applications(from, to, withLoopback, locale.codeOrder, apps, &why);
            listing = appsListing(apps, from, to);
        } else {
            std::vector<NetworkUsage> networks;
            read = ledger->networkUsage(from, to, filter, locale.codeOrder, networks, &why);
            listing = networksListing(o, networks, from, to);
        }
        // The listing was built from whatever was read, but it is printed only after a complete
        // read. Unlike the period views, a failure here leaves nothing on out.
        if (!read) {
            err << "flowtally-report: cannot read " << path << ": " << why << '\n' << std::flush;
            return 1;
        }
        printListing(out, o, listing, from, to, path, today, numbers);
        out << std::flush;
        return 0;
    }
    RowPrinter printer(out, *ledger, o, filter, scope, path, today, numbers);
    bool read = true;
    if (o.view == View::Summary) {
        std::vector<Row> rows;
        read = summaryRows(*ledger, today, filter, rows, &why);
        // The four rows are filled together by a single read, so they are printed only once it has
        // succeeded. A failed read gives no rows.
        for (const Row& row : rows) {
            if (read)
                printer.print(row);
        }
    } else {
        // Rows are printed while the ledger is still being read, which keeps memory use flat over
        // long ranges but means that output can precede an error.
        read = forEachRow(
            *ledger, o, today, filter, [&printer](const Row& row) { printer.print(row); }, &why);
    }
    if (!read) {
        // Rows printed before a failure part-way through the ledger stay,
        // without the closing lines.
        out << std::flush;
        err << "flowtally-report: cannot read " << path << ": " << why << '\n' << std::flush;
        return 1;
    }
    // Must come after the check for failure, so that a total is never printed below an incomplete
    // set of rows.
    printer.finish();
    out << std::flush;
    return 0;
}

} // namespace ft::report
