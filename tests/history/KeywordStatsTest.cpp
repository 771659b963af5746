#include "history/KeywordStats.h"
#include "history/KeywordHistory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace sorvane;

namespace {

const QDateTime Now(QDate(2026, 12, 16), QTime(12, 0), QTimeZone(8 * 3600));

HistoryEntry Line(const char *event, const char *keyword, int topic, double daysAgo)
{
    HistoryEntry entry;
    entry.time = Now.addSecs(qint64(-daysAgo * 86400));
    entry.event = QString::fromLatin1(event);
    entry.forum = QStringLiteral("练习吧");
    entry.address = QStringLiteral("http://forum.example.com/p/%1").arg(topic);
    entry.text = QStringLiteral("标题 %1").arg(topic);
    entry.keyword = QString::fromUtf8(keyword);
    // As the recorder writes them: what caught a sent or recorded topic.
    if (entry.event == QLatin1String(HistoryEvent::Sent)
        || entry.event == QLatin1String(HistoryEvent::Matched))
        entry.rule = QString::fromLatin1(HistoryRule::Exact);
    else if (entry.event == QLatin1String(HistoryEvent::Suspect))
        entry.rule = QString::fromLatin1(HistoryRule::Disguised);
    return entry;
}

// A week of a small list: each keyword's row counts its own topics once, only within the week.
const std::vector<HistoryEntry> &Week()
{
    using E = HistoryEvent;
    static const std::vector<HistoryEntry> lines = {
        Line(E::Sent, "vip会员", 1, 1),     Line(E::Clicked, "vip会员", 1, 1),
        Line(E::Gone, "vip会员", 1, 0.9),   Line(E::Sent, "vip会员", 1, 0.8), // sent again: still one topic
        Line(E::Sent, "vip会员", 2, 2),     Line(E::Undeletable, "vip会员", 2, 1.9),
        Line(E::Sent, "加微信", 3, 6.5),    Line(E::Gone, "加微信", 3, 6.4),
        Line(E::Sent, "加微信", 4, 8),      Line(E::Gone, "加微信", 4, 7.9), // sent before the week
        Line(E::Suspect, "加微信", 5, 3),   Line(E::Suspect, "加微信", 5, 2),
        Line(E::Matched, "免费领取", 6, 1), Line(E::Sent, "旧词", 7, 1), // no longer in the list
        Line(E::Sent, "广告", 8, 10),                                    // only long ago
    };
    return lines;
}

const QStringList List = {QStringLiteral("vip会员"), QStringLiteral("加微信"), QStringLiteral("免费领取"),
                          QStringLiteral("广告"),    QStringLiteral("刷单"),   QStringLiteral("刷单")};

TEST(KeywordStats, CountsTheWeek)
{
    const KeywordStats stats = CountKeywordStats(Week(), List, Now);
    const std::vector<KeywordStat> expected = {
        {QStringLiteral("vip会员"), 2, 1, 0},  {QStringLiteral("加微信"), 1, 1, 1},
        {QStringLiteral("免费领取"), 0, 0, 1}, {QStringLiteral("广告"), 0, 0, 0},
        {QStringLiteral("刷单"), 0, 0, 0},     {QStringLiteral("刷单"), 0, 0, 0},
    };
    EXPECT_EQ(stats.keywords, expected);
    EXPECT_EQ(stats.idle, (QStringList{QStringLiteral("广告"), QStringLiteral("刷单")}));
}

// Topics caught by sound count in sent or recorded, and again apart, each topic once.
TEST(KeywordStats, SoundAlikesCountApart)
{
    using E = HistoryEvent;
    const auto bySound = [](const char *event, int topic, double daysAgo) {
        HistoryEntry entry = Line(event, "加微信", topic, daysAgo);
        entry.rule = QString::fromLatin1(HistoryRule::SoundAlike);
        return entry;
    };
    const std::vector<HistoryEntry> lines = {
        bySound(E::Suspect, 1, 2),        bySound(E::Suspect, 1, 1), // recorded twice: one topic
        bySound(E::Sent, 2, 1),           Line(E::Sent, "加微信", 3, 1),
        Line(E::Suspect, "加微信", 4, 1), bySound(E::Matched, 5, 9), // before the week
    };
    const KeywordStats stats = CountKeywordStats(lines, {QStringLiteral("加微信")}, Now);
    ASSERT_EQ(stats.keywords.size(), 1u);
    EXPECT_EQ(stats.keywords[0].sent, 2);
    EXPECT_EQ(stats.keywords[0].recorded, 2);
    EXPECT_EQ(stats.keywords[0].soundAlike, 2);
}

// Topics the moderator sent from the review queue count in sent (and, once gone, in gone) and again
// apart; a topic sent both by the tool and by hand counts once in each.
TEST(KeywordStats, ManualSendingsCountInSentAndApart)
{
    using E = HistoryEvent;
    const auto byHand = [](int topic, double daysAgo) {
        HistoryEntry entry = Line(E::Sent, "加微信", topic, daysAgo);
        entry.rule = QString::fromLatin1(HistoryRule::Manual);
        return entry;
    };
    const std::vector<HistoryEntry> lines = {
        Line(E::Suspect, "加微信", 1, 2), byHand(1, 1.5), Line(E::Gone, "加微信", 1, 1.4),
        Line(E::Suspect, "加微信", 2, 2), byHand(2, 1.5), byHand(2, 1), // asked twice: one topic
        Line(E::Sent, "加微信", 3, 3),    byHand(3, 2),                 // the tool's first, then by hand
        Line(E::Sent, "加微信", 4, 1),    byHand(5, 9),                 // by hand before the week
    };
    const KeywordStats stats = CountKeywordStats(lines, {QStringLiteral("加微信")}, Now);
    ASSERT_EQ(stats.keywords.size(), 1u);
    const KeywordStat &stat = stats.keywords[0];
    EXPECT_EQ(stat.sent, 4);
    EXPECT_EQ(stat.manual, 3);
    EXPECT_EQ(stat.gone, 1);
    EXPECT_EQ(stat.recorded, 2);
    EXPECT_TRUE(stats.idle.isEmpty());
}

TEST(KeywordStats, EmptyHistoryLeavesEveryKeywordIdle)
{
    const KeywordStats stats = CountKeywordStats({}, List, Now);
    EXPECT_EQ(stats.keywords.size(), std::size_t(List.size()));
    EXPECT_EQ(stats.idle.size(), 5); // 刷单 once
    EXPECT_TRUE(CountKeywordStats(Week(), {}, Now).keywords.empty());
}

// The reader takes the oldest rotated file first, skips what is not a line of ours and what it does
// not count, and keeps only the lines since the given time; the count then matches the one above.
TEST(KeywordStats, ReadsEveryFileOfTheHistory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    QFile oldest(RotatedHistoryPath(path, 2));
    QFile rotated(RotatedHistoryPath(path));
    QFile current(path);
    ASSERT_TRUE(oldest.open(QIODevice::WriteOnly) && rotated.open(QIODevice::WriteOnly)
                && current.open(QIODevice::WriteOnly));
    const std::vector<HistoryEntry> &lines = Week();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QFile &file = i < lines.size() / 3 ? oldest : i < 2 * lines.size() / 3 ? rotated : current;
        file.write(FormatHistoryLine(lines[i]));
        if (i == 3)
            file.write("not json\n{\"event\":\"sent\"}\n\n");
    }
    current.write("{\"time\":\"2026-12-16T11:00:00.000+08:00\",\"event\":\"sent\""); // cut short, no '\n'
    oldest.close();
    rotated.close();
    current.close();

    const QDateTime since = Now.addDays(-KeywordStatsDays);
    const std::vector<HistoryEntry> read = ReadKeywordHistory(path, since);
    std::vector<HistoryEntry> expected;
    for (const HistoryEntry &entry : lines) {
        if (entry.event != QLatin1String(HistoryEvent::Clicked)
            && entry.event != QLatin1String(HistoryEvent::Undeletable) && entry.time >= since)
            expected.push_back(entry);
    }
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], expected[i]) << i;
    EXPECT_EQ(CountKeywordStats(read, List, Now).keywords, CountKeywordStats(Week(), List, Now).keywords);

    EXPECT_TRUE(ReadKeywordHistory(dir.filePath(QStringLiteral("none.jsonl")), since).empty());
}

} // namespace
