#include "SettingsStore.h"

#include "Clock.h"
#include "Error.h"
#include "ErrorBoundary.h"
#include "IniFile.h"
#include "ValueForms.h"

#include <QRegularExpression>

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
}

void SettingsStore::saveHistory(const TrafficHistory& history)
{
    QList<std::pair<QString, QString>> keyValues = sectionValues(History, AppSettings{}, history);
    keyValues.append({QString::fromLatin1(FormKey), QString::fromLatin1(FormValue)});
    if (m_ini.WriteIniStrings(QString::fromLatin1(History), keyValues) == 0) {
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
        m_ini.WriteIniStrings(QString::fromLatin1(General), sectionValues(General, settings, none)) != 0;
    const bool blnIcons =
        m_ini.WriteIniStrings(QString::fromLatin1(Icons), sectionValues(Icons, settings, none)) != 0;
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
    return m_ini.WriteIniStrings(QString::fromLatin1(DesktopSection),
                                 {{QString::fromLatin1(DesktopLeftKey), QString::number(place.x())},
                                  {QString::fromLatin1(DesktopTopKey), QString::number(place.y())}}) != 0;
}

} // namespace ft
