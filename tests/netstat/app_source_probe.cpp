// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application source as an ordinary user sees it: joins a network
// namespace while it may, then gives up every privilege and reads. Each line
// "read" on standard input is answered with one line "<cgroup id> <received>
// <sent>" per cgroup and a line "end" ("failed" when the reading failed).
//
//   app_source_probe NETNS UID GID

#include "AppTrafficSource.h"

#include "../tools/ProbeUser.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: app_source_probe NETNS UID GID\n");
        return 2;
    }
    if (!ft::test::joinNetnsAs(argv[1], argv[2], argv[3]))
        return 1;
    const auto source = ft::makeLinuxAppTrafficSource();
    std::vector<ft::CgroupGrowth> growth;
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "read", 4) != 0)
            continue;
        if (!source->readGrowth(growth)) {
            std::printf("failed\n");
        } else {
            for (const ft::CgroupGrowth& g : growth)
                std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(g.cgroupId),
                            static_cast<unsigned long long>(g.received),
                            static_cast<unsigned long long>(g.sent));
            std::printf("end\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
