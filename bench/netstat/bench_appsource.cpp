// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One reading of the application source against "ss -tin" on the same TCP
// sockets, in CPU time (user and system), at 100, 1,000 and 10,000 sockets
// held open over loopback in a network namespace of the benchmark's own.
// Both are reported as the time per reading, so the two rows of a size can
// be set side by side. Needs root (the namespace); skipped otherwise.

#include "AppTrafficSource.h"
#include "Netns.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

// A namespace with sockets/2 connections open over its loopback; the file
// descriptors are closed with it.
struct Sockets
{
    std::unique_ptr<ft::test::Netns> ns;
    std::vector<int> fds;
    ~Sockets()
    {
        for (const int fd : fds)
            ::close(fd);
    }
};

Sockets* socketsOf(int count, benchmark::State& state)
{
    static std::map<int, std::unique_ptr<Sockets>> made;
    auto& sockets = made[count];
    if (sockets)
        return sockets.get();
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(count) + 1024);
    limit.rlim_max = std::max(limit.rlim_max, limit.rlim_cur);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    QString why;
    auto made_ = std::make_unique<Sockets>();
    made_->ns = ft::test::Netns::create(&why);
    if (!made_->ns || !made_->ns->ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                                      QStringLiteral("up")},
                                     &why)) {
        state.SkipWithError(qPrintable(why));
        return nullptr;
    }
    const bool ok = made_->ns->run([&] {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(7300);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 4096) != 0)
            return false;
        made_->fds.push_back(listener);
        for (int i = 0; i < count / 2; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                return false;
            const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0)
                return false;
            // A little traffic, so every socket has counters to read.
            ::send(client, "hello", 5, 0);
            made_->fds.push_back(client);
            made_->fds.push_back(accepted);
        }
        return true;
    });
    if (!ok) {
        state.SkipWithError("the sockets could not be opened");
        return nullptr;
    }
    sockets = std::move(made_);
    return sockets.get();
}

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_AppSourceReading(benchmark::State& state)
{
    Sockets* sockets = socketsOf(static_cast<int>(state.range(0)), state);
    if (!sockets)
        return;
    const auto source = sockets->ns->run([] { return ft::makeLinuxAppTrafficSource(); });
    std::vector<ft::CgroupGrowth> growth;
    source->readGrowth(growth); // stock
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        if (!source->readGrowth(growth)) {
            state.SkipWithError("the reading failed");
            return;
        }
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    state.counters["sockets"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_AppSourceReading)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// "ss -tin" in the same namespace, its output thrown away: the CPU time of
// the whole run (start, dump, formatting), as a user who runs it pays it.
void BM_SsTin(benchmark::State& state)
{
    Sockets* sockets = socketsOf(static_cast<int>(state.range(0)), state);
    if (!sockets)
        return;
    const QByteArray netns = QByteArrayLiteral("/run/netns/") + sockets->ns->name().toUtf8();
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int ns = ::open(netns.constData(), O_RDONLY);
            const int null = ::open("/dev/null", O_WRONLY);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0 || null < 0 || ::dup2(null, 1) < 0)
                ::_exit(127);
            ::execlp("ss", "ss", "-tin", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("ss -tin did not run");
            return;
        }
        const auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        state.SetIterationTime(seconds(usage.ru_utime) + seconds(usage.ru_stime));
    }
    state.counters["sockets"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SsTin)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
