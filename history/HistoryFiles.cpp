// The history's rotated files: their names, which of them are there, and the time of a file's last line.
#include "history/HistoryFiles.h"
#include "history/HistoryLog.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

constexpr qint64 TailBytes = qint64(64) * 1024;

} // namespace

QString RotatedHistoryPath(const QString &path, int number)
{
    return path + QLatin1Char('.') + QString::number(number);
}

int HighestRotatedHistory(const QString &path)
{
    for (int number = MaxRotatedHistories; number >= 1; --number) {
        struct stat status
        {};
        if (::lstat(QFile::encodeName(RotatedHistoryPath(path, number)).constData(), &status) == 0)
            return number;
    }
    return 0;
}

QStringList HistoryFilePaths(const QString &path)
{
    QStringList paths;
    for (int number = HighestRotatedHistory(path); number >= 1; --number)
        paths << RotatedHistoryPath(path, number);
    paths << path;
    return paths;
}

QDateTime NewestLineTime(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat status
    {};
    QByteArray tail;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const qint64 size = qint64(status.st_size);
        const qint64 from = size > TailBytes ? size - TailBytes : 0;
        tail.resize(size - from);
        const ssize_t got = ::pread(fd, tail.data(), size_t(tail.size()), from);
        tail.truncate(got > 0 ? qsizetype(got) : 0);
    }
    ::close(fd);
    // The newest of them rather than the last: a repeated warning's count line carries the time the
    // warning last came, which may be older than the lines written before it.
    QDateTime newest;
    qsizetype start = 0;
    while (start < tail.size()) {
        qsizetype end = tail.indexOf('\n', start);
        if (end < 0)
            end = tail.size();
        const std::optional<HistoryEntry> entry =
            ParseHistoryLine(QByteArrayView(tail).sliced(start, end - start));
        if (entry && (!newest.isValid() || entry->time > newest))
            newest = entry->time;
        start = end + 1;
    }
    return newest;
}

} // namespace sorvane
