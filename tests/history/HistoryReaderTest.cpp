/*
 * Writes raw bytes to files in temporary folders, lets a reader take them in and compares the
 * lines it then holds. Reload reads the rotated files and the current one from the start;
 * afterwards Look tells what became of the current file, and its answer decides the next call:
 * ReadMore after Grown, Reload after Replaced. Lines are numbered from the oldest file on, and
 * those numbers hold until the next Reload.
 */
#include "history/HistoryReader.h"
#include "history/HistoryLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace sorvane;

namespace {

// WriteOnly empties an existing file, while Append adds to its bytes. A failed assertion leaves
// just this function: the test is marked failed but runs on.
void Write(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QList<QByteArray> AllLines(const HistoryReader &reader)
{
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < reader.LineCount(); ++i)
        lines.append(reader.Line(i));
    return lines;
}

class HistoryReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QTemporaryDir m_dir;
    // Built from m_dir, so it has to stay declared after it: members are initialised in the order
    // of declaration.
    const QString m_path = m_dir.filePath(QStringLiteral("history.jsonl"));
};

TEST_F(HistoryReaderTest, ReadsTheRotatedFileFirstAndALineOnceItIsWhole)
{
    // The rotated file is complete: its last line counts without its '\n'.
    Write(RotatedHistoryPath(m_path), "r1\nr2");
    Write(m_path, "c1\r\nc2-beg");
    HistoryReader reader(m_path);
    reader.Reload();
    // Lines end at '\n' alone, so the '\r' stays in c1, and "c2-beg" is held back because the
    // current file may still add to it.
    EXPECT_EQ(AllLines(reader), (QList<QByteArray>{"r1", "r2", "c1\r"}));
    EXPECT_TRUE(reader.Problem().isEmpty());

    Write(m_path, "un", QIODevice::Append);
    ASSERT_EQ(reader.Look(), HistoryReader::Change::Grown);
    // The file grew by two bytes but no line was completed; the result counts lines, not bytes.
    EXPECT_EQ(reader.ReadMore(), 0);
    Write(m_path, "\nc3\n", QIODevice::Append);
    ASSERT_EQ(reader.Look(), HistoryReader::Change::Grown);
    EXPECT_EQ(reader.ReadMore(), 2);
    EXPECT_EQ(AllLines(reader), (QList<QByteArray>{"r1", "r2", "c1\r", "c2-begun", "c3"}));
    EXPECT_EQ(reader.Look(), HistoryReader::Change::None);
    EXPECT_TRUE(reader.Line(5).isEmpty());

    // Replaced between the look and the read: nothing of the new file is taken as growth.
    Write(m_path + QStringLiteral(".new"), "n1\nn2\nn3\nn4\nn5\nn6\n");
    // The new file has 18 bytes against the 16 of the old one, so its size alone would pass for
    // two bytes of growth.
    ASSERT_TRUE(QFile::remove(m_path));
    ASSERT_TRUE(QFile::rename(m_path + QStringLiteral(".new"), m_path));
    EXPECT_EQ(reader.ReadMore(), 0);
    EXPECT_EQ(reader.Look(), HistoryReader::Change::Replaced);
}

// What the file did since it was read, and what reading it then gives.
TEST_F(HistoryReaderTest, ReadsAgainFromTheStartWhenTheFileIsNoLongerTheOneRead)
{
    const struct
    {
        const char *name;
        std::function<void(const QString &)> change;
        HistoryReader::Change look;
        QList<QByteArray> lines;
    } cases[] = {
        {"nothing", [](const QString &) {}, HistoryReader::Change::None, {"a", "b"}},
        {"appended",
         [](const QString &path) { Write(path, "c\n", QIODevice::Append); },
         HistoryReader::Change::Grown,
         {"a", "b", "c"}},
        {"truncated",
         [](const QString &path) { QFile(path).resize(2); },
         HistoryReader::Change::Replaced,
         {"a"}},
        {"rotated",
         [](const QString &path) {
             QFile::rename(path, RotatedHistoryPath(path));
             // The file that takes over has six bytes, more than the four read, yet must count as
             // another file and not as growth.
             Write(path, "c\nd\ne\n");
         },
         HistoryReader::Change::Replaced,
         {"a", "b", "c", "d", "e"}},
        {"removed", [](const QString &path) { QFile::remove(path); }, HistoryReader::Change::Replaced, {}},
        {"made a folder",
         [](const QString &path) {
             QFile::remove(path);
             QDir().mkpath(path);
         },
         HistoryReader::Change::Replaced,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.jsonl"));
        Write(path, "a\nb\n");
        HistoryReader reader(path);
        reader.Reload();
        c.change(path);
        const HistoryReader::Change look = reader.Look();
        EXPECT_EQ(look, c.look);
        if (look == HistoryReader::Change::Grown)
            reader.ReadMore();
        else if (look == HistoryReader::Change::Replaced)
            reader.Reload();
        EXPECT_EQ(AllLines(reader), c.lines);
        // Also after a Reload that found no file or a folder: that state is now the known one, so
        // a caller that polls Look does not reload again and again.
        EXPECT_EQ(reader.Look(), HistoryReader::Change::None);
    }
}

TEST_F(HistoryReaderTest, AHistoryNotWrittenYetIsEmptyAndShowsUpOnceMade)
{
    const QString path = m_dir.filePath(QStringLiteral("later/history.jsonl"));
    HistoryReader reader(path);
    reader.Reload();
    EXPECT_EQ(reader.LineCount(), 0);
    EXPECT_TRUE(reader.Problem().isEmpty()) << "no history yet is no problem";
    EXPECT_EQ(reader.Look(), HistoryReader::Change::None);

    HistoryEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.event = QString::fromLatin1(HistoryEvent::Warning);
    entry.message = QStringLiteral("m");
    ASSERT_TRUE(HistoryLog(path).Append(entry));
    // A file that appears counts as Replaced, not Grown, so it is taken in by Reload.
    ASSERT_EQ(reader.Look(), HistoryReader::Change::Replaced);
    reader.Reload();
    ASSERT_EQ(reader.LineCount(), 1);
    EXPECT_EQ(ParseHistoryLine(reader.Line(0)), entry);
}

// Only where lines start is held: a line is read again from the file it was found in, which a
// rotation renames (and at last removes) but cannot take from the reader until it reads again.
TEST_F(HistoryReaderTest, LinesComeFromTheFilesReadEvenAfterTheyAreRotatedAway)
{
    const QString path = m_dir.filePath(QStringLiteral("history.jsonl"));
    Write(path + QStringLiteral(".1"), "old\n");
    Write(path, "a\nb\n");
    HistoryReader reader(path);
    reader.Reload();
    ASSERT_EQ(reader.LineCount(), 3);

    ASSERT_TRUE(QFile::remove(path + QStringLiteral(".1")));
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".1")));
    Write(path, "x\n");
    EXPECT_EQ(reader.Line(0), QByteArray("old"));
    EXPECT_EQ(reader.Line(2), QByteArray("b"));
    EXPECT_EQ(reader.Look(), HistoryReader::Change::Replaced);

    reader.Reload();
    EXPECT_EQ(AllLines(reader), (QList<QByteArray>{"a", "b", "x"}));
}

// Going through many lines reads the files in pieces: every line as Line gives it, from any line on,
// whatever the files' ends and however long a line is.
TEST_F(HistoryReaderTest, EveryLineIsHandedOnAsLineReadsIt)
{
    const QString path = m_dir.filePath(QStringLiteral("history.jsonl"));
    const QByteArray longLine(3 << 20, 'x'); // longer than a piece
    Write(path + QStringLiteral(".2"), "first\n\nno newline at the end");
    Write(path + QStringLiteral(".1"), "crlf\r\n" + longLine + "\nafter the long one\n");
    Write(path, "current\nbeing written");
    HistoryReader reader(path);
    reader.Reload();
    const QList<QByteArray> expected{
        "first", "", "no newline at the end", "crlf\r", longLine, "after the long one", "current"};
    ASSERT_EQ(AllLines(reader), expected);
    // The lines of .2 are 0 to 2, those of .1 are 3 to 5, and the current file has 6. The starts
    // thus cover an empty line, the first line of a file, the long line, and 7, one past the end,
    // where nothing is handed on.
    for (const qsizetype from : {0, 1, 3, 4, 6, 7}) {
        QList<QByteArray> seen;
        qsizetype next = from;
        reader.ForEachLine(from, [&](qsizetype index, QByteArrayView line) {
            // Indices count from the start of the history, not from where the walk began.
            EXPECT_EQ(index, next++);
            seen.append(line.toByteArray());
        });
        EXPECT_EQ(seen, expected.mid(from)) << "from " << from;
    }

    // The line being written is taken in, and handed on, once complete.
    Write(path, " now\n", QIODevice::Append);
    ASSERT_EQ(reader.Look(), HistoryReader::Change::Grown);
    ASSERT_EQ(reader.ReadMore(), 1);
    QByteArray last;
    reader.ForEachLine(7, [&last](qsizetype, QByteArrayView line) { last = line.toByteArray(); });
    EXPECT_EQ(last, QByteArray("being written now"));
    EXPECT_EQ(reader.Line(6), QByteArray("current"));
}

} // namespace
