// Reading a file whole and replacing one safely: what each failure reports, and that a failed
// write leaves the old file as it was.
#include "files/SafeFile.h"

#include "Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace sorvane;
using sorvane::testing::ReadAll;
using sorvane::testing::WriteAll;

// Each test gets a fresh temporary folder, deleted with its contents when the test ends, so the
// tests can reuse names such as old and folder.
class SafeFile : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test's body, so no test works with paths in a
    // folder that was not made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Only builds the path; nothing is created or looked up.
    QString Path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir m_dir;
};

struct ReadCase
{
    const char *what;
    const char *path;
    FileReadResult::Status status;
    // Empty where no reason is expected.
    const char *reason; // a part of it
};

// Every way a file cannot be read that stops root too: a folder by its name, a FIFO (never
// opened, so nothing blocks), a link to nothing; a path under a regular file holds nothing.
TEST_F(SafeFile, ReadsThatFail)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    // Opening a FIFO for reading waits until some writer opens it, so a reader that did not look
    // at the file's type first would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(WriteAll(Path("file"), "x"));
    // The link's target comes first. Nothing named nowhere is ever made, so the link exists while
    // its target does not, and that has to be a failure, not a missing file.
    ASSERT_TRUE(QFile::link(Path("nowhere"), Path("dangling")));
    const ReadCase cases[] = {
        {"missing", "missing", FileReadResult::Status::Missing, ""},
        {"a folder by its name", "folder", FileReadResult::Status::Failed, "同名的文件夹"},
        {"a FIFO", "fifo", FileReadResult::Status::Failed, "不是一个普通文件"},
        {"under a regular file: not there", "file/data.dat", FileReadResult::Status::Missing, ""},
        {"a link to nothing", "dangling", FileReadResult::Status::Failed, "文件夹不存在"},
        {"a file", "file", FileReadResult::Status::Read, ""},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        const FileReadResult read = ReadFileWhole(Path(c.path));
        EXPECT_EQ(read.status, c.status);
        // Any text contains the empty string, so this says nothing for rows without a reason. The
        // next check covers them: a reason is given exactly when the read failed.
        EXPECT_TRUE(read.reason.contains(QString::fromUtf8(c.reason))) << read.reason.toStdString();
        EXPECT_EQ(read.reason.isEmpty(), c.status != FileReadResult::Status::Failed);
    }
    EXPECT_EQ(ReadFileWhole(Path("file")).bytes, QByteArray("x"));
}

struct WriteCase
{
    const char *what;
    const char *path;
    // Passed on as the write option of that name; it makes the write fail although the file itself
    // could be replaced.
    bool readWithErrors;
    FileWriteError error;
};

TEST_F(SafeFile, WritesThatFailLeaveTheOldFile)
{
    ASSERT_TRUE(WriteAll(Path("old"), "old content"));
    ASSERT_TRUE(WriteAll(Path("readonly"), "old content"));
    // The folder around it stays writable, and a rename onto the file needs no more than that. The
    // refusal therefore has to come from looking at the file's own permissions.
    ASSERT_TRUE(
        QFile::setPermissions(Path("readonly"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    const WriteCase cases[] = {
        {"read with errors", "old", true, FileWriteError::ReadWithErrors},
        {"read-only", "readonly", false, FileWriteError::ReadOnlyFile},
        {"a folder by its name", "folder", false, FileWriteError::NotAFile},
        {"under a regular file", "old/new", false, FileWriteError::Folder},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row, so one row's setting does not reach the next.
        FileWriteOptions options;
        options.readWithErrors = c.readWithErrors;
        const FileWriteResult result = WriteFileSafely(Path(c.path), "new content", options);
        EXPECT_EQ(result.error, c.error);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.path, Path(c.path));
        EXPECT_FALSE(result.reason.isEmpty());
        // The text for the user must show the full path in the platform's own notation.
        EXPECT_TRUE(FileFailureText(result).contains(QDir::toNativeSeparators(Path(c.path))));
    }
    // Read after all rows have run. Two of them aim at old, once directly and once as if it were a
    // folder, and neither may touch its content.
    EXPECT_EQ(ReadAll(Path("old")), QByteArray("old content"));
    EXPECT_EQ(ReadAll(Path("readonly")), QByteArray("old content"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("old"), QStringLiteral("readonly")}));
}

TEST_F(SafeFile, AWriteReplacesTheFileKeepingItsMode)
{
    ASSERT_TRUE(WriteAll(Path("old"), "old content"));
    // Set before the write, so the mode found afterwards can be compared with a known one, 0600.
    ASSERT_TRUE(QFile::setPermissions(Path("old"), QFile::ReadOwner | QFile::WriteOwner));
    const FileWriteResult result = WriteFileSafely(Path("old"), "new content");
    ASSERT_TRUE(result) << result.reason.toStdString();
    EXPECT_EQ(ReadAll(Path("old")), QByteArray("new content"));
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("old")).constData(), &st), 0);
    // st_mode also holds the file type; the mask leaves the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The folder is made when missing.
    EXPECT_TRUE(WriteFileSafely(Path("new/folder/file"), "x"));
    // Both levels, new and new/folder, were missing before the write.
    EXPECT_EQ(ReadAll(Path("new/folder/file")), QByteArray("x"));
}

} // namespace
