// Reading history.jsonl and its rotated files back: line starts only, and what changed since.
#include "history/HistoryReader.h"
#include "history/HistoryFiles.h"
#include "history/HistoryLog.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

QString Unreadable(const QString &path, const QString &why)
{
    return QStringLiteral("无法读取 %1：%2").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

HistoryReader::HistoryReader(QString path)
    : m_path(std::move(path))
{}

HistoryReader::Identity HistoryReader::Stat(const QString &path)
{
    Identity identity;
    struct stat status
    {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return identity;
    identity.kind = S_ISREG(status.st_mode) ? Kind::Regular : Kind::Other;
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
    identity.size = qint64(status.st_size);
    return identity;
}

// Opened without blocking and read only when regular: a FIFO at the path would otherwise hold the
// reader until something writes to it.
QByteArray HistoryReader::ReadRegular(const QString &path, qint64 offset, Identity *identity,
                                      QString *problem)
{
    problem->clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        *identity = Stat(path);
        if (identity->kind == Kind::Other)
            *problem = Unreadable(path, NotRegularFileText());
        else if (error != ENOENT && error != ENOTDIR)
            *problem = Unreadable(path, qt_error_string(error));
        return {};
    }
    struct stat status
    {};
    if (::fstat(fd, &status) != 0) {
        *problem = Unreadable(path, qt_error_string(errno));
        ::close(fd);
        *identity = {};
        return {};
    }
    identity->kind = S_ISREG(status.st_mode) ? Kind::Regular : Kind::Other;
    identity->device = quint64(status.st_dev);
    identity->inode = quint64(status.st_ino);
    identity->size = qint64(status.st_size);
    QByteArray bytes;
    if (identity->kind != Kind::Regular) {
        *problem = Unreadable(path, NotRegularFileText());
    } else if (identity->size > offset) {
        bytes.resize(identity->size - offset);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), offset + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // cut short since the fstat: what was read stands
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

HistoryReader::Change HistoryReader::Look() const
{
    const Identity now = Stat(m_path);
    if (now.kind != m_read.kind)
        return Change::Replaced;
    if (now.kind != Kind::Regular)
        return Change::None;
    if (now.device != m_read.device || now.inode != m_read.inode || now.size < m_current.size())
        return Change::Replaced;
    return now.size > m_current.size() ? Change::Grown : Change::None;
}

bool HistoryReader::Layout::operator==(const Layout &other) const
{
    if (paths != other.paths || files.size() != other.files.size())
        return false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Identity &a = files[i];
        const Identity &b = other.files[i];
        const bool current = i + 1 == files.size();
        if (a.kind != b.kind || a.device != b.device || a.inode != b.inode || (!current && a.size != b.size))
            return false;
    }
    return true;
}

HistoryReader::Layout HistoryReader::LookAtFiles(const QString &path)
{
    Layout layout;
    layout.paths = HistoryFilePaths(path);
    for (const QString &file : std::as_const(layout.paths))
        layout.files.push_back(Stat(file));
    return layout;
}

void HistoryReader::Reload()
{
    // A rotation renames the current file and each rotated one, so that no path keeps what it had:
    // the same layout after the reading as before it means no rotation came in between.
    Layout before = LookAtFiles(m_path);
    for (int attempt = 1;; ++attempt) {
        ReadAll(before);
        Layout after = LookAtFiles(m_path);
        if (after == before)
            return;
        if (attempt == ReadAttempts) {
            m_notices << QStringLiteral("读取时 %1 一再轮换，显示的记录可能不全")
                             .arg(QDir::toNativeSeparators(m_path));
            return;
        }
        before = std::move(after);
    }
}

void HistoryReader::ReadAll(const Layout &layout)
{
    m_lines.clear();
    m_rotated.clear();
    m_notices.clear();
    const QStringList &files = layout.paths;
    int filesRead = 0;
    const auto hook = [this, &filesRead] {
        if (m_readHook)
            m_readHook(filesRead);
    };
    hook();
    for (qsizetype i = 0; i + 1 < files.size(); ++i) {
        const QString &file = files.at(i);
        if (m_since.isValid()) {
            const QDateTime newest = NewestLineTime(file);
            if (newest.isValid() && newest < m_since)
                continue;
        }
        Identity identity;
        QString problem;
        QByteArray bytes = ReadRegular(file, 0, &identity, &problem);
        ++filesRead;
        hook();
        if (identity.kind == Kind::Missing && problem.isEmpty())
            problem = QStringLiteral("找不到 %1").arg(QDir::toNativeSeparators(file));
        if (!problem.isEmpty()) {
            // Less to show, never a failure: the files around it are read as usual.
            m_notices << problem + QStringLiteral("，已跳过");
            continue;
        }
        // A rotated file is complete: its last line counts even without its '\n'.
        const int index = int(m_rotated.size());
        qsizetype start = 0;
        const qsizetype size = bytes.size();
        while (start < size) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = size;
            m_lines.push_back({start, int(end - start), index});
            start = end + 1;
        }
        m_rotated.push_back(std::move(bytes));
    }
    m_current = ReadRegular(m_path, 0, &m_read, &m_problem);
    m_indexedTo = 0;
    IndexCurrent();
    ++filesRead;
    hook();
}

int HistoryReader::ReadMore()
{
    Identity identity;
    QString problem;
    const QByteArray more = ReadRegular(m_path, m_current.size(), &identity, &problem);
    if (identity.kind != Kind::Regular || identity.device != m_read.device || identity.inode != m_read.inode)
        return 0;
    m_current += more;
    const std::size_t before = m_lines.size();
    IndexCurrent();
    return int(m_lines.size() - before);
}

void HistoryReader::IndexCurrent()
{
    const char *data = m_current.constData();
    const qsizetype size = m_current.size();
    qsizetype start = m_indexedTo;
    while (start < size) {
        const void *found = std::memchr(data + start, '\n', size_t(size - start));
        if (!found)
            break; // a line still being written: taken in once its '\n' is there
        const qsizetype end = static_cast<const char *>(found) - data;
        m_lines.push_back({start, int(end - start), Current});
        start = end + 1;
    }
    m_indexedTo = start;
}

QByteArrayView HistoryReader::Line(qsizetype index) const
{
    if (index < 0 || index >= LineCount())
        return {};
    const LineRef &line = m_lines[std::size_t(index)];
    const QByteArray &bytes = line.file == Current ? m_current : m_rotated[std::size_t(line.file)];
    return {bytes.constData() + line.offset, line.length};
}

} // namespace sorvane
