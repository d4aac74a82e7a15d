// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// flowtally-counterd: counts every socket's traffic by the cgroup of the
// program that owns it, for every protocol, and leaves the counts where an
// ordinary user's Flowtally can read them. It loads two cgroup_skb programs
// at the cgroup2 root (the one thing that needs privilege), pins the maps
// read-only under /sys/fs/bpf/flowtally, drops every capability, and then
// only tidies the maps: entries of cgroups that have ended are removed once
// every running reader has read their last counts. On SIGTERM or SIGINT it
// unpins the maps and detaches the programs.

#include "counter.skel.h"

#include "CounterMaps.h"

#include <bpf/bpf.h>
#include <bpf/libbpf.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSweepSeconds = 5;
// A reader that has not read for this long has quit (Flowtally reads at
// least every five minutes); it no longer holds back removals.
constexpr std::uint64_t kReaderGoneNs = 15ULL * 60 * 1000000000ULL;

void say(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("flowtally-counterd: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

std::uint64_t bootNs()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

// The cgroup2 hierarchy's mount point from the mount table: /sys/fs/cgroup,
// or /sys/fs/cgroup/unified beside the older hierarchies.
std::string cgroup2Root()
{
    std::ifstream table("/proc/self/mounts");
    std::string line;
    std::string found;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        fields >> device >> point >> type;
        if (type != "cgroup2")
            continue;
        if (found.empty() || point == "/sys/fs/cgroup")
            found = point;
    }
    return found;
}

// Every live cgroup's id (the inode of its folder), walking the hierarchy.
void liveCgroups(const std::string& folder, std::set<std::uint64_t>& ids)
{
    struct stat info
    {
    };
    if (stat(folder.c_str(), &info) != 0)
        return;
    ids.insert(info.st_ino);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_type != DT_DIR || std::strcmp(entry->d_name, ".") == 0 ||
            std::strcmp(entry->d_name, "..") == 0)
            continue;
        liveCgroups(folder + '/' + entry->d_name, ids);
    }
    closedir(dir);
}

volatile sig_atomic_t g_stop = 0;

void onStop(int)
{
    g_stop = 1;
}

// Keeps the user and group (root owns the pinned files, and removes them at
// the end) but gives up every capability for good: the maps are used through
// descriptors already open, which needs none.
bool dropPrivileges()
{
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) {
        // Those a unit's bounding set left out are gone already.
        if (prctl(PR_CAPBSET_READ, cap, 0, 0, 0) != 1)
            continue;
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) {
            say("cannot drop capability %d from the bounding set: %s", cap, std::strerror(errno));
            return false;
        }
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capset, &header, data) != 0) {
        say("cannot drop the capabilities: %s", std::strerror(errno));
        return false;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        say("cannot set no_new_privs: %s", std::strerror(errno));
        return false;
    }
    return true;
}

struct Options
{
    std::string pinDir = FT_COUNTER_PIN_DIR;
    std::string cgroup;
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pin-dir" && i + 1 < argc) {
            options.pinDir = argv[++i];
        } else if (arg == "--cgroup" && i + 1 < argc) {
            options.cgroup = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::printf("Usage: flowtally-counterd [--pin-dir DIR] [--cgroup DIR]\n"
                        "Counts every socket's traffic by cgroup for Flowtally and pins the counts\n"
                        "read-only under %s (needs root; runs until SIGTERM).\n",
                        FT_COUNTER_PIN_DIR);
            std::exit(0);
        } else {
            say("unknown argument %s (see --help)", arg.c_str());
            return false;
        }
    }
    return true;
}

class Pins
{
public:
    explicit Pins(std::string dir) : m_dir(std::move(dir)) {}
    ~Pins()
    {
        removeAll();
        if (m_lock >= 0)
            close(m_lock);
    }
    Pins(const Pins&) = delete;
    Pins& operator=(const Pins&) = delete;

    bool makeDir()
    {
        const std::string parent = m_dir.substr(0, m_dir.rfind('/'));
        struct statfs fs
        {
        };
        if (statfs(parent.c_str(), &fs) != 0 || fs.f_type != BPF_FS_MAGIC) {
            say("%s is not a BPF file system (mount it with: mount -t bpf bpf %s)", parent.c_str(),
                parent.c_str());
            return false;
        }
        // Systemd mounts it for its owner only; readers need to pass through
        // (search, not list) to reach the one folder that is theirs to read.
        struct stat info
        {
        };
        if (stat(parent.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0) {
            if (chmod(parent.c_str(), (info.st_mode & 07777) | S_IXGRP | S_IXOTH) != 0) {
                say("cannot let readers pass through %s: %s", parent.c_str(), std::strerror(errno));
                return false;
            }
        }
        if (mkdir(m_dir.c_str(), 0755) != 0 && errno != EEXIST) {
            say("cannot create %s: %s", m_dir.c_str(), std::strerror(errno));
            return false;
        }
        chmod(m_dir.c_str(), 0755);
        return true;
    }

    // Holds the folder for this copy as long as it runs. A second copy
    // would take the pinned maps over from the running one (readers would
    // see its empty counts, and lose them when it ends) and count every
    // packet twice.
    bool lock()
    {
        const int fd = open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            say("cannot open %s: %s", m_dir.c_str(), std::strerror(errno));
            return false;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK)
                say("another flowtally-counterd is running (its maps are in %s)", m_dir.c_str());
            else
                say("cannot lock %s: %s", m_dir.c_str(), std::strerror(error));
            return false;
        }
        m_lock = fd;
        return true;
    }

    bool pin(bpf_map* map, const char* name, mode_t mode)
    {
        const std::string path = m_dir + '/' + name;
        unlink(path.c_str()); // left behind by a copy that did not end cleanly
        if (bpf_obj_pin(bpf_map__fd(map), path.c_str()) != 0) {
            say("cannot pin %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        m_paths.push_back(path);
        if (chmod(path.c_str(), mode) != 0) {
            say("cannot set the mode of %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        return true;
    }

    // The folder too, while this copy holds it: another copy's stays.
    void removeAll()
    {
        for (const std::string& path : m_paths)
            unlink(path.c_str());
        m_paths.clear();
        if (m_lock >= 0)
            rmdir(m_dir.c_str());
    }

private:
    std::string m_dir;
    std::vector<std::string> m_paths;
    int m_lock = -1;
};

// Marks the entries of ended cgroups, and removes those that every running
// reader has read since they ended.
class Sweeper
{
public:
    Sweeper(std::string cgroupRoot, int countsFd, int stateFd, int acksFd, bool netnsKnown)
        : m_root(std::move(cgroupRoot)), m_counts(countsFd), m_state(stateFd), m_acks(acksFd)
    {
        m_current.sweep_ns = kSweepSeconds * 1000000000ULL;
        m_current.netns_known = netnsKnown ? 1 : 0;
    }

    void sweep()
    {
        const std::uint64_t now = bootNs();
        std::set<std::uint64_t> live;
        liveCgroups(m_root, live);

        // Ended cgroups are marked with the generation about to be
        // published: a reader that saw it had read their final counts.
        const std::uint64_t next = m_current.generation + 1;
        ft_counter_key key{};
        ft_counter_key nextKey{};
        const ft_counter_key* previous = nullptr;
        std::vector<ft_counter_key> present;
        while (bpf_map_get_next_key(m_counts, previous, &nextKey) == 0) {
            present.push_back(nextKey);
            key = nextKey;
            previous = &key;
        }
        for (const ft_counter_key& k : present) {
            if (!live.contains(k.cgroup_id))
                m_ended.try_emplace(keyOf(k), next);
            else
                m_ended.erase(keyOf(k));
        }
        m_current.generation = next;
        m_current.heartbeat_ns = now;
        const std::uint32_t zero = 0;
        bpf_map_update_elem(m_state, &zero, &m_current, BPF_ANY);

        // The oldest generation that every running reader has acknowledged.
        std::uint64_t acknowledged = next;
        std::uint32_t pid = 0;
        std::uint32_t nextPid = 0;
        const std::uint32_t* previousPid = nullptr;
        std::vector<std::uint32_t> gone;
        while (bpf_map_get_next_key(m_acks, previousPid, &nextPid) == 0) {
            pid = nextPid;
            previousPid = &pid;
            ft_counter_ack ack{};
            if (bpf_map_lookup_elem(m_acks, &pid, &ack) != 0)
                continue;
            // A reader that ended without taking its entry back (it was
            // killed) is gone as soon as its process is.
            const bool ended = kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
            if (ended || (now > ack.when_ns && now - ack.when_ns > kReaderGoneNs))
                gone.push_back(pid);
            else
                acknowledged = std::min<std::uint64_t>(acknowledged, ack.generation);
        }
        for (const std::uint32_t g : gone)
            bpf_map_delete_elem(m_acks, &g);

        for (auto it = m_ended.begin(); it != m_ended.end();) {
            if (it->second <= acknowledged) {
                const ft_counter_key k = it->first.key;
                bpf_map_delete_elem(m_counts, &k);
                it = m_ended.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Key
    {
        ft_counter_key key;
        bool operator<(const Key& other) const { return std::memcmp(&key, &other.key, sizeof key) < 0; }
    };
    static Key keyOf(const ft_counter_key& k) { return Key{k}; }

    std::string m_root;
    int m_counts;
    int m_state;
    int m_acks;
    ft_counter_state m_current{};
    std::map<Key, std::uint64_t> m_ended; // entry -> generation that marked it
};

int libbpfSay(enum libbpf_print_level level, const char* format, va_list args)
{
    if (level == LIBBPF_DEBUG)
        return 0;
    return std::vfprintf(stderr, format, args);
}

// Loads the programs; the variant that keys by network namespace where the
// kernel accepts it. Returns the loaded object or nullptr.
counter* load(bool& netnsKnown)
{
    for (const bool withNetns : {true, false}) {
        counter* skel = counter::open();
        if (!skel) {
            say("cannot open the counting programs: %s", std::strerror(errno));
            return nullptr;
        }
        bpf_program__set_autoload(skel->progs.countIngressNetns, withNetns);
        bpf_program__set_autoload(skel->progs.countEgressNetns, withNetns);
        bpf_program__set_autoload(skel->progs.countIngress, !withNetns);
        bpf_program__set_autoload(skel->progs.countEgress, !withNetns);
        if (!withNetns)
            libbpf_set_print(libbpfSay);
        if (counter::load(skel) == 0) {
            netnsKnown = withNetns;
            return skel;
        }
        const int error = errno;
        counter::destroy(skel);
        if (!withNetns)
            say("cannot load the counting programs: %s", std::strerror(error));
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return 2;
    if (options.cgroup.empty())
        options.cgroup = cgroup2Root();
    if (options.cgroup.empty()) {
        say("no cgroup2 hierarchy is mounted");
        return 1;
    }

    Pins pins(options.pinDir);
    if (!pins.makeDir() || !pins.lock())
        return 1;

    // The first try's refusal is expected on older kernels: kept quiet.
    libbpf_set_print([](enum libbpf_print_level, const char*, va_list) { return 0; });
    bool netnsKnown = false;
    counter* skel = load(netnsKnown);
    if (!skel)
        return 1;

    const int cgroupFd = open(options.cgroup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cgroupFd < 0) {
        say("cannot open %s: %s", options.cgroup.c_str(), std::strerror(errno));
        counter::destroy(skel);
        return 1;
    }
    bpf_program* ingress = netnsKnown ? skel->progs.countIngressNetns : skel->progs.countIngress;
    bpf_program* egress = netnsKnown ? skel->progs.countEgressNetns : skel->progs.countEgress;
    // Links end with the process: a service that dies leaves no program behind.
    bpf_link* ingressLink = bpf_program__attach_cgroup(ingress, cgroupFd);
    bpf_link* egressLink = ingressLink ? bpf_program__attach_cgroup(egress, cgroupFd) : nullptr;
    close(cgroupFd);
    if (!ingressLink || !egressLink) {
        say("cannot attach to %s: %s", options.cgroup.c_str(), std::strerror(errno));
        bpf_link__destroy(ingressLink);
        counter::destroy(skel);
        return 1;
    }

    int status = 0;
    {
        if (!pins.pin(skel->maps.counts, FT_COUNTER_COUNTS, 0444) ||
            !pins.pin(skel->maps.state, FT_COUNTER_STATE, 0444) ||
            // Readers write their acknowledgements here, so it is open to all;
            // a reader can only hold back or hasten the removal of ended
            // cgroups' entries, never change a count.
            !pins.pin(skel->maps.acks, FT_COUNTER_ACKS, 0666)) {
            status = 1;
        } else {
            struct sigaction action
            {
            };
            action.sa_handler = onStop;
            sigaction(SIGTERM, &action, nullptr);
            sigaction(SIGINT, &action, nullptr);
            if (!dropPrivileges()) {
                status = 1;
            } else {
                say("counting at %s (%s), maps in %s", options.cgroup.c_str(),
                    netnsKnown ? "by network namespace" : "namespaces not told apart",
                    options.pinDir.c_str());
                Sweeper sweeper(options.cgroup, bpf_map__fd(skel->maps.counts), bpf_map__fd(skel->maps.state),
                                bpf_map__fd(skel->maps.acks), netnsKnown);
                while (!g_stop) {
                    sweeper.sweep();
                    // Interrupted by the stop signal.
                    timespec pause{kSweepSeconds, 0};
                    nanosleep(&pause, nullptr);
                }
                say("stopping: maps unpinned, programs detached");
            }
        }
        pins.removeAll();
    }
    bpf_link__destroy(egressLink);
    bpf_link__destroy(ingressLink);
    counter::destroy(skel);
    return status;
}
