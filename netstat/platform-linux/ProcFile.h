// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace ft::proc {

// An open file descriptor that closes itself.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset();

private:
    int m_fd = -1;
};

// Reads a whole small file (a /proc or /sys entry) into text, reusing text's
// storage. Returns 0 or the errno value of the failure; text is empty then.
int readFile(const char* path, std::string& text);

// A /proc file read again and again. The file stays open, and each read asks
// the kernel for fresh contents from offset 0: that saves the path lookup,
// which costs more than generating the text. Like a netlink socket, the open
// file keeps showing the network namespace it was opened in.
//
// The four protocol queries of one refresh each need a part of the same
// file. A reader names itself with a bit (reader); a reading younger than
// reuseFor that this reader has not had yet is handed out again, so one
// refresh generates the text once and its queries report one moment. A
// reader asking a second time always gets a fresh reading.
class ProcFile
{
public:
    explicit ProcFile(std::string path) : m_path(std::move(path)) {}

    // Points text at the file's contents. Returns 0 or an errno value (text
    // is empty then).
    int read(std::string_view& text, unsigned reader = 0, std::chrono::nanoseconds reuseFor = {});

private:
    std::string m_path;
    UniqueFd m_fd;
    std::string m_text;
    std::chrono::steady_clock::time_point m_readAt;
    bool m_valid = false;
    unsigned m_readers = 0; // readers that had the current reading
};

// The value of a whole decimal number, the low 32 bits of anything wider,
// with the 32 bits of two's complement for a negative one. Returns false
// when token is not a number.
bool parseU32(std::string_view token, std::uint32_t& value);

} // namespace ft::proc
