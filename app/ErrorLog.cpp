/*
 * Keeps the error log as a text file of dated lines and rewrites it whole for each new entry.
 * WriteErrorLog reads the old lines, drops those past the retention period, adds the new entry and
 * hands the bytes to replaceFile, which puts them in place through a scratch file and a rename.
 * The system call helpers throw a Failure carrying errno, and since the rename is the last step, a
 * failure before it leaves the old log in place.
 */
#include "ErrorLog.h"

#include "Clock.h"
#include "Error.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ft {

namespace {

const QString& newLogText()
{
    static const QString text = QStringLiteral("Nieuwe logfile aangemaakt");
    return text;
}

// A file descriptor that is closed on every way out.
class Fd
{
public:
    // Takes the result of open as it is: a failed open gives a negative number, which the
    // destructor skips.
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    // Closes now and reports the result (close can report a failed write).
    bool close()
    {
        const int fd = m_fd;
        // Cleared before the close, so the destructor cannot close the same number again after it
        // may have been given to another file.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The separator the locale puts between hours and minutes.
QString timeSeparator(const QLocale& locale)
{
    const QString strFormat = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype minutes = strFormat.indexOf(u'm');
    qsizetype start = minutes;
    // Walks back from the minutes to the nearest letter: in "HH.mm" the minutes start at 3, start
    // stops at 2, and the separator is ".".
    while (start > 0 && !strFormat.at(start - 1).isLetter()) {
        --start;
    }
    const QString strSeparator = strFormat.mid(start, minutes - start).remove(u'\'');
    return strSeparator.isEmpty() ? QStringLiteral(":") : strSeparator;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The date at the start of a line ("dd-MM-yyyy"), or an invalid date.
QDate lineDate(const QByteArray& line)
{
    // Ten characters are the exact length of the pattern. A shorter line or an impossible date
    // such as 31-02-2026 gives an invalid date, and the caller keeps that line.
    return QDate::fromString(QString::fromLatin1(line.left(10)), QStringLiteral("dd-MM-yyyy"));
}

QByteArray readAll(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        throw Failure::fromErrno(errno, QStringLiteral("Cannot read the error log %1").arg(path));
    }
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw Failure::fromErrno(errno, QStringLiteral("Cannot read the error log %1").arg(path));
        }
        // Zero bytes means the end of the file; a short read before that just goes round again.
        if (n == 0) {
            return data;
        }
        data.append(buffer, n);
    }
}

void writeAll(int fd, const QByteArray& data, const QString& path)
{
    // One write may take only part of the data: if 4096 of 10000 bytes are taken, the next call
    // starts at 4096 with 5904 left.
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw Failure::fromErrno(errno, QStringLiteral("Cannot write %1").arg(path));
        }
        done += n;
    }
}

// Writes data to scratch, flushes it to disk and renames it over target. On
// any failure the scratch file is removed and target is left as it was.
void replaceFile(const QString& scratch, const QString& target, const QByteArray& data)
{
    const QByteArray scratchName = QFile::encodeName(scratch);
    const QByteArray targetName = QFile::encodeName(target);
    try {
        Fd fd(::open(scratchName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (fd.get() < 0) {
            throw Failure::fromErrno(errno, QStringLiteral("Cannot create %1").arg(scratch));
        }
        writeAll(fd.get(), data, scratch);
        // The data must be on disk before the rename, or a crash could leave the log's name on an
        // incomplete file. The close is checked too, as it can still report a failed write.
        if (::fsync(fd.get()) != 0 || !fd.close()) {
            throw Failure::fromErrno(errno, QStringLiteral("Cannot write %1").arg(scratch));
        }
        if (std::rename(scratchName.constData(), targetName.constData()) != 0) {
            throw Failure::fromErrno(errno, QStringLiteral("Cannot replace %1").arg(target));
        }
    } catch (const Failure&) {
        // unlink can change errno, so the value of the first failure is put back for whoever
        // catches it.
        const int saved = errno;
        ::unlink(scratchName.constData());
        errno = saved;
        throw;
    }
}

} // namespace

ErrorLog::ErrorLog(QString folder, const Clock& clock, int retentionMonths, QLocale locale)
    : m_folder(std::move(folder)), m_clock(clock), m_retentionMonths(retentionMonths),
      m_locale(std::move(locale))
{
    // An empty folder stays empty, which makes the paths relative to the working directory; a
    // slash here would point them at the root.
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/')) {
        m_folder += u'/';
    }
}

QString ErrorLog::path() const
{
    return m_folder + QStringLiteral("bandwidth.log");
}

QString ErrorLog::scratchPath() const
{
    // In the same folder as the log, because rename cannot move a file to another file system.
    return m_folder + QStringLiteral("tmp.log");
}

QString ErrorLog::stamp(const QDateTime& datWhen) const
{
    const QString strSeparator = timeSeparator(m_locale);
    const QTime time = datWhen.time();
    // The date pattern must stay the one lineDate parses, or old entries would never expire. Only
    // the time separator follows the locale, as in "07-03-2026 14.05.09".
    return datWhen.date().toString(QStringLiteral("dd-MM-yyyy")) + u' ' + twoDigits(time.hour()) +
           strSeparator + twoDigits(time.minute()) + strSeparator + twoDigits(time.second());
}

void ErrorLog::WriteErrorLog(const QString& strText, std::int32_t lngCode)
{
    const QDateTime datNow = m_clock.now();
    // With one month of retention on 31-03-2026 the cutoff is 28-02-2026, since addMonths falls
    // back to the last day of a shorter month.
    const QDate datCutoff = datNow.date().addMonths(-m_retentionMonths);
    const auto line = [&](std::int32_t code, QString text) {
        // One entry is one line, whatever the description holds.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
        return (stamp(datNow) + QStringLiteral(" - ") + QString::number(code) + QStringLiteral(" - ") + text)
            .toUtf8();
    };

    QList<QByteArray> oldLines;
    if (QFile::exists(path())) {
        // An existing log that cannot be read throws here, before anything is written, so it is
        // not replaced by a nearly empty one.
        oldLines = readAll(path()).split('\n');
    } else {
        oldLines.append(line(CodeNewLog, newLogText()));
    }

    QByteArray data;
    for (QByteArray& oldLine : oldLines) {
        // The line end is taken off here and CR LF added below, so lines that ended in a bare LF
        // come out with CR LF as well.
        if (oldLine.endsWith('\r')) {
            oldLine.chop(1);
        }
        // Also drops the empty piece that split leaves after the final line end.
        if (oldLine.trimmed().isEmpty()) {
            continue;
        }
        // A line without a date at its start is not ours to judge: keep it.
        const QDate datLine = lineDate(oldLine);
        // The cutoff day itself goes: with a cutoff of 28-02-2026, an entry of that day is dropped
        // and one of 01-03-2026 stays.
        if (datLine.isValid() && datLine <= datCutoff) {
            continue;
        }
        data.append(oldLine).append("\r\n");
    }
    // Added after the filter, so the new entry is written whatever the retention is.
    data.append(line(lngCode, strText)).append("\r\n");

    replaceFile(scratchPath(), path(), data);
}

} // namespace ft
