// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BpfMap.h"

#include "ProcFile.h"

#include <linux/bpf.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace ft::bpf {

namespace {

// Turns each map operation into one bpf(2) call by filling a zeroed bpf_attr and handing it to
// call(). Pointers travel in it as 64-bit integers, so the compiler checks neither type nor size,
// and buffers must match the map's key and value sizes. The CPU list parser at the end gives the
// count needed to size the values of per-CPU maps.
std::uint64_t address(const void* p)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The attributes are zeroed whole: the kernel refuses fields it does not use
// for a command unless they are zero.
int call(bpf_cmd command, bpf_attr& attr)
{
    const long result = syscall(__NR_bpf, command, &attr, sizeof attr);
    return static_cast<int>(result);
}

// For a lookup the kernel writes through value despite the const, so that buffer must be writable.
int mapElement(bpf_cmd command, int fd, const void* key, const void* value, std::uint64_t flags)
{
    bpf_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.map_fd = static_cast<std::uint32_t>(fd);
    attr.key = address(key);
    attr.value = address(value);
    attr.flags = flags;
    return call(command, attr);
}

} // namespace

int openPinned(const char* path, bool writable)
{
    bpf_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.pathname = address(path);
    // A descriptor opened with BPF_F_RDONLY cannot be used for update() or remove().
    attr.file_flags = writable ? 0U : static_cast<std::uint32_t>(BPF_F_RDONLY);
    return call(BPF_OBJ_GET, attr);
}

int mapInfo(int fd, bpf_map_info* info, std::uint32_t* length)
{
    bpf_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.info.bpf_fd = static_cast<std::uint32_t>(fd);
    attr.info.info_len = *length;
    attr.info.info = address(info);
    const int result = call(BPF_OBJ_GET_INFO_BY_FD, attr);
    // On failure the caller's length stays as it was.
    if (result == 0)
        *length = attr.info.info_len;
    return result;
}

int lookup(int fd, const void* key, void* value)
{
    return mapElement(BPF_MAP_LOOKUP_ELEM, fd, key, value, 0);
}

int update(int fd, const void* key, const void* value, std::uint64_t flags)
{
    return mapElement(BPF_MAP_UPDATE_ELEM, fd, key, value, flags);
}

int remove(int fd, const void* key)
{
    // The null value becomes address 0, which keeps the unused field zero.
    return mapElement(BPF_MAP_DELETE_ELEM, fd, key, nullptr, 0);
}

int nextKey(int fd, const void* key, void* next)
{
    bpf_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.map_fd = static_cast<std::uint32_t>(fd);
    attr.key = address(key);
    attr.next_key = address(next);
    return call(BPF_MAP_GET_NEXT_KEY, attr);
}

int lookupBatch(int fd, const void* inBatch, void* outBatch, void* keys, void* values, std::uint32_t* count)
{
    bpf_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.batch.map_fd = static_cast<std::uint32_t>(fd);
    attr.batch.in_batch = address(inBatch);
    attr.batch.out_batch = address(outBatch);
    attr.batch.keys = address(keys);
    attr.batch.values = address(values);
    // Going in, this is the room in keys and values, counted in entries and not bytes.
    attr.batch.count = *count;
    const int result = call(BPF_MAP_LOOKUP_BATCH, attr);
    const int error = errno;
    *count = attr.batch.count;
    // errno is saved right after the call and put back last, so a caller testing for ENOENT sees
    // the system call's own error.
    errno = error;
    return result;
}

std::optional<int> countCpuList(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    // Takes a number off the front of text, and fails without consuming anything when there is
    // none or it does not fit an int.
    const auto number = [&text](int& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end == text.data())
            return false;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        return true;
    };
    int count = 0;
    // Starting at -1 lets CPU 0 through, while a negative number, which from_chars accepts, fails
    // the rising order test.
    int previous = -1;
    for (;;) {
        int first = 0;
        if (!number(first) || first <= previous)
            return std::nullopt;
        int last = first;
        if (!text.empty() && text.front() == '-') {
            text.remove_prefix(1);
            if (!number(last) || last < first)
                return std::nullopt;
        }
        // Both ends count: "0-1,4-7" adds 2, then 4, and returns 6.
        count += last - first + 1;
        previous = last;
        if (text.empty())
            return count;
        if (text.front() != ',')
            return std::nullopt;
        // A number must follow the comma, so "0-3," is refused on the next pass.
        text.remove_prefix(1);
    }
}

int possibleCpus()
{
    // The static is initialised once, even with several threads calling, and a failure is kept
    // too: after a -1 the file is not tried again.
    static const int cpus = [] {
        std::string text;
        if (proc::readFile("/sys/devices/system/cpu/possible", text) != 0)
            return -1;
        return countCpuList(text).value_or(-1);
    }();
    return cpus;
}

} // namespace ft::bpf
