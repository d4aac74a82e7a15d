// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application source as an ordinary user sees it: joins a network
// namespace while it may, then gives up every privilege and reads. Each line
// "read" on standard input is answered with one line "<cgroup id> <received>
// <sent>" per cgroup and a line "end" ("failed" when the reading failed).
//
//   app_source_probe NETNS UID GID

#include "AppTrafficSource.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: app_source_probe NETNS UID GID\n");
        return 2;
    }
    const std::string path = std::string("/run/netns/") + argv[1];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
        std::perror("setns");
        return 1;
    }
    ::close(fd);
    const auto uid = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
    const auto gid = static_cast<gid_t>(std::strtoul(argv[3], nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0 ||
        ::geteuid() != uid) {
        std::perror("dropping privileges");
        return 1;
    }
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
