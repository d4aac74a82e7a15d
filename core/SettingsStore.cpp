// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SettingsStore.h"

#include "Clock.h"
#include "Error.h"
#include "ErrorBoundary.h"
#include "IniFile.h"
#include "ValueForms.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace ft {

namespace {

using S = SettingType;
using D = SettingDefault;

constexpr SettingKey kKeys[] = {
    {SettingsStore::General, "Launch", S::Integer, 0, 0, D::Value, &AppSettings::Launch},
    {SettingsStore::General, "Desktop", S::Integer, 1, 1, D::Value, &AppSettings::Desktop},
    {SettingsStore::General, "Bandwidth", S::Integer, 2, 0, D::Value, &AppSettings::Bandwidth},
    {SettingsStore::General, "OnTop", S::Integer, 3, 0, D::Value, &AppSettings::OnTop},
    {SettingsStore::General, "Value", S::Integer, 5, 0, D::Value, &AppSettings::Value},
    {SettingsStore::General, "Interface", S::Integer, 4, 1, D::Value, &AppSettings::Interface},
    {SettingsStore::Icons, "Icon", S::Integer, 6, 0, D::Value, &AppSettings::Icon},
    {SettingsStore::History, "DateToday", S::Date, 7, 0, D::StartOfToday, nullptr, nullptr, nullptr,
     &TrafficHistory::DateToday},
    {SettingsStore::History, "SentToday", S::Bytes, 8, 0, D::Value, nullptr, nullptr,
     &TrafficHistory::SentToday},
    {SettingsStore::History, "RecvToday", S::Bytes, 9, 0, D::Value, nullptr, nullptr,
     &TrafficHistory::RecvToday},
    {SettingsStore::History, "DateMonth", S::Month, 10, 0, D::ThisMonth, nullptr, &TrafficHistory::DateMonth},
    {SettingsStore::History, "SentMonth", S::Bytes, 11, 0, D::Value, nullptr, nullptr,
     &TrafficHistory::SentMonth},
    {SettingsStore::History, "RecvMonth", S::Bytes, 12, 0, D::Value, nullptr, nullptr,
     &TrafficHistory::RecvMonth},
    {SettingsStore::History, "DateLast", S::Month, 13, 0, D::LastMonth, nullptr, &TrafficHistory::DateLast},
    {SettingsStore::History, "SentLast", S::Bytes, 14, 0, D::Value, nullptr, nullptr,
     &TrafficHistory::SentLast},
    {SettingsStore::History, "RecvLast", S::Bytes, 15, 0, D::Value, nullptr, nullptr,
     &TrafficHistory::RecvLast},
    {SettingsStore::History, "DateTotal", S::Date, 16, 0, D::Now, nullptr, nullptr, nullptr,
     &TrafficHistory::DateTotal},
    {SettingsStore::History, "SentTotal", S::Bytes, 17, 0, D::Value, nullptr, nullptr,
     &TrafficHistory::SentTotal},
    {SettingsStore::History, "RecvTotal", S::Bytes, 18, 0, D::Value, nullptr, nullptr,
     &TrafficHistory::RecvTotal},
};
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

std::int16_t narrow(double dblValue, const QString& section, const QString& key, const QString& strText)
{
    if (!(dblValue >= std::numeric_limits<std::int16_t>::min() &&
          dblValue <= std::numeric_limits<std::int16_t>::max())) {
        throw Failure(
            ErrOverflow,
            QStringLiteral("Overflow: %1 in [%2] is %3, outside -32768 to 32767").arg(key, section, strText));
    }
    return static_cast<std::int16_t>(dblValue);
}

// Reads one key inside its own boundary: Retry reads it again, Cancel leaves
// the field at its default.
template <class T, class Read> void readKey(T& field, const T& fallback, ErrorReporter& reporter, Read&& read)
{
    ErrorBoundary boundary(reporter);
    if (!boundary.step([&] { field = read(); })) {
        field = fallback;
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
        return k.value;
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

QString text(const SettingKey& k, const AppSettings& settings, const TrafficHistory& history)
{
    switch (k.type) {
    case S::Integer:
        return QString::number(settings.*k.setting);
    case S::Month:
        return QString::number(history.*k.month);
    case S::Date:
        return formatStoredDate(history.*k.date);
    case S::Bytes:
        return formatByteCount(history.*k.bytes);
    }
    return {};
}

} // namespace

std::span<const SettingKey> SettingsStore::keys()
{
    return kKeys;
}

QList<std::pair<QString, QString>>
SettingsStore::sectionValues(const char* section, const AppSettings& settings, const TrafficHistory& history)
{
    QList<std::pair<QString, QString>> values;
    for (const SettingKey& k : kKeys) {
        if (std::strcmp(k.section, section) == 0) {
            values.append({QString::fromLatin1(k.key), text(k, settings, history)});
        }
    }
    return values;
}

void SettingsStore::load(AppSettings& settings, TrafficHistory& history, const Clock& clock,
                         ErrorReporter& reporter) const
{
    const QDateTime now = clock.now();
    const QString strHistory = QString::fromLatin1(History);
    // A settings file that is there but cannot be read (a FIFO, a folder, no
    // access) is said once; every value then takes its default, and the file
    // is never written over, so nothing in it is lost.
    ErrorBoundary(reporter).step([&] {
        if (m_ini.unreadable()) {
            throw Failure(m_ini.lastErrorNumber() != 0 ? m_ini.lastErrorNumber() : ErrNotAvailable,
                          m_ini.lastError() + QStringLiteral("; the settings keep their defaults"));
        }
    });
    // A file this program wrote has its dates in the fixed form; any other
    // may have them in the locale's short form, day and month in the
    // locale's order, and that is read first.
    const bool blnOwnForm = m_ini.ReadIniString(strHistory, QString::fromLatin1(FormKey), QString()) ==
                            QLatin1StringView(FormValue);

    for (const SettingKey* row : readOrder()) {
        const SettingKey& k = *row;
        const QString section = QString::fromLatin1(k.section);
        const QString key = QString::fromLatin1(k.key);
        switch (k.type) {
        case S::Integer: {
            const std::int16_t intDefault = defaultNumber(k, now);
            readKey(settings.*k.setting, intDefault, reporter, [&] {
                const std::int32_t lngValue = m_ini.ReadIniInteger(section, key, intDefault);
                return narrow(lngValue, section, key, QString::number(lngValue));
            });
            break;
        }
        case S::Month: {
            // A month number must be a number as a whole; a fraction is
            // rounded to the nearest integer, halves to even.
            const std::int16_t intDefault = defaultNumber(k, now);
            readKey(history.*k.month, intDefault, reporter, [&] {
                static const QRegularExpression number(
                    QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
                const QString strValue = m_ini.ReadIniString(section, key, QString::number(intDefault));
                if (!number.match(strValue).hasMatch()) {
                    throw Failure(ErrTypeMismatch,
                                  QStringLiteral("Type mismatch: %1 in [%2] is not a number: \"%3\"")
                                      .arg(key, section, strValue));
                }
                return narrow(std::nearbyint(strValue.toDouble()), section, key, strValue);
            });
            break;
        }
        case S::Date: {
            const QDateTime datDefault = defaultDate(k, now);
            readKey(history.*k.date, datDefault, reporter, [&] {
                const QString strValue = m_ini.ReadIniString(section, key, formatStoredDate(datDefault));
                const std::optional<QDateTime> datValue = parseStoredDate(
                    strValue, QLocale(), blnOwnForm ? DateOrder::FixedFirst : DateOrder::LocaleFirst);
                if (!datValue) {
                    throw Failure(ErrTypeMismatch,
                                  QStringLiteral("Type mismatch: %1 in [%2] is not a date: \"%3\"")
                                      .arg(key, section, strValue));
                }
                return *datValue;
            });
            break;
        }
        case S::Bytes:
            readKey(history.*k.bytes, 0.0, reporter,
                    [&] { return parseByteCount(m_ini.ReadIniString(section, key, QStringLiteral("0"))); });
            break;
        }
    }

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

void SettingsStore::saveHistory(const TrafficHistory& history)
{
    QList<std::pair<QString, QString>> keyValues = sectionValues(History, AppSettings{}, history);
    keyValues.append({QString::fromLatin1(FormKey), QString::fromLatin1(FormValue)});
    if (m_ini.writeIniStrings(QString::fromLatin1(History), keyValues) == 0) {
        // The system's own reason (a full disk, a failed sync) says what to
        // do about it; the old file is still there, untouched.
        QString strWhat = QStringLiteral("The traffic history could not be saved to %1").arg(m_ini.path());
        if (!m_ini.lastError().isEmpty()) {
            strWhat += QStringLiteral(" (") + m_ini.lastError() + u')';
        }
        throw Failure(m_ini.lastErrorNumber() != 0 ? m_ini.lastErrorNumber() : ErrNotAvailable, strWhat);
    }
}

QString SettingsStore::metricsListen() const
{
    return m_ini.ReadIniString(QString::fromLatin1(Metrics), QString::fromLatin1(MetricsListenKey),
                               QString());
}

bool SettingsStore::saveSettings(const AppSettings& settings)
{
    const TrafficHistory none;
    const bool blnGeneral =
        m_ini.writeIniStrings(QString::fromLatin1(General), sectionValues(General, settings, none)) != 0;
    const bool blnIcons =
        m_ini.writeIniStrings(QString::fromLatin1(Icons), sectionValues(Icons, settings, none)) != 0;
    return blnGeneral && blnIcons;
}

std::optional<QPoint> SettingsStore::desktopPlace() const
{
    const QString section = QString::fromLatin1(DesktopSection);
    // Whole numbers only: a half-written or hand-edited value must not put
    // the overlay somewhere it was never meant to be.
    const auto number = [&](const char* key) -> std::optional<int> {
        const QString strValue = m_ini.ReadIniString(section, QString::fromLatin1(key), QString());
        bool blnOk = false;
        const int intValue = strValue.toInt(&blnOk);
        if (!blnOk || intValue < std::numeric_limits<std::int16_t>::min() ||
            intValue > std::numeric_limits<std::int16_t>::max()) {
            return std::nullopt;
        }
        return intValue;
    };
    const std::optional<int> left = number(DesktopLeftKey);
    const std::optional<int> top = number(DesktopTopKey);
    if (!left || !top) {
        return std::nullopt;
    }
    return QPoint(*left, *top);
}

bool SettingsStore::saveDesktopPlace(QPoint place)
{
    return m_ini.writeIniStrings(QString::fromLatin1(DesktopSection),
                                 {{QString::fromLatin1(DesktopLeftKey), QString::number(place.x())},
                                  {QString::fromLatin1(DesktopTopKey), QString::number(place.y())}}) != 0;
}

namespace {

const char* const kDirections[] = {"both", "download", "upload"};
const char* const kScopes[] = {"all", "hardware", "chosen"};
const char* const kCounted[] = {"all-but-loopback", "all", "hardware", "chosen"};

template <std::size_t N> int wordIndex(const char* const (&words)[N], const QString& text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text.compare(QLatin1StringView(words[i]), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool writeSection(IniFile& ini, const char* section, const QList<std::pair<QString, QString>>& values,
                  QString* why)
{
    if (ini.writeIniStrings(QString::fromLatin1(section), values) != 0)
        return true;
    if (why != nullptr) {
        *why = QStringLiteral("The section [%1] could not be saved to %2")
                   .arg(QLatin1StringView(section), ini.path());
        if (!ini.lastError().isEmpty())
            *why += QStringLiteral(" (") + ini.lastError() + u')';
    }
    return false;
}

} // namespace

PlanSettings SettingsStore::loadPlan(QStringList* problems) const
{
    PlanSettings plan;
    const QString section = QString::fromLatin1(Plan);
    const auto value = [&](const char* key) {
        return m_ini.ReadIniString(section, QString::fromLatin1(key), QString()).trimmed();
    };
    // Names the value used instead, so a log line alone tells what the plan
    // counts with.
    const PlanSettings defaults;
    const auto bad = [&](const char* key, const QString& text, const char* expected) {
        if (problems == nullptr)
            return;
        QString used;
        const QLatin1StringView name(key);
        if (name == QLatin1String("Enabled"))
            used = defaults.enabled ? QStringLiteral("1") : QStringLiteral("0");
        else if (name == QLatin1String("BillingDay"))
            used = QString::number(defaults.billingDay);
        else if (name == QLatin1String("Allowance"))
            used = defaults.allowance ? QString::number(*defaults.allowance) : QStringLiteral("none");
        else if (name == QLatin1String("Count"))
            used = QLatin1String(kDirections[static_cast<int>(defaults.direction)]);
        else if (name == QLatin1String("Interfaces"))
            used = QLatin1String(kScopes[static_cast<int>(defaults.interfaces)]);
        else if (name == QLatin1String("Alerts")) {
            QStringList parts;
            for (const int percent : defaults.thresholds)
                parts << QString::number(percent);
            used = parts.join(u',');
        }
        problems->append(QStringLiteral("%1 in [%2] is \"%3\", not %4; %5 is used instead")
                             .arg(name, section, text, QLatin1StringView(expected), used));
    };

    QString text = value("Enabled");
    if (!text.isEmpty()) {
        if (text == u'0' || text == u'1')
            plan.enabled = text == u'1';
        else
            bad("Enabled", text, "0 or 1");
    }
    text = value("BillingDay");
    if (!text.isEmpty()) {
        bool ok = false;
        const int day = text.toInt(&ok);
        if (ok && day >= 1 && day <= 31)
            plan.billingDay = day;
        else
            bad("BillingDay", text, "a day from 1 to 31");
    }
    text = value("Allowance");
    if (!text.isEmpty()) {
        bool ok = false;
        const qulonglong bytes = text.toULongLong(&ok);
        if (ok)
            plan.allowance = bytes > 0 ? std::optional<std::uint64_t>(bytes) : std::nullopt;
        else
            bad("Allowance", text, "a number of bytes");
    }
    text = value("Count");
    if (!text.isEmpty()) {
        const int index = wordIndex(kDirections, text);
        if (index >= 0)
            plan.direction = static_cast<PlanDirection>(index);
        else
            bad("Count", text, "both, download or upload");
    }
    text = value("Interfaces");
    if (text.isEmpty() && !m_ini.ReadIniString(section, QStringLiteral("Enabled"), QString()).isEmpty()) {
        // A section written before plans counted adapters only, without
        // this key, meant every interface, and keeps meaning it.
        plan.interfaces = PlanInterfaces::All;
    } else if (!text.isEmpty()) {
        const int index = wordIndex(kScopes, text);
        if (index >= 0)
            plan.interfaces = static_cast<PlanInterfaces>(index);
        else
            bad("Interfaces", text, "all, hardware or chosen");
    }
    // Interface names cannot hold white space, so a space separates them.
    plan.chosen = value("Chosen").split(u' ', Qt::SkipEmptyParts);
    text = value("Alerts");
    if (!text.isEmpty()) {
        QList<int> thresholds;
        bool ok = true;
        for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
            const int percent = part.trimmed().toInt(&ok);
            if (!ok || percent < 1 || percent > 1000) {
                ok = false;
                break;
            }
            if (!thresholds.contains(percent))
                thresholds.append(percent);
        }
        if (ok) {
            std::sort(thresholds.begin(), thresholds.end());
            plan.thresholds = thresholds;
        } else {
            bad("Alerts", text, "percentages from 1 to 1000 separated by commas");
        }
    }
    return plan;
}

CountingSettings SettingsStore::loadCounting(QStringList* problems) const
{
    CountingSettings counting;
    const QString section = QString::fromLatin1(Counting);
    const QString text =
        m_ini.ReadIniString(section, QStringLiteral("Interfaces"), QString()).trimmed().toLower();
    if (!text.isEmpty()) {
        const int index = wordIndex(kCounted, text);
        if (index >= 0) {
            counting.interfaces = static_cast<CountedInterfaces>(index);
        } else if (problems != nullptr) {
            problems->append(
                QStringLiteral("Interfaces in [%1] is \"%2\", not all-but-loopback, all, hardware "
                               "or chosen; the default is used")
                    .arg(section, text));
        }
    }
    // Interface names cannot hold white space, so a space separates them.
    counting.chosen =
        m_ini.ReadIniString(section, QStringLiteral("Chosen"), QString()).split(u' ', Qt::SkipEmptyParts);
    return counting;
}

bool SettingsStore::saveCounting(const CountingSettings& counting, QString* why)
{
    return writeSection(
        m_ini, Counting,
        {{QStringLiteral("Interfaces"), QString::fromLatin1(kCounted[static_cast<int>(counting.interfaces)])},
         {QStringLiteral("Chosen"), counting.chosen.join(u' ')}},
        why);
}

bool SettingsStore::savePlan(const PlanSettings& plan, QString* why)
{
    QStringList alerts;
    for (const int percent : plan.thresholds)
        alerts.append(QString::number(percent));
    return writeSection(
        m_ini, Plan,
        {{QStringLiteral("Enabled"), plan.enabled ? QStringLiteral("1") : QStringLiteral("0")},
         {QStringLiteral("BillingDay"), QString::number(plan.billingDay)},
         {QStringLiteral("Allowance"), QString::number(plan.allowance.value_or(0))},
         {QStringLiteral("Count"), QString::fromLatin1(kDirections[static_cast<int>(plan.direction)])},
         {QStringLiteral("Interfaces"), QString::fromLatin1(kScopes[static_cast<int>(plan.interfaces)])},
         {QStringLiteral("Chosen"), plan.chosen.join(u' ')},
         {QStringLiteral("Alerts"), alerts.join(u',')}},
        why);
}

PlanAlertMemory SettingsStore::loadPlanAlerts() const
{
    // Alerts are only a courtesy: anything unreadable here means "none given
    // yet", which at worst repeats an alert.
    PlanAlertMemory memory;
    const QString section = QString::fromLatin1(PlanAlerts);
    const auto value = [&](const char* key) {
        return m_ini.ReadIniString(section, QString::fromLatin1(key), QString()).trimmed();
    };
    const QDate start = QDate::fromString(value("PeriodStart"), Qt::ISODate);
    const QDate end = QDate::fromString(value("PeriodEnd"), Qt::ISODate);
    if (!start.isValid() || !end.isValid() || end < start)
        return memory;
    memory.periodStart = start;
    memory.periodEnd = end;
    for (const QString& part : value("Thresholds").split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int percent = part.trimmed().toInt(&ok);
        if (ok && !memory.thresholdsDone.contains(percent))
            memory.thresholdsDone.append(percent);
    }
    memory.projectionDone = value("Projection") == u'1';
    memory.allowance = value("Allowance").toULongLong();
    return memory;
}

bool SettingsStore::savePlanAlerts(const PlanAlertMemory& memory, QString* why)
{
    QStringList done;
    for (const int percent : memory.thresholdsDone)
        done.append(QString::number(percent));
    return writeSection(
        m_ini, PlanAlerts,
        {{QStringLiteral("PeriodStart"), memory.periodStart.toString(Qt::ISODate)},
         {QStringLiteral("PeriodEnd"), memory.periodEnd.toString(Qt::ISODate)},
         {QStringLiteral("Thresholds"), done.join(u',')},
         {QStringLiteral("Projection"), memory.projectionDone ? QStringLiteral("1") : QStringLiteral("0")},
         {QStringLiteral("Allowance"), QString::number(memory.allowance)}},
        why);
}

} // namespace ft
