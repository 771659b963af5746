// Replacing a file in one step (temporary file, fsync, rename) and reading one whole, each failure
// told by its kind, its file and a reason in plain words.
#include "files/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

// The errno values whose text is the same for reading and writing.
QString CommonErrorText(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("磁盘已满");
    case EDQUOT: return QStringLiteral("磁盘配额已用完");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("文件夹不存在");
    case EISDIR: return QStringLiteral("同名的文件夹占着这个位置");
    case ENAMETOOLONG: return QStringLiteral("路径太长");
    case EIO: return QStringLiteral("磁盘读写出错");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("文件正被占用");
    default: return {};
    }
}

} // namespace

QString FileErrorText(int error)
{
    if (error == EACCES || error == EPERM)
        return QStringLiteral("没有写入权限");
    const QString text = CommonErrorText(error);
    return text.isEmpty() ? QStringLiteral("无法写入（%1）").arg(qt_error_string(error)) : text;
}

QString FileReadErrorText(int error)
{
    if (error == EACCES || error == EPERM)
        return QStringLiteral("没有读取权限");
    const QString text = CommonErrorText(error);
    return text.isEmpty() ? QStringLiteral("无法读取（%1）").arg(qt_error_string(error)) : text;
}

QString FileFailureText(const FileWriteResult &result)
{
    return QStringLiteral("%1（%2）").arg(result.reason, QDir::toNativeSeparators(result.path));
}

FileWriteResult FileWriteFailure(FileWriteError error, const QString &path, const QString &reason)
{
    FileWriteResult result;
    result.error = error;
    result.path = path;
    result.reason = reason;
    return result;
}

FileWriteResult WriteFileSafely(const QString &path, const QByteArray &bytes, FileWriteOptions options)
{
    const auto fail = [&path](FileWriteError error, const QString &reason) {
        return FileWriteFailure(error, path, reason);
    };
    const auto failWith = [&fail](int error, bool whileWriting) {
        // These say the folder itself will not take the file; the rest are about writing it out.
        const bool folder =
            error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR;
        return fail(folder && !whileWriting ? FileWriteError::Folder : FileWriteError::Write,
                    FileErrorText(error));
    };

    if (options.readWithErrors)
        return fail(FileWriteError::ReadWithErrors,
                    QStringLiteral("文件读取时出错，为免覆盖未读出的内容不写入"));

    const QFileInfo existing(path);
    QString target = path;
    if (existing.exists()) {
        if (!existing.isFile())
            return fail(FileWriteError::NotAFile, QStringLiteral("这不是一个普通文件"));
        // The mode bits themselves, not access(): root may write anything, yet a file marked
        // read-only must still keep its content.
        constexpr auto AnyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        if (!(existing.permissions() & AnyWrite))
            return fail(FileWriteError::ReadOnlyFile, QStringLiteral("文件是只读的"));
        if (existing.isSymLink())
            target = existing.canonicalFilePath();
    }

    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!options.makeFolder)
            return failWith(ENOENT, false);
        // mkpath keeps no reason; one more mkdir of the last level finds it.
        if (!QDir().mkpath(folder) && ::mkdir(QFile::encodeName(folder).constData(), 0777) != 0
            && errno != EEXIST)
            return failWith(errno, false);
    }

    // The new content goes to a file of its own beside the old one and replaces it only once it is
    // complete on disk, so a failed write leaves the old file in place instead of no file at all.
    const QByteArray native = QFile::encodeName(target);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = native + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".new";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failWith(errno, false);
    struct stat old
    {};
    if (::stat(native.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);

    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
        } else {
            data += written;
            left -= written;
        }
    }
    // A full disk may show only when the data reaches it.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return failWith(error, true);
    }
    if (::rename(temporary.constData(), native.constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        return failWith(error, false);
    }
    FileWriteResult result;
    result.path = path;
    return result;
}

FileReadResult ReadFileWhole(const QString &path)
{
    FileReadResult result;
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {};
    if (::stat(native.constData(), &st) != 0) {
        // No such file, or a folder on its path is a file: nothing is there. A dangling link,
        // though, is a file that cannot be read.
        if (errno == ENOTDIR)
            return result;
        if (errno == ENOENT && ::lstat(native.constData(), &st) != 0)
            return result;
        result.status = FileReadResult::Status::Failed;
        result.reason = FileReadErrorText(errno);
        return result;
    }
    result.status = FileReadResult::Status::Failed;
    if (S_ISDIR(st.st_mode)) {
        result.reason = FileReadErrorText(EISDIR);
        return result;
    }
    // A FIFO or a device would block or never end: only regular files are read.
    if (!S_ISREG(st.st_mode)) {
        result.reason = QStringLiteral("这不是一个普通文件");
        return result;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.reason = FileReadErrorText(errno);
        return result;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        bytes.append(buffer, qsizetype(got));
    }
    ::close(fd);
    if (error != 0) {
        result.reason = FileReadErrorText(error);
        return result;
    }
    result.status = FileReadResult::Status::Read;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace sorvane
