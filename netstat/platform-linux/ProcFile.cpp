#include "ProcFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace ft::proc {

namespace {

class UniqueFd
{
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

int readFile(const char* path, std::string& text)
{
    text.clear();
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    std::size_t used = 0;
    if (text.capacity() < 4096)
        text.reserve(4096);
    for (;;) {
        if (used == text.size())
            text.resize(std::max<std::size_t>(text.capacity(), used + 4096));
        const ssize_t got = ::read(fd.get(), text.data() + used, text.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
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

bool parseU32(std::string_view token, std::uint32_t& value)
{
    if (token.empty())
        return false;
    const char* first = token.data();
    const char* last = token.data() + token.size();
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
    value = static_cast<std::uint32_t>(number);
    return true;
}

} // namespace ft::proc
