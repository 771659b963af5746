#include "history/HistoryReader.h"
#include "history/HistoryLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace sorvane;

namespace {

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
    const QString m_path = m_dir.filePath(QStringLiteral("history.jsonl"));
};

TEST_F(HistoryReaderTest, ReadsTheRotatedFileFirstAndALineOnceItIsWhole)
{
    // The rotated file is complete: its last line counts without its '\n'.
    Write(RotatedHistoryPath(m_path), "r1\nr2");
    Write(m_path, "c1\r\nc2-beg");
    HistoryReader reader(m_path);
    reader.Reload();
    EXPECT_EQ(AllLines(reader), (QList<QByteArray>{"r1", "r2", "c1\r"}));
    EXPECT_TRUE(reader.Problem().isEmpty());

    Write(m_path, "un", QIODevice::Append);
    ASSERT_EQ(reader.Look(), HistoryReader::Change::Grown);
    EXPECT_EQ(reader.ReadMore(), 0);
    Write(m_path, "\nc3\n", QIODevice::Append);
    ASSERT_EQ(reader.Look(), HistoryReader::Change::Grown);
    EXPECT_EQ(reader.ReadMore(), 2);
    EXPECT_EQ(AllLines(reader), (QList<QByteArray>{"r1", "r2", "c1\r", "c2-begun", "c3"}));
    EXPECT_EQ(reader.Look(), HistoryReader::Change::None);
    EXPECT_TRUE(reader.Line(5).isEmpty());

    // Replaced between the look and the read: nothing of the new file is taken as growth.
    Write(m_path + QStringLiteral(".new"), "n1\nn2\nn3\nn4\nn5\nn6\n");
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
    ASSERT_EQ(reader.Look(), HistoryReader::Change::Replaced);
    reader.Reload();
    ASSERT_EQ(reader.LineCount(), 1);
    EXPECT_EQ(ParseHistoryLine(reader.Line(0)), entry);
}

} // namespace
