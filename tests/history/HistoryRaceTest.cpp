// A rotation meeting something else at a chosen moment: a read on another thread, a second writer,
// a writer killed between its renames. Each moment is set by the hooks the reader and the writer
// call between their steps, so that no case depends on timing.
#include "history/HistoryFiles.h"
#include "history/HistoryLog.h"
#include "history/HistoryReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sorvane;

namespace {

// Numbers of three digits: every line has the same length, so that a file holds a known number.
HistoryEntry Line(int n)
{
    HistoryEntry entry;
    entry.time = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(8 * 3600)).addSecs(n);
    entry.event = QString::fromLatin1(HistoryEvent::Gone);
    entry.forum = QStringLiteral("练习吧");
    entry.address = QStringLiteral("http://forum.example.com/p/%1").arg(100 + n);
    entry.text = QStringLiteral("免费领取vip会员 %1").arg(100 + n);
    entry.keyword = QStringLiteral("VIP会员");
    return entry;
}

constexpr int LinesPerFile = 3;
const qint64 RotateAt = LinesPerFile * FormatHistoryLine(Line(0)).size();

// The numbers of the lines the reader holds, in its order; -1 for a line that does not read.
std::vector<int> Numbers(const HistoryReader &reader)
{
    std::vector<int> numbers;
    for (qsizetype i = 0; i < reader.LineCount(); ++i) {
        const std::optional<HistoryEntry> entry = ParseHistoryLine(reader.Line(i));
        numbers.push_back(entry ? entry->address.section(QLatin1Char('/'), -1).toInt() - 100 : -1);
    }
    return numbers;
}

std::vector<int> Range(int from, int to)
{
    std::vector<int> numbers;
    for (int n = from; n < to; ++n)
        numbers.push_back(n);
    return numbers;
}

// lines lines through one writer: with three a file, the current file full when lines is a multiple.
void Fill(const QString &path, int lines)
{
    HistoryLog log(path, RotateAt);
    for (int n = 0; n < lines; ++n)
        ASSERT_TRUE(log.Append(Line(n))) << qPrintable(log.LastError());
}

// Three rotated files and a full current one; the window's thread reads them and, at each moment of
// the read in turn (the last: with every file read), the writer adds a line and so rotates them all.
// Whatever the moment, the read holds every line once, in order, the new one included.
TEST(HistoryRace, AReadThatARotationRacesReadsTheFilesAgain)
{
    constexpr int Files = 4;
    constexpr int Written = Files * LinesPerFile;
    for (int moment = 0; moment <= Files; ++moment) {
        SCOPED_TRACE(testing::Message() << "rotated after " << moment << " files read");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.jsonl"));
        Fill(path, Written);
        ASSERT_EQ(HighestRotatedHistory(path), Files - 1);

        HistoryLog writer(path, RotateAt);
        HistoryReader reader(path);
        bool rotated = false;
        reader.SetReadHook([&](int filesRead) {
            if (filesRead != moment || rotated)
                return;
            rotated = true;
            EXPECT_TRUE(writer.Append(Line(Written)));
        });
        std::thread([&reader] { reader.Reload(); }).join();
        ASSERT_TRUE(rotated);
        ASSERT_EQ(HighestRotatedHistory(path), Files);

        EXPECT_TRUE(reader.Notices().isEmpty()) << qPrintable(reader.Notices().join(QLatin1Char('\n')));
        EXPECT_EQ(Numbers(reader), Range(0, Written + 1));
        EXPECT_EQ(reader.Look(), HistoryReader::Change::None);
    }
}

// A writer rotating the full file, and a second writer (another run of the program) appending at
// each step of that rotation. The second neither rotates again nor loses its line, and no file is
// moved onto another.
TEST(HistoryRace, TwoWritersAppendingAcrossARotationLoseNothing)
{
    constexpr int Written = 3 * LinesPerFile; // two rotated files, the current one full
    constexpr int Steps = 4;                  // .2 to .3, .1 to .2, the file to .1, and after
    for (int moment = 0; moment < Steps; ++moment) {
        SCOPED_TRACE(testing::Message() << "the second writer after " << moment << " steps");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.jsonl"));
        Fill(path, Written);
        HistoryLog first(path, RotateAt);
        HistoryLog second(path, RotateAt);
        int steps = 0;
        first.SetRotationHook([&](int done) {
            steps = done + 1;
            if (done == moment) {
                EXPECT_TRUE(second.Append(Line(Written + 1))) << qPrintable(second.LastError());
            }
        });
        ASSERT_TRUE(first.Append(Line(Written))) << qPrintable(first.LastError());
        EXPECT_EQ(steps, Steps);
        first.SetRotationHook({});
        // Both carry on: the next lines land in the current file, then rotate it.
        for (int n = Written + 2; n < Written + 2 + LinesPerFile; ++n)
            ASSERT_TRUE((n % 2 ? first : second).Append(Line(n)));

        HistoryReader reader(path);
        reader.Reload();
        EXPECT_TRUE(reader.Notices().isEmpty()) << qPrintable(reader.Notices().join(QLatin1Char('\n')));
        std::vector<int> numbers = Numbers(reader);
        // The second writer's line may come before the first's: it was written during the rotation.
        EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.begin() + Written), Range(0, Written));
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, Range(0, Written + 2 + LinesPerFile));
        EXPECT_EQ(HighestRotatedHistory(path), 4);
    }
}

// A writer killed at each step of its rotation, in a child process. Every line written before
// stays, once; the line being written is not there; the next writer carries on and rotates. A kill
// between two renames may leave one number empty between the rotated files, which a read tells.
TEST(HistoryRace, AWriterKilledBetweenTheRenamesOfARotationLosesNothing)
{
    constexpr int Written = 3 * LinesPerFile;
    constexpr int Steps = 4;
    for (int moment = 0; moment < Steps; ++moment) {
        SCOPED_TRACE(testing::Message() << "killed after " << moment << " steps");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.jsonl"));
        Fill(path, Written);
        const pid_t pid = ::fork();
        if (pid == 0) {
            HistoryLog log(path, RotateAt);
            log.SetRotationHook([moment](int done) {
                if (done == moment)
                    ::raise(SIGKILL);
            });
            log.Append(Line(Written));
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed in the rotation";

        // The next writer: through a rotation of its own (the file was left full, or a new one is
        // filled), and one line beyond.
        HistoryLog next(path, RotateAt);
        for (int n = Written + 1; n <= Written + 1 + LinesPerFile; ++n)
            ASSERT_TRUE(next.Append(Line(n))) << qPrintable(next.LastError());
        EXPECT_TRUE(next.RotationError().isEmpty()) << qPrintable(next.RotationError());

        HistoryReader reader(path);
        reader.Reload();
        std::vector<int> expected = Range(0, Written);
        const std::vector<int> after = Range(Written + 1, Written + 2 + LinesPerFile);
        expected.insert(expected.end(), after.begin(), after.end());
        EXPECT_EQ(Numbers(reader), expected);
        EXPECT_LE(reader.Notices().size(), 1) << qPrintable(reader.Notices().join(QLatin1Char('\n')));
        EXPECT_TRUE(reader.Problem().isEmpty()) << qPrintable(reader.Problem());
    }
}

} // namespace
