// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageReport.h"

#include "ByteFormat.h"
#include "IniFile.h"
#include "SettingsStore.h"
#include "UsageStore.h"

#include <QFileInfo>

#include <QHash>
#include <QLocale>
#include <QTextStream>

#include <map>
#include <optional>
#include <vector>

#ifndef FT_VERSION
#define FT_VERSION "0"
#endif

namespace ft {

namespace {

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

enum class View
{
    Summary,
    Hours,
    Days,
    Months,
};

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

QString countedName(CountedInterfaces interfaces)
{
    switch (interfaces) {
    case CountedInterfaces::All:
        return QStringLiteral("all");
    case CountedInterfaces::Hardware:
        return QStringLiteral("hardware");
    case CountedInterfaces::Chosen:
        return QStringLiteral("chosen");
    case CountedInterfaces::AllButLoopback:
        break;
    }
    return QStringLiteral("all-but-loopback");
}

// What the totals cover, as JSON names it: the interface given, every
// interface, or the counted set by its settings name.
QString scopeName(const UsageFilter& filter)
{
    switch (filter.scope) {
    case UsageFilter::Scope::One:
        return QStringLiteral("interface");
    case UsageFilter::Scope::All:
        return QStringLiteral("all-interfaces");
    case UsageFilter::Scope::Hardware:
        return QStringLiteral("hardware");
    case UsageFilter::Scope::Counted:
        break;
    }
    return QStringLiteral("counted:") + countedName(filter.counting.interfaces);
}

// The interfaces the program counts into its periods, from the settings file
// beside the ledger (usage.db and settings.ini share their folder); the
// default when there is none or it says nothing.
CountingSettings countingBeside(const QString& ledger)
{
    IniFile ini(QFileInfo(ledger).absolutePath() + QStringLiteral("/settings.ini"));
    return SettingsStore(ini).loadCounting();
}

// One row of the output: a period with its sum and its interfaces' parts.
struct Row
{
    QString period; // "today", "2024-03-12", "2024-03-12 10:00", "2024-03"
    QDate from;
    QDate to;
    Bytes total;
    std::map<int, Bytes> interfaces; // by index into UsageStore::interfaces()
};

struct UsageError
{
    QString text;
};

QString jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString csvField(const QString& text)
{
    // A spreadsheet evaluates a cell that starts with one of these as a
    // formula: an interface named "=1+2" (or worse, one that calls out to
    // another program) must arrive as the text it is. The leading apostrophe
    // is how spreadsheets are told that a cell is text.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    const bool formula = !text.isEmpty() && formulaStarts.contains(text.front());
    if (!formula && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = formula ? QLatin1Char('\'') + text : text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QDate parseDate(const QString& text, const QString& option)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError{QStringLiteral("%1 wants a date as YYYY-MM-DD, not \"%2\"").arg(option, text)};
    return date;
}

struct Options
{
    View view = View::Summary;
    bool viewGiven = false;
    int count = 0;
    Format format = Format::Text;
    bool formatGiven = false;
    Units units = Units::Binary;
    std::optional<QString> interfaceName;
    bool allInterfaces = false;
    std::optional<QDate> from;
    std::optional<QDate> to;
    QString db;
    bool apps = false;
    bool networks = false;
    std::optional<QString> network;
    bool help = false;
    bool version = false;
};

Options parse(const QStringList& args)
{
    Options o;
    const auto setView = [&](View view, const QString& option) {
        if (o.viewGiven)
            throw UsageError{
                QStringLiteral("%1 cannot be combined with another of --hours, --days and --months")
                    .arg(option)};
        o.view = view;
        o.viewGiven = true;
    };
    const auto setFormat = [&](Format format) {
        if (o.formatGiven && o.format != format)
            throw UsageError{QStringLiteral("--json and --csv cannot be combined")};
        o.format = format;
        o.formatGiven = true;
    };
    for (int i = 0; i < args.size(); ++i) {
        QString option = args[i];
        std::optional<QString> inlineValue;
        const qsizetype eq = option.indexOf(QLatin1Char('='));
        if (option.startsWith(QLatin1String("--")) && eq > 2) {
            inlineValue = option.mid(eq + 1);
            option = option.left(eq);
        }
        const auto value = [&]() -> QString {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--")))
                throw UsageError{QStringLiteral("%1 needs a value").arg(option)};
            return args[++i];
        };
        const auto optionalCount = [&](int fallback) {
            QString text;
            if (inlineValue)
                text = *inlineValue;
            else if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-')))
                text = args[++i];
            else
                return fallback;
            bool ok = false;
            const int n = text.toInt(&ok);
            if (!ok || n < 1 || n > 100000)
                throw UsageError{QStringLiteral("%1 wants a positive number, not \"%2\"").arg(option, text)};
            return n;
        };
        const bool takesValue = option == QLatin1String("--interface") ||
                                option == QLatin1String("--network") || option == QLatin1String("--from") ||
                                option == QLatin1String("--to") || option == QLatin1String("--db") ||
                                option == QLatin1String("--days") || option == QLatin1String("--months") ||
                                option == QLatin1String("--units");
        if (inlineValue && !takesValue)
            throw UsageError{QStringLiteral("%1 takes no value").arg(option)};
        if (option == QLatin1String("--hours")) {
            setView(View::Hours, option);
        } else if (option == QLatin1String("--days")) {
            setView(View::Days, option);
            o.count = optionalCount(30);
        } else if (option == QLatin1String("--months")) {
            setView(View::Months, option);
            o.count = optionalCount(12);
        } else if (option == QLatin1String("--apps")) {
            o.apps = true;
        } else if (option == QLatin1String("--networks")) {
            o.networks = true;
        } else if (option == QLatin1String("--network")) {
            o.network = value();
            if (o.network->isEmpty())
                throw UsageError{QStringLiteral("--network needs a name or UUID")};
        } else if (option == QLatin1String("--all-interfaces")) {
            o.allInterfaces = true;
        } else if (option == QLatin1String("--interface")) {
            o.interfaceName = value();
            if (o.interfaceName->isEmpty())
                throw UsageError{QStringLiteral("--interface needs a name")};
        } else if (option == QLatin1String("--from")) {
            o.from = parseDate(value(), option);
        } else if (option == QLatin1String("--to")) {
            o.to = parseDate(value(), option);
        } else if (option == QLatin1String("--json")) {
            setFormat(Format::Json);
        } else if (option == QLatin1String("--csv")) {
            setFormat(Format::Csv);
        } else if (option == QLatin1String("--units")) {
            const QString units = value();
            if (units == QLatin1String("binary"))
                o.units = Units::Binary;
            else if (units == QLatin1String("decimal"))
                o.units = Units::Decimal;
            else if (units == QLatin1String("bytes"))
                o.units = Units::Bytes;
            else
                throw UsageError{
                    QStringLiteral("--units wants binary, decimal or bytes, not \"%1\"").arg(units)};
        } else if (option == QLatin1String("--db")) {
            o.db = value();
            if (o.db.isEmpty())
                throw UsageError{QStringLiteral("--db needs a path")};
        } else if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            o.help = true;
        } else if (option == QLatin1String("--version")) {
            o.version = true;
        } else {
            throw UsageError{QStringLiteral("unknown argument \"%1\" (see --help)").arg(args[i])};
        }
    }
    if (o.from && o.to && *o.from > *o.to)
        throw UsageError{QStringLiteral("--from %1 is after --to %2")
                             .arg(o.from->toString(Qt::ISODate), o.to->toString(Qt::ISODate))};
    if (o.apps && o.view == View::Hours)
        throw UsageError{QStringLiteral("--apps shows whole days: it cannot be combined with --hours")};
    if (o.apps && o.interfaceName)
        throw UsageError{
            QStringLiteral("--apps covers every interface: it cannot be combined with --interface")};
    if (o.networks && o.view == View::Hours)
        throw UsageError{QStringLiteral("--networks shows whole days: it cannot be combined with --hours")};
    if (o.networks && o.apps)
        throw UsageError{QStringLiteral("--networks cannot be combined with --apps")};
    if (o.apps && o.network)
        throw UsageError{QStringLiteral("--apps covers every network: it cannot be combined with --network")};
    if (o.allInterfaces && o.interfaceName)
        throw UsageError{QStringLiteral("--all-interfaces and --interface cannot be combined")};
    if (!o.viewGiven && (o.from || o.to))
        o.view = View::Days;
    return o;
}

QString viewName(View view)
{
    switch (view) {
    case View::Hours:
        return QStringLiteral("hours");
    case View::Days:
        return QStringLiteral("days");
    case View::Months:
        return QStringLiteral("months");
    case View::Summary:
        break;
    }
    return QStringLiteral("summary");
}

// Fills the rows of a view: every hour, day or month of the range, with or
// without traffic.
bool buildRows(const UsageStore& store, const Options& o, QDate today, const UsageFilter& filter,
               std::vector<Row>& rows, QString* why)
{
    QList<UsageCell> cells;
    // The cells of each hour, day or month key (the cells come sorted by key).
    QHash<std::int64_t, std::pair<qsizetype, qsizetype>> byKey;
    const auto indexCells = [&] {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            auto& span = byKey[cells[i].key];
            if (span.second == 0)
                span.first = i;
            span.second = i + 1;
        }
    };
    const auto collect = [&](Row& row, UsageGrain grain, std::int64_t key) {
        const auto add = [&row](const UsageCell& c) {
            row.total.add(c.received, c.sent);
            row.interfaces[c.interfaceIndex].add(c.received, c.sent);
        };
        if (grain == UsageGrain::Day && key == 0) {
            // A period of several days (the summary's months).
            for (const UsageCell& c : cells) {
                if (c.key >= usageDayKey(row.from) && c.key <= usageDayKey(row.to))
                    add(c);
            }
            return;
        }
        const auto found = byKey.constFind(key);
        if (found == byKey.constEnd())
            return;
        for (qsizetype i = found->first; i < found->second; ++i)
            add(cells[i]);
    };
    switch (o.view) {
    case View::Summary: {
        const QDate firstOfMonth(today.year(), today.month(), 1);
        const QDate firstOfLast = firstOfMonth.addMonths(-1);
        if (!store.cells(UsageGrain::Day, firstOfLast, today, filter, cells, why))
            return false;
        rows = {Row{QStringLiteral("today"), today, today, {}, {}},
                Row{QStringLiteral("yesterday"), today.addDays(-1), today.addDays(-1), {}, {}},
                Row{QStringLiteral("this_month"), firstOfMonth, today, {}, {}},
                Row{QStringLiteral("last_month"), firstOfLast, firstOfMonth.addDays(-1), {}, {}}};
        for (Row& row : rows)
            collect(row, UsageGrain::Day, 0);
        return true;
    }
    case View::Hours: {
        const QDate from = o.from.value_or(o.to.value_or(today));
        const QDate to = o.to.value_or(o.from ? today : from);
        if (!store.cells(UsageGrain::Hour, from, to, filter, cells, why))
            return false;
        indexCells();
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            for (int h = 0; h < 24; ++h) {
                Row row{d.toString(Qt::ISODate) + QStringLiteral(" %1:00").arg(h, 2, 10, QLatin1Char('0')),
                        d,
                        d,
                        {},
                        {}};
                collect(row, UsageGrain::Hour, usageDayKey(d) * 100 + h);
                rows.push_back(std::move(row));
            }
        }
        return true;
    }
    case View::Days: {
        const QDate to = o.to.value_or(today);
        const QDate first = o.from.value_or(to.addDays(-((o.count > 0 ? o.count : 30) - 1)));
        if (!store.cells(UsageGrain::Day, first, to, filter, cells, why))
            return false;
        indexCells();
        for (QDate d = first; d <= to; d = d.addDays(1)) {
            Row row{d.toString(Qt::ISODate), d, d, {}, {}};
            collect(row, UsageGrain::Day, usageDayKey(d));
            rows.push_back(std::move(row));
        }
        return true;
    }
    case View::Months: {
        const QDate last = o.to.value_or(today);
        const QDate first =
            o.from ? QDate(o.from->year(), o.from->month(), 1)
                   : QDate(last.year(), last.month(), 1).addMonths(-((o.count > 0 ? o.count : 12) - 1));
        const QDate rangeFrom = o.from.value_or(first);
        if (!store.cells(UsageGrain::Month, rangeFrom, last, filter, cells, why))
            return false;
        indexCells();
        for (QDate m = first; m <= last; m = m.addMonths(1)) {
            const QDate end = std::min(m.addMonths(1).addDays(-1), last);
            Row row{m.toString(QStringLiteral("yyyy-MM")), std::max(m, rangeFrom), end, {}, {}};
            collect(row, UsageGrain::Month, std::int64_t{m.year()} * 100 + m.month());
            rows.push_back(std::move(row));
        }
        return true;
    }
    }
    return true;
}

// An amount in the report's text, in the units asked for. The system's
// locale gives the decimal separator, as in the windows.
QString textAmount(std::uint64_t bytes, Units units)
{
    const QLocale locale;
    switch (units) {
    case Units::Decimal:
        return planAmount(bytes, locale);
    case Units::Bytes:
        return QString::number(bytes);
    case Units::Binary:
        break;
    }
    return trafficAmount(static_cast<double>(bytes), locale);
}

void printText(QTextStream& out, const UsageStore& store, const Options& o, const std::vector<Row>& rows,
               const QString& scope, const UsageFilter& filter)
{
    const auto amount = [&](std::uint64_t bytes) {
        return textAmount(bytes, o.units);
    };
    // Exact counts of a busy month need more room than the scaled forms.
    const int width = o.units == Units::Bytes ? 22 : 14;
    const auto line = [&](const QString& label, const Bytes& b) {
        out << label.leftJustified(18) << amount(b.received).rightJustified(width)
            << amount(b.sent).rightJustified(width) << amount(b.received + b.sent).rightJustified(width)
            << '\n';
    };
    const auto header = [&](const QString& title, const QString& first) {
        out << title << '\n';
        out << first.leftJustified(18) << QStringLiteral("received").rightJustified(width)
            << QStringLiteral("sent").rightJustified(width) << QStringLiteral("total").rightJustified(width)
            << '\n';
    };
    static const std::map<QString, QString> labels = {
        {QStringLiteral("today"), QStringLiteral("today")},
        {QStringLiteral("yesterday"), QStringLiteral("yesterday")},
        {QStringLiteral("this_month"), QStringLiteral("this month")},
        {QStringLiteral("last_month"), QStringLiteral("last month")}};
    const auto label = [&](const Row& row) {
        const auto found = labels.find(row.period);
        return o.view == View::Summary && found != labels.end() ? found->second : row.period;
    };
    if (o.view == View::Summary) {
        header(scope, QString());
        for (const Row& row : rows)
            line(label(row), row.total);
        const QList<UsageInterface>& interfaces = store.interfaces();
        for (int i = 0; i < interfaces.size(); ++i) {
            if (!filter.matches(interfaces[i]))
                continue;
            bool any = false;
            for (const Row& row : rows)
                any = any || row.interfaces.count(i) > 0;
            if (!any)
                continue;
            out << '\n';
            header(interfaces[i].name + QStringLiteral(" (") + interfaceKindName(interfaces[i].kind) +
                       QLatin1Char(')'),
                   QString());
            for (const Row& row : rows) {
                const auto found = row.interfaces.find(i);
                line(label(row), found == row.interfaces.end() ? Bytes{} : found->second);
            }
        }
        return;
    }
    const QString first = o.view == View::Hours  ? QStringLiteral("hour")
                          : o.view == View::Days ? QStringLiteral("day")
                                                 : QStringLiteral("month");
    header(scope, first);
    Bytes sum;
    for (const Row& row : rows) {
        line(row.period, row.total);
        sum.add(row.total.received, row.total.sent);
    }
    out << QString(18 + 3 * width, QLatin1Char('-')) << '\n';
    line(QStringLiteral("total"), sum);
}

void printCsv(QTextStream& out, const UsageStore& store, const std::vector<Row>& rows)
{
    out << "period,from,to,interface,kind,received,sent\n";
    const QList<UsageInterface>& interfaces = store.interfaces();
    for (const Row& row : rows) {
        const QString lead = csvField(row.period) + QLatin1Char(',') + row.from.toString(Qt::ISODate) +
                             QLatin1Char(',') + row.to.toString(Qt::ISODate) + QLatin1Char(',');
        out << lead << ",total," << row.total.received << ',' << row.total.sent << '\n';
        for (const auto& [index, bytes] : row.interfaces) {
            out << lead << csvField(interfaces[index].name) << ','
                << interfaceKindName(interfaces[index].kind) << ',' << bytes.received << ',' << bytes.sent
                << '\n';
        }
    }
}

void printJson(QTextStream& out, const UsageStore& store, const Options& o, const std::vector<Row>& rows,
               const QString& ledger, QDate today, const UsageFilter& filter)
{
    const QList<UsageInterface>& interfaces = store.interfaces();
    out << "{\n";
    out << "  \"version\": " << jsonString(QStringLiteral(FT_VERSION)) << ",\n";
    out << "  \"ledger\": " << jsonString(ledger) << ",\n";
    out << "  \"today\": " << jsonString(today.toString(Qt::ISODate)) << ",\n";
    out << "  \"view\": " << jsonString(viewName(o.view)) << ",\n";
    out << "  \"interface\": " << (o.interfaceName ? jsonString(*o.interfaceName) : QStringLiteral("null"))
        << ",\n";
    if (o.network)
        out << "  \"network\": " << jsonString(*o.network) << ",\n";
    out << "  \"scope\": " << jsonString(scopeName(filter)) << ",\n";
    out << "  \"interfaces\": [";
    bool first = true;
    for (const UsageInterface& i : interfaces) {
        if (!filter.matches(i))
            continue;
        out << (first ? "\n" : ",\n") << "    {\"name\": " << jsonString(i.name)
            << ", \"kind\": " << jsonString(interfaceKindName(i.kind)) << '}';
        first = false;
    }
    out << (first ? "],\n" : "\n  ],\n");
    out << "  \"periods\": [";
    first = true;
    for (const Row& row : rows) {
        out << (first ? "\n" : ",\n") << "    {\"period\": " << jsonString(row.period)
            << ", \"from\": " << jsonString(row.from.toString(Qt::ISODate))
            << ", \"to\": " << jsonString(row.to.toString(Qt::ISODate))
            << ", \"received\": " << row.total.received << ", \"sent\": " << row.total.sent
            << ", \"interfaces\": {";
        bool firstInterface = true;
        for (const auto& [index, bytes] : row.interfaces) {
            out << (firstInterface ? "" : ", ") << jsonString(interfaces[index].name)
                << ": {\"received\": " << bytes.received << ", \"sent\": " << bytes.sent << '}';
            firstInterface = false;
        }
        out << "}}";
        first = false;
    }
    out << (first ? "]\n" : "\n  ]\n");
    out << "}\n";
}

// The span of days --apps and --networks cover.
std::pair<QDate, QDate> listSpan(const Options& o, QDate today)
{
    const QDate to = o.to.value_or(today);
    if (o.from)
        return {*o.from, to};
    if (o.view == View::Days)
        return {to.addDays(-((o.count > 0 ? o.count : 30) - 1)), to};
    if (o.view == View::Months)
        return {QDate(to.year(), to.month(), 1).addMonths(-((o.count > 0 ? o.count : 12) - 1)), to};
    return {to, to};
}

// One application or network of --apps or --networks, with what each
// format shows of it besides its bytes.
struct ListEntry
{
    QString label;      // the text's first column
    QString csvFields;  // the CSV fields before from and to
    QString jsonFields; // the JSON members before received and sent
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// What --apps or --networks prints, by use, over the days from and to.
struct Listing
{
    QString title;       // the text's first line
    QString column;      // the text's first column head
    QString csvHead;     // the CSV fields before from and to
    QString view;        // JSON's view
    QString jsonMembers; // JSON's members after the view, each ending ",\n"
    QString jsonList;    // the name of JSON's list
    QList<ListEntry> entries;
};

Listing appsListing(const QList<AppUsage>& apps, QDate from, QDate to)
{
    Listing listing{
        QStringLiteral("Applications, %1 to %2 (TCP payload; Other is the rest of the counted traffic)")
            .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)),
        QStringLiteral("application"),
        QStringLiteral("application,name,other"),
        QStringLiteral("apps"),
        QString(),
        QStringLiteral("applications"),
        {}};
    for (const AppUsage& a : apps) {
        listing.entries.append({a.name,
                                csvField(a.key) + u',' + csvField(a.name) + u',' +
                                    (a.other ? QStringLiteral("yes") : QStringLiteral("no")),
                                QStringLiteral("\"key\": %1, \"name\": %2, \"icon\": %3, \"other\": %4")
                                    .arg(jsonString(a.key), jsonString(a.name), jsonString(a.icon),
                                         a.other ? QStringLiteral("true") : QStringLiteral("false")),
                                a.received, a.sent});
    }
    return listing;
}

Listing networksListing(const Options& o, const QList<NetworkUsage>& networks, QDate from, QDate to)
{
    Listing listing{
        QStringLiteral("Networks, %1 to %2").arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)) +
            (o.interfaceName ? QStringLiteral(", on ") + *o.interfaceName : QString()),
        QStringLiteral("network"),
        QStringLiteral("network,name,type,uuid,ssid"),
        QStringLiteral("networks"),
        QStringLiteral("  \"interface\": ") +
            (o.interfaceName ? jsonString(*o.interfaceName) : QStringLiteral("null")) + QStringLiteral(",\n"),
        QStringLiteral("networks"),
        {}};
    for (const NetworkUsage& n : networks) {
        const UsageNetwork& w = n.network;
        listing.entries.append(
            {w.name.isEmpty() ? QStringLiteral("unknown") : w.name,
             QStringList{csvField(w.key), csvField(w.name), csvField(w.type), csvField(w.uuid),
                         csvField(w.ssid)}
                 .join(u','),
             QStringLiteral("\"key\": %1, \"name\": %2, \"type\": %3, \"uuid\": %4, \"ssid\": %5")
                 .arg(jsonString(w.key), jsonString(w.name), jsonString(w.type), jsonString(w.uuid),
                      jsonString(w.ssid)),
             n.received, n.sent});
    }
    return listing;
}

void printListing(QTextStream& out, const Options& o, const Listing& listing, QDate from, QDate to,
                  const QString& ledger, QDate today)
{
    const int width = o.units == Units::Bytes ? 22 : 14;
    const auto human = [&o](std::uint64_t bytes) {
        return textAmount(bytes, o.units);
    };
    Bytes sum;
    for (const ListEntry& e : listing.entries)
        sum.add(e.received, e.sent);
    switch (o.format) {
    case Format::Text: {
        out << listing.title << '\n';
        const auto line = [&](const QString& label, std::uint64_t received, std::uint64_t sent) {
            out << label.leftJustified(30, QLatin1Char(' '), true) << human(received).rightJustified(width)
                << human(sent).rightJustified(width) << human(received + sent).rightJustified(width) << '\n';
        };
        out << listing.column.leftJustified(30) << QStringLiteral("received").rightJustified(width)
            << QStringLiteral("sent").rightJustified(width) << QStringLiteral("total").rightJustified(width)
            << '\n';
        for (const ListEntry& e : listing.entries)
            line(e.label, e.received, e.sent);
        out << QString(30 + 3 * width, QLatin1Char('-')) << '\n';
        line(QStringLiteral("total"), sum.received, sum.sent);
        break;
    }
    case Format::Csv:
        out << listing.csvHead << ",from,to,received,sent\n";
        for (const ListEntry& e : listing.entries) {
            out << e.csvFields << ',' << from.toString(Qt::ISODate) << ',' << to.toString(Qt::ISODate) << ','
                << e.received << ',' << e.sent << '\n';
        }
        break;
    case Format::Json: {
        out << "{\n";
        out << "  \"version\": " << jsonString(QStringLiteral(FT_VERSION)) << ",\n";
        out << "  \"ledger\": " << jsonString(ledger) << ",\n";
        out << "  \"today\": " << jsonString(today.toString(Qt::ISODate)) << ",\n";
        out << "  \"view\": " << jsonString(listing.view) << ",\n";
        out << listing.jsonMembers;
        out << "  \"from\": " << jsonString(from.toString(Qt::ISODate)) << ",\n";
        out << "  \"to\": " << jsonString(to.toString(Qt::ISODate)) << ",\n";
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

int runUsageReport(const QStringList& args, const QString& defaultDb, QDate today, QTextStream& out,
                   QTextStream& err)
{
    Options o;
    try {
        o = parse(args);
    } catch (const UsageError& e) {
        err << "flowtally-report: " << e.text << '\n';
        err.flush();
        return 2;
    }
    if (o.help) {
        out << kHelp;
        return 0;
    }
    if (o.version) {
        out << "flowtally-report " << FT_VERSION << '\n';
        return 0;
    }
    const QString path = o.db.isEmpty() ? defaultDb : o.db;
    UsageStore::OpenError error = UsageStore::OpenError::None;
    QString why;
    const std::unique_ptr<UsageStore> store = UsageStore::open(path, &error, &why);
    if (!store) {
        err << "flowtally-report: " << why << '\n';
        err.flush();
        return 1;
    }
    UsageFilter filter = UsageFilter::counted(countingBeside(path));
    QString scope;
    switch (filter.counting.interfaces) {
    case CountedInterfaces::AllButLoopback:
        scope = QStringLiteral("Counted interfaces (all but loopback)");
        break;
    case CountedInterfaces::All:
        scope = QStringLiteral("Counted interfaces (all)");
        break;
    case CountedInterfaces::Hardware:
        scope = QStringLiteral("Counted interfaces (hardware only)");
        break;
    case CountedInterfaces::Chosen:
        scope =
            QStringLiteral("Counted interfaces (%1)").arg(filter.counting.chosen.join(QStringLiteral(", ")));
        break;
    }
    if (o.allInterfaces) {
        filter = UsageFilter{};
        scope = QStringLiteral("All interfaces");
    }
    const UsageNetwork* network = nullptr;
    if (o.network) {
        network = store->findNetwork(*o.network);
        if (network == nullptr) {
            err << "flowtally-report: the ledger has no network named \"" << *o.network << "\"\n";
            err.flush();
            return 2;
        }
        filter.network = network->id;
    }
    if (o.interfaceName) {
        bool known = false;
        for (const UsageInterface& i : store->interfaces())
            known = known || i.name == *o.interfaceName;
        if (!known) {
            err << "flowtally-report: the ledger has no interface named \"" << *o.interfaceName << "\"\n";
            err.flush();
            return 2;
        }
        filter.scope = UsageFilter::Scope::One;
        filter.name = *o.interfaceName;
        scope = *o.interfaceName;
    }
    if (network != nullptr)
        scope += QStringLiteral(", network ") + network->name;
    if (o.apps || o.networks) {
        // --apps takes neither --network nor --interface, so the filter is
        // still the counted set (or every interface) here.
        const auto [from, to] = listSpan(o, today);
        Listing listing;
        bool read = false;
        if (o.apps) {
            // Connections within the machine count where loopback does.
            bool withLoopback = filter.scope == UsageFilter::Scope::All;
            for (const UsageInterface& i : store->interfaces())
                withLoopback = withLoopback || (i.kind == InterfaceKind::Loopback && filter.matches(i));
            QList<AppUsage> apps;
            read = store->applications(from, to, withLoopback, apps, &why);
            listing = appsListing(apps, from, to);
        } else {
            QList<NetworkUsage> networks;
            read = store->networkUsage(from, to, filter, networks, &why);
            listing = networksListing(o, networks, from, to);
        }
        if (!read) {
            err << "flowtally-report: cannot read " << path << ": " << why << '\n';
            err.flush();
            return 1;
        }
        printListing(out, o, listing, from, to, path, today);
        out.flush();
        return 0;
    }
    std::vector<Row> rows;
    if (!buildRows(*store, o, today, filter, rows, &why)) {
        err << "flowtally-report: cannot read " << path << ": " << why << '\n';
        err.flush();
        return 1;
    }
    switch (o.format) {
    case Format::Text:
        printText(out, *store, o, rows, scope, filter);
        break;
    case Format::Csv:
        printCsv(out, *store, rows);
        break;
    case Format::Json:
        printJson(out, *store, o, rows, path, today, filter);
        break;
    }
    out.flush();
    return 0;
}

} // namespace ft
