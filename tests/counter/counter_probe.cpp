// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application sources as the program uses them, driven by a test: joins a
// network namespace while it may, gives up its privileges for those of UID
// and GID (0 keeps root), and reads at each line "read" on standard input.
// It answers "counting counters" or "counting connections" (the source in
// use after the reading), one line "<cgroup id> <loopback 0|1> <received>
// <sent>" per cgroup, and "end" ("failed" when the reading failed).
//
//   counter_probe NETNS UID GID [--counters-only]
//
// By default it reads as the program does (the counters, or the connections
// while there are none); --counters-only reads the counters alone.

#include "AppTrafficSource.h"

#include "../tools/ProbeUser.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: counter_probe PIN_DIR NETNS UID GID [--counters-only]\n");
        return 2;
    }
    // The maps of the service the test started, in a folder of its own, so
    // that neither a service nor programs elsewhere on the machine meet it.
    const std::string pinDir = argv[1];
    if (!ft::test::joinNetnsAs(argv[2], argv[3], argv[4]))
        return 1;
    const bool countersOnly = argc > 5 && std::strcmp(argv[5], "--counters-only") == 0;
    std::unique_ptr<ft::AppTrafficSource> source;
    ft::PreferredAppTrafficSource* preferred = nullptr;
    if (countersOnly) {
        source = ft::makeCounterAppTrafficSource(pinDir);
    } else {
        auto both = std::make_unique<ft::PreferredAppTrafficSource>(ft::makeCounterAppTrafficSource(pinDir),
                                                                    ft::makeLinuxAppTrafficSource());
        preferred = both.get();
        source = std::move(both);
    }
    std::vector<ft::CgroupGrowth> growth;
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "read", 4) != 0)
            continue;
        const bool read = source->readGrowth(growth);
        const bool counters = preferred ? preferred->counting() == ft::AppCounting::Counters : read;
        std::printf("counting %s\n", counters ? "counters" : "connections");
        if (!read) {
            std::printf("failed\n");
        } else {
            for (const ft::CgroupGrowth& g : growth)
                std::printf("%llu %d %llu %llu\n", static_cast<unsigned long long>(g.cgroupId),
                            g.loopback ? 1 : 0, static_cast<unsigned long long>(g.received),
                            static_cast<unsigned long long>(g.sent));
            std::printf("end\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
