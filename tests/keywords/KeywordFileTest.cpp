/*
 * Checks how a keyword list turns into the bytes of data.dat and comes back, first in memory and
 * then through real files. The image tests pin the layout, a count line followed by one CR LF
 * ended line per entry, and the parser tests show what is salvaged when count and lines disagree.
 * The disk tests then compare saved files with KeywordFileImage, so the layout is fixed in one
 * place. Refused saves are judged by the whole folder before and after, not only by the result
 * returned.
 */
#include "keywords/KeywordFile.h"
#include "BuildPaths.h"
#include "Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

using namespace sorvane;

using sorvane::testing::ReadAll;
using sorvane::testing::WriteAll;

// Each entry is its own index as text, so a list cut short or shifted by one shows at once in a
// comparison.
QStringList Numbered(int count)
{
    QStringList entries;
    entries.reserve(count);
    for (int k = 0; k < count; ++k)
        entries.append(QString::number(k));
    return entries;
}

TEST(DataFilePath, OneSeparatorBeforeTheName)
{
    // A slash is added only where the folder does not end with one. The empty folder must give the
    // bare relative name, since "/data.dat" would point at the root of the disk.
    const struct
    {
        QString folder;
        QString path;
    } cases[] = {
        {QStringLiteral("/"), QStringLiteral("/data.dat")},
        {QStringLiteral("/opt/sorvane"), QStringLiteral("/opt/sorvane/data.dat")},
        {QStringLiteral("/opt/sorvane/"), QStringLiteral("/opt/sorvane/data.dat")},
        {QStringLiteral("C:/"), QStringLiteral("C:/data.dat")},
        {QString(), QStringLiteral("data.dat")},
        {QStringLiteral("C:/Program Files/论坛"), QStringLiteral("C:/Program Files/论坛/data.dat")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DataFilePathIn(c.folder), c.path) << c.folder.toStdString();
}

TEST(DataFilePath, BesideTheProgram)
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
    // locals declared before it. The program's path can be asked for only while an application
    // object exists.
    int argc = 1;
    char name[] = "keywords_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QFileInfo file(DataFilePath());
    EXPECT_EQ(file.fileName(), QStringLiteral("data.dat"));
    EXPECT_EQ(file.absoluteDir(), QFileInfo(QCoreApplication::applicationFilePath()).absoluteDir());
}

// The exact bytes for a list, and the same list read back from them.
TEST(KeywordFileImage, BytesAndReadBack)
{
    // The empty list has a blank line after its count, so it differs from a list of one empty
    // entry only in the digit: "0\r\n\r\n" against "1\r\n\r\n". A lone LF belongs to the entry,
    // and spaces and tabs are never trimmed.
    const struct
    {
        QStringList entries;
        QByteArray image;
    } cases[] = {
        {{}, QByteArrayLiteral("0\r\n\r\n")},
        {{QString()}, QByteArrayLiteral("1\r\n\r\n")},
        {{QString(), QStringLiteral("a"), QString()}, QByteArrayLiteral("3\r\n\r\na\r\n\r\n")},
        {{QStringLiteral("a"), QStringLiteral("b")}, QByteArrayLiteral("2\r\na\r\nb\r\n")},
        {{QStringLiteral("a\nb")}, QByteArrayLiteral("1\r\na\nb\r\n")},
        {{QStringLiteral("\n")}, QByteArrayLiteral("1\r\n\n\r\n")},
        {{QStringLiteral("  lead"), QStringLiteral("trail  "), QStringLiteral("\tboth ")},
         QByteArrayLiteral("3\r\n  lead\r\ntrail  \r\n\tboth \r\n")},
        {{QStringLiteral("12"), QStringLiteral("0")}, QByteArrayLiteral("2\r\n12\r\n0\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image.toStdString());
        EXPECT_EQ(KeywordFileImage(c.entries), c.image);
        EXPECT_EQ(ParseKeywordFile(c.image), c.entries);
    }
}

// Files not written by this program: damaged, hand-edited or oddly ended.
TEST(ParseKeywordFile, ReadsWhatTheFileHolds)
{
    const struct
    {
        // A CR, alone or with an LF after it, ends a line, while an LF by itself is text. In
        // "2\r\r\na" the second CR therefore closes an empty entry, and in "2\n\r\na\nb\n\r\nc"
        // the first entry is "a\nb\n".
        QByteArray image;
        // The count is only an upper limit: 3 over five lines gives three entries, 5 over two
        // lines gives two. It is read from the leading number, and halves go to the even
        // neighbour, so 2.5 takes two lines and 3.5 takes four. A count that is missing, negative,
        // not a number or as large as 3000000000 yields an empty list.
        QStringList entries;
    } cases[] = {
        {QByteArrayLiteral("3\r\na\r\nb\r\nc\r\nd\r\ne\r\n"), {"a", "b", "c"}},
        {QByteArrayLiteral("5\r\na\r\nb"), {"a", "b"}},
        {QByteArrayLiteral("5\r\na\r\nb\r\n"), {"a", "b"}},
        {QByteArrayLiteral("1\r\n"), {}},
        {QByteArrayLiteral("1"), {}},
        {QByteArrayLiteral(""), {}},
        {QByteArrayLiteral("2\r\na\r\nb"), {"a", "b"}},
        {QByteArrayLiteral("2\ra\rb\r"), {"a", "b"}},
        {QByteArrayLiteral("2\r\r\na"), {"", "a"}},
        {QByteArrayLiteral("2\n\r\na\nb\n\r\nc"), {"a\nb\n", "c"}},
        {QByteArrayLiteral(" 2 \r\na\r\nb\r\n"), {"a", "b"}},
        {QByteArrayLiteral("2abc\r\na\r\nb\r\n"), {"a", "b"}},
        {QByteArrayLiteral("2.5\r\na\r\nb\r\nc\r\n"), {"a", "b"}},
        {QByteArrayLiteral("3.5\r\na\r\nb\r\nc\r\nd\r\ne\r\n"), {"a", "b", "c", "d"}},
        {QByteArrayLiteral("0\r\na\r\n"), {}},
        {QByteArrayLiteral("-1\r\na\r\n"), {}},
        {QByteArrayLiteral("abc\r\na\r\n"), {}},
        {QByteArrayLiteral("3000000000\r\na\r\n"), {}},
        {QByteArrayLiteral("\r\na\r\n"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image.toStdString());
        EXPECT_EQ(ParseKeywordFile(c.image), c.entries);
    }
}

TEST(ParseKeywordFile, StopsAtTheListCapacity)
{
    // All 40000 lines are really there and the count agrees with them, so only the capacity can
    // stop the reader. A count above the capacity is cut down to it, not rejected.
    const QStringList written = Numbered(40000);
    QByteArray image = "40000\r\n";
    for (const QString &entry : written)
        image += entry.toLatin1() + "\r\n";
    const QStringList loaded = ParseKeywordFile(image);
    EXPECT_EQ(loaded, written.mid(0, MaxKeywordEntries));
}

TEST(KeywordFileImage, WritesAtMostTheListCapacity)
{
    // Five entries too many: the count line must be cut along with the entries, or the file would
    // promise lines it does not hold. Numbering starts at 0, so the last of 32767 entries written
    // is 32766.
    const QStringList entries = Numbered(MaxKeywordEntries + 5);
    const QByteArray image = KeywordFileImage(entries);
    EXPECT_TRUE(image.startsWith("32767\r\n0\r\n"));
    EXPECT_TRUE(image.endsWith("\r\n32766\r\n"));
    EXPECT_EQ(ParseKeywordFile(image), entries.mid(0, MaxKeywordEntries));
}

// Each test gets a fixture object of its own and with it a fresh folder, removed again when the
// object goes, so no test sees another's data.dat.
class KeywordFileOnDisk : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a folder
    // that was not created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString PathOf(const QString &name) const { return m_dir.filePath(name); }
    QStringList FolderEntries() const
    {
        // Hidden entries are listed too, so a leftover temporary file with a leading dot would not
        // go unnoticed.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

// Written by the Windows program: code page 936 with a euro sign, Chinese, spaces and an empty entry.
TEST_F(KeywordFileOnDisk, LoadsAndRewritesCodePage936File)
{
    const QString fixture =
        QString::fromUtf8(sorvane::testing::build::KeywordsTestData) + QStringLiteral("/cp936.dat");
    const QByteArray original = ReadAll(fixture);
    ASSERT_FALSE(original.isEmpty());

    // The spaces around the third word and the empty last entry are part of the list. Losing
    // either would change the bytes written back below.
    const QStringList expected = {QString::fromUtf8("€100元"), QString::fromUtf8("中文"),
                                  QString::fromUtf8(" 代练 "), QString::fromUtf8("·—"), QString()};
    const QStringList loaded = LoadKeywords(fixture);
    EXPECT_EQ(loaded, expected);

    // The rewritten list goes to the temporary folder, so the fixture file itself stays as it is.
    // Comparing in hex makes a differing byte readable in the failure message.
    const QString copy = PathOf(QStringLiteral("data.dat"));
    ASSERT_TRUE(SaveKeywords(copy, loaded));
    EXPECT_EQ(ReadAll(copy).toHex(' '), original.toHex(' '));
}

TEST_F(KeywordFileOnDisk, SaveReplacesTheFileAndLeavesNothingElse)
{
    const QString path = PathOf(QStringLiteral("data.dat"));
    ASSERT_TRUE(WriteAll(path, QByteArrayLiteral("1\r\nold\r\n")));

    // Emoji and Hangul lie outside code page 936, so this list cannot be stored in the encoding of
    // the fixture above and must still come back unchanged.
    const QStringList entries = {QString::fromUtf8("中文😀한글"), QStringLiteral(" x ")};
    ASSERT_TRUE(SaveKeywords(path, entries));
    EXPECT_EQ(ReadAll(path), KeywordFileImage(entries));
    EXPECT_EQ(LoadKeywords(path), entries);
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("data.dat")});

    // An empty list is written out like any other. Skipping the save would bring the old words
    // back at the next load.
    ASSERT_TRUE(SaveKeywords(path, {}));
    EXPECT_EQ(ReadAll(path), QByteArrayLiteral("0\r\n\r\n"));
    EXPECT_TRUE(LoadKeywords(path).isEmpty());
}

TEST_F(KeywordFileOnDisk, SaveCreatesAMissingFile)
{
    const QString path = PathOf(QStringLiteral("data.dat"));
    ASSERT_TRUE(SaveKeywords(path, {QStringLiteral("a")}));
    EXPECT_EQ(ReadAll(path), QByteArrayLiteral("1\r\na\r\n"));
}

// Any one write bit is enough: only a file with none of them counts as read-only.
TEST_F(KeywordFileOnDisk, FileWithSomeWriteBitIsRewritten)
{
    const QString path = PathOf(QStringLiteral("data.dat"));
    // One write bit each for owner, group and others. With 0464 and 0446 the owner has none, yet
    // the save must go through, so asking whether the current user may write would be the wrong
    // check.
    for (const mode_t mode : {mode_t(0644), mode_t(0464), mode_t(0446)}) {
        ASSERT_TRUE(WriteAll(path, QByteArrayLiteral("0\r\n\r\n")));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        EXPECT_TRUE(SaveKeywords(path, {QStringLiteral("a")})) << std::oct << mode;
        EXPECT_EQ(ReadAll(path), QByteArrayLiteral("1\r\na\r\n")) << std::oct << mode;
    }
}

// Every refused save says why in words for people, names the file, and leaves the folder as it was:
// the same entries with the same bytes, whatever list was to be saved. A folder that cannot exist
// because its would-be parent is a regular file stops root too.
TEST_F(KeywordFileOnDisk, AFailedSaveSaysWhyAndChangesNothing)
{
    const struct
    {
        const char *name;
        const char *file;
        KeywordSaveError error;
        QString reason;
        QStringList loaded; // what the file reads as afterwards
    } cases[] = {
        {"read-only file",
         "data.dat",
         KeywordSaveError::ReadOnlyFile,
         QStringLiteral("文件是只读的"),
         {QStringLiteral("keep"), QStringLiteral("me")}},
        {"a folder in its place",
         "data.dat",
         KeywordSaveError::NotAFile,
         QStringLiteral("这不是一个普通文件"),
         {}},
        {"folder is a file",
         "blocker/data.dat",
         KeywordSaveError::Folder,
         QStringLiteral("文件夹不存在"),
         {}},
        {"folder under a file",
         "blocker/sorvane/data.dat",
         KeywordSaveError::Folder,
         QStringLiteral("文件夹不存在"),
         {}},
    };
    // Every entry under the folder with the bytes of each file.
    const auto snapshot = [](const QString &folder) {
        // One "relative path=hex bytes" string per entry, so an added, removed, renamed or altered
        // file changes the list. It is sorted because QDirIterator promises no order.
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            entries.append(QDir(folder).relativeFilePath(path) + QLatin1Char('=')
                           + QString::fromLatin1(ReadAll(path).toHex()));
        }
        entries.sort();
        return entries;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        // Written in every case, though only the two folder cases use it as an obstacle; in the
        // others it is a bystander that must survive too.
        ASSERT_TRUE(WriteAll(dir.filePath(QStringLiteral("blocker")), "not a folder"));
        if (c.error == KeywordSaveError::ReadOnlyFile) {
            // The content has to be in place before the mode drops to 0444, after which an
            // ordinary user could no longer write it.
            ASSERT_TRUE(WriteAll(path, "2\r\nkeep\r\nme\r\n"));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        } else if (c.error == KeywordSaveError::NotAFile) {
            // The file inside keeps the folder from being empty, and the snapshot would show if a
            // save had touched it.
            ASSERT_TRUE(QDir().mkpath(path));
            ASSERT_TRUE(WriteAll(path + QStringLiteral("/inside"), "x"));
        }
        const QStringList before = snapshot(dir.path());

        // An empty list must be refused in the same way as a filled one, without a path of its own
        // that clears or removes the file.
        for (const QStringList &list : {QStringList{QStringLiteral("a")}, QStringList{}}) {
            const KeywordSaveResult result = SaveKeywords(path, list);
            EXPECT_FALSE(result);
            EXPECT_EQ(result.error, c.error);
            EXPECT_EQ(result.reason, c.reason);
            EXPECT_EQ(result.path, path);
            EXPECT_TRUE(SaveFailureText(result).startsWith(c.reason));
            EXPECT_TRUE(SaveFailureText(result).contains(QDir::toNativeSeparators(path)));
            EXPECT_EQ(snapshot(dir.path()), before);
        }
        // A read-only file can still be read, so its two words load. The other places hold no
        // readable file and give an empty list.
        EXPECT_EQ(LoadKeywords(path), c.loaded);
    }
    // The counterpart: a save that works converts to true and carries neither an error nor a
    // reason.
    const KeywordSaveResult saved = SaveKeywords(PathOf(QStringLiteral("data.dat")), {QStringLiteral("a")});
    EXPECT_TRUE(saved);
    EXPECT_EQ(saved.error, KeywordSaveError::None);
    EXPECT_TRUE(saved.reason.isEmpty());
}

// The system's reasons a moderator will meet, in plain Chinese; anything else keeps the system's text.
TEST(FileErrorText, SaysTheCommonFailuresPlainly)
{
    const struct
    {
        int error;
        QString text;
    } cases[] = {
        {ENOSPC, QStringLiteral("磁盘已满")},      {EACCES, QStringLiteral("没有写入权限")},
        {EPERM, QStringLiteral("没有写入权限")},   {EROFS, QStringLiteral("磁盘是只读的")},
        {ENOTDIR, QStringLiteral("文件夹不存在")}, {ENOENT, QStringLiteral("文件夹不存在")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileErrorText(c.error), c.text) << c.error;
    // EXDEV is not in the table above, so it stands for the errors without a wording of their own.
    EXPECT_TRUE(FileErrorText(EXDEV).contains(qt_error_string(EXDEV)));
}

TEST_F(KeywordFileOnDisk, LoadingMissingFileCreatesNothing)
{
    const QString path = PathOf(QStringLiteral("data.dat"));
    // A missing file reads as an empty list, and loading must not create it as a side effect.
    EXPECT_TRUE(LoadKeywords(path).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(FolderEntries().isEmpty());
}

TEST_F(KeywordFileOnDisk, LoadReadsTheFile)
{
    const QString path = PathOf(QStringLiteral("data.dat"));
    // The count of 3 leaves "extra" out, the blank line counts as an entry, and the LF stays
    // inside the third one.
    ASSERT_TRUE(WriteAll(path, QByteArrayLiteral("3\r\nb\r\n\r\na\nc\r\nextra\r\n")));
    EXPECT_EQ(LoadKeywords(path), (QStringList{"b", "", "a\nc"}));
}

} // namespace
