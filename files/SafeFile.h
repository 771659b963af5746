#pragma once

// One way to read a file of the moderator's whole and one way to replace it, with one result type.

#include <QByteArray>
#include <QString>

namespace sorvane {

// Why a file was not written.
enum class FileWriteError {
    None,
    NotAFile,       // a folder or a special file has the file's name
    ReadOnlyFile,   // the file has no write permission, and so keeps its content
    Folder,         // the folder takes no new file: no permission, a read-only disk, no such folder
    Write,          // the new file could not be written out: disk full, an I/O error
    ReadWithErrors, // the file could not be read whole, so writing would lose what was not read
};

struct FileWriteResult
{
    FileWriteError error = FileWriteError::None;
    QString path; // the file the write was for
    QString reason; // why it failed, in plain words («磁盘已满», «没有写入权限»…); empty when written

    bool Saved() const { return error == FileWriteError::None; }
    explicit operator bool() const { return Saved(); }
};

// An errno value met while writing, in the plain words a moderator reads: «磁盘已满»…
QString FileErrorText(int error);
// The same for an errno value met while reading: «没有读取权限»…
QString FileReadErrorText(int error);
// The reason and the file, for the status line and the history: «没有写入权限（/opt/x/data.dat）».
QString FileFailureText(const FileWriteResult &result);
// A failure of this kind for path, with the reason.
FileWriteResult FileWriteFailure(FileWriteError error, const QString &path, const QString &reason);

struct FileWriteOptions
{
    // The file on disk was read with errors: it is never replaced, whatever else holds.
    bool readWithErrors = false;
    // Make the folder when missing (the user's data folder before the first save).
    bool makeFolder = true;
};

// Replaces the file at path with bytes: a new file beside it, flushed to the disk (fsync), then
// renamed over it, so a failure leaves the old file as it was. A file whose mode bits allow no
// write is never rewritten, even by root; a link stays a link (the file it names is replaced);
// the old file's mode is kept.
FileWriteResult WriteFileSafely(const QString &path, const QByteArray &bytes, FileWriteOptions options = {});

// What reading a file whole gave.
struct FileReadResult
{
    enum class Status { Read, Missing, Failed };
    Status status = Status::Missing;
    QByteArray bytes;
    QString reason; // why it failed, in plain words; empty unless Failed

    bool Failed() const { return status == Status::Failed; }
};

// The file's bytes. A file that is not there (nor its folder) is Missing, no error; one that exists
// but is no regular file (a folder, a FIFO: never opened), cannot be opened, fails while being read,
// or is a link to nothing is Failed with the reason.
FileReadResult ReadFileWhole(const QString &path);

} // namespace sorvane
