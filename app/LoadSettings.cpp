#include "LoadSettings.h"

#include "Clock.h"
#include "Error.h"
#include "ErrorBoundary.h"
#include "IniFile.h"
#include "ValueForms.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace ft {

namespace {

const QString General = QStringLiteral("GENERAL");
const QString Icons = QStringLiteral("ICONS");
const QString History = QStringLiteral("HYSTORY");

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

} // namespace

void LoadSettings(AppSettings& settings, TrafficHistory& history, const Clock& clock, ErrorReporter& reporter)
{
    const IniFile ini(settings.SettingsPath);
    const QDateTime datNow = clock.now();

    // A settings file that is there but cannot be read (a FIFO, a folder, no
    // access) is said once; every value then takes its default, and the file
    // is never written over, so nothing in it is lost.
    ErrorBoundary(reporter).step([&] {
        if (ini.unreadable()) {
            throw Failure(ini.lastErrorNumber() != 0 ? ini.lastErrorNumber() : ErrNotAvailable,
                          ini.lastError() + QStringLiteral("; the settings keep their defaults"));
        }
    });

    const auto integer = [&](std::int16_t& field, const QString& section, const QString& key,
                             std::int16_t intDefault) {
        readKey(field, intDefault, reporter, [&] {
            const std::int32_t lngValue = ini.ReadIniInteger(section, key, intDefault);
            return narrow(lngValue, section, key, QString::number(lngValue));
        });
    };
    const auto date = [&](QDateTime& field, const QString& key, const QDateTime& datDefault) {
        readKey(field, datDefault, reporter, [&] {
            const QString strValue = ini.ReadIniString(History, key, formatStoredDate(datDefault));
            const std::optional<QDateTime> datValue = parseStoredDate(strValue);
            if (!datValue) {
                throw Failure(ErrTypeMismatch,
                              QStringLiteral("Type mismatch: %1 in [%2] is not a date: \"%3\"")
                                  .arg(key, History, strValue));
            }
            return *datValue;
        });
    };
    const auto bytes = [&](double& field, const QString& key) {
        readKey(field, 0.0, reporter,
                [&] { return parseByteCount(ini.ReadIniString(History, key, QStringLiteral("0"))); });
    };
    // A month number must be a number as a whole; a fraction is rounded to
    // the nearest integer, halves to even.
    const auto month = [&](std::int16_t& field, const QString& key, std::int16_t intDefault) {
        readKey(field, intDefault, reporter, [&] {
            static const QRegularExpression number(
                QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
            const QString strValue = ini.ReadIniString(History, key, QString::number(intDefault));
            if (!number.match(strValue).hasMatch()) {
                throw Failure(ErrTypeMismatch,
                              QStringLiteral("Type mismatch: %1 in [%2] is not a number: \"%3\"")
                                  .arg(key, History, strValue));
            }
            return narrow(std::nearbyint(strValue.toDouble()), History, key, strValue);
        });
    };

    integer(settings.Launch, General, QStringLiteral("Launch"), 0);
    integer(settings.Desktop, General, QStringLiteral("Desktop"), 1);
    integer(settings.Bandwidth, General, QStringLiteral("Bandwidth"), 0);
    integer(settings.OnTop, General, QStringLiteral("OnTop"), 0);
    integer(settings.Interface, General, QStringLiteral("Interface"), 1);
    integer(settings.Value, General, QStringLiteral("Value"), 0);
    integer(settings.Icon, Icons, QStringLiteral("Icon"), 0);

    date(history.DateToday, QStringLiteral("DateToday"), datNow.date().startOfDay());
    bytes(history.SentToday, QStringLiteral("SentToday"));
    bytes(history.RecvToday, QStringLiteral("RecvToday"));
    month(history.DateMonth, QStringLiteral("DateMonth"), static_cast<std::int16_t>(datNow.date().month()));
    bytes(history.SentMonth, QStringLiteral("SentMonth"));
    bytes(history.RecvMonth, QStringLiteral("RecvMonth"));
    month(history.DateLast, QStringLiteral("DateLast"),
          static_cast<std::int16_t>(datNow.date().addMonths(-1).month()));
    bytes(history.SentLast, QStringLiteral("SentLast"));
    bytes(history.RecvLast, QStringLiteral("RecvLast"));
    // The present time to the second: that is all a stored date keeps.
    date(history.DateTotal, QStringLiteral("DateTotal"), datNow.addMSecs(-datNow.time().msec()));
    bytes(history.SentTotal, QStringLiteral("SentTotal"));
    bytes(history.RecvTotal, QStringLiteral("RecvTotal"));
}

} // namespace ft
