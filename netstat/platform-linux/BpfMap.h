// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct bpf_map_info;

// The few map calls of the bpf(2) system call that a reader of pinned maps
// needs, without a BPF library. Each returns what the system call does: 0
// (or a new descriptor) on success, -1 with errno set on failure.
namespace ft::bpf {

// Opens the object pinned at path; read-only unless writable.
int openPinned(const char* path, bool writable);
// The map's kernel-wide identity and shape; *length is the size of *info on
// entry and the size the kernel filled in on return.
int mapInfo(int fd, bpf_map_info* info, std::uint32_t* length);
int lookup(int fd, const void* key, void* value);
int update(int fd, const void* key, const void* value, std::uint64_t flags);
int remove(int fd, const void* key);
// The key after key, or the first key when key is null; ENOENT past the last.
int nextKey(int fd, const void* key, void* next);
// Up to *count entries from where inBatch left off (from the start when it is
// null); outBatch receives where the next call starts. *count is set to the
// number of entries read, also when the call fails with ENOENT at the end of
// the map.
int lookupBatch(int fd, const void* inBatch, void* outBatch, void* keys, void* values, std::uint32_t* count);

// The number of CPUs in a list such as /sys/devices/system/cpu/possible
// holds ("0-3,5\n" is 5), or nothing when the text is not such a list (its
// ranges in rising order, as the kernel writes them).
std::optional<int> countCpuList(std::string_view text);
// The number of possible CPUs, which is how many values a per-CPU map holds
// for each key; read once. -1 when it cannot be read.
int possibleCpus();

} // namespace ft::bpf
