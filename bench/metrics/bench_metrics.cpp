// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a scrape costs: rendering the exposition for 4 and for 100 interfaces,
// and a whole GET /metrics over a loopback connection while the counting
// thread keeps publishing views (as it does four times a second).
#include "MetricsServer.h"
#include "TrafficService.h"

#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <memory>

using namespace ft;

namespace {

std::shared_ptr<const std::vector<DeviceBytes>> devices(int count)
{
    auto list = std::make_shared<std::vector<DeviceBytes>>();
    for (int i = 0; i < count; ++i) {
        list->push_back(
            {QStringLiteral("veth%1").arg(i), 1'000'000'000ULL * static_cast<unsigned>(i), 12345});
    }
    return list;
}

std::shared_ptr<const TrafficView> view()
{
    auto v = std::make_shared<TrafficView>();
    v->history.DateToday = QDateTime::currentDateTime();
    v->history.DateTotal = QDateTime::currentDateTime();
    v->history.RecvTotal = 123456789012345.0;
    v->number = 1000;
    return v;
}

void BM_Render(benchmark::State& state)
{
    const MetricsSnapshot snapshot{view(), devices(static_cast<int>(state.range(0))), std::nullopt, nullptr,
                                   nullptr};
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderMetrics(snapshot, QStringLiteral("1.0.0")));
    }
}
BENCHMARK(BM_Render)->Arg(4)->Arg(100);

void BM_ScrapeOverLoopback(benchmark::State& state)
{
    MetricsServer server(QStringLiteral("1.0.0"));
    server.setView(view());
    for (int i = 0; i < 4; ++i) {
        TrafficTick tick;
        tick.interfaceDeltas.push_back({QStringLiteral("eth%1").arg(i), 6, 1000, 1000});
        server.addCounted(tick);
    }
    server.listen(ListenAddress{false, {127, 0, 0, 1}, 0});
    const QByteArray request = "GET /metrics HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    for (auto _ : state) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        socket.waitForConnected(2000);
        socket.write(request);
        QByteArray answer;
        while (socket.waitForReadyRead(2000)) {
            answer += socket.readAll();
        }
        if (!answer.startsWith("HTTP/1.1 200")) {
            state.SkipWithError("no 200 answer");
            break;
        }
        // The counting publishes a new view meanwhile.
        server.setView(view());
    }
}
BENCHMARK(BM_ScrapeOverLoopback)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
