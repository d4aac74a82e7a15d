// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ft {

// A file descriptor that is closed on every way out.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    // Closes now and reports the result: close can be the first to report a
    // failed write. On failure errno says why.
    bool close();

private:
    int m_fd = -1;
};

// How a file was found when it was read.
struct FileRead
{
    enum class State
    {
        Absent, // no file of that name
        Failed, // there, but not a regular file or not readable: see error
        Read
    };
    State state = State::Absent;
    QByteArray data;
    int error = 0;       // errno of the failure; EISDIR for a folder, EINVAL for another non-file
    QString description; // what went wrong, for a message
};

// Reads a whole regular file. The file is opened without blocking and checked
// to be a regular file before a byte is read, so a FIFO, a device or a folder
// of that name is a failure instead of a read that never returns.
// With tailBytes set, only the last tailBytes of the file are read.
FileRead readRegularFile(const QString& path, std::optional<qint64> tailBytes = std::nullopt);

// Whether a file that a library is about to open by name (a database) is
// safe to open: the library would block for good on a FIFO, read a device,
// or turn whatever file a planted link points to into its own. Checked the
// way readRegularFile checks, without blocking and before the library sees
// the name.
struct FileCheck
{
    bool exists = false; // false: nothing of that name, the library may create it
    bool link = false;   // the name is a symbolic link (to an acceptable file)
    QString refusal;     // why the file must not be opened; empty when it may be
};
// A regular file, or a symbolic link to a regular file whose first bytes are
// magic (a file that already is what the caller keeps; an empty or foreign
// file elsewhere is refused). Anything else of that name is refused.
FileCheck checkOpenableFile(const QString& path, const QByteArray& magic);

// Replaces the file at path with data so that the file on disk is always
// either the old or the new one, whatever fails or however the program ends:
// the data goes to a new file in the same folder (created exclusively, never
// through a link), each write, the sync and the close are checked, then the
// new file is renamed over the old one and the folder is synced so that the
// rename itself survives a power cut. On any failure the new file is removed,
// the old one is left byte for byte, and the result is the errno of the
// failure (0 on success); whyNot then says what went wrong.
//
// A path that is a symbolic link has the file it points to replaced, as an
// editor would do. The new file takes the old one's permissions.
//
// scratchName names the new file (in the same folder); by default it gets a
// fresh name of the form "<name>.ftnew-XXXXXX". A fixed scratch name that
// already exists is removed first only when it is a regular file of this user
// that nothing else links to (a leftover of an interrupted write); anything
// else there (a link, a FIFO, another user's file) is left alone and the
// write fails.
int writeFileAtomically(const QString& path, const QByteArray& data, QString* whyNot = nullptr,
                        const QString& scratchName = QString());

// Removes the new files that writes into folder left behind when the program
// was killed before their rename. Only regular files of this user whose names
// have the writer's own form are removed. Returns how many were removed.
int removeLeftoverScratchFiles(const QString& folder);

// True when name has the form of the writer's own new files.
bool isScratchFileName(const QString& name);

} // namespace ft
