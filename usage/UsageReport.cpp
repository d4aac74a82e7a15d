// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageReport.h"

#include "ByteFormat.h"
#include "IniFile.h"
#include "SettingsStore.h"
#include "UsageStore.h"

#include <QFileInfo>

#include <QLocale>
#include <QTextStream>

#include <functional>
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

// The periods of an hours, days or months view in order, every one of the
// range with or without traffic, each with the key its cells carry.
class Periods
{
public:
    Periods(const Options& o, QDate today) : m_view(o.view)
    {
        switch (o.view) {
        case View::Hours:
            m_first = o.from.value_or(o.to.value_or(today));
            m_last = o.to.value_or(o.from ? today : m_first);
            m_readFrom = m_first;
            break;
        case View::Months:
            m_last = o.to.value_or(today);
            m_first =
                o.from
                    ? QDate(o.from->year(), o.from->month(), 1)
                    : QDate(m_last.year(), m_last.month(), 1).addMonths(-((o.count > 0 ? o.count : 12) - 1));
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

    UsageGrain grain() const
    {
        return m_view == View::Hours    ? UsageGrain::Hour
               : m_view == View::Months ? UsageGrain::Month
                                        : UsageGrain::Day;
    }
    // The days whose cells the periods add up.
    QDate readFrom() const { return m_readFrom; }
    QDate readTo() const { return m_last; }

    // Makes row the next period, without bytes, and key its cells' key;
    // false after the last.
    bool next(Row& row, std::int64_t& key)
    {
        if (!m_at.isValid() || m_at > m_last)
            return false;
        row.total = {};
        row.interfaces.clear();
        switch (m_view) {
        case View::Hours:
            row.period =
                m_at.toString(Qt::ISODate) + QStringLiteral(" %1:00").arg(m_hour, 2, 10, QLatin1Char('0'));
            row.from = row.to = m_at;
            key = usageDayKey(m_at) * 100 + m_hour;
            if (++m_hour == 24) {
                m_hour = 0;
                m_at = m_at.addDays(1);
            }
            return true;
        case View::Months:
            row.period = m_at.toString(QStringLiteral("yyyy-MM"));
            row.from = std::max(m_at, m_readFrom);
            row.to = std::min(m_at.addMonths(1).addDays(-1), m_last);
            key = std::int64_t{m_at.year()} * 100 + m_at.month();
            m_at = m_at.addMonths(1);
            return true;
        case View::Days:
        case View::Summary:
            break;
        }
        row.period = m_at.toString(Qt::ISODate);
        row.from = row.to = m_at;
        key = usageDayKey(m_at);
        m_at = m_at.addDays(1);
        return true;
    }

private:
    View m_view;
    QDate m_first;
    QDate m_last;
    QDate m_readFrom;
    QDate m_at;
    int m_hour = 0;
};

void addCell(Row& row, const UsageCell& c)
{
    row.total.add(c.received, c.sent);
    row.interfaces[c.interfaceIndex].add(c.received, c.sent);
}

// Hands over the rows of an hours, days or months view in order as the
// ledger's cells fill them (they come sorted by key), holding one row at a
// time: years of days take no more memory than a week.
bool forEachRow(const UsageStore& store, const Options& o, QDate today, const UsageFilter& filter,
                const std::function<void(const Row&)>& take, QString* why)
{
    Periods periods(o, today);
    Row row;
    std::int64_t key = 0;
    bool more = periods.next(row, key);
    const bool read = store.forEachCell(
        periods.grain(), periods.readFrom(), periods.readTo(), filter,
        [&](const UsageCell& c) {
            while (more && key < c.key) {
                take(row);
                more = periods.next(row, key);
            }
            if (more && key == c.key)
                addCell(row, c);
        },
        why);
    if (!read)
        return false;
    for (; more; more = periods.next(row, key))
        take(row);
    return true;
}

// The summary's rows: today, yesterday, this month and last month.
bool summaryRows(const UsageStore& store, QDate today, const UsageFilter& filter, std::vector<Row>& rows,
                 QString* why)
{
    const QDate firstOfMonth(today.year(), today.month(), 1);
    const QDate firstOfLast = firstOfMonth.addMonths(-1);
    rows = {Row{QStringLiteral("today"), today, today, {}, {}},
            Row{QStringLiteral("yesterday"), today.addDays(-1), today.addDays(-1), {}, {}},
            Row{QStringLiteral("this_month"), firstOfMonth, today, {}, {}},
            Row{QStringLiteral("last_month"), firstOfLast, firstOfMonth.addDays(-1), {}, {}}};
    return store.forEachCell(
        UsageGrain::Day, firstOfLast, today, filter,
        [&rows](const UsageCell& c) {
            for (Row& row : rows) {
                if (c.key >= usageDayKey(row.from) && c.key <= usageDayKey(row.to))
                    addCell(row, c);
            }
        },
        why);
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

// Prints the rows of a view as they come: the heading before the first row,
// the closing lines (the text's total) after the last. The text of the
// summary, which lists its four rows once for each interface, keeps them
// until the end.
class RowPrinter
{
public:
    RowPrinter(QTextStream& out, const UsageStore& store, const Options& o, const UsageFilter& filter,
               const QString& scope, const QString& ledger, QDate today)
        : m_out(out), m_store(store), m_o(o), m_filter(filter), m_scope(scope), m_ledger(ledger),
          m_today(today)
          // Exact counts of a busy month need more room than the scaled forms.
          ,
          m_width(o.units == Units::Bytes ? 22 : 14)
    {
    }

    void print(const Row& row)
    {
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

    void finish()
    {
        if (!m_begun)
            begin();
        switch (m_o.format) {
        case Format::Text:
            if (m_o.view == View::Summary) {
                summaryText();
            } else {
                m_out << QString(18 + 3 * m_width, QLatin1Char('-')) << '\n';
                line(QStringLiteral("total"), m_sum);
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
            if (m_o.view != View::Summary) {
                header(m_scope, m_o.view == View::Hours  ? QStringLiteral("hour")
                                : m_o.view == View::Days ? QStringLiteral("day")
                                                         : QStringLiteral("month"));
            }
            break;
        case Format::Csv:
            m_out << "period,from,to,interface,kind,received,sent\n";
            break;
        case Format::Json:
            jsonHead();
            break;
        }
    }

    void line(const QString& label, const Bytes& b)
    {
        m_out << label.leftJustified(18) << textAmount(b.received, m_o.units).rightJustified(m_width)
              << textAmount(b.sent, m_o.units).rightJustified(m_width)
              << textAmount(b.received + b.sent, m_o.units).rightJustified(m_width) << '\n';
    }

    void header(const QString& title, const QString& first)
    {
        m_out << title << '\n';
        m_out << first.leftJustified(18) << QStringLiteral("received").rightJustified(m_width)
              << QStringLiteral("sent").rightJustified(m_width)
              << QStringLiteral("total").rightJustified(m_width) << '\n';
    }

    void summaryText()
    {
        static const std::map<QString, QString> labels = {
            {QStringLiteral("today"), QStringLiteral("today")},
            {QStringLiteral("yesterday"), QStringLiteral("yesterday")},
            {QStringLiteral("this_month"), QStringLiteral("this month")},
            {QStringLiteral("last_month"), QStringLiteral("last month")}};
        const auto label = [&](const Row& row) {
            const auto found = labels.find(row.period);
            return found != labels.end() ? found->second : row.period;
        };
        header(m_scope, QString());
        for (const Row& row : m_summary)
            line(label(row), row.total);
        const QList<UsageInterface>& interfaces = m_store.interfaces();
        for (int i = 0; i < interfaces.size(); ++i) {
            if (!m_filter.matches(interfaces[i]))
                continue;
            bool any = false;
            for (const Row& row : m_summary)
                any = any || row.interfaces.count(i) > 0;
            if (!any)
                continue;
            m_out << '\n';
            header(interfaces[i].name + QStringLiteral(" (") + interfaceKindName(interfaces[i].kind) +
                       QLatin1Char(')'),
                   QString());
            for (const Row& row : m_summary) {
                const auto found = row.interfaces.find(i);
                line(label(row), found == row.interfaces.end() ? Bytes{} : found->second);
            }
        }
    }

    void csvRow(const Row& row)
    {
        const QList<UsageInterface>& interfaces = m_store.interfaces();
        const QString lead = csvField(row.period) + QLatin1Char(',') + row.from.toString(Qt::ISODate) +
                             QLatin1Char(',') + row.to.toString(Qt::ISODate) + QLatin1Char(',');
        m_out << lead << ",total," << row.total.received << ',' << row.total.sent << '\n';
        for (const auto& [index, bytes] : row.interfaces) {
            m_out << lead << csvField(interfaces[index].name) << ','
                  << interfaceKindName(interfaces[index].kind) << ',' << bytes.received << ',' << bytes.sent
                  << '\n';
        }
    }

    void jsonHead()
    {
        m_out << "{\n";
        m_out << "  \"version\": " << jsonString(QStringLiteral(FT_VERSION)) << ",\n";
        m_out << "  \"ledger\": " << jsonString(m_ledger) << ",\n";
        m_out << "  \"today\": " << jsonString(m_today.toString(Qt::ISODate)) << ",\n";
        m_out << "  \"view\": " << jsonString(viewName(m_o.view)) << ",\n";
        m_out << "  \"interface\": "
              << (m_o.interfaceName ? jsonString(*m_o.interfaceName) : QStringLiteral("null")) << ",\n";
        if (m_o.network)
            m_out << "  \"network\": " << jsonString(*m_o.network) << ",\n";
        m_out << "  \"scope\": " << jsonString(scopeName(m_filter)) << ",\n";
        m_out << "  \"interfaces\": [";
        bool first = true;
        for (const UsageInterface& i : m_store.interfaces()) {
            if (!m_filter.matches(i))
                continue;
            m_out << (first ? "\n" : ",\n") << "    {\"name\": " << jsonString(i.name)
                  << ", \"kind\": " << jsonString(interfaceKindName(i.kind)) << '}';
            first = false;
        }
        m_out << (first ? "],\n" : "\n  ],\n");
        m_out << "  \"periods\": [";
    }

    void jsonRow(const Row& row)
    {
        const QList<UsageInterface>& interfaces = m_store.interfaces();
        m_out << (m_first ? "\n" : ",\n") << "    {\"period\": " << jsonString(row.period)
              << ", \"from\": " << jsonString(row.from.toString(Qt::ISODate))
              << ", \"to\": " << jsonString(row.to.toString(Qt::ISODate))
              << ", \"received\": " << row.total.received << ", \"sent\": " << row.total.sent
              << ", \"interfaces\": {";
        bool firstInterface = true;
        for (const auto& [index, bytes] : row.interfaces) {
            m_out << (firstInterface ? "" : ", ") << jsonString(interfaces[index].name)
                  << ": {\"received\": " << bytes.received << ", \"sent\": " << bytes.sent << '}';
            firstInterface = false;
        }
        m_out << "}}";
        m_first = false;
    }

    QTextStream& m_out;
    const UsageStore& m_store;
    const Options& m_o;
    const UsageFilter& m_filter;
    const QString& m_scope;
    const QString& m_ledger;
    QDate m_today;
    int m_width;
    bool m_begun = false;
    bool m_first = true; // no JSON period printed yet
    Bytes m_sum;
    std::vector<Row> m_summary;
};

// The span of days --apps covers.
std::pair<QDate, QDate> appsSpan(const Options& o, QDate today)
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

void printApps(QTextStream& out, Format format, Units units, const QList<AppUsage>& apps, QDate from,
               QDate to, const QString& ledger, QDate today)
{
    const int width = units == Units::Bytes ? 22 : 14;
    const auto human = [units](std::uint64_t bytes) {
        return textAmount(bytes, units);
    };
    Bytes sum;
    for (const AppUsage& a : apps)
        sum.add(a.received, a.sent);
    switch (format) {
    case Format::Text: {
        out << "Applications, " << from.toString(Qt::ISODate) << " to " << to.toString(Qt::ISODate)
            << " (TCP payload; Other is the rest of the counted traffic)\n";
        const auto line = [&](const QString& label, std::uint64_t received, std::uint64_t sent) {
            out << label.leftJustified(30, QLatin1Char(' '), true) << human(received).rightJustified(width)
                << human(sent).rightJustified(width) << human(received + sent).rightJustified(width) << '\n';
        };
        out << QStringLiteral("application").leftJustified(30)
            << QStringLiteral("received").rightJustified(width)
            << QStringLiteral("sent").rightJustified(width) << QStringLiteral("total").rightJustified(width)
            << '\n';
        for (const AppUsage& a : apps)
            line(a.name, a.received, a.sent);
        out << QString(30 + 3 * width, QLatin1Char('-')) << '\n';
        line(QStringLiteral("total"), sum.received, sum.sent);
        break;
    }
    case Format::Csv:
        out << "application,name,other,from,to,received,sent\n";
        for (const AppUsage& a : apps) {
            out << csvField(a.key) << ',' << csvField(a.name) << ',' << (a.other ? "yes" : "no") << ','
                << from.toString(Qt::ISODate) << ',' << to.toString(Qt::ISODate) << ',' << a.received << ','
                << a.sent << '\n';
        }
        break;
    case Format::Json: {
        out << "{\n";
        out << "  \"version\": " << jsonString(QStringLiteral(FT_VERSION)) << ",\n";
        out << "  \"ledger\": " << jsonString(ledger) << ",\n";
        out << "  \"today\": " << jsonString(today.toString(Qt::ISODate)) << ",\n";
        out << "  \"view\": \"apps\",\n";
        out << "  \"from\": " << jsonString(from.toString(Qt::ISODate)) << ",\n";
        out << "  \"to\": " << jsonString(to.toString(Qt::ISODate)) << ",\n";
        out << "  \"received\": " << sum.received << ",\n";
        out << "  \"sent\": " << sum.sent << ",\n";
        out << "  \"applications\": [";
        bool first = true;
        for (const AppUsage& a : apps) {
            out << (first ? "\n" : ",\n") << "    {\"key\": " << jsonString(a.key)
                << ", \"name\": " << jsonString(a.name) << ", \"icon\": " << jsonString(a.icon)
                << ", \"other\": " << (a.other ? "true" : "false") << ", \"received\": " << a.received
                << ", \"sent\": " << a.sent << '}';
            first = false;
        }
        out << (first ? "]\n" : "\n  ]\n");
        out << "}\n";
        break;
    }
    }
}

void printNetworks(QTextStream& out, const Options& o, const QList<NetworkUsage>& networks, QDate from,
                   QDate to, const QString& ledger, QDate today)
{
    const int width = o.units == Units::Bytes ? 22 : 14;
    const auto human = [&o](std::uint64_t bytes) {
        return textAmount(bytes, o.units);
    };
    Bytes sum;
    for (const NetworkUsage& n : networks)
        sum.add(n.received, n.sent);
    switch (o.format) {
    case Format::Text: {
        out << "Networks, " << from.toString(Qt::ISODate) << " to " << to.toString(Qt::ISODate)
            << (o.interfaceName ? QStringLiteral(", on ") + *o.interfaceName : QString()) << '\n';
        const auto line = [&](const QString& label, std::uint64_t received, std::uint64_t sent) {
            out << label.leftJustified(30, QLatin1Char(' '), true) << human(received).rightJustified(width)
                << human(sent).rightJustified(width) << human(received + sent).rightJustified(width) << '\n';
        };
        out << QStringLiteral("network").leftJustified(30) << QStringLiteral("received").rightJustified(width)
            << QStringLiteral("sent").rightJustified(width) << QStringLiteral("total").rightJustified(width)
            << '\n';
        for (const NetworkUsage& n : networks)
            line(n.network.name.isEmpty() ? QStringLiteral("unknown") : n.network.name, n.received, n.sent);
        out << QString(30 + 3 * width, QLatin1Char('-')) << '\n';
        line(QStringLiteral("total"), sum.received, sum.sent);
        break;
    }
    case Format::Csv:
        out << "network,name,type,uuid,ssid,from,to,received,sent\n";
        for (const NetworkUsage& n : networks) {
            out << csvField(n.network.key) << ',' << csvField(n.network.name) << ','
                << csvField(n.network.type) << ',' << csvField(n.network.uuid) << ','
                << csvField(n.network.ssid) << ',' << from.toString(Qt::ISODate) << ','
                << to.toString(Qt::ISODate) << ',' << n.received << ',' << n.sent << '\n';
        }
        break;
    case Format::Json: {
        out << "{\n";
        out << "  \"version\": " << jsonString(QStringLiteral(FT_VERSION)) << ",\n";
        out << "  \"ledger\": " << jsonString(ledger) << ",\n";
        out << "  \"today\": " << jsonString(today.toString(Qt::ISODate)) << ",\n";
        out << "  \"view\": \"networks\",\n";
        out << "  \"interface\": "
            << (o.interfaceName ? jsonString(*o.interfaceName) : QStringLiteral("null")) << ",\n";
        out << "  \"from\": " << jsonString(from.toString(Qt::ISODate)) << ",\n";
        out << "  \"to\": " << jsonString(to.toString(Qt::ISODate)) << ",\n";
        out << "  \"received\": " << sum.received << ",\n";
        out << "  \"sent\": " << sum.sent << ",\n";
        out << "  \"networks\": [";
        bool first = true;
        for (const NetworkUsage& n : networks) {
            out << (first ? "\n" : ",\n") << "    {\"key\": " << jsonString(n.network.key)
                << ", \"name\": " << jsonString(n.network.name)
                << ", \"type\": " << jsonString(n.network.type)
                << ", \"uuid\": " << jsonString(n.network.uuid)
                << ", \"ssid\": " << jsonString(n.network.ssid) << ", \"received\": " << n.received
                << ", \"sent\": " << n.sent << '}';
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
    // Every view reads the ledger's pages in one pass.
    store->setCacheKiB(64);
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
    if (o.apps) {
        const auto [from, to] = appsSpan(o, today);
        // Connections within the machine count where loopback does.
        bool withLoopback = false;
        for (const UsageInterface& i : store->interfaces())
            withLoopback = withLoopback || (i.kind == InterfaceKind::Loopback && filter.matches(i));
        if (filter.scope == UsageFilter::Scope::All)
            withLoopback = true;
        QList<AppUsage> apps;
        if (!store->applications(from, to, withLoopback, apps, &why)) {
            err << "flowtally-report: cannot read " << path << ": " << why << '\n';
            err.flush();
            return 1;
        }
        printApps(out, o.format, o.units, apps, from, to, path, today);
        out.flush();
        return 0;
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
    if (o.networks) {
        const auto [from, to] = appsSpan(o, today);
        QList<NetworkUsage> networks;
        if (!store->networkUsage(from, to, filter, networks, &why)) {
            err << "flowtally-report: cannot read " << path << ": " << why << '\n';
            err.flush();
            return 1;
        }
        printNetworks(out, o, networks, from, to, path, today);
        out.flush();
        return 0;
    }
    RowPrinter printer(out, *store, o, filter, scope, path, today);
    bool read = true;
    if (o.view == View::Summary) {
        std::vector<Row> rows;
        read = summaryRows(*store, today, filter, rows, &why);
        for (const Row& row : rows) {
            if (read)
                printer.print(row);
        }
    } else {
        read = forEachRow(
            *store, o, today, filter, [&printer](const Row& row) { printer.print(row); }, &why);
    }
    if (!read) {
        // Rows printed before a failure part-way through the ledger stay,
        // without the closing lines.
        out.flush();
        err << "flowtally-report: cannot read " << path << ": " << why << '\n';
        err.flush();
        return 1;
    }
    printer.finish();
    out.flush();
    return 0;
}

} // namespace ft
