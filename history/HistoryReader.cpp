// Reading history.jsonl and its rotated files back: line starts only, and what changed since.
#include "history/HistoryReader.h"
#include "history/HistoryFiles.h"
#include "history/HistoryLog.h"

#include <QDir>
#include <QFile>

#include <algorithm>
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

// Opened without blocking and kept only when regular: a FIFO at the path would otherwise hold the
// reader until something writes to it.
int HistoryReader::OpenRegular(const QString &path, Identity *identity, QString *problem)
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
        return -1;
    }
    struct stat status
    {};
    if (::fstat(fd, &status) != 0) {
        *problem = Unreadable(path, qt_error_string(errno));
        ::close(fd);
        *identity = {};
        return -1;
    }
    identity->kind = S_ISREG(status.st_mode) ? Kind::Regular : Kind::Other;
    identity->device = quint64(status.st_dev);
    identity->inode = quint64(status.st_ino);
    identity->size = qint64(status.st_size);
    if (identity->kind != Kind::Regular) {
        *problem = Unreadable(path, NotRegularFileText());
        ::close(fd);
        return -1;
    }
    return fd;
}

HistoryReader::~HistoryReader()
{
    CloseFiles();
}

HistoryReader::HistoryReader(HistoryReader &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_since(std::move(other.m_since))
    , m_readHook(std::move(other.m_readHook))
    , m_problem(std::move(other.m_problem))
    , m_notices(std::move(other.m_notices))
    , m_read(other.m_read)
    , m_files(std::exchange(other.m_files, {}))
    , m_currentRead(other.m_currentRead)
    , m_indexedTo(other.m_indexedTo)
    , m_lines(std::move(other.m_lines))
{}

HistoryReader &HistoryReader::operator=(HistoryReader &&other) noexcept
{
    if (this == &other)
        return *this;
    CloseFiles();
    m_path = std::move(other.m_path);
    m_since = std::move(other.m_since);
    m_readHook = std::move(other.m_readHook);
    m_problem = std::move(other.m_problem);
    m_notices = std::move(other.m_notices);
    m_read = other.m_read;
    m_files = std::exchange(other.m_files, {});
    m_currentRead = other.m_currentRead;
    m_indexedTo = other.m_indexedTo;
    m_lines = std::move(other.m_lines);
    return *this;
}

void HistoryReader::CloseFiles()
{
    for (const OpenFile &file : m_files)
        if (file.fd >= 0)
            ::close(file.fd);
    m_files.clear();
}

namespace {

// Reads count bytes at offset into buffer; fewer when the file is shorter now.
qsizetype ReadAt(int fd, qint64 offset, char *buffer, qsizetype count)
{
    qsizetype got = 0;
    while (fd >= 0 && got < count) {
        const ssize_t n = ::pread(fd, buffer + got, size_t(count - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // cut short since it was read: what is there stands
        got += n;
    }
    return got;
}

// Files are read for their line starts in pieces of this size, and lines handed on in pieces of
// about this size: never a whole file in memory.
constexpr qsizetype PieceBytes = 1 << 20;

} // namespace

qint64 HistoryReader::IndexFile(int file, qint64 offset, qint64 size, bool complete)
{
    const int fd = m_files[std::size_t(file)].fd;
    const LineRef fileBits = LineRef(file) << OffsetBits;
    QByteArray piece(PieceBytes, Qt::Uninitialized);
    qint64 lineStart = offset;
    qint64 at = offset;
    while (at < size) {
        const qsizetype got =
            ReadAt(fd, at, piece.data(), qsizetype(std::min<qint64>(PieceBytes, size - at)));
        if (got <= 0) {
            size = at; // cut short since the fstat
            break;
        }
        const char *data = piece.constData();
        for (qsizetype i = 0; i < got;) {
            const void *found = std::memchr(data + i, '\n', size_t(got - i));
            if (!found)
                break;
            const qsizetype newline = static_cast<const char *>(found) - data;
            m_lines.push_back(fileBits | LineRef(lineStart));
            lineStart = at + newline + 1;
            i = newline + 1;
        }
        at += got;
    }
    if (complete && lineStart < size) {
        m_lines.push_back(fileBits | LineRef(lineStart));
        m_files[std::size_t(file)].linesEnd = size;
        return size;
    }
    m_files[std::size_t(file)].linesEnd = lineStart - 1;
    return lineStart;
}

HistoryReader::Change HistoryReader::Look() const
{
    const Identity now = Stat(m_path);
    if (now.kind != m_read.kind)
        return Change::Replaced;
    if (now.kind != Kind::Regular)
        return Change::None;
    if (now.device != m_read.device || now.inode != m_read.inode || now.size < m_currentRead)
        return Change::Replaced;
    return now.size > m_currentRead ? Change::Grown : Change::None;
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
    CloseFiles();
    m_notices.clear();
    const QStringList &files = layout.paths;
    // Room for the lines at once (a line of ours is longer than this), rather than blocks outgrown
    // and left in the heap as the list fills.
    qint64 bytes = 0;
    for (const Identity &file : layout.files)
        bytes += file.size;
    m_lines.reserve(std::size_t(bytes / 96));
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
        const int fd = OpenRegular(file, &identity, &problem);
        if (identity.kind == Kind::Missing && problem.isEmpty())
            problem = QStringLiteral("找不到 %1").arg(QDir::toNativeSeparators(file));
        if (fd < 0) {
            ++filesRead;
            hook();
            // Less to show, never a failure: the files around it are read as usual.
            m_notices << problem + QStringLiteral("，已跳过");
            continue;
        }
        m_files.push_back({fd, 0});
        // A rotated file is complete: its last line counts even without its '\n'.
        IndexFile(int(m_files.size()) - 1, 0, identity.size, true);
        ++filesRead;
        hook();
    }
    m_read = {};
    const int fd = OpenRegular(m_path, &m_read, &m_problem);
    m_files.push_back({fd, -1});
    m_indexedTo = 0;
    m_currentRead = 0;
    if (fd >= 0) {
        m_indexedTo = IndexFile(int(m_files.size()) - 1, 0, m_read.size, false);
        m_currentRead = m_read.size;
    }
    ++filesRead;
    hook();
}

int HistoryReader::ReadMore()
{
    const Identity now = Stat(m_path);
    if (m_files.empty() || m_files.back().fd < 0 || now.kind != Kind::Regular || now.device != m_read.device
        || now.inode != m_read.inode)
        return 0;
    const std::size_t before = m_lines.size();
    // A line still being written is read again from its start: taken in once its '\n' is there.
    m_indexedTo = IndexFile(int(m_files.size()) - 1, m_indexedTo, now.size, false);
    m_currentRead = std::max(m_currentRead, now.size);
    return int(m_lines.size() - before);
}

qint64 HistoryReader::LineEnd(qsizetype index) const
{
    const int file = LineFile(index);
    if (index + 1 < LineCount() && LineFile(index + 1) == file)
        return LineStart(index + 1) - 1;
    return m_files[std::size_t(file)].linesEnd;
}

QByteArray HistoryReader::Line(qsizetype index) const
{
    if (index < 0 || index >= LineCount())
        return {};
    const qint64 start = LineStart(index);
    QByteArray line(qsizetype(LineEnd(index) - start), Qt::Uninitialized);
    line.truncate(ReadAt(m_files[std::size_t(LineFile(index))].fd, start, line.data(), line.size()));
    return line;
}

void HistoryReader::ForEachLine(qsizetype from,
                                const std::function<void(qsizetype, QByteArrayView)> &visit) const
{
    QByteArray piece;
    const qsizetype count = LineCount();
    for (qsizetype first = std::max<qsizetype>(from, 0); first < count;) {
        // As many lines of one file as fit in a piece (one at least), read at once.
        const int file = LineFile(first);
        const qint64 start = LineStart(first);
        qsizetype last = first;
        while (last + 1 < count && LineFile(last + 1) == file && LineEnd(last + 1) - start <= PieceBytes)
            ++last;
        piece.resize(qsizetype(LineEnd(last) - start));
        const qsizetype got = ReadAt(m_files[std::size_t(file)].fd, start, piece.data(), piece.size());
        for (qsizetype index = first; index <= last; ++index) {
            const qsizetype begin = std::min<qsizetype>(qsizetype(LineStart(index) - start), got);
            const qsizetype end = std::min<qsizetype>(qsizetype(LineEnd(index) - start), got);
            visit(index, QByteArrayView(piece.constData() + begin, end - begin));
        }
        first = last + 1;
    }
}

} // namespace sorvane
