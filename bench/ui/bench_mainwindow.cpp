// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Costs of the main window's periodic work: one redraw of a full graph, and
// one traffic update with every display step (labels, tip, icons), run on
// this machine's own interface table. Widgets are drawn offscreen, unless
// QT_QPA_PLATFORM names another platform.
#include "Clock.h"
#include "CounterSource.h"
#include "DesktopOverlay.h"
#include "ErrorBoundary.h"
#include "ErrorLog.h"
#include "IfTableSource.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "Prompt.h"
#include "ProtocolStats.h"
#include "Settings.h"
#include "SpeedGraph.h"
#include "SpeedSampler.h"
#include "TrafficService.h"
#include "UsageRecorder.h"
#ifdef FT_HAVE_NETNS
#include "LinksNamespace.h"
#endif

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <optional>

using namespace ft;

namespace {

// Nothing fails in these runs; should something do, it is not asked about.
class CancelPrompt final : public Prompt
{
public:
    bool askRetryCancel(const QString&, const QString&) override { return false; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    void inform(const QString&, const QString&) override {}
};

// A redraw with the view full: 325 segments per series taken from series at
// their cap of 32768 samples, painted into an image as the screen would be.
void BM_DrawGraphFullView(benchmark::State& state)
{
    SystemClock clock;
    SpeedSampler sampler;
    std::array<float, 16> down{};
    std::array<float, 16> up{};
    for (int i = 0; i < SpeedSeries::kCapacity + 10; ++i) {
        down[0] = static_cast<float>((i * 37) % 400);
        up[0] = static_cast<float>((i * 11) % 120);
        sampler.tick(down, up);
    }
    SpeedGraph graph(clock, nullptr);
    graph.setSeries(&sampler.downSpeed(), &sampler.upSpeed());
    graph.SetGraphRange();
    graph.DrawGraph(); // Follow moves the view to the newest samples
    QImage image(graph.surface()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        graph.DrawGraph();
        graph.surface()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawGraphFullView)->Unit(benchmark::kMicrosecond);

// The counting over this machine's real counters, its files in a scratch
// folder and its periods starting now.
struct LiveCounting
{
    QTemporaryDir dir;
    SystemClock clock;
    CancelPrompt prompt;
    ErrorLog log{dir.path(), clock};
    ErrorReporter reporter{log, prompt};
    AppSettings settings;
    TrafficHistory history;
    std::optional<IniFile> ini;
    std::optional<TrafficService> service;

    LiveCounting()
    {
        settings.SettingsPath = dir.filePath(QStringLiteral("settings.ini"));
        settings.Interface = 1;
        history.DateToday = clock.now();
        history.DateMonth = static_cast<std::int16_t>(history.DateToday.date().month());
        history.DateTotal = clock.now();
        ini.emplace(settings.SettingsPath);
        service.emplace(
            TrafficService::Parts{settings, history, *ini, clock, reporter, makeLinuxCounterSource()});
    }
};

// One 250 ms update with the main window hidden in the tray: the counting
// (one reading of the real counters) and the display steps a hidden window
// still runs (tip and icons), with the tray component loaded.
void BM_UpdateTrafficTick(benchmark::State& state)
{
    LiveCounting c;
    UsageRecorder recorder(*c.service, *c.ini, c.clock, c.reporter);
    frmMain window(MainWindowParts{c.settings, *c.service, recorder, *c.ini, c.clock, c.prompt, c.reporter,
                                   [] { return makeLinuxIfTableSource(); },
                                   [] { return makeLinuxProtocolStatsSource(); },
                                   QStringLiteral(FT_BIN_DIR "/nwsystray")});
    for (auto _ : state) {
        c.service->update();
    }
    state.counters["tray"] = window.tray() != nullptr ? 1 : 0;
}
BENCHMARK(BM_UpdateTrafficTick)->Unit(benchmark::kMicrosecond);

// The desktop overlay's work once a second: its fields filled from the
// service's view and the whole window painted. A label whose text is the
// same as a second ago copies the outlined text it drew then. The goal:
// under 0.5 ms.
void BM_DesktopOverlaySecond(benchmark::State& state)
{
    LiveCounting c;
    c.service->start();
    frmDesktop overlay(*c.service, c.settings);
    PlanStatus plan;
    plan.usedBytes = 41ULL << 30;
    plan.allowance = 100ULL << 30;
    overlay.setPlanStatus(plan);
    QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    // A machine in use: both speeds and both amounts differ from the second
    // before, so four of the labels draw their text anew.
    TrafficView view = *c.service->view();
    for (auto _ : state) {
        view.speed.downEstimate += 13.7F;
        view.speed.upEstimate += 3.1F;
        view.history.RecvToday += 1.3e6;
        view.history.SentToday += 0.2e6;
        overlay.showView(view);
        overlay.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DesktopOverlaySecond)->Unit(benchmark::kMicrosecond);

// What one process holds, read from /proc: its resident memory in KiB and
// its open descriptors.
long residentKiB(const char* key = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').front().toLong();
        }
    }
    return -1;
}

long openDescriptors()
{
    return static_cast<long>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every window the tray menu opens (the main window, statistics, usage
// history, settings, about), opened by its menu item, drawn and closed again
// (the main window hidden, as its close box does with a tray), three times
// over, the program otherwise hidden in the tray. What stays afterwards is
// the growth of resident memory (KiB; anonymous memory apart, the rest is the
// libraries' code and the font files' parts the windows brought in) and of
// open descriptors against the hidden program before the first opening. The
// goal: within 1 MB, and no descriptor.
void BM_WindowsOpenedAndClosed(benchmark::State& state)
{
    LiveCounting c;
    UsageRecorder recorder(*c.service, *c.ini, c.clock, c.reporter);
    recorder.start();
    c.service->start();
    frmMain window(MainWindowParts{c.settings, *c.service, recorder, *c.ini, c.clock, c.prompt, c.reporter,
                                   [] { return makeLinuxIfTableSource(); },
                                   [] { return makeLinuxProtocolStatsSource(); },
                                   QStringLiteral(FT_BIN_DIR "/nwsystray")});
    window.show();
    settle();
    window.hide();
    settle();
    const int items[] = {frmMain::MenuInformation, frmMain::MenuStatistics, frmMain::MenuUsageHistory,
                         frmMain::MenuSettings, frmMain::MenuAbout};
    // The ledger is opened by the first minute's save of a hidden program
    // too; the usage window's item saves first.
    recorder.save();
    settle();
    const long rssBefore = residentKiB();
    const long anonBefore = residentKiB("RssAnon:");
    const long fdsBefore = openDescriptors();
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            for (int item : items) {
                window.menuItem(item)->trigger();
                settle();
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->isVisible()) {
                        top->grab();
                        if (top == &window) {
                            window.hide();
                        } else {
                            top->close();
                        }
                    }
                }
                settle();
            }
        }
    }
    state.counters["rss_growth_kib"] = static_cast<double>(residentKiB() - rssBefore);
    state.counters["anon_growth_kib"] = static_cast<double>(residentKiB("RssAnon:") - anonBefore);
    state.counters["fd_growth"] = static_cast<double>(openDescriptors() - fdsBefore);
    state.counters["rss_hidden_kib"] = static_cast<double>(rssBefore);
    window.exitProgram();
}
BENCHMARK(BM_WindowsOpenedAndClosed)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef FT_HAVE_NETNS
// Start-up's part from the counting's first update to the main window
// mapped, with range(0) links in the namespace the counting reads: the
// window's load must not grow with the number of links.
void BM_WindowMappedWithLinks(benchmark::State& state)
{
    const test::Netns* ns = bench::namespaceWithLinks(static_cast<int>(state.range(0)), state);
    if (ns == nullptr) {
        return;
    }
    QTemporaryDir dir;
    SystemClock clock;
    CancelPrompt prompt;
    ErrorLog log(dir.path(), clock);
    ErrorReporter reporter(log, prompt);
    AppSettings settings;
    settings.SettingsPath = dir.filePath(QStringLiteral("settings.ini"));
    settings.Interface = 1;
    IniFile ini(settings.SettingsPath);
    for (auto _ : state) {
        TrafficHistory history;
        std::unique_ptr<CounterSource> source = ns->run([] { return makeLinuxCounterSource(); });
        // The sockets open on the first read, inside the namespace; that read
        // is left out of the measurement as the program's own would be
        // outside it.
        state.PauseTiming();
        ns->run([&] {
            std::vector<LinkCounters> links;
            source->readCounters(links);
        });
        state.ResumeTiming();
        TrafficService service({settings, history, ini, clock, reporter, std::move(source)});
        UsageRecorder recorder(service, ini, clock, reporter);
        recorder.start();
        service.start();
        frmMain window(MainWindowParts{settings, service, recorder, ini, clock, prompt, reporter,
                                       [] { return makeLinuxIfTableSource(); },
                                       [] { return makeLinuxProtocolStatsSource(); },
                                       QStringLiteral(FT_BIN_DIR "/nwsystray")});
        window.show();
        // Events are handled until the window is exposed, without the pauses
        // of QTest's waits, which would round the time up to their steps.
        QElapsedTimer waited;
        waited.start();
        while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (waited.elapsed() > 5000) {
                state.SkipWithError("the window was not mapped");
                break;
            }
        }
        state.PauseTiming();
        window.exitProgram();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowMappedWithLinks)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless another platform is asked for (xcb under an X server
    // measures the windows as the desktop shows them).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
