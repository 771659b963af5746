// The chart's counts: topics sent, gone and first recorded per hour and per day, from small
// histories written to a file (and its rotated file) and read back as topics.
#include "history/TopicActivity.h"
#include "history/HistoryFiles.h"
#include "history/HistoryLog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cctype>
#include <string>
#include <vector>

using namespace sorvane;

namespace {

// A fixed offset of 28800 seconds rather than a named zone, so no clock change moves a bucket and
// the cases mean the same on a machine in any zone.
const QTimeZone Beijing(8 * 3600);

// "12-16 14:00:00" in 2026, at UTC+8.
QDateTime At(const char *when)
{
    // The text has no zone, so it is first read as local time on the machine running the test.
    QDateTime time = QDateTime::fromString(QStringLiteral("2026-") + QString::fromLatin1(when),
                                           QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Setting the zone keeps the clock reading and changes the instant: 14:00 stays 14:00 and now
    // means 06:00 UTC. Converting with toTimeZone would keep the instant instead and shift the
    // hour by the machine's own offset.
    time.setTimeZone(Beijing);
    return time;
}

// Half past the hour, so the last hour bucket runs past now, to 15:00, and the first starts at
// 15:00 the day before, half an hour later than exactly 24 hours ago. It is built at startup from
// Beijing, which has to stay above it.
const QDateTime Now = At("12-16 14:30:00");

// One line of a history to be written. Lines with the same topic number get the same address and
// so belong to one topic.
struct Line
{
    const char *event;
    const char *when;
    int topic = 1;
    int file = 0; // 0: history.jsonl, 1: history.jsonl.1
};

// What one bucket should hold. Each number counts topics, not lines, and queued takes a topic only
// where it was first recorded.
struct Count
{
    int bucket;
    int sent;
    int gone;
    int queued;
};

// A small history and the buckets it should fill, counted back from Now.
struct ActivityCase
{
    const char *name;
    ActivitySpan span;
    std::vector<Line> lines;
    std::vector<Count> counts; // every bucket not listed counts nothing
};

using E = HistoryEvent;

// Hours: bucket 23 is 14:00 to 15:00 on the 16th, bucket 0 15:00 to 16:00 on the 15th.
// Days: bucket 6 is the 16th, bucket 0 the 10th.
const ActivityCase Cases[] = {
    {"topics with no sent line",
     ActivitySpan::Hours,
     {{E::Suspect, "12-16 14:10:00", 1},
      {E::Matched, "12-16 13:05:00", 2},
      {E::Suspect, "12-16 13:50:00", 2}},
     {{22, 0, 0, 1}, {23, 0, 0, 1}}},
    {"a topic sent twice in an hour is one",
     ActivitySpan::Hours,
     {{E::Sent, "12-16 12:10:00", 1},
      {E::Sent, "12-16 14:01:00", 1},
      {E::Sent, "12-16 14:20:00", 1},
      {E::Sent, "12-16 14:05:00", 2},
      {E::Clicked, "12-16 14:05:30", 2},
      {E::Gone, "12-16 14:06:00", 2}},
     {{21, 1, 0, 0}, {23, 2, 1, 0}}},
    {"hour edges",
     ActivitySpan::Hours,
     {{E::Sent, "12-16 14:00:00", 1},
      {E::Sent, "12-16 13:59:59", 2},
      {E::Sent, "12-15 15:00:00", 3},
      {E::Sent, "12-15 14:29:59", 4}, // 24 hours and a second before now
      {E::Sent, "12-15 14:59:59", 5},
      {E::Sent, "12-16 15:00:00", 6}}, // after the current hour
     {{0, 1, 0, 0}, {22, 1, 0, 0}, {23, 1, 0, 0}}},
    {"lines straddling the rotation",
     ActivitySpan::Hours,
     {{E::Suspect, "12-16 13:10:00", 1, 1},
      {E::Sent, "12-16 13:20:00", 1, 1},
      {E::Suspect, "12-16 13:40:00", 1, 1},
      {E::Gone, "12-16 14:02:00", 1},
      {E::Sent, "12-16 14:03:00", 2},
      {E::Suspect, "12-16 14:04:00", 1}},
     {{22, 1, 0, 1}, {23, 1, 1, 0}}},
    {"day change at midnight",
     ActivitySpan::Days,
     {{E::Sent, "12-15 23:59:59", 1},
      {E::Gone, "12-16 00:00:00", 1},
      {E::Suspect, "12-10 00:00:00", 2},
      {E::Suspect, "12-09 23:59:59", 3},
      {E::Sent, "12-14 08:00:00", 4},
      {E::Sent, "12-14 20:00:00", 4},
      {E::Sent, "12-15 09:00:00", 4},
      {E::Sent, "12-16 23:59:59", 5}},
     {{0, 0, 0, 1}, {4, 1, 0, 0}, {5, 2, 0, 0}, {6, 1, 1, 0}}},
    {"recorded in the rotated file, sent and gone in the new one, by day",
     ActivitySpan::Days,
     {{E::Matched, "12-12 10:00:00", 1, 1}, {E::Sent, "12-13 10:00:00", 1}, {E::Gone, "12-13 10:01:00", 1}},
     {{2, 0, 0, 1}, {3, 1, 1, 0}}},
};

// Writes the lines meant for one file, in the order the case lists them, so it is called once for
// each file. A failed assertion leaves only this function, and the calling test goes on.
void Write(const QString &path, const std::vector<Line> &lines, int file)
{
    QFile out(file == 0 ? path : RotatedHistoryPath(path, file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append));
    for (const Line &line : lines) {
        if (line.file != file)
            continue;
        HistoryEntry entry;
        entry.time = At(line.when);
        entry.event = QString::fromLatin1(line.event);
        entry.forum = QStringLiteral("练习吧");
        entry.address = QStringLiteral("http://forum.example.com/p/%1").arg(line.topic);
        entry.text = QStringLiteral("加微信领红包 %1").arg(line.topic);
        entry.keyword = QStringLiteral("加微信");
        // In these histories only sent lines carry a rule; the other events are written with it
        // empty.
        if (entry.event == QLatin1String(E::Sent))
            entry.rule = QString::fromLatin1(HistoryRule::Exact);
        // The formatted line already ends with its newline, so nothing is added between lines.
        out.write(FormatHistoryLine(entry));
    }
}

class TopicActivityTable : public testing::TestWithParam<ActivityCase>
{};

TEST_P(TopicActivityTable, CountsTopicsPerBucket)
{
    const ActivityCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    // Opening creates the file even when no line is meant for it, so cases without rotated lines
    // are read with an empty rotated file beside the current one.
    Write(path, c.lines, 1);
    Write(path, c.lines, 0);
    const TopicHistory history(path);

    // In the rotation case topic 1 is recorded and sent in the 13:00 hour of the old file and gone
    // at 14:02 in the new one. Bucket 22 so gets one sent and one queued, and bucket 23 gets topic
    // 1 gone and topic 2 sent. The later suspect lines of topic 1 add nothing.
    const std::vector<ActivityBucket> buckets = CountTopicActivity(history, Now, c.span);
    // This has to stop the test when it fails, because the bucket numbers of the case are used
    // below as indexes into a vector of this size.
    ASSERT_EQ(int(buckets.size()), c.span == ActivitySpan::Hours ? ActivityHours : ActivityDays);
    std::vector<Count> expected(buckets.size());
    // Start every bucket at zero and then put the listed ones over it, so a count that lands in an
    // unlisted bucket fails too.
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = {int(i), 0, 0, 0};
    for (const Count &count : c.counts)
        expected[std::size_t(count.bucket)] = count;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        // Names the bucket by its start time in a failure, since the three checks would otherwise
        // not tell which bucket they were on.
        SCOPED_TRACE(buckets[i].start.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(buckets[i].sent, expected[i].sent);
        EXPECT_EQ(buckets[i].gone, expected[i].gone);
        EXPECT_EQ(buckets[i].queued, expected[i].queued);
    }
}

// Test names may hold only ASCII letters, digits and underscores, and must differ: "hour edges"
// becomes hour_edges, and two cases may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Table, TopicActivityTable, testing::ValuesIn(Cases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(TopicActivity, BucketsStartOnTheHourAndAtMidnight)
{
    // 14:30 falls in the hour from 14:00 to 15:00, and 23 hours before that start is 15:00 on the
    // 15th.
    const std::vector<ActivityBucket> hours = ActivityBuckets(Now, ActivitySpan::Hours);
    EXPECT_EQ(hours.front().start, At("12-15 15:00:00"));
    EXPECT_EQ(hours.back().start, At("12-16 14:00:00"));
    EXPECT_EQ(hours.back().end, At("12-16 15:00:00"));
    const std::vector<ActivityBucket> days = ActivityBuckets(Now, ActivitySpan::Days);
    EXPECT_EQ(days.front().start, At("12-10 00:00:00"));
    EXPECT_EQ(days.back().start, At("12-16 00:00:00"));
    EXPECT_EQ(days.back().end, At("12-17 00:00:00"));
    // Each day ends exactly where the next starts, so no instant is missed or counted twice.
    for (std::size_t i = 1; i < days.size(); ++i)
        EXPECT_EQ(days[i].start, days[i - 1].end);
}

// Where the clock goes back an hour, the day holds 25 hours and the last 24 hours are still 24
// bars of an hour each, one of them shown twice with the same hour.
TEST(TopicActivity, AClockChangeKeepsDaysWholeAndHoursAnHour)
{
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid())
        GTEST_SKIP() << "no time zone data";
    // On this day the clock in Berlin goes from 03:00 back to 02:00, so by half past twelve the
    // repeated hour lies within the last 24.
    const QDateTime now(QDate(2026, 10, 25), QTime(12, 30), berlin);
    const std::vector<ActivityBucket> days = ActivityBuckets(now, ActivitySpan::Days);
    // From midnight at +02:00 to midnight at +01:00 is 25 hours; the day before, checked next, is
    // an ordinary one.
    EXPECT_EQ(days.back().start.secsTo(days.back().end), 25 * 3600);
    EXPECT_EQ(days[5].start.secsTo(days[5].end), 24 * 3600);
    EXPECT_EQ(days.back().start, QDateTime(QDate(2026, 10, 25), QTime(0, 0), berlin));

    const std::vector<ActivityBucket> hours = ActivityBuckets(now, ActivitySpan::Hours);
    // Steps are taken in elapsed time, not clock time. The last bar starts at 12:00 (+01:00), so
    // the first, 23 hours earlier, starts at 14:00 (+02:00) on the 24th and not at 13:00.
    for (std::size_t i = 0; i < hours.size(); ++i) {
        EXPECT_EQ(hours[i].start.secsTo(hours[i].end), 3600);
        if (i > 0) {
            EXPECT_EQ(hours[i].start, hours[i - 1].end);
        }
    }
    EXPECT_EQ(hours.back().start, QDateTime(QDate(2026, 10, 25), QTime(12, 0), berlin));
}

} // namespace
