// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// For the probes a test starts as root and that then read as another user
// would, inside a network namespace of the test's.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ft::test {

// Joins the network namespace /run/netns/<netns> while it still may, then
// becomes uid and gid (given as decimal text) with no supplementary groups;
// uid 0 stays root as it is. Says why on stderr and returns false when either
// fails.
inline bool joinNetnsAs(const char* netns, const char* uidText, const char* gidText)
{
    const std::string path = std::string("/run/netns/") + netns;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
        std::perror("setns");
        return false;
    }
    ::close(fd);
    const auto uid = static_cast<uid_t>(std::strtoul(uidText, nullptr, 10));
    const auto gid = static_cast<gid_t>(std::strtoul(gidText, nullptr, 10));
    if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                     ::setresuid(uid, uid, uid) != 0 || ::geteuid() != uid)) {
        std::perror("dropping privileges");
        return false;
    }
    return true;
}

} // namespace ft::test
