// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What every fuzz target shares: a check that stops the run with a message,
// a scratch folder in memory for the parsers that read real files, and a way
// to cut one input into several fields.

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// A broken invariant is a finding: say which and stop, so libFuzzer saves the
// input as a crash.
#define FT_FUZZ_CHECK(condition, ...)                                                                        \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fputc('\n', stderr);                                                                        \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace ft::fuzz {

// A folder of this process, in memory when /dev/shm is there (the targets
// write a file for every input), removed when the process ends.
inline const QString& scratchFolder()
{
    static const QString folder = [] {
        const char* base = std::getenv("FT_FUZZ_SCRATCH");
        std::string pattern = base ? base : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        pattern += "/flowtally-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] { QDir(QString::fromStdString(removeAtExit)).removeRecursively(); });
        return QString::fromStdString(pattern);
    }();
    return folder;
}

// Writes bytes as the whole file, without any of the project's own code.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FT_FUZZ_CHECK(fd >= 0, "cannot create %s", name.constData());
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        FT_FUZZ_CHECK(n > 0, "cannot write %s", name.constData());
        done += n;
    }
    ::close(fd);
}

// The whole file, or a null array when it cannot be opened.
inline QByteArray readFile(const QString& path)
{
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes(0, '\0');
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        FT_FUZZ_CHECK(n >= 0, "cannot read %s", name.constData());
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

// Cuts data at the first count separators (0x1f, the unit separator, which
// text files hardly hold) into count fields and the rest. Missing fields are
// empty, so every input gives a usable set.
inline QByteArrayList splitFields(const QByteArray& data, int count)
{
    QByteArrayList fields;
    qsizetype pos = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype sep = data.indexOf('\x1f', pos);
        if (sep < 0) {
            fields.append(data.mid(pos));
            pos = data.size();
            continue;
        }
        fields.append(data.mid(pos, sep - pos));
        pos = sep + 1;
    }
    fields.append(data.mid(pos));
    return fields;
}

} // namespace ft::fuzz
