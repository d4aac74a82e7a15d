// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Clock.h"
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

// A traffic service over counters the test moves, with its settings file and
// error log in a scratch folder, scripted answers and a clock that stands
// still at 20 May 2026, 10:30. Today began an hour ago, Month is May, Last
// is April and Total runs from 2 January 2025. Tests set the links (and
// anything else) before startService().
struct TrafficRig
{
    QTemporaryDir dir;
    AppSettings settings;
    TrafficHistory history;
    ManualClock clock{QDateTime(QDate(2026, 5, 20), QTime(10, 30, 0))};
    ScriptedPrompt prompt;
    std::optional<IniFile> ini;
    std::optional<ErrorLog> log;
    std::optional<ErrorReporter> reporter;
    std::shared_ptr<FakeCounterSource::State> counters = std::make_shared<FakeCounterSource::State>();
    std::optional<TrafficService> service;

    TrafficRig()
    {
        settings.SettingsPath = dir.filePath(QStringLiteral("settings.ini"));
        ini.emplace(settings.SettingsPath);
        log.emplace(dir.path(), clock);
        reporter.emplace(*log, prompt);
        settings.Interface = 1;
        history.DateToday = clock.now().addSecs(-3600);
        history.DateMonth = 5;
        history.DateLast = 4;
        history.DateTotal = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
    }

    // Starts the counting as start-up does.
    void startService()
    {
        service.emplace(TrafficService::Parts{settings, history, *ini, clock, *reporter,
                                              std::make_unique<FakeCounterSource>(counters)});
        service->start();
    }
};

} // namespace ft::test
