// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ft {

// The result of close is dropped here; a writer that needs it calls close() first, which leaves
// nothing for the destructor.
UniqueFd::~UniqueFd()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // Without this test, assigning an object to itself would close its descriptor and then keep
    // the closed number.
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.release();
    }
    return *this;
}

int UniqueFd::release()
{
    // Ownership passes to the caller, who must close the descriptor; the -1 left behind keeps the
    // destructor from closing it too.
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool UniqueFd::close()
{
    // The descriptor is given up before it is closed, so the destructor cannot close the same
    // number again after it has been reused. An object holding none reports success.
    const int fd = release();
    // Linux releases the descriptor even when close reports EINTR, so it is
    // never retried.
    return fd < 0 || ::close(fd) == 0;
}

namespace {

// writeFileAtomically puts a dot before this mark and six characters after it. isScratchFileName
// spells the same form out itself, so the two must change together.
const QLatin1StringView kScratchMark("ftnew-");

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder part and the name part of a path.
std::pair<QString, QString> splitPath(const QString& path)
{
    // "a.ini" gives "." and "a.ini", "/a.ini" gives "/" and "a.ini", and "/x/a.ini" gives "/x" and
    // "a.ini".
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        return {QStringLiteral("."), path};
    }
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

QString randomSuffix()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i) {
        // sizeof counts the terminating zero too, 63 in all, so the bound is 62 and the index runs
        // from 0 to 61.
        suffix += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    }
    return suffix;
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    // write may take only part of the data: if it takes 4 of 10 bytes, the next call starts at
    // byte 4 with 6 left. Empty data succeeds without a call.
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        // A return of 0 sets no errno, so one is set here for the caller to report; going round
        // again could loop forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// Removes a fixed-name scratch file left by an interrupted write, but only
// when it is plainly ours; otherwise reports why it stays.
bool clearFixedScratch(const QByteArray& scratch, QString& why)
{
    struct stat st
    {
    };
    // lstat looks at the name itself, so a symbolic link is seen as a link and fails the regular
    // file test below.
    if (::lstat(scratch.constData(), &st) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        why = errnoText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        // The caller reads errno after a false result, so a refusal that comes from no system call
        // has to set it.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
        why = QStringLiteral("it exists and is not a file this program left behind, so it is left alone");
        return false;
    }
    // ENOENT here means the file went away after the lstat, which is the result wanted.
    if (::unlink(scratch.constData()) != 0 && errno != ENOENT) {
        why = errnoText(errno);
        return false;
    }
    return true;
}

// Where a write to path really goes: the file a symbolic link points to, or
// path itself.
QString resolvedTarget(const QString& path)
{
    // rename replaces a link itself, not the file behind it, so the link has to be followed before
    // the folder and names are worked out.
    const QFileInfo info(path);
    if (!info.isSymLink()) {
        return path;
    }
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
}

} // namespace

FileCheck checkOpenableFile(const QString& path, const QByteArray& magic)
{
    FileCheck check;
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::lstat(name.constData(), &st) != 0) {
        // Only ENOENT counts as absent. Any other failure, such as a folder that may not be
        // searched, is reported as existing with a refusal, so the caller does not take the name
        // as free.
        if (errno != ENOENT) {
            check.exists = true;
            check.refusal = errnoText(errno);
        }
        return check;
    }
    check.exists = true;
    check.link = S_ISLNK(st.st_mode);
    const auto kindOf = [](mode_t mode) {
        if (S_ISDIR(mode))
            return QStringLiteral("it is a folder, not a file");
        if (S_ISFIFO(mode))
            return QStringLiteral("it is a FIFO, not a file");
        if (S_ISCHR(mode) || S_ISBLK(mode))
            return QStringLiteral("it is a device, not a file");
        if (S_ISSOCK(mode))
            return QStringLiteral("it is a socket, not a file");
        return QStringLiteral("it is not a regular file");
    };
    // A plain regular file passes by its type alone: its first bytes are not compared with magic,
    // so an empty one is accepted. Only links go on to the content check.
    if (!check.link) {
        if (!S_ISREG(st.st_mode))
            check.refusal = kindOf(st.st_mode);
        return check;
    }
    // A link: opened without blocking, so a link to a FIFO cannot hang here
    // either, then checked for what it points to.
    UniqueFd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        check.refusal =
            errno == ENOENT ? QStringLiteral("it is a link to a file that does not exist") : errnoText(errno);
        return check;
    }
    // This fills st again from the open descriptor, so the type tested belongs to the very file
    // whose bytes are read below.
    if (::fstat(fd.get(), &st) != 0) {
        check.refusal = errnoText(errno);
        return check;
    }
    if (!S_ISREG(st.st_mode)) {
        check.refusal = QStringLiteral("it is a link to something that is not a file");
        return check;
    }
    QByteArray head(magic.size(), '\0');
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd.get(), head.data() + got, static_cast<size_t>(head.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    // A target shorter than magic ends the loop early: 10 bytes against a magic of 16 leave got at
    // 10, and the link is refused.
    if (got != magic.size() || head != magic) {
        const QString target = QFileInfo(path).symLinkTarget();
        check.refusal = QStringLiteral("it is a link to %1, which is not one of this program's files")
                            .arg(target.isEmpty() ? QStringLiteral("another file") : target);
    }
    return check;
}

FileRead readRegularFile(const QString& path, std::optional<qint64> tailBytes)
{
    FileRead result;
    const QByteArray name = QFile::encodeName(path);
    // Every failure goes through here, and data is cleared so that a caller never gets half a
    // file.
    const auto fail = [&](int error, const QString& what) {
        result.state = FileRead::State::Failed;
        result.error = error;
        result.description = QStringLiteral("Cannot read %1: %2").arg(path, what);
        result.data.clear();
        return result;
    };

    UniqueFd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        // The result still has its initial state, Absent, so a missing file is no failure. A link
        // whose target is missing ends here too.
        if (errno == ENOENT) {
            return result;
        }
        const int error = errno;
        return fail(error, errnoText(error));
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0) {
        const int error = errno;
        return fail(error, errnoText(error));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, QStringLiteral("it is not a regular file"));
    }
    off_t offset = 0;
    // A file of 100 bytes with tailBytes 30 is read from offset 70; one of 30 bytes or fewer is
    // read whole.
    if (tailBytes && st.st_size > *tailBytes) {
        offset = st.st_size - *tailBytes;
    }
    // Read straight into a buffer of the size the file has, then on to the
    // end in case it grew meanwhile.
    qsizetype filled = 0;
    result.data = QByteArray(static_cast<qsizetype>(st.st_size - offset), Qt::Uninitialized);
    for (;;) {
        // A full buffer must grow before the next read, because asking for 0 bytes returns 0 and
        // would look like the end. For 1000 bytes, the first read fills the buffer, it grows to
        // 66536, the next read returns 0 and truncate cuts it back to 1000. A file that grows
        // meanwhile can give more than tailBytes.
        if (filled == result.data.size()) {
            result.data.resize(filled + 65536);
        }
        const ssize_t n = ::pread(fd.get(), result.data.data() + filled,
                                  static_cast<size_t>(result.data.size() - filled), offset + filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            return fail(error, errnoText(error));
        }
        if (n == 0) {
            break;
        }
        filled += n;
    }
    result.data.truncate(filled);
    result.state = FileRead::State::Read;
    return result;
}

bool isScratchFileName(const QString& name)
{
    // "<name>.ftnew-" and six letters or digits, the name one line.
    static const QLatin1StringView mark(".ftnew-");
    constexpr qsizetype kTagLength = 6;
    // "a.ini.ftnew-Ab12Cd" has 18 characters, so the mark must start at 18 - 6 - 7 = 5, after
    // "a.ini". A result below 1 means the text is too short or has no name before the mark.
    const qsizetype markAt = name.size() - kTagLength - mark.size();
    if (markAt < 1 || QStringView(name).mid(markAt, mark.size()) != mark ||
        QStringView(name).left(markAt).contains(u'\n')) {
        return false;
    }
    return std::all_of(name.cend() - kTagLength, name.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

int writeFileAtomically(const QString& path, const QByteArray& data, QString* whyNot,
                        const QString& scratchName)
{
    const QString target = resolvedTarget(path);
    const auto [folder, fileName] = splitPath(target);
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray folderName = QFile::encodeName(folder);

    QString why;
    QByteArray scratch;
    UniqueFd fd;
    // Removes the new file only while fd is open, which proves that this call created it; steps
    // after the close must unlink it themselves. An error of 0 becomes EIO because 0 means success
    // to the caller.
    const auto failed = [&](int error, const QString& what) {
        if (!scratch.isEmpty() && fd.valid()) {
            ::unlink(scratch.constData());
        }
        if (whyNot) {
            *whyNot = QStringLiteral("Cannot write %1: %2").arg(path, what);
        }
        return error == 0 ? EIO : error;
    };

    // Flags for every new file: created here and now, never through a link,
    // not inherited by programs this one starts.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (!scratchName.isEmpty()) {
        // The new file shares the target's folder because rename works only within one file
        // system.
        scratch = QFile::encodeName(folder + u'/' + scratchName);
        if (!clearFixedScratch(scratch, why)) {
            const int error = errno;
            scratch.clear();
            return failed(error, QStringLiteral("%1 %2").arg(scratchName, why));
        }
        fd = UniqueFd(::open(scratch.constData(), kFlags, 0666));
    } else {
        // Only a name already taken (EEXIST) is worth another random suffix; any other error would
        // come back each time. After 100 taken names the write fails with EEXIST.
        for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
            scratch = QFile::encodeName(folder + u'/' + fileName + u'.' + kScratchMark + randomSuffix());
            fd = UniqueFd(::open(scratch.constData(), kFlags, 0666));
            if (!fd.valid() && errno != EEXIST) {
                break;
            }
        }
    }
    if (!fd.valid()) {
        const int error = errno;
        return failed(error, errnoText(error));
    }

    // The new file keeps the permissions of the one it replaces, so a
    // settings file the user made private stays private.
    struct stat old
    {
    };
    // The mode is set while the new file is still empty, before any data goes in. When there is no
    // old file, the new one keeps 0666 less the umask.
    if (::stat(targetName.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd.get(), old.st_mode & 07777);
    }

    if (!writeAll(fd.get(), data)) {
        // errno is saved first, since the unlink inside failed can overwrite it.
        const int error = errno;
        return failed(error, errnoText(error));
    }
    // The data must be on disk before the rename; otherwise a power cut could leave the new name
    // on a file whose contents were never stored.
    if (::fdatasync(fd.get()) != 0) {
        const int error = errno;
        return failed(error,
                      QStringLiteral("the data could not be synced to disk: %1").arg(errnoText(error)));
    }
    struct stat written
    {
    };
    // Device and inode number are taken while the descriptor is open, and identify the file when
    // its name is checked after the close.
    if (::fstat(fd.get(), &written) != 0) {
        const int error = errno;
        return failed(error, errnoText(error));
    }
    // fd is empty after this call even when it fails, so failed would not remove the new file and
    // it is unlinked here.
    if (!fd.close()) {
        const int error = errno;
        ::unlink(scratch.constData());
        return failed(error, errnoText(error));
    }
    // The name must still be the file just written: a link put in its place
    // meanwhile would otherwise be renamed over the target.
    struct stat named
    {
    };
    // Nothing is unlinked on this path, because whatever now has the name may not be the file
    // written here.
    if (::lstat(scratch.constData(), &named) != 0 || named.st_dev != written.st_dev ||
        named.st_ino != written.st_ino) {
        return failed(EEXIST, QStringLiteral("its new copy was replaced while it was written"));
    }
    if (std::rename(scratch.constData(), targetName.constData()) != 0) {
        const int error = errno;
        ::unlink(scratch.constData());
        return failed(error, errnoText(error));
    }

    // From here on the target already has the new data. An error now says only that the rename may
    // not survive a power cut, not that the old file is back.
    UniqueFd dir(::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A file system that cannot sync a folder (EINVAL) keeps no journal to
    // sync; every other failure means the rename may not be on disk yet.
    if (!dir.valid() || (::fsync(dir.get()) != 0 && errno != EINVAL)) {
        const int error = errno;
        scratch.clear();
        return failed(error,
                      QStringLiteral("the folder could not be synced to disk: %1").arg(errnoText(error)));
    }
    return 0;
}

// A live write's new file looks just like a leftover, so this must not run while a write into the
// folder is under way. Files with a fixed scratch name of another form are left for
// clearFixedScratch.
int removeLeftoverScratchFiles(const QString& folder)
{
    int removed = 0;
    const QByteArray folderName = QFile::encodeName(folder);
    DIR* dir = ::opendir(folderName.constData());
    if (!dir) {
        return 0;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isScratchFileName(name)) {
            continue;
        }
        struct stat st
        {
        };
        // Looking up the entry through the open folder keeps this check and the unlink in the same
        // folder even if its path is renamed. A link is examined itself and so skipped.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        // An entry that cannot be removed is passed over and not counted, so the result may be
        // lower than the number of leftovers.
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace ft
