// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The bpf(2) map calls the program reads flowtally-counterd's counters with,
// against maps made and pinned here (as root, in a BPF file system of its own): reading in batches and one
// key at a time, a read-only opening, the map's identity; and the list of
// possible CPUs that sizes a per-CPU value.

#include "platform-linux/BpfMap.h"

#include <QTemporaryDir>
#include <QTest>

#include <linux/bpf.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace ft;

namespace {

// A map made with bpf(2) directly, apart from the calls under test.
int createPerCpuHash(std::uint32_t entries)
{
    // The whole union is cleared because the kernel refuses a command whose unused fields are not
    // zero.
    bpf_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.map_type = BPF_MAP_TYPE_PERCPU_HASH;
    attr.key_size = sizeof(std::uint64_t);
    // This is the size of one CPU's value. The kernel keeps one for each possible CPU, so a lookup
    // or update through this map moves 8 bytes times that number, and the caller's buffer must be
    // that large.
    attr.value_size = sizeof(std::uint64_t);
    attr.max_entries = entries;
    return static_cast<int>(syscall(__NR_bpf, BPF_MAP_CREATE, &attr, sizeof attr));
}

// Returns 0, or -1 with errno set. The pin holds its own reference to the map, which then outlives
// the descriptor. The kernel takes the path as a 64-bit integer, so the string must stay alive
// until the call returns.
int pin(int fd, const std::string& path)
{
    bpf_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.bpf_fd = static_cast<std::uint32_t>(fd);
    attr.pathname = reinterpret_cast<std::uintptr_t>(path.c_str());
    return static_cast<int>(syscall(__NR_bpf, BPF_OBJ_PIN, &attr, sizeof attr));
}

} // namespace

// The CPU list tests run for an ordinary user; pinnedMap needs root and a mount, and skips itself
// without them.
class TestBpfMap : public QObject
{
    Q_OBJECT

private slots:
    void cpuList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count"); // -1: not a list
        QTest::newRow("one") << "0\n" << 1;
        QTest::newRow("range") << "0-3\n" << 4;
        QTest::newRow("range and one") << "0-3,5" << 5;
        // Single numbers and ranges add up: 1 for 0, 2 for 2-3 and 4 for 8-11 make 7. The refused
        // rows below show that items must rise without overlapping.
        QTest::newRow("gaps") << "0,2-3,8-11\n" << 7;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("open range") << "0-" << -1;
        QTest::newRow("backwards range") << "3-1" << -1;
        QTest::newRow("falling order") << "4,0-3" << -1;
        QTest::newRow("overlap") << "0-3,2-5" << -1;
        QTest::newRow("empty item") << "0,,1" << -1;
        QTest::newRow("words") << "0-3 online" << -1;
        QTest::newRow("negative") << "-1" << -1;
    }
    void cpuList()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        const std::string bytes = text.toStdString();
        QCOMPARE(bpf::countCpuList(bytes).value_or(-1), count);
    }

    // Possible CPUs include those that are offline, so their number may exceed the online count
    // but not fall below it.
    void possibleCpus() { QVERIFY(bpf::possibleCpus() >= static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))); }

    void pinnedMap()
    {
        if (geteuid() != 0)
            QSKIP("BPF maps cannot be made here (not root)");
        // A BPF file system of the test's own, whatever the machine mounts.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string root = dir.path().toStdString();
        if (mount("bpf", root.c_str(), "bpf", 0, nullptr) != 0)
            QSKIP(qPrintable(QStringLiteral("no BPF file system can be mounted: %1")
                                 .arg(QString::fromLocal8Bit(strerror(errno)))));
        const std::string path = root + "/counts";
        // Set up as soon as the mount succeeds, so that a failing check further down also
        // unmounts. Guards run in reverse order: the descriptors opened later are closed first,
        // then this runs, and dir removes its folder last.
        const auto cleanup = qScopeGuard([&] {
            unlink(path.c_str());
            umount(root.c_str());
        });

        // More entries than one batch holds, so reading takes several calls.
        constexpr std::uint32_t kEntries = 600;
        // 600 entries need at least three calls, such as 256, 256 and 88; a call may also return
        // fewer than it was asked for.
        constexpr std::uint32_t kBatch = 256;
        const int cpus = bpf::possibleCpus();
        QVERIFY(cpus > 0);
        {
            const int made = createPerCpuHash(kEntries);
            QVERIFY2(made >= 0, strerror(errno));
            std::vector<std::uint64_t> values(static_cast<std::size_t>(cpus));
            for (std::uint64_t key = 1; key <= kEntries; ++key) {
                // Each CPU's value differs, so a mixed-up key or CPU slot shows in the sum. With 4
                // CPUs, key 2 holds 2000 to 2003, which add up to 8006.
                for (int cpu = 0; cpu < cpus; ++cpu)
                    values[static_cast<std::size_t>(cpu)] = key * 1000 + static_cast<std::uint64_t>(cpu);
                QCOMPARE(bpf::update(made, &key, values.data(), BPF_NOEXIST), 0);
            }
            // Pinning comes before closing: without the pin, close would drop the last reference
            // and the kernel would free the map.
            QVERIFY2(pin(made, path) == 0, strerror(errno));
            close(made);
        }
        const auto sumFor = [cpus](std::uint64_t key) {
            std::uint64_t sum = 0;
            for (int cpu = 0; cpu < cpus; ++cpu)
                sum += key * 1000 + static_cast<std::uint64_t>(cpu);
            return sum;
        };

        const int readOnly = bpf::openPinned(path.c_str(), false);
        QVERIFY2(readOnly >= 0, strerror(errno));
        const auto closeReadOnly = qScopeGuard([readOnly] { close(readOnly); });
        bpf_map_info info{};
        // Goes in as the room available and comes back as the number of bytes the kernel filled
        // in, which can be less on a kernel with a shorter structure.
        std::uint32_t length = sizeof info;
        QCOMPARE(bpf::mapInfo(readOnly, &info, &length), 0);
        QVERIFY(info.id != 0);
        QCOMPARE(info.type, std::uint32_t(BPF_MAP_TYPE_PERCPU_HASH));
        QCOMPARE(info.max_entries, kEntries);
        QVERIFY(length > 0 && length <= sizeof info);
        const std::uint64_t one = 1;
        std::vector<std::uint64_t> values(static_cast<std::size_t>(cpus));
        // Key 1 exists and BPF_ANY allows overwriting, so the descriptor's read-only mode is what
        // makes this fail. Had the zeros been written, the sum for key 1 would be wrong below.
        QCOMPARE(bpf::update(readOnly, &one, values.data(), BPF_ANY), -1);
        QCOMPARE(errno, EPERM);

        // In batches: every entry once, the last call ending with ENOENT and
        // the number of entries it still read.
        std::map<std::uint64_t, std::uint64_t> batched;
        std::vector<std::uint64_t> keys(kBatch);
        std::vector<std::uint64_t> batchValues(static_cast<std::size_t>(kBatch) *
                                               static_cast<std::size_t>(cpus));
        // The position between calls, opaque to the caller. The first call passes no position in;
        // later ones pass what the call before wrote here.
        std::uint64_t token = 0;
        bool first = true;
        int calls = 0;
        for (;;) {
            // Set anew for each call, because the call replaces it with the number of entries it
            // returned.
            std::uint32_t count = kBatch;
            const int result = bpf::lookupBatch(readOnly, first ? nullptr : &token, &token, keys.data(),
                                                batchValues.data(), &count);
            // Saved at once, before another call can change errno.
            const int error = result != 0 ? errno : 0;
            QVERIFY2(result == 0 || error == ENOENT, strerror(error));
            QVERIFY(count <= kBatch);
            ++calls;
            // The entries are taken before the check for ENOENT, or those of the last call would
            // be lost. Values lie CPU by CPU within each entry: with 4 CPUs, entry 2 has indexes 8
            // to 11.
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint64_t sum = 0;
                for (int cpu = 0; cpu < cpus; ++cpu)
                    sum += batchValues[static_cast<std::size_t>(i) * static_cast<std::size_t>(cpus) +
                                       static_cast<std::size_t>(cpu)];
                // emplace reports false for a key already present, so an entry returned twice
                // fails here.
                QVERIFY(batched.emplace(keys[i], sum).second);
            }
            if (error == ENOENT)
                break;
            first = false;
        }
        QVERIFY(calls >= 3);
        QCOMPARE(batched.size(), std::size_t(kEntries));
        for (const auto& [key, sum] : batched)
            QCOMPARE(sum, sumFor(key));

        // One key at a time, from the first key on.
        std::map<std::uint64_t, std::uint64_t> walked;
        std::uint64_t key = 0;
        std::uint64_t next = 0;
        const std::uint64_t* previous = nullptr;
        while (bpf::nextKey(readOnly, previous, &next) == 0) {
            // The key is copied so that previous does not point at next, which the following call
            // overwrites.
            key = next;
            previous = &key;
            QCOMPARE(bpf::lookup(readOnly, &key, values.data()), 0);
            std::uint64_t sum = 0;
            for (const std::uint64_t v : values)
                sum += v;
            walked.emplace(key, sum);
        }
        // The loop stops on any error; ENOENT tells the end of the map from a real failure.
        QCOMPARE(errno, ENOENT);
        QVERIFY(walked == batched);

        // Opened for writing: an entry removed is gone.
        const int writable = bpf::openPinned(path.c_str(), true);
        QVERIFY2(writable >= 0, strerror(errno));
        const auto closeWritable = qScopeGuard([writable] { close(writable); });
        // Removal comes last, since the comparisons above need all 600 entries. The other
        // descriptor sees it because both refer to the same map.
        QCOMPARE(bpf::remove(writable, &one), 0);
        QCOMPARE(bpf::lookup(readOnly, &one, values.data()), -1);
        QCOMPARE(errno, ENOENT);
        QCOMPARE(bpf::remove(writable, &one), -1);
        QCOMPARE(errno, ENOENT);
        QCOMPARE(bpf::openPinned((root + "/missing").c_str(), false), -1);
        QCOMPARE(errno, ENOENT);
    }
};

QTEST_GUILESS_MAIN(TestBpfMap)
#include "tst_bpfmap.moc"
