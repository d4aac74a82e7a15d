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
// Callers that ask several times in a row for parts of the same file (the
// four protocol queries of one refresh) may accept text that is at most
// reuseFor old: they then all see the counters of one moment, and the kernel
// generates the text once.
class ProcFile
{
public:
    explicit ProcFile(std::string path) : m_path(std::move(path)) {}

    // Points text at the file's contents. Returns 0 or an errno value (text
    // is empty then).
    int read(std::string_view& text, std::chrono::nanoseconds reuseFor = {});

private:
    std::string m_path;
    UniqueFd m_fd;
    std::string m_text;
    std::chrono::steady_clock::time_point m_readAt;
    bool m_valid = false;
};

// The value of a whole decimal number, the low 32 bits of anything wider,
// with the 32 bits of two's complement for a negative one. Returns false
// when token is not a number.
bool parseU32(std::string_view token, std::uint32_t& value);

} // namespace ft::proc
