// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file and the error log at a size nobody should have but some
// will (a settings.ini that a script appended to for years, a log of a
// failing adapter): start-up's load, the minute's save and one log line.
//   bench_files [--benchmark_filter=...]
// The files live in $TMPDIR (default /tmp); the save and the log line include
// the sync to disk of that file system.
#include "Clock.h"
#include "ErrorBoundary.h"
#include "ErrorLog.h"
#include "History.h"
#include "IniFile.h"
#include "LoadSettings.h"
#include "Prompt.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kBigSize = 50 * 1000 * 1000;

// Answers every box with Cancel: the benchmark's files hold no bad values.
class CancelPrompt final : public ft::Prompt
{
public:
    bool askRetryCancel(const QString&, const QString&) override { return false; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    void inform(const QString&, const QString&) override {}
};

QByteArray bigSettings()
{
    QByteArray data = "[GENERAL]\nLaunch=0\nDesktop=0\nBandwidth=1\nOnTop=0\nInterface=1\nValue=3\n"
                      "[ICONS]\nIcon=2\n[HYSTORY]\nDateToday=12/16/2026\nSentToday=1\nRecvToday=2\n"
                      "DateMonth=12\nSentMonth=3\nRecvMonth=4\nDateLast=11\nSentLast=5\nRecvLast=6\n"
                      "DateTotal=1/1/2026\nSentTotal=7\nRecvTotal=8\n[NOTES]\n";
    int n = 0;
    while (data.size() < kBigSize) {
        data += "note" + QByteArray::number(n++) + "=a line that some other tool appended to this file\n";
    }
    return data;
}

QByteArray bigLog()
{
    QByteArray data;
    int n = 0;
    while (data.size() < kBigSize) {
        data += "15-12-2026 10:00:00 - 1 - The interface table could not be read, failure " +
                QByteArray::number(n++) + "\r\n";
    }
    return data;
}

void put(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

void BM_LoadBigSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    put(path, bigSettings());
    ft::SystemClock clock;
    CancelPrompt prompt;
    for (auto _ : state) {
        ft::AppSettings settings;
        settings.SettingsPath = path;
        ft::TrafficHistory history;
        ft::ErrorLog log(dir.path(), clock);
        ft::ErrorReporter reporter(log, prompt);
        ft::LoadSettings(settings, history, clock, reporter);
        benchmark::DoNotOptimize(history.RecvTotal);
    }
}
BENCHMARK(BM_LoadBigSettings)->Unit(benchmark::kMillisecond)->Iterations(5);

// The minute's save as the program does it: one long-lived settings file.
void BM_SaveHistoryBigSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    put(path, bigSettings());
    ft::IniFile ini(path);
    ft::TrafficHistory history;
    history.DateToday = QDateTime::currentDateTime();
    history.DateTotal = history.DateToday;
    ini.ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("RecvTotal"), {}); // the load's reading
    for (auto _ : state) {
        history.RecvTotal += 1500;
        ft::SaveHistory(ini, history);
    }
}
BENCHMARK(BM_SaveHistoryBigSettings)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first line written to a log that has grown to 50 MB (it is cut back to
// its bound by that write), then a line on a log at its bound.
void BM_LogLineOnBigLog(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray big = bigLog();
    ft::SystemClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        put(dir.filePath(QStringLiteral("bandwidth.log")), big);
        state.ResumeTiming();
        ft::ErrorLog(dir.path(), clock)
            .WriteErrorLog(QStringLiteral("The interface table could not be read"), 1);
    }
}
BENCHMARK(BM_LogLineOnBigLog)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LogLineOnBoundedLog(benchmark::State& state)
{
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("bandwidth.log")), bigLog());
    ft::SystemClock clock;
    ft::ErrorLog log(dir.path(), clock);
    log.WriteErrorLog(QStringLiteral("first"), 1);
    for (auto _ : state) {
        log.WriteErrorLog(QStringLiteral("The interface table could not be read"), 1);
    }
}
BENCHMARK(BM_LogLineOnBoundedLog)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
