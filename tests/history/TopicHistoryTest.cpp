/*
 * Checks how the lines of a history fold into topics: lines about one address make one record, and
 * its fate follows from them in order. The tests write lines with FormatHistoryLine into a
 * temporary directory and read them through a TopicHistory. Because Write appends, calling it
 * again makes the file grow, and Refresh then has to pick up the new lines, or read everything
 * again after a rotation. The last tests take the compact time and text stores on their own,
 * checking that what goes in comes out unchanged.
 */
#include "history/TopicHistory.h"
#include "history/HistoryLog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using namespace sorvane;

namespace {

// Minute 0 of every history here, at a fixed offset so the times do not depend on the machine's
// zone.
const QDateTime Start(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(8 * 3600));

// One history line. Only the event and the minute must be given; lines that leave out the address
// are all about p/1 and so fold into one topic.
struct Line
{
    const char *event;
    int minute;
    const char *text = "加微信领红包";
    // Suspect lines leave this empty, and the table still expects their topic to have the rule
    // "disguised".
    const char *rule = "";
    const char *address = "http://forum.example.com/p/1";
};

// Fills an entry from a short line, adding the fields that some events need.
HistoryEntry EntryOf(const Line &line)
{
    HistoryEntry entry;
    // Widened before the multiplication, so it is done in 64 bits, as addSecs takes them.
    entry.time = Start.addSecs(qint64(line.minute) * 60);
    entry.event = QString::fromLatin1(line.event);
    entry.forum = QStringLiteral("练习吧");
    entry.address = QString::fromLatin1(line.address);
    entry.text = QString::fromUtf8(line.text);
    entry.keyword = QStringLiteral("加微信");
    entry.rule = QString::fromLatin1(line.rule);
    // An undeletable line without a reason is not read as a topic line, so the topic would never
    // be given up.
    if (entry.event == QLatin1String(HistoryEvent::Undeletable))
        entry.reason = QString::fromLatin1(HistoryReason::StillListed);
    // A warning gets an address here like any other entry, yet the tests expect it to join no
    // topic.
    if (entry.event == QLatin1String(HistoryEvent::Warning))
        entry.message = QStringLiteral("页面提示");
    return entry;
}

// Appends, so a test can build a history in steps and make a file grow under an open TopicHistory.
void Write(const QString &path, const std::vector<Line> &lines)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    for (const Line &line : lines)
        file.write(FormatHistoryLine(EntryOf(line)));
}

// The lines of one topic and the record they should leave once all have been folded in.
struct FateCase
{
    const char *name;
    std::vector<Line> lines;
    TopicFate fate;
    // For a topic given up, the text also holds the reason in brackets.
    const char *fateText;
    // The rule of the last line that gives one. Deleted by hand, the topic goes from "disguised"
    // to "manual", and the clicked and gone lines, whose rule is empty, leave that as it is.
    const char *rule;
    // Counts suspect and matched lines, including one that does not change the fate of a dismissed
    // topic. Sent lines are counted only in timesSent.
    int timesRecorded;
    int timesSent;
};

using E = HistoryEvent;

// A dismissal holds for the text it was made on: suspect, dismissed, suspect with the same text
// stays Dismissed, though it was recorded twice, while an edited text makes it Recorded again. A
// restored line ends the dismissal, so a later suspect line with the same text waits, but it
// leaves a Waiting topic alone. A new matched line brings back a topic that was given up.
const FateCase FateCases[] = {
    {"suspect twice waits",
     {{E::Suspect, 0}, {E::Suspect, 30}},
     TopicFate::Recorded,
     "待审",
     "disguised",
     2,
     0},
    {"matched while watching waits",
     {{E::Matched, 0, "加微信领红包", "exact"}},
     TopicFate::Recorded,
     "待审",
     "exact",
     1,
     0},
    {"deleted by hand",
     {{E::Suspect, 0}, {E::Sent, 5, "加微信领红包", "manual"}, {E::Clicked, 5}, {E::Gone, 6}},
     TopicFate::Gone,
     "已消失",
     "manual",
     1,
     1},
    {"sent and not yet gone",
     {{E::Sent, 0, "加微信领红包", "exact"}, {E::Clicked, 1}},
     TopicFate::Waiting,
     "等待中",
     "exact",
     0,
     1},
    {"given up",
     {{E::Sent, 0, "加微信领红包", "exact"}, {E::Undeletable, 1}},
     TopicFate::GivenUp,
     "放弃（点击删除后仍在列表中）",
     "exact",
     0,
     1},
    {"dismissed stays dismissed while its text is the same",
     {{E::Suspect, 0}, {E::Dismissed, 1}, {E::Suspect, 60}},
     TopicFate::Dismissed,
     "不是垃圾",
     "disguised",
     2,
     0},
    {"dismissed comes back when its text changes",
     {{E::Suspect, 0}, {E::Dismissed, 1}, {E::Suspect, 60, "加微信领红包（已编辑）"}},
     TopicFate::Recorded,
     "待审",
     "disguised",
     2,
     0},
    {"a dismissal taken back waits again",
     {{E::Suspect, 0}, {E::Dismissed, 1}, {E::Restored, 2}},
     TopicFate::Recorded,
     "待审",
     "disguised",
     1,
     0},
    {"taken back, then recorded again with the same text, it still waits",
     {{E::Suspect, 0}, {E::Dismissed, 1}, {E::Restored, 2}, {E::Suspect, 60}},
     TopicFate::Recorded,
     "待审",
     "disguised",
     2,
     0},
    {"a restored line takes back nothing but a dismissal",
     {{E::Suspect, 0}, {E::Sent, 5, "加微信领红包", "manual"}, {E::Restored, 6}},
     TopicFate::Waiting,
     "等待中",
     "manual",
     1,
     1},
    {"given up and recorded again waits",
     {{E::Sent, 0, "加微信领红包", "exact"}, {E::Undeletable, 1}, {E::Matched, 90, "加微信领红包", "exact"}},
     TopicFate::Recorded,
     "待审",
     "exact",
     1,
     1},
    {"one topic whatever the scheme and fragment",
     {{E::Suspect, 0, "加微信领红包", "", "http://forum.example.com/p/1"},
      {E::Sent, 2, "加微信领红包", "manual", "https://FORUM.example.com/p/1#top"},
      {E::Warning, 3},
      {E::Gone, 4, "加微信领红包", "", "https://forum.example.com/p/1"}},
     TopicFate::Gone,
     "已消失",
     "manual",
     1,
     1},
};

class TopicFates : public testing::TestWithParam<FateCase>
{};

TEST_P(TopicFates, FoldsTheTopicsLines)
{
    const FateCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    Write(path, c.lines);
    const TopicHistory history(path);
    // Stops the test on failure, as front() of an empty list is undefined. It also shows that all
    // the address forms in a case were taken as one topic.
    ASSERT_EQ(history.Topics().size(), 1u);
    const TopicRecord &topic = history.Topics().front();
    EXPECT_EQ(topic.fate, c.fate);
    EXPECT_EQ(TopicFateText(topic), QString::fromUtf8(c.fateText));
    EXPECT_EQ(topic.Rule(), QString::fromLatin1(c.rule));
    EXPECT_EQ(topic.timesRecorded, c.timesRecorded);
    EXPECT_EQ(topic.timesSent, c.timesSent);
    // The queue holds topics waiting for a decision, so Waiting, Gone, GivenUp and Dismissed
    // topics do not count.
    EXPECT_EQ(history.QueuedCount(), c.fate == TopicFate::Recorded ? 1 : 0);
    // Every line of the case belongs to the topic except warnings: the last case has four lines,
    // one a warning, and expects three.
    EXPECT_EQ(history.LinesOf(topic).size(),
              c.lines.size() - std::size_t(std::count_if(c.lines.begin(), c.lines.end(), [](const Line &l) {
                  // Wrapped so that the characters are compared; two plain const char pointers
                  // would be compared by address.
                  return QLatin1String(l.event) == QLatin1String(E::Warning);
              })));
}

// The case names are sentences, and googletest takes only letters, digits and underscores, so
// everything else becomes an underscore.
INSTANTIATE_TEST_SUITE_P(Table, TopicFates, testing::ValuesIn(FateCases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// A topic whose lines straddle a rotation, read across both files and then as the file grows.
TEST(TopicHistory, ReadsAcrossRotationAndFollowsTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    // The older file holds the first line of p/2 and the sent line of p/1; what became of p/1
    // stands only in the newer file.
    Write(path + QStringLiteral(".1"), {{E::Suspect, 0, "免费领VIP", "", "http://forum.example.com/p/2"},
                                        {E::Sent, 1, "加微信领红包", "exact"}});
    Write(path, {{E::Clicked, 2}, {E::Gone, 3}});
    // A damaged line and a half-written one are stepped over.
    {
        // The inner scope closes the file, which flushes the damaged line to disk before the
        // history reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{not json\n");
    }

    TopicHistory history(path);
    ASSERT_EQ(history.Topics().size(), 2u);
    // Find gives an index into Topics(), negative when there is no such topic, so it is checked
    // before use.
    const int deleted = history.Find(QStringLiteral("http://forum.example.com/p/1"));
    ASSERT_GE(deleted, 0);
    EXPECT_EQ(history.Topics()[std::size_t(deleted)].fate, TopicFate::Gone);
    // Minute 1, which is known only from the rotated file.
    EXPECT_EQ(history.Topics()[std::size_t(deleted)].firstSent, Start.addSecs(60));
    EXPECT_EQ(history.QueuedCount(), 1);
    // Nothing was written since the constructor read the files, and the damaged line must not pass
    // for news.
    EXPECT_EQ(history.Refresh(), TopicHistory::Change::None);

    // Sending p/2 takes the last topic out of the queue: its fate goes from Recorded to Waiting.
    Write(path, {{E::Sent, 10, "免费领VIP", "manual", "http://forum.example.com/p/2"}});
    EXPECT_EQ(history.Refresh(), TopicHistory::Change::Grown);
    EXPECT_EQ(history.QueuedCount(), 0);
    EXPECT_EQ(
        history.Topics()[std::size_t(history.Find(QStringLiteral("http://forum.example.com/p/2")))].fate,
        TopicFate::Waiting);

    // Rotated again: everything is read afresh and says the same.
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".1"), path + QStringLiteral(".2")));
    // The old .1 had to move to .2 first, because QFile::rename does not overwrite an existing
    // file and would fail.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".1")));
    Write(path, {{E::Gone, 11, "免费领VIP", "", "http://forum.example.com/p/2"}});
    // The lines now lie in three files. The suspect line of p/2 is in .2 and still has to be read,
    // since it is the only source of the first recorded stamp counted below.
    EXPECT_EQ(history.Refresh(), TopicHistory::Change::Rebuilt);
    ASSERT_EQ(history.Topics().size(), 2u);
    for (const TopicRecord &topic : history.Topics())
        EXPECT_EQ(topic.fate, TopicFate::Gone) << topic.Key().toStdString();
    // Sent twice (p/1, p/2), gone twice, first recorded once (p/2).
    int sent = 0, gone = 0, recorded = 0;
    // Each comparison adds 0 or 1, so one pass over the stamps counts all three kinds.
    for (const TopicStamp &stamp : history.Stamps()) {
        sent += stamp.kind == TopicStamp::Kind::Sent;
        gone += stamp.kind == TopicStamp::Kind::Gone;
        recorded += stamp.kind == TopicStamp::Kind::FirstRecorded;
    }
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(gone, 2);
    EXPECT_EQ(recorded, 1);
}

// Works on its own copy, so that the tests compare which topics were touched without relying on
// their order.
std::vector<int> Sorted(std::vector<int> topics)
{
    std::sort(topics.begin(), topics.end());
    return topics;
}

// What a refresh touched: each topic of the new lines once, and nothing after a refresh without any.
TEST(TopicHistory, TouchedNamesTheTopicsOfTheNewLinesOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    // The empty first entry makes at[n] the address of p/n; its topic index is n - 1, as topics
    // are numbered in the order they first appear.
    const char *const at[] = {"", "http://forum.example.com/p/1", "http://forum.example.com/p/2",
                              "http://forum.example.com/p/3", "http://forum.example.com/p/4"};
    Write(path, {{E::Suspect, 0, "甲", "", at[1]},
                 {E::Sent, 1, "乙", "exact", at[2]},
                 {E::Suspect, 2, "丙", "", at[3]}});
    TopicHistory history(path);
    // The first read counts as new for every topic in the file.
    EXPECT_EQ(Sorted(history.Touched()), (std::vector<int>{0, 1, 2}));

    Write(path, {{E::Clicked, 3, "乙", "", at[2]},
                 {E::Warning, 4},
                 {E::Suspect, 5, "丁", "", at[4]},
                 {E::Gone, 6, "乙", "", at[2]},
                 {E::Undeletable, 7, "丁", "", at[4]}});
    ASSERT_EQ(history.Refresh(), TopicHistory::Change::Grown);
    // Of the five new lines two are about p/2, two about p/4 and one is a warning. That leaves
    // indexes 1 and 3, each once, and p/1 and p/3 are not named.
    EXPECT_EQ(Sorted(history.Touched()), (std::vector<int>{1, 3}));
    const TopicRecord &givenUp = history.Topics()[3];
    EXPECT_EQ(givenUp.fate, TopicFate::GivenUp);
    // The time comes from the undeletable line at minute 7, not from the suspect line at minute 5.
    EXPECT_EQ(givenUp.givenUpAt, Start.addSecs(7 * 60));
    EXPECT_EQ(history.Topics()[1].goneAt, Start.addSecs(6 * 60));

    EXPECT_EQ(history.Refresh(), TopicHistory::Change::None);
    // A refresh that finds nothing must also clear the list, or the topics of the refresh before
    // would be handled again.
    EXPECT_TRUE(history.Touched().empty());
}

// Lines the quick reader leaves to the JSON parser (a title with quotes is written with escapes)
// fold into the same topics, and the latest line gives the texts whichever way it was read.
TEST(TopicHistory, LinesOfEitherFormFoldTogether)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    const char *const p1 = "http://forum.example.com/p/1";
    const char *const p2 = "http://forum.example.com/p/2";
    const char *const p3 = "http://forum.example.com/p/3?tid=3";
    // p1 has its escaped title first and the plain one second, p2 the other way round, and p3 is
    // escaped in both, so each change between the two readers is passed once.
    Write(path, {{E::Suspect, 0, "说\"加微信\"", "", p1},
                 {E::Sent, 1, "加微信领红包", "manual", p1},
                 {E::Suspect, 2, "加微信领红包", "", p2},
                 {E::Matched, 3, "\"加微信\"领红包", "exact", p2},
                 {E::Sent, 4, "a\\b", "exact", p3},
                 {E::Gone, 5, "a\\b", "", p3}});
    const TopicHistory history(path);
    ASSERT_EQ(history.Topics().size(), 3u);
    const TopicRecord &first = history.Topics()[0];
    EXPECT_EQ(first.Text(), QStringLiteral("加微信领红包"));
    EXPECT_EQ(first.fate, TopicFate::Waiting);
    // Positions of the lines in the history, counted from 0 across all topics.
    EXPECT_EQ(history.LinesOf(first), (std::vector<qsizetype>{0, 1}));
    const TopicRecord &second = history.Topics()[1];
    // Here the latest line is the escaped one, and its quotes come back without their backslashes.
    EXPECT_EQ(second.Text(), QStringLiteral("\"加微信\"领红包"));
    EXPECT_EQ(second.Rule(), QStringLiteral("exact"));
    EXPECT_EQ(second.timesRecorded, 2);
    const TopicRecord &third = history.Topics()[2];
    EXPECT_EQ(third.Text(), QStringLiteral("a\\b"));
    // The query is part of the address and comes back with it.
    EXPECT_EQ(third.Address(), QString::fromLatin1(p3));
    EXPECT_EQ(third.fate, TopicFate::Gone);
}

TEST(TopicHistory, RuleTexts)
{
    // A rule without a label of its own is shown by its name, and an empty rule shows nothing.
    const std::pair<const char *, const char *> cases[] = {{"exact", "完全匹配"},
                                                           {"disguised", "变形匹配"},
                                                           {"soundalike", "读音相近"},
                                                           {"manual", "手动"},
                                                           {"", ""},
                                                           {"later-rule", "later-rule"}};
    for (const auto &[rule, text] : cases)
        EXPECT_EQ(TopicRuleText(QString::fromLatin1(rule)), QString::fromUtf8(text)) << rule;
}

// A record keeps a time in eight bytes: the same instant, and the clock it was written with.
TEST(TopicTime, KeepsTheInstantAndTheClockOfTheLine)
{
    const QDate day(2026, 12, 16);
    const QTime clock(17, 30, 5, 123);
    // The offsets include a negative one with a half hour, and the 1969 time has a negative count
    // of milliseconds, so a packing that lost a sign or the minutes of an offset would show.
    const QDateTime times[] = {
        QDateTime(day, clock, QTimeZone(8 * 3600)),
        QDateTime(day, clock, QTimeZone(-(5 * 3600 + 30 * 60))),
        QDateTime(day, clock, Qt::UTC),
        QDateTime(QDate(1969, 7, 20), QTime(20, 17), QTimeZone(14 * 3600)), // before the epoch
        QDateTime(day, clock), // local time, as a line without an offset reads
    };
    for (const QDateTime &time : times) {
        const TopicTime kept(time);
        ASSERT_TRUE(kept.IsValid()) << time.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(kept.MSecs(), time.toMSecsSinceEpoch());
        const QDateTime back = kept.DateTime();
        // QDateTime's == compares instants only: 17:30 at +08:00 equals 09:30 UTC. The date, clock
        // and offset are therefore checked one by one below.
        EXPECT_EQ(back, time);
        EXPECT_EQ(back.date(), time.date());
        EXPECT_EQ(back.time(), time.time());
        EXPECT_EQ(back.offsetFromUtc(), time.offsetFromUtc());
        // One millisecond is enough to order two times, and any valid time, even one before 1970,
        // comes after the invalid one.
        EXPECT_TRUE(kept < TopicTime(time.addMSecs(1)));
        EXPECT_TRUE(kept > TopicTime());
    }
    EXPECT_FALSE(TopicTime().IsValid());
    EXPECT_FALSE(TopicTime(QDateTime()).IsValid());
    EXPECT_FALSE(TopicTime().DateTime().isValid());
    // However an invalid time is made, it is the same value.
    EXPECT_EQ(TopicTime(), TopicTime(QDateTime()));
}

// Texts kept once, as Latin-1 or UTF-16 by what they hold: each comes back as it went in, and
// compares and hashes as the same text given as a string.
TEST(TopicStrings, GiveBackEveryTextAsItWasAdded)
{
    TopicStrings strings;
    const QString texts[] = {
        QString(),
        QStringLiteral("https://forum.example.com/p/1#x"),
        QStringLiteral("café crème"),                // Latin-1 beyond ASCII
        QStringLiteral("加微信领红包"),              // UTF-16
        QStringLiteral("vip会员 ÿ") + QChar(0x100),  // one character beyond Latin-1
        QString::fromUtf8("\xF0\x9F\x98\x80 emoji"), // a surrogate pair
        QString(700000, QChar(0x7EA2)),              // longer than a block
        QStringLiteral("after the long one"),
    };
    // All texts are added before any is read back, so a reference must stay good while later
    // texts, even one longer than a block, are stored.
    std::vector<TopicStrings::Ref> refs;
    for (const QString &text : texts)
        refs.push_back(strings.Add(text));
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const QString &text = texts[i];
        EXPECT_EQ(strings.Text(refs[i]), text) << i;
        EXPECT_TRUE(strings.Equals(refs[i], text)) << i;
        // The hash must not depend on how the text is stored, or a lookup by string would miss the
        // stored one.
        EXPECT_EQ(strings.Hash(refs[i]), TopicStrings::Hash(text)) << i;
        // One more character at the end must make a difference, which a comparison of only the
        // stored length would overlook.
        EXPECT_FALSE(strings.Equals(refs[i], text + QLatin1Char('x'))) << i;
    }
    EXPECT_FALSE(strings.Equals(refs[2], QStringLiteral("cafe crème")));
    // Reference 0 stands for the empty text, also before and without adding one.
    EXPECT_EQ(strings.Text(0), QString());

    // AddShared gives back the earlier reference for a text it already has. It compares exactly,
    // so upper and lower case are two texts.
    const TopicStrings::Ref shared = strings.AddShared(QStringLiteral("VIP会员"));
    EXPECT_EQ(strings.AddShared(QStringLiteral("VIP会员")), shared);
    EXPECT_NE(strings.AddShared(QStringLiteral("vip会员")), shared);
    EXPECT_EQ(strings.AddShared(QString()), 0U);
    // The references taken before are not used after this; the store only has to take new texts
    // again.
    strings.Clear();
    EXPECT_EQ(strings.Text(strings.Add(QStringLiteral("again"))), QStringLiteral("again"));
}

} // namespace
