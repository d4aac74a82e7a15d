#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace ft {

class Clock;
class ErrorReporter;

// General settings, held for the program's life.
struct AppSettings
{
    QString SettingsPath;
    std::int16_t Launch = 0;
    std::int16_t Desktop = 0;
    std::int16_t Bandwidth = 0;
    std::int16_t OnTop = 0;
    std::int16_t Value = 0;
    std::int16_t Interface = 0;
    std::int16_t Icon = 0;
};

// The four traffic periods. Byte counts are whole numbers held as doubles.
struct TrafficHistory
{
    QDateTime DateToday;
    double SentToday = 0;
    double RecvToday = 0;
    std::int16_t DateMonth = 0;
    double SentMonth = 0;
    double RecvMonth = 0;
    std::int16_t DateLast = 0;
    double SentLast = 0;
    double RecvLast = 0;
    QDateTime DateTotal;
    double SentTotal = 0;
    double RecvTotal = 0;
};

} // namespace ft
