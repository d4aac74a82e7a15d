// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SettingsStore.h"

#include "Clock.h"
#include "Error.h"
#include "ErrorBoundary.h"
#include "IniFile.h"
#include "ValueForms.h"

#include <QList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

namespace ft {

namespace {

// The overlay's place, [DESKTOP].
struct DesktopPlace
{
    int left = 0;
    int top = 0;
};

struct MetricsSettings
{
    QString listen;
    bool networks = false;
};

struct ApplicationSettings
{
    bool record = true;
};

// Everything settings.ini holds in memory, a record per group of keys.
struct Records
{
    AppSettings settings;
    TrafficHistory history;
    CountingSettings counting;
    PlanSettings plan;
    PlanAlertMemory planAlerts;
    DesktopPlace desktop;
    MetricsSettings metrics;
    ApplicationSettings applications;
};

template <class T> struct IsOptional : std::false_type
{
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type
{
};

// The field of Records a key is held in: Part names the record, Member its
// field. Values pass as QVariant; enumerations as their number, an optional
// count as the count (0 for none).
template <auto Part, auto Member> struct Field
{
    using Type = std::remove_cvref_t<decltype(std::declval<Records&>().*Part.*Member)>;

    static QVariant get(const Records& records)
    {
        const Type& value = records.*Part.*Member;
        if constexpr (std::is_enum_v<Type>)
            return static_cast<int>(value);
        else if constexpr (IsOptional<Type>::value)
            return QVariant::fromValue(static_cast<qulonglong>(value.value_or(0)));
        else if constexpr (std::is_same_v<Type, std::uint64_t>)
            return QVariant::fromValue(static_cast<qulonglong>(value));
        else
            return QVariant::fromValue(value);
    }

    static void set(Records& records, const QVariant& value)
    {
        Type& field = records.*Part.*Member;
        if constexpr (std::is_enum_v<Type>) {
            field = static_cast<Type>(value.toInt());
        } else if constexpr (IsOptional<Type>::value) {
            const qulonglong count = value.toULongLong();
            field = count > 0 ? Type(count) : std::nullopt;
        } else if constexpr (std::is_same_v<Type, std::uint64_t>) {
            field = value.toULongLong();
        } else {
            field = value.value<Type>();
        }
    }
};

// One key of settings.ini: its place, its type, its default, its range and
// the field that holds it in memory.
struct SettingKey
{
    const char* section;
    const char* key;
    SettingType type;
    // Keys are written in the order of the table and read in the order of
    // this rank (Interface is read before Value, but written after it).
    int readRank;
    // The default of a key with SettingDefault::Value (or OlderPlan), in
    // the key's text form: "" leaves the record's own (an empty list, no
    // date, no allowance); nullptr for a key that has none (DESKTOP).
    const char* fallback;
    SettingDefault rule;
    QVariant (*get)(const Records&);
    void (*set)(Records&, const QVariant&);
    // Whole, Percents: the lowest and highest value read.
    int low = 0;
    int high = 0;
    // Word: the words, in the order of the enumeration's numbers.
    std::span<const char* const> words = {};
};

template <auto Part, auto Member> constexpr auto get = &Field<Part, Member>::get;
template <auto Part, auto Member> constexpr auto set = &Field<Part, Member>::set;

using S = SettingType;
using D = SettingDefault;
using R = Records;

constexpr const char* kDirections[] = {"both", "download", "upload"};
constexpr const char* kScopes[] = {"all", "hardware", "chosen", "networks"};
constexpr const char* kCounted[] = {"all-but-loopback", "all", "hardware", "chosen"};
constexpr int kShortMin = std::numeric_limits<std::int16_t>::min();
constexpr int kShortMax = std::numeric_limits<std::int16_t>::max();

#define FT_FIELD(part, member) get<&R::part, &member>, set<&R::part, &member>

constexpr SettingKey kKeys[] = {
    {SettingsStore::kGeneral, "Launch", S::Integer, 0, "0", D::Value,
     FT_FIELD(settings, AppSettings::Launch)},
    {SettingsStore::kGeneral, "Desktop", S::Integer, 1, "1", D::Value,
     FT_FIELD(settings, AppSettings::Desktop)},
    {SettingsStore::kGeneral, "Bandwidth", S::Integer, 2, "0", D::Value,
     FT_FIELD(settings, AppSettings::Bandwidth)},
    {SettingsStore::kGeneral, "OnTop", S::Integer, 3, "0", D::Value, FT_FIELD(settings, AppSettings::OnTop)},
    {SettingsStore::kGeneral, "Value", S::Integer, 5, "0", D::Value, FT_FIELD(settings, AppSettings::Value)},
    {SettingsStore::kGeneral, "Interface", S::Integer, 4, "1", D::Value,
     FT_FIELD(settings, AppSettings::Interface)},
    {SettingsStore::kIcons, "Icon", S::Integer, 6, "0", D::Value, FT_FIELD(settings, AppSettings::Icon)},
    {SettingsStore::kHistory, "DateToday", S::Date, 7, nullptr, D::StartOfToday,
     FT_FIELD(history, TrafficHistory::DateToday)},
    {SettingsStore::kHistory, "SentToday", S::Bytes, 8, "0", D::Value,
     FT_FIELD(history, TrafficHistory::SentToday)},
    {SettingsStore::kHistory, "RecvToday", S::Bytes, 9, "0", D::Value,
     FT_FIELD(history, TrafficHistory::RecvToday)},
    {SettingsStore::kHistory, "DateMonth", S::Month, 10, nullptr, D::ThisMonth,
     FT_FIELD(history, TrafficHistory::DateMonth)},
    {SettingsStore::kHistory, "SentMonth", S::Bytes, 11, "0", D::Value,
     FT_FIELD(history, TrafficHistory::SentMonth)},
    {SettingsStore::kHistory, "RecvMonth", S::Bytes, 12, "0", D::Value,
     FT_FIELD(history, TrafficHistory::RecvMonth)},
    {SettingsStore::kHistory, "DateLast", S::Month, 13, nullptr, D::LastMonth,
     FT_FIELD(history, TrafficHistory::DateLast)},
    {SettingsStore::kHistory, "SentLast", S::Bytes, 14, "0", D::Value,
     FT_FIELD(history, TrafficHistory::SentLast)},
    {SettingsStore::kHistory, "RecvLast", S::Bytes, 15, "0", D::Value,
     FT_FIELD(history, TrafficHistory::RecvLast)},
    {SettingsStore::kHistory, "DateTotal", S::Date, 16, nullptr, D::Now,
     FT_FIELD(history, TrafficHistory::DateTotal)},
    {SettingsStore::kHistory, "SentTotal", S::Bytes, 17, "0", D::Value,
     FT_FIELD(history, TrafficHistory::SentTotal)},
    {SettingsStore::kHistory, "RecvTotal", S::Bytes, 18, "0", D::Value,
     FT_FIELD(history, TrafficHistory::RecvTotal)},
    {SettingsStore::kCounting, "Interfaces", S::Word, 19, "all-but-loopback", D::Value,
     FT_FIELD(counting, CountingSettings::interfaces), 0, 0, kCounted},
    {SettingsStore::kCounting, "Chosen", S::Names, 20, "", D::Value,
     FT_FIELD(counting, CountingSettings::chosen)},
    {SettingsStore::kPlan, "Enabled", S::Flag, 21, "0", D::Value, FT_FIELD(plan, PlanSettings::enabled)},
    {SettingsStore::kPlan, "BillingDay", S::Whole, 22, "1", D::Value,
     FT_FIELD(plan, PlanSettings::billingDay), 1, 31},
    {SettingsStore::kPlan, "Allowance", S::Count, 23, "", D::Value, FT_FIELD(plan, PlanSettings::allowance)},
    {SettingsStore::kPlan, "Count", S::Word, 24, "both", D::Value, FT_FIELD(plan, PlanSettings::direction), 0,
     0, kDirections},
    {SettingsStore::kPlan, "Interfaces", S::Word, 25, "hardware", D::OlderPlan,
     FT_FIELD(plan, PlanSettings::interfaces), 0, 0, kScopes},
    {SettingsStore::kPlan, "Chosen", S::Names, 26, "", D::Value, FT_FIELD(plan, PlanSettings::chosen)},
    {SettingsStore::kPlan, "Networks", S::Names, 37, "", D::Value, FT_FIELD(plan, PlanSettings::networks)},
    {SettingsStore::kPlan, "Alerts", S::Percents, 27, "80,100", D::Value,
     FT_FIELD(plan, PlanSettings::thresholds), 1, 1000},
    {SettingsStore::kPlanAlerts, "PeriodStart", S::Day, 28, "", D::Value,
     FT_FIELD(planAlerts, PlanAlertMemory::periodStart)},
    {SettingsStore::kPlanAlerts, "PeriodEnd", S::Day, 29, "", D::Value,
     FT_FIELD(planAlerts, PlanAlertMemory::periodEnd)},
    {SettingsStore::kPlanAlerts, "Thresholds", S::Numbers, 30, "", D::Value,
     FT_FIELD(planAlerts, PlanAlertMemory::thresholdsDone)},
    {SettingsStore::kPlanAlerts, "Projection", S::Flag, 31, "0", D::Value,
     FT_FIELD(planAlerts, PlanAlertMemory::projectionDone)},
    {SettingsStore::kPlanAlerts, "Allowance", S::Count, 32, "", D::Value,
     FT_FIELD(planAlerts, PlanAlertMemory::allowance)},
    {SettingsStore::kDesktop, SettingsStore::kDesktopLeftKey, S::Whole, 33, nullptr, D::Value,
     FT_FIELD(desktop, DesktopPlace::left), kShortMin, kShortMax},
    {SettingsStore::kDesktop, SettingsStore::kDesktopTopKey, S::Whole, 34, nullptr, D::Value,
     FT_FIELD(desktop, DesktopPlace::top), kShortMin, kShortMax},
    {SettingsStore::kMetrics, SettingsStore::kMetricsListenKey, S::Text, 35, "", D::Value,
     FT_FIELD(metrics, MetricsSettings::listen)},
    {SettingsStore::kMetrics, "Networks", S::Flag, 38, "0", D::Value,
     FT_FIELD(metrics, MetricsSettings::networks)},
    {SettingsStore::kApplications, "Record", S::Flag, 36, "1", D::Value,
     FT_FIELD(applications, ApplicationSettings::record)},
};

#undef FT_FIELD

constexpr std::size_t kKeyCount = std::size(kKeys);

// The keys in the order they are read.
const std::array<const SettingKey*, kKeyCount>& readOrder()
{
    static const std::array<const SettingKey*, kKeyCount> order = [] {
        std::array<const SettingKey*, kKeyCount> keys{};
        for (const SettingKey& k : kKeys) {
            keys[static_cast<std::size_t>(k.readRank)] = &k;
        }
        return keys;
    }();
    return order;
}

bool inSection(const SettingKey& k, const char* section)
{
    return std::strcmp(k.section, section) == 0;
}

std::int16_t narrow(double value, const QString& section, const QString& key, const QString& strText)
{
    if (!(value >= std::numeric_limits<std::int16_t>::min() &&
          value <= std::numeric_limits<std::int16_t>::max())) {
        throw Failure(
            ErrOverflow,
            QStringLiteral("Overflow: %1 in [%2] is %3, outside -32768 to 32767").arg(key, section, strText));
    }
    return static_cast<std::int16_t>(value);
}

// Reads one key inside its own boundary: Retry reads it again, Cancel leaves
// the field at its default.
void readKey(Records& records, const SettingKey& k, const QVariant& fallback, ErrorReporter& reporter,
             const std::function<QVariant()>& read)
{
    ErrorBoundary boundary(reporter);
    if (!boundary.step([&] { k.set(records, read()); })) {
        k.set(records, fallback);
    }
}

std::int16_t defaultNumber(const SettingKey& k, const QDateTime& now)
{
    switch (k.rule) {
    case D::ThisMonth:
        return static_cast<std::int16_t>(now.date().month());
    case D::LastMonth:
        return static_cast<std::int16_t>(now.date().addMonths(-1).month());
    default:
        return QString::fromLatin1(k.fallback).toShort();
    }
}

QDateTime defaultDate(const SettingKey& k, const QDateTime& now)
{
    if (k.rule == D::StartOfToday) {
        return now.date().startOfDay();
    }
    // The present time to the second: that is all a stored date keeps.
    return now.addMSecs(-now.time().msec());
}

QString joined(const QList<int>& numbers, QChar separator)
{
    QStringList parts;
    for (const int number : numbers)
        parts.append(QString::number(number));
    return parts.join(separator);
}

// The key's value in its text form.
QString text(const SettingKey& k, const Records& records)
{
    const QVariant value = k.get(records);
    switch (k.type) {
    case S::Integer:
    case S::Month:
    case S::Whole:
    case S::Count:
        return value.toString();
    case S::Date:
        return formatStoredDate(value.toDateTime());
    case S::Bytes:
        return formatByteCount(value.toDouble());
    case S::Flag:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case S::Word:
        return QString::fromLatin1(k.words[static_cast<std::size_t>(value.toInt())]);
    case S::Names:
        return value.toStringList().join(u' ');
    case S::Percents:
    case S::Numbers:
        return joined(value.value<QList<int>>(), u',');
    case S::Day:
        return value.toDate().toString(Qt::ISODate);
    case S::Text:
        return value.toString();
    }
    return {};
}

// What a key of the program's own sections holds, in the words of a problem line.
QString expected(const SettingKey& k)
{
    switch (k.type) {
    case S::Flag:
        return QStringLiteral("0 or 1");
    case S::Whole:
        return QStringLiteral("a whole number from %1 to %2").arg(k.low).arg(k.high);
    case S::Count:
        return QStringLiteral("a number of bytes");
    case S::Word: {
        QStringList words;
        for (const char* word : k.words)
            words.append(QString::fromLatin1(word));
        const QString last = words.takeLast();
        return words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
    }
    case S::Percents:
        return QStringLiteral("percentages from %1 to %2 separated by commas").arg(k.low).arg(k.high);
    case S::Day:
        return QStringLiteral("a date such as 2004-03-12");
    default:
        return QStringLiteral("a value");
    }
}

// Reads a non-empty text of the program's own sections; nothing when it is
// not a value of the key's type and range.
std::optional<QVariant> parse(const SettingKey& k, const QString& text)
{
    bool ok = false;
    switch (k.type) {
    case S::Flag:
        if (text == u'0' || text == u'1')
            return QVariant(text == u'1');
        return std::nullopt;
    case S::Whole: {
        const int number = text.toInt(&ok);
        if (ok && number >= k.low && number <= k.high)
            return QVariant(number);
        return std::nullopt;
    }
    case S::Count: {
        const qulonglong count = text.toULongLong(&ok);
        if (ok)
            return QVariant::fromValue(count);
        return std::nullopt;
    }
    case S::Word:
        for (std::size_t i = 0; i < k.words.size(); ++i) {
            if (text.compare(QLatin1StringView(k.words[i]), Qt::CaseInsensitive) == 0)
                return QVariant(static_cast<int>(i));
        }
        return std::nullopt;
    case S::Names:
        return QVariant(text.split(u' ', Qt::SkipEmptyParts));
    case S::Percents: {
        QList<int> numbers;
        for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
            const int percent = part.trimmed().toInt(&ok);
            if (!ok || percent < k.low || percent > k.high)
                return std::nullopt;
            if (!numbers.contains(percent))
                numbers.append(percent);
        }
        std::sort(numbers.begin(), numbers.end());
        return QVariant::fromValue(numbers);
    }
    case S::Numbers: {
        QList<int> numbers;
        for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
            const int number = part.trimmed().toInt(&ok);
            if (ok && !numbers.contains(number))
                numbers.append(number);
        }
        return QVariant::fromValue(numbers);
    }
    case S::Day: {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            return QVariant(day);
        return std::nullopt;
    }
    case S::Text:
        return QVariant(text);
    default:
        return std::nullopt;
    }
}

// The default of a key of the program's own sections, in its text form, for
// a value that is absent (empty) or cannot be read.
QString fallbackText(const SettingKey& k, const IniFile& ini, bool absent)
{
    if (absent && k.rule == D::OlderPlan &&
        !ini.ReadIniString(QString::fromLatin1(k.section), QStringLiteral("Enabled"), QString()).isEmpty()) {
        return QStringLiteral("all");
    }
    return QString::fromLatin1(k.fallback);
}

// Reads the keys of one of the program's own sections into records. An
// absent or empty value takes the key's default; one that cannot be read
// takes it too and is described in problems. Returns false when a key
// without a default (DESKTOP) has no value that can be read.
bool readSection(const IniFile& ini, const char* section, Records& records, QStringList* problems)
{
    bool complete = true;
    for (const SettingKey* row : readOrder()) {
        const SettingKey& k = *row;
        if (!inSection(k, section))
            continue;
        const QString name = QString::fromLatin1(k.key);
        const QString value = ini.ReadIniString(QString::fromLatin1(section), name, QString()).trimmed();
        std::optional<QVariant> read = value.isEmpty() ? std::nullopt : parse(k, value);
        if (read) {
            k.set(records, *read);
            continue;
        }
        if (k.fallback == nullptr) {
            complete = false;
            continue;
        }
        const QString fallback = fallbackText(k, ini, value.isEmpty());
        if (!fallback.isEmpty())
            k.set(records, *parse(k, fallback));
        if (!value.isEmpty() && problems != nullptr) {
            // Names the value used instead, so a log line alone tells what
            // the program counts with.
            problems->append(QStringLiteral("%1 in [%2] is \"%3\", not %4; %5 is used instead")
                                 .arg(name, QLatin1StringView(section), value, expected(k),
                                      fallback.isEmpty() ? QStringLiteral("none") : fallback));
        }
    }
    return complete;
}

// The key/value pairs of one section as they are written.
QList<std::pair<QString, QString>> sectionValues(const char* section, const Records& records)
{
    QList<std::pair<QString, QString>> values;
    for (const SettingKey& k : kKeys) {
        if (inSection(k, section)) {
            values.append({QString::fromLatin1(k.key), text(k, records)});
        }
    }
    return values;
}

// Writes one section; what names it in why ("The section [PLAN]" when
// null).
int writeSection(IniFile& ini, const char* section, const QList<std::pair<QString, QString>>& values,
                 QString* why, const char* what = nullptr)
{
    QString reason;
    const int error = ini.writeIniStrings(QString::fromLatin1(section), values, &reason);
    if (error != 0 && why != nullptr) {
        // The system's own reason (a full disk, a failed sync) says what to
        // do about it.
        *why = (what != nullptr ? QString::fromLatin1(what)
                                : QStringLiteral("The section [%1]").arg(QLatin1StringView(section))) +
               QStringLiteral(" could not be saved to %1").arg(ini.path());
        if (!reason.isEmpty())
            *why += QStringLiteral(" (") + reason + u')';
    }
    return error;
}

int writeSection(IniFile& ini, const char* section, const Records& records, QString* why,
                 const char* what = nullptr)
{
    return writeSection(ini, section, sectionValues(section, records), why, what);
}

} // namespace

void SettingsStore::load(AppSettings& settings, TrafficHistory& history, const Clock& clock,
                         ErrorReporter& reporter) const
{
    const QDateTime now = clock.now();
    const QString historySection = QString::fromLatin1(kHistory);
    // A settings file that is there but cannot be read (a FIFO, a folder, no
    // access) is said once; every value then takes its default, and the file
    // is never written over, so nothing in it is lost.
    ErrorBoundary(reporter).step([&] {
        QString why;
        if (const int error = m_ini.readError(&why); error != 0) {
            throw Failure(error, why + QStringLiteral("; the settings keep their defaults"));
        }
    });
    // A file this program wrote has its dates in the fixed form; any other
    // may have them in the locale's short form, day and month in the
    // locale's order, and that is read first.
    const bool ownForm = m_ini.ReadIniString(historySection, QString::fromLatin1(kFormKey), QString()) ==
                         QLatin1StringView(kFormValue);

    Records records;
    records.settings = settings;
    records.history = history;
    for (const SettingKey* row : readOrder()) {
        const SettingKey& k = *row;
        const QString section = QString::fromLatin1(k.section);
        const QString key = QString::fromLatin1(k.key);
        switch (k.type) {
        case S::Integer: {
            const std::int16_t fallbackNumber = defaultNumber(k, now);
            readKey(records, k, QVariant::fromValue(fallbackNumber), reporter, [&] {
                const std::int32_t stored = m_ini.ReadIniInteger(section, key, fallbackNumber);
                return QVariant::fromValue(narrow(stored, section, key, QString::number(stored)));
            });
            break;
        }
        case S::Month: {
            // A month number must be a number as a whole; a fraction is
            // rounded to the nearest integer, halves to even.
            const std::int16_t fallbackNumber = defaultNumber(k, now);
            readKey(records, k, QVariant::fromValue(fallbackNumber), reporter, [&] {
                const QString strValue = m_ini.ReadIniString(section, key, QString::number(fallbackNumber));
                if (strValue.isEmpty() || leadingNumberLength(strValue) != strValue.size()) {
                    throw Failure(ErrTypeMismatch,
                                  QStringLiteral("Type mismatch: %1 in [%2] is not a number: \"%3\"")
                                      .arg(key, section, strValue));
                }
                return QVariant::fromValue(
                    narrow(std::nearbyint(strValue.toDouble()), section, key, strValue));
            });
            break;
        }
        case S::Date: {
            const QDateTime fallbackDate = defaultDate(k, now);
            readKey(records, k, fallbackDate, reporter, [&] {
                const QString strValue = m_ini.ReadIniString(section, key, formatStoredDate(fallbackDate));
                const std::optional<QDateTime> date = parseStoredDate(
                    strValue, QLocale(), ownForm ? DateOrder::FixedFirst : DateOrder::LocaleFirst);
                if (!date) {
                    throw Failure(ErrTypeMismatch,
                                  QStringLiteral("Type mismatch: %1 in [%2] is not a date: \"%3\"")
                                      .arg(key, section, strValue));
                }
                return QVariant(*date);
            });
            break;
        }
        case S::Bytes:
            readKey(records, k, 0.0, reporter, [&] {
                return QVariant(
                    parseByteCount(m_ini.ReadIniString(section, key, QString::fromLatin1(k.fallback))));
            });
            break;
        default:
            break; // the program's own sections, read by their own loads
        }
    }
    settings = records.settings;
    history = records.history;

    // The counted interfaces: a value that cannot be read is said, like any
    // other, and the default counted instead.
    QStringList problems;
    settings.counting = loadCounting(&problems);
    ErrorBoundary(reporter).step([&] {
        if (!problems.isEmpty()) {
            throw Failure(ErrInvalidData, problems.join(u'\n'));
        }
    });
}

namespace {

QList<std::pair<QString, QString>> historyKeyValues(const TrafficHistory& history)
{
    Records records;
    records.history = history;
    QList<std::pair<QString, QString>> keyValues = sectionValues(SettingsStore::kHistory, records);
    keyValues.append(
        {QString::fromLatin1(SettingsStore::kFormKey), QString::fromLatin1(SettingsStore::kFormValue)});
    return keyValues;
}

} // namespace

int SettingsStore::saveHistory(const TrafficHistory& history, QString* why)
{
    return writeSection(m_ini, kHistory, historyKeyValues(history), why, "The traffic history");
}

int SettingsStore::saveHistory(const TrafficHistory& history, std::uint64_t number, QString* why)
{
    QList<std::pair<QString, QString>> keyValues = historyKeyValues(history);
    keyValues.append({QString::fromLatin1(kSaveNumberKey), QString::number(number)});
    return writeSection(m_ini, kHistory, keyValues, why, "The traffic history");
}

QString SettingsStore::historyText(const TrafficHistory& history)
{
    QString text;
    for (const auto& [key, value] : historyKeyValues(history))
        text += key + u'=' + value + u'\n';
    return text;
}

int SettingsStore::restoreHistory(const QString& text, std::uint64_t number, QString* why)
{
    QList<std::pair<QString, QString>> keyValues;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            keyValues.append({line.left(equals), line.mid(equals + 1)});
    }
    keyValues.append({QString::fromLatin1(kSaveNumberKey), QString::number(number)});
    return writeSection(m_ini, kHistory, keyValues, why, "The traffic history");
}

std::uint64_t SettingsStore::historySaveNumber() const
{
    bool ok = false;
    const std::uint64_t number =
        m_ini.ReadIniString(QString::fromLatin1(kHistory), QString::fromLatin1(kSaveNumberKey), QString())
            .trimmed()
            .toULongLong(&ok);
    return ok ? number : 0;
}

QString SettingsStore::metricsListen() const
{
    Records records;
    readSection(m_ini, kMetrics, records, nullptr);
    return records.metrics.listen;
}

bool SettingsStore::metricsNetworks() const
{
    Records records;
    readSection(m_ini, kMetrics, records, nullptr);
    return records.metrics.networks;
}

int SettingsStore::saveSettings(const AppSettings& settings, QString* why)
{
    Records records;
    records.settings = settings;
    const int general = writeSection(m_ini, kGeneral, records, why);
    const int icons = writeSection(m_ini, kIcons, records, general == 0 ? why : nullptr);
    return general != 0 ? general : icons;
}

std::optional<QPoint> SettingsStore::desktopPlace() const
{
    // Whole numbers only, and both of them: a half-written or hand-edited
    // value must not put the overlay somewhere it was never meant to be.
    Records records;
    if (!readSection(m_ini, kDesktop, records, nullptr)) {
        return std::nullopt;
    }
    return QPoint(records.desktop.left, records.desktop.top);
}

int SettingsStore::saveDesktopPlace(QPoint place, QString* why)
{
    Records records;
    records.desktop = {place.x(), place.y()};
    return writeSection(m_ini, kDesktop, records, why, "The place of the desktop overlay");
}

PlanSettings SettingsStore::loadPlan(QStringList* problems) const
{
    Records records;
    readSection(m_ini, kPlan, records, problems);
    return records.plan;
}

CountingSettings SettingsStore::loadCounting(QStringList* problems) const
{
    Records records;
    readSection(m_ini, kCounting, records, problems);
    return records.counting;
}

int SettingsStore::saveCounting(const CountingSettings& counting, QString* why)
{
    Records records;
    records.counting = counting;
    return writeSection(m_ini, kCounting, records, why);
}

bool SettingsStore::loadApplicationsRecorded() const
{
    Records records;
    readSection(m_ini, kApplications, records, nullptr);
    return records.applications.record;
}

int SettingsStore::saveApplicationsRecorded(bool recorded, QString* why)
{
    Records records;
    records.applications.record = recorded;
    return writeSection(m_ini, kApplications, records, why);
}

int SettingsStore::savePlan(const PlanSettings& plan, QString* why)
{
    Records records;
    records.plan = plan;
    return writeSection(m_ini, kPlan, records, why);
}

PlanAlertMemory SettingsStore::loadPlanAlerts() const
{
    // Alerts are only a courtesy: anything unreadable here means "none given
    // yet", which at worst repeats an alert.
    Records records;
    readSection(m_ini, kPlanAlerts, records, nullptr);
    const PlanAlertMemory& memory = records.planAlerts;
    if (!memory.periodStart.isValid() || !memory.periodEnd.isValid() || memory.periodEnd < memory.periodStart)
        return {};
    return memory;
}

int SettingsStore::savePlanAlerts(const PlanAlertMemory& memory, QString* why)
{
    Records records;
    records.planAlerts = memory;
    return writeSection(m_ini, kPlanAlerts, records, why);
}

} // namespace ft
