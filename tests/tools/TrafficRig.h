// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Clock.h"
#include "CounterSource.h"
#include "ErrorBoundary.h"
#include "ErrorLog.h"
#include "FakeCounterSource.h"
#include "IniFile.h"
#include "ScriptedPrompt.h"
#include "Settings.h"
#include "TrafficService.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace ft::test {

// The parts a traffic service is made of, as start-up makes them: its
// settings file and error log in a scratch folder, scripted answers, and a
// clock (ClockT, made from a QDateTime) that stands still at start, where
// Today and the month began. The service reads counters the test moves
// (counters), or those of any other source given to makeService().
template <typename ClockT> struct ServiceRig
{
    QTemporaryDir dir;
    AppSettings settings;
    TrafficHistory history;
    ClockT clock;
    ScriptedPrompt prompt;
    std::optional<IniFile> ini;
    std::optional<ErrorLog> log;
    std::optional<ErrorReporter> reporter;
    std::shared_ptr<FakeCounterSource::State> counters = std::make_shared<FakeCounterSource::State>();
    std::optional<TrafficService> service;

    explicit ServiceRig(const QDateTime& start) : clock(start)
    {
        settings.SettingsPath = dir.filePath(QStringLiteral("settings.ini"));
        settings.Interface = 1;
        ini.emplace(settings.SettingsPath);
        log.emplace(dir.path(), clock);
        reporter.emplace(*log, prompt);
        history.DateToday = start;
        history.DateMonth = start.date().month();
    }

    // Makes the service, not yet counting, over source or else the
    // counters the test moves.
    TrafficService& makeService(std::unique_ptr<CounterSource> source = nullptr)
    {
        if (!source)
            source = std::make_unique<FakeCounterSource>(counters);
        return service.emplace(
            TrafficService::Parts{settings, history, *ini, clock, *reporter, std::move(source)});
    }

    // Makes the service and starts the counting as start-up does.
    void startService()
    {
        makeService();
        service->start();
    }
};

// A traffic service over counters the test moves, with a clock that stands
// still at 20 May 2026, 10:30. Today began an hour ago, Month is May, Last
// is April and Total runs from 2 January 2025. Tests set the links (and
// anything else) before startService().
struct TrafficRig : ServiceRig<ManualClock>
{
    TrafficRig() : ServiceRig(QDateTime(QDate(2026, 5, 20), QTime(10, 30, 0)))
    {
        history.DateToday = clock.now().addSecs(-3600);
        history.DateLast = 4;
        history.DateTotal = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
    }
};

} // namespace ft::test
