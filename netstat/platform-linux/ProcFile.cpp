// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProcFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace ft::proc {

namespace {

// Reads from offset 0 to the end into text. Returns 0 or an errno value.
int readFrom(int fd, std::string& text)
{
    std::size_t used = 0;
    if (text.capacity() < 4096)
        text.reserve(4096);
    // The string is stretched to its full capacity so pread can write straight into it; the resize
    // after the loop cuts it back to the bytes really read.
    text.resize(text.capacity());
    for (;;) {
        // Growing before the read keeps the requested length above zero, since a zero-length read
        // returns 0 and would pass for the end of the file. A 5000-byte file that fills 4096 bytes
        // goes on in 8192.
        if (used == text.size())
            text.resize(text.size() * 2);
        const ssize_t got = ::pread(fd, text.data() + used, text.size() - used, static_cast<off_t>(used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because later calls may change errno.
            const int error = errno;
            text.clear();
            return error;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    text.resize(used);
    return 0;
}

} // namespace

void UniqueFd::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int readFile(const char* path, std::string& text)
{
    text.clear();
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
        return errno;
    return readFrom(fd.get(), text);
}

int ProcFile::read(std::string_view& text, unsigned reader, std::chrono::nanoseconds reuseFor)
{
    const auto now = std::chrono::steady_clock::now();
    // With bits 1 and 2 reading in turn inside reuseFor, 2 gets the text 1 fetched, and 1 asking
    // again forces a new read. Reader 0 and a zero reuseFor never reuse.
    if (m_valid && reader != 0 && !(m_readers & reader) && now - m_readAt < reuseFor) {
        m_readers |= reader;
        text = m_text;
        return 0;
    }
    // Cleared before m_text is overwritten, so a failed read cannot be handed out later. Views
    // returned earlier point into m_text and must not be used past this call.
    m_valid = false;
    text = {};
    if (!m_fd.isOpen()) {
        m_fd = UniqueFd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!m_fd.isOpen())
            return errno;
    }
    const int status = readFrom(m_fd.get(), m_text);
    if (status != 0) {
        m_fd.reset(); // open afresh next time
        return status;
    }
    m_valid = true;
    m_readAt = now;
    // Assigned, not added: nobody else has had this new reading.
    m_readers = reader;
    text = m_text;
    return 0;
}

bool parseU32(std::string_view token, std::uint32_t& value)
{
    if (token.empty())
        return false;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // The unsigned from_chars rejects a minus sign, so negatives are parsed signed: -1 becomes
    // 4294967295.
    if (*first == '-') {
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(first, last, number);
        if (error != std::errc() || end != last)
            return false;
        value = static_cast<std::uint32_t>(number);
        return true;
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last)
        return false;
    // 4294967297 is stored as 1; a number beyond 64 bits has already failed above.
    value = static_cast<std::uint32_t>(number);
    return true;
}

} // namespace ft::proc
