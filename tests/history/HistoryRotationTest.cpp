// The rotated files: how many are kept and for how long, and every reader taking them in order.
#include "ChildProcess.h"
#include "history/HistoryFiles.h"
#include "history/HistoryLog.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "history/KeywordHistory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>
#include <sys/stat.h>

using namespace sorvane;
using sorvane::child::Blocked;
using sorvane::child::RunInChild;

namespace {

const QDateTime Start(QDate(2026, 12, 1), QTime(0, 0), QTimeZone(8 * 3600));

HistoryEntry Topic(const char *event, int n, const QDateTime &time)
{
    HistoryEntry entry;
    entry.time = time;
    entry.event = QString::fromLatin1(event);
    entry.forum = QStringLiteral("练习吧");
    entry.address = QStringLiteral("http://forum.example.com/p/%1").arg(n);
    entry.text = QStringLiteral("免费领取vip会员 %1").arg(n);
    entry.keyword = QStringLiteral("VIP会员");
    if (entry.event == QLatin1String(HistoryEvent::Sent))
        entry.rule = QString::fromLatin1(HistoryRule::Exact);
    return entry;
}

void Write(const QString &path, const std::vector<HistoryEntry> &entries)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const HistoryEntry &entry : entries)
        file.write(FormatHistoryLine(entry));
}

// The addresses of every line the reader holds, in its order.
QStringList Addresses(const HistoryReader &reader)
{
    QStringList addresses;
    for (qsizetype i = 0; i < reader.LineCount(); ++i) {
        const std::optional<HistoryEntry> entry = ParseHistoryLine(reader.Line(i));
        addresses << (entry ? entry->address : QStringLiteral("damaged"));
    }
    return addresses;
}

int RotatedFiles(const QString &path)
{
    int count = 0;
    for (int number = 1; number <= MaxRotatedHistories + 1; ++number)
        count += QFile::exists(RotatedHistoryPath(path, number)) ? 1 : 0;
    return count;
}

// Files of three lines, lines at a steady pace: the files kept depend on the days they cover.
TEST(HistoryRotation, KeepsEightFilesAndOlderOnesWhileTheyHoldTheLastDays)
{
    const struct
    {
        const char *name;
        qint64 secondsApart;
        int lines;
        int fewestFiles; // rotated files kept at the end
        int mostFiles;
    } cases[] = {
        // A file covers three days: eight files are kept though they go back 24 days.
        {"a line a day", 86400, 40, KeptRotatedHistories, KeptRotatedHistories},
        // A file covers 18 hours: the files of the last 8 days and the one reaching into them, not
        // the files before.
        {"a line every 6 hours", 6 * 3600, 120, 11, 12},
        // A file covers three minutes: the limit, though all of them are recent.
        {"a line a minute", 60, 120, MaxRotatedHistories, MaxRotatedHistories},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.jsonl"));
        HistoryLog log(path, 3 * FormatHistoryLine(Topic(HistoryEvent::Gone, 100, Start)).size());
        std::vector<HistoryEntry> all;
        for (int i = 0; i < c.lines; ++i) {
            all.push_back(Topic(HistoryEvent::Gone, 100 + i, Start.addSecs(i * c.secondsApart)));
            ASSERT_TRUE(log.Append(all.back())) << qPrintable(log.LastError());
            ASSERT_TRUE(log.RotationError().isEmpty()) << qPrintable(log.RotationError());
        }
        const int rotated = RotatedFiles(path);
        EXPECT_GE(rotated, c.fewestFiles);
        EXPECT_LE(rotated, c.mostFiles);
        EXPECT_EQ(HighestRotatedHistory(path), rotated) << "no gap between the numbers";

        // What is kept is the newest lines, in order, with no gap: every line of the last 8 days
        // unless the limit was reached.
        HistoryReader reader(path);
        reader.Reload();
        EXPECT_TRUE(reader.Notices().isEmpty()) << qPrintable(reader.Notices().join(QLatin1Char('\n')));
        QStringList newest;
        for (std::size_t i = all.size() - std::size_t(reader.LineCount()); i < all.size(); ++i)
            newest << all[i].address;
        EXPECT_EQ(Addresses(reader), newest);
        const QDateTime weekAndADay = all.back().time.addDays(-HistoryKeepDays);
        if (rotated < MaxRotatedHistories) {
            const std::optional<HistoryEntry> oldest = ParseHistoryLine(reader.Line(0));
            ASSERT_TRUE(oldest.has_value());
            EXPECT_LE(oldest->time, weekAndADay);
        }
    }
}

// Nine days of a forum page that raises an alert on each load: a repeated warning every 5 s, a
// warning about a different topic page every 3 minutes, and a topic sent and gone every 2 hours.
// The files turn over many times; every topic event of the last 8 days is still read.
TEST(HistoryRotation, EightDaysOfTopicEventsSurviveAFloodOfWarnings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    QDateTime now = Start;
    std::vector<HistoryEntry> topics;
    {
        HistoryRecorder recorder(
            path, [] { return QStringLiteral("练习吧"); }, [&now] { return now; }, 64 * 1024);
        HistoryEntry alert;
        alert.event = QString::fromLatin1(HistoryEvent::Warning);
        alert.message = QStringLiteral("网页对话框已关闭：系统公告");
        alert.address = QStringLiteral("http://forum.example.com/f?kw=练习");
        HistoryEntry pageAlert = alert;
        pageAlert.message = QStringLiteral("网页对话框已关闭：脚本错误");
        int topic = 0;
        for (qint64 second = 0; second < 9 * 86400; second += 5) {
            now = Start.addSecs(second);
            recorder.Record(alert);
            if (second % 180 == 0) {
                pageAlert.address = QStringLiteral("http://forum.example.com/p/9%1").arg(second);
                recorder.Record(pageAlert);
            }
            if (second % 7200 == 0) {
                for (const char *event : {HistoryEvent::Sent, HistoryEvent::Gone}) {
                    HistoryEntry entry = Topic(event, topic, now);
                    entry.time = {};
                    recorder.Record(entry);
                    topics.push_back(Topic(event, topic, now));
                }
                ++topic;
            }
            ASSERT_FALSE(recorder.Failing()) << qPrintable(recorder.Problem());
        }
    }
    ASSERT_GT(RotatedFiles(path), KeptRotatedHistories) << "the flood must turn the files over";
    EXPECT_LT(RotatedFiles(path), MaxRotatedHistories);

    const QDateTime since = now.addDays(-8);
    QStringList notices;
    const std::vector<HistoryEntry> read = ReadKeywordHistory(path, since, &notices);
    EXPECT_TRUE(notices.isEmpty()) << qPrintable(notices.join(QLatin1Char('\n')));
    std::vector<HistoryEntry> expected;
    for (const HistoryEntry &entry : topics) {
        if (entry.time >= since)
            expected.push_back(entry);
    }
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], expected[i]) << i;

    // The repeated alert is two lines an hour at most: the one that opens each run and its count.
    HistoryReader reader(path);
    reader.Reload();
    int alertLines = 0;
    for (qsizetype i = 0; i < reader.LineCount(); ++i) {
        const std::optional<HistoryEntry> entry = ParseHistoryLine(reader.Line(i));
        ASSERT_TRUE(entry.has_value()) << i;
        alertLines += entry->message == QStringLiteral("网页对话框已关闭：系统公告") ? 1 : 0;
    }
    EXPECT_LE(alertLines, 2 * 24 * 9 + 2);
    EXPECT_GE(alertLines, 2 * 24 * 8);
}

// Files .4, .3, .2, .1 and the current one, and something wrong at .2: every reader takes the
// others in order and says what it skipped. Run in a child, which a FIFO must not hold up.
TEST(HistoryRotation, EveryReaderSkipsARotatedFileThatCannotBeReadWithANotice)
{
    const struct
    {
        const char *name;
        std::function<bool(const QString &)> spoil;
    } cases[] = {
        {"missing", [](const QString &) { return true; }},
        {"a folder", [](const QString &path) { return QDir().mkpath(path + QStringLiteral("/inside")); }},
        {"a fifo",
         [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.jsonl"));
        const QDateTime now = Start.addDays(5);
        QStringList expected;
        int topic = 0;
        for (int number = 4; number >= 0; --number) {
            std::vector<HistoryEntry> lines;
            for (int i = 0; i < 3; ++i, ++topic)
                lines.push_back(Topic(HistoryEvent::Sent, topic, now.addSecs(-3600 * (20 - topic))));
            const QString file = number > 0 ? RotatedHistoryPath(path, number) : path;
            if (number == 2) {
                ASSERT_TRUE(c.spoil(file));
                continue;
            }
            Write(file, lines);
            for (const HistoryEntry &entry : lines)
                expected << entry.address;
        }
        const QString skipped = QDir::toNativeSeparators(RotatedHistoryPath(path, 2));
        const int result = RunInChild(
            [&] {
                HistoryReader reader(path);
                reader.Reload();
                const bool lines = Addresses(reader) == expected && reader.Problem().isEmpty();
                const bool told = reader.Notices().size() == 1 && reader.Notices().first().contains(skipped);
                QStringList notices;
                const std::vector<HistoryEntry> read = ReadKeywordHistory(path, now.addDays(-7), &notices);
                QStringList counted;
                for (const HistoryEntry &entry : read)
                    counted << entry.address;
                const bool figures = counted == expected && notices == reader.Notices();
                return (lines ? 0 : 1) | (told ? 0 : 2) | (figures ? 0 : 4);
            },
            std::chrono::seconds(10));
        EXPECT_EQ(result, 0) << (result == Blocked ? "a reader blocked"
                                 : result & 1      ? "the window's reader lines are wrong"
                                 : result & 2      ? "no notice of the skipped file"
                                                   : "the figures read something else");
    }
}

// The rules window's figures over a history path that is a FIFO: nothing to count, a notice, and
// no wait for a writer at the other end.
TEST(HistoryRotation, TheFiguresOfAHistoryThatIsAFifoComeBackAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    const int result = RunInChild(
        [&path] {
            const QStringList keywords{QStringLiteral("VIP会员"), QStringLiteral("加微信")};
            const KeywordStats stats = ReadKeywordStats(path, keywords, Start);
            const bool counted = stats.keywords.size() == 2 && stats.idle == keywords;
            const bool told =
                stats.notices.size() == 1 && stats.notices.first().contains(NotRegularFileText());
            return counted && told ? 0 : 1;
        },
        std::chrono::seconds(10));
    EXPECT_EQ(result, 0) << (result == Blocked ? "the figures blocked on the FIFO"
                                               : "wrong figures or no notice");
}

// A rotated file whose lines are all older than the week adds nothing to the figures; one that
// reaches into the week gives its lines of the week. A file's time is its newest line's, though a
// repeated warning's count line (with the time the warning last came) may be written after it.
TEST(HistoryRotation, TheFiguresTakeTheLinesOfTheWeekFromEveryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    const QDateTime now = Start.addDays(20);
    HistoryEntry countLine;
    countLine.time = now.addDays(-7).addSecs(-60);
    countLine.event = QString::fromLatin1(HistoryEvent::Warning);
    countLine.message = QStringLiteral("论坛页没有列出主题");
    countLine.count = 40;
    Write(RotatedHistoryPath(path, 3), {Topic(HistoryEvent::Sent, 1, now.addDays(-12))});
    Write(RotatedHistoryPath(path, 2),
          {Topic(HistoryEvent::Sent, 2, now.addDays(-9)),
           Topic(HistoryEvent::Sent, 4, now.addDays(-7).addSecs(60)), countLine});
    Write(RotatedHistoryPath(path, 1),
          {Topic(HistoryEvent::Sent, 5, now.addDays(-8)), Topic(HistoryEvent::Sent, 3, now.addDays(-6))});
    Write(path, {Topic(HistoryEvent::Gone, 3, now.addDays(-1))});
    EXPECT_EQ(NewestLineTime(RotatedHistoryPath(path, 2)), now.addDays(-7).addSecs(60));
    EXPECT_EQ(NewestLineTime(RotatedHistoryPath(path, 3)), now.addDays(-12));
    EXPECT_FALSE(NewestLineTime(dir.filePath(QStringLiteral("none"))).isValid());

    QStringList notices;
    const std::vector<HistoryEntry> read = ReadKeywordHistory(path, now.addDays(-7), &notices);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], Topic(HistoryEvent::Sent, 4, now.addDays(-7).addSecs(60)));
    EXPECT_EQ(read[1], Topic(HistoryEvent::Sent, 3, now.addDays(-6)));
    EXPECT_EQ(read[2], Topic(HistoryEvent::Gone, 3, now.addDays(-1)));
    EXPECT_TRUE(notices.isEmpty());
}

// A folder as the last rotated file, which must go to make room and which nobody may remove, root
// included: every rotation is refused. It is told from the first refusal (the recorder fails, the
// file says it once), the full file stops at its hard limit whatever comes, and the lines dropped
// there are counted once the file can be written again or the recorder ends.
TEST(HistoryRotation, ARefusedRotationIsToldAndTheFullFileStopsAtItsHardLimit)
{
    constexpr int Records = 60;
    const qint64 lineSize = FormatHistoryLine(Topic(HistoryEvent::Gone, 100, Start)).size();
    const qint64 rotateAt = 4 * lineSize;
    for (const bool mended : {true, false}) {
        SCOPED_TRACE(mended ? "the folder mended" : "the recorder ends");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.jsonl"));
        const QString blocker = RotatedHistoryPath(path, MaxRotatedHistories);
        ASSERT_TRUE(QDir().mkpath(blocker + QStringLiteral("/inside")));
        QDateTime now = Start;
        int dropped = 0;
        {
            HistoryRecorder recorder(
                path, [] { return QStringLiteral("练习吧"); }, [&now] { return now; }, rotateAt);
            qint64 sizeAtLimit = -1; // once a line took the file to its limit
            qint64 sizeWarned = -1;  // once the limit's warning was written
            for (int i = 0; i < Records; ++i) {
                now = Start.addSecs(i);
                HistoryEntry entry = Topic(HistoryEvent::Gone, 100 + i, now);
                entry.time = {};
                recorder.Record(entry);
                const qint64 size = QFileInfo(path).size();
                // Told from the first line that could not rotate the file on.
                EXPECT_EQ(recorder.Failing(), size > rotateAt) << i;
                if (sizeAtLimit < 0) {
                    if (size > rotateAt) {
                        EXPECT_TRUE(recorder.Problem().contains(QDir::toNativeSeparators(blocker)))
                            << qPrintable(recorder.Problem());
                    }
                    if (size >= HistoryLog::HardLimitFactor * rotateAt)
                        sizeAtLimit = size;
                    continue;
                }
                ++dropped;
                EXPECT_TRUE(recorder.Problem().contains(QStringLiteral("不再写入")))
                    << qPrintable(recorder.Problem());
                if (sizeWarned < 0) {
                    EXPECT_GT(size, sizeAtLimit);
                    sizeWarned = size;
                } else {
                    EXPECT_EQ(size, sizeWarned) << "the file grew past its limit at " << i;
                }
            }
            ASSERT_GT(dropped, Records / 2);
            EXPECT_TRUE(recorder.Failing());
            EXPECT_TRUE(recorder.Problem().contains(QDir::toNativeSeparators(path)))
                << qPrintable(recorder.Problem());
            if (mended) {
                ASSERT_TRUE(QDir(blocker).removeRecursively());
                now = Start.addSecs(Records);
                HistoryEntry entry = Topic(HistoryEvent::Gone, 100 + Records, now);
                entry.time = {};
                recorder.Record(entry);
                EXPECT_FALSE(recorder.Failing()) << qPrintable(recorder.Problem());
            }
        }

        // Each file, as the history window reads it: topic lines, and the two warnings once each.
        HistoryReader reader(path);
        reader.Reload();
        QStringList written;
        std::vector<HistoryEntry> warnings;
        for (qsizetype i = 0; i < reader.LineCount(); ++i) {
            const std::optional<HistoryEntry> entry = ParseHistoryLine(reader.Line(i));
            ASSERT_TRUE(entry.has_value()) << i;
            if (entry->event == QLatin1String(HistoryEvent::Warning))
                warnings.push_back(*entry);
            else
                written << entry->address;
        }
        ASSERT_EQ(warnings.size(), 3u);
        EXPECT_TRUE(warnings[0].message.contains(QStringLiteral("无法轮换")))
            << qPrintable(warnings[0].message);
        EXPECT_TRUE(warnings[0].message.contains(QDir::toNativeSeparators(blocker)));
        // The limit's warning stands for the first line dropped, its count line for all of them.
        EXPECT_EQ(warnings[1].count, 1);
        EXPECT_EQ(warnings[2].message, warnings[1].message);
        EXPECT_EQ(warnings[2].count, dropped);
        EXPECT_EQ(warnings[2].time, Start.addSecs(Records - 1));
        // Every line is either written, in order, or counted as dropped.
        ASSERT_EQ(written.size(), Records - dropped + (mended ? 1 : 0));
        for (int i = 0; i < Records - dropped; ++i)
            EXPECT_EQ(written[i], Topic(HistoryEvent::Gone, 100 + i, Start).address);
        if (mended) {
            EXPECT_EQ(written.last(), Topic(HistoryEvent::Gone, 100 + Records, Start).address);
            EXPECT_TRUE(QFile::exists(RotatedHistoryPath(path)));
        }
    }
}

} // namespace
