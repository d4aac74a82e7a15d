// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace ft {

class Clock;
class ErrorReporter;

// Which interfaces' traffic enters the four periods (and so the tray tip,
// the overlay and the speeds). On Linux the loopback link carries every
// local connection (databases, containers, proxies), which never crosses
// the network, so it is left out unless asked for.
enum class CountedInterfaces : int
{
    AllButLoopback = 0,
    All = 1,      // loopback and virtual links included
    Hardware = 2, // network adapters only: no loopback, bridges, tunnels or veth
    Chosen = 3,   // the interfaces named in CountingSettings::chosen
};

struct CountingSettings
{
    CountedInterfaces interfaces = CountedInterfaces::AllButLoopback;
    QStringList chosen; // interface names, for CountedInterfaces::Chosen

    friend bool operator==(const CountingSettings&, const CountingSettings&) = default;
};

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
    // Section COUNTING.
    CountingSettings counting;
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
