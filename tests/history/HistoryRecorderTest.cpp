/*
 * Drives a recorder that turns topic events and warnings into lines of a history file, then parses
 * the file back and compares. The forum name and the clock are callbacks that the recorder asks
 * when it records, so a test changes a captured variable to move to another forum or hours ahead
 * without waiting. A topic event is written at once. Equal warnings form a run: the first is
 * written, repeats are counted in memory, and a second line with the count follows when the run is
 * closed by silence, by the hour or by the recorder's end.
 */
#include "history/HistoryRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <utility>
#include <vector>

using namespace sorvane;

namespace {

// A piece that does not parse, such as the empty one left after the last '\n', is skipped, and a
// file that cannot be opened gives an empty list; the callers therefore check the number of
// entries as well.
QList<HistoryEntry> Entries(const QString &path)
{
    QFile file(path);
    QList<HistoryEntry> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (const std::optional<HistoryEntry> entry = ParseHistoryLine(line))
            entries.append(*entry);
    }
    return entries;
}

TopicEvent Event(TopicEvent::Kind kind)
{
    TopicEvent event;
    event.kind = kind;
    event.address = QStringLiteral("http://forum.example.com/p/8812");
    event.text = QStringLiteral("免费领取vip会员");
    event.keyword = QStringLiteral("VIP会员");
    return event;
}

TopicEvent GivenUp(GiveUpReason reason)
{
    TopicEvent event = Event(TopicEvent::Kind::Undeletable);
    event.reason = reason;
    return event;
}

TopicEvent By(TopicEvent::Kind kind, MatchRule rule)
{
    TopicEvent event = Event(kind);
    event.rule = rule;
    return event;
}

// Every kind of event, reason and rule becomes the line the history format names, and reads back.
TEST(HistoryRecorder, EachTopicEventBecomesItsLine)
{
    using Kind = TopicEvent::Kind;
    // name, reason and rule are the words expected in the file, with "" for a field that must stay
    // empty. "soundalike" is spelled out, so a change of that word in the format fails here.
    const struct
    {
        TopicEvent event;
        const char *name;
        const char *reason;
        const char *rule;
    } cases[] = {
        {By(Kind::Sent, MatchRule::Exact), HistoryEvent::Sent, "", HistoryRule::Exact},
        {By(Kind::Sent, MatchRule::Disguised), HistoryEvent::Sent, "", HistoryRule::Disguised},
        {By(Kind::Sent, MatchRule::Manual), HistoryEvent::Sent, "", HistoryRule::Manual},
        {Event(Kind::Clicked), HistoryEvent::Clicked, "", ""},
        {Event(Kind::Gone), HistoryEvent::Gone, "", ""},
        {By(Kind::Suspect, MatchRule::Disguised), HistoryEvent::Suspect, "", HistoryRule::Disguised},
        {By(Kind::Matched, MatchRule::Exact), HistoryEvent::Matched, "", HistoryRule::Exact},
        {By(Kind::Matched, MatchRule::Disguised), HistoryEvent::Matched, "", HistoryRule::Disguised},
        {By(Kind::Sent, MatchRule::SoundAlike), HistoryEvent::Sent, "", "soundalike"},
        {By(Kind::Suspect, MatchRule::SoundAlike), HistoryEvent::Suspect, "", "soundalike"},
        {By(Kind::Matched, MatchRule::SoundAlike), HistoryEvent::Matched, "", "soundalike"},
        {GivenUp(GiveUpReason::NoDeleteLink), HistoryEvent::Undeletable, HistoryReason::NoDeleteLink, ""},
        {GivenUp(GiveUpReason::StillListed), HistoryEvent::Undeletable, HistoryReason::StillListed, ""},
        {GivenUp(GiveUpReason::LeftForum), HistoryEvent::Undeletable, HistoryReason::LeftForum, ""},
        {GivenUp(GiveUpReason::NeverLoaded), HistoryEvent::Undeletable, HistoryReason::NeverLoaded, ""},
        {GivenUp(GiveUpReason::Moved), HistoryEvent::Undeletable, HistoryReason::Moved, ""},
        {GivenUp(GiveUpReason::RulesChanged), HistoryEvent::Undeletable, HistoryReason::RulesChanged, ""},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    // The 123 ms and the offset of eight hours are there to be read back: a format that cut the
    // time to seconds would fail the comparison below.
    const QDateTime at(QDate(2026, 12, 16), QTime(17, 30, 5, 123), QTimeZone(8 * 3600));
    HistoryRecorder recorder(
        path, [] { return QStringLiteral("练习吧"); }, [&at] { return at; });
    for (const auto &c : cases)
        recorder.Record(c.event);

    const QList<HistoryEntry> written = Entries(path);
    ASSERT_EQ(written.size(), int(std::size(cases)));
    for (int i = 0; i < written.size(); ++i) {
        const auto &c = cases[i];
        const HistoryEntry &entry = written[i];
        SCOPED_TRACE(::testing::Message() << c.name << ' ' << c.reason << c.rule);
        EXPECT_EQ(entry.event, QLatin1String(c.name));
        EXPECT_EQ(entry.reason, QLatin1String(c.reason));
        EXPECT_EQ(entry.rule, QLatin1String(c.rule));
        EXPECT_EQ(entry.address, c.event.address);
        EXPECT_EQ(entry.text, c.event.text);
        EXPECT_EQ(entry.keyword, c.event.keyword);
        EXPECT_EQ(entry.forum, QStringLiteral("练习吧"));
        EXPECT_EQ(entry.time, at);
    }
}

TEST(HistoryRecorder, StampsEachLineWithTheForumAtTheTimeOfWriting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    QString forum = QStringLiteral("一吧");
    // No clock is passed, so the recorder takes the time itself and the checks below can just
    // bound it.
    HistoryRecorder recorder(path, [&forum] { return forum; });
    HistoryEntry warning;
    warning.event = QString::fromLatin1(HistoryEvent::Warning);
    warning.message = QStringLiteral("m");
    const QDateTime before = QDateTime::currentDateTime();
    const HistoryEntry first = recorder.Record(warning);
    forum = QStringLiteral("二吧");
    // The same message again, but under another forum name: it gets a line of its own instead of
    // being counted as a repeat of the first.
    recorder.Record(warning);

    const QList<HistoryEntry> written = Entries(path);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0], first);
    EXPECT_EQ(written[0].forum, QStringLiteral("一吧"));
    EXPECT_EQ(written[1].forum, QStringLiteral("二吧"));
    EXPECT_GE(written[0].time, before.addMSecs(-1));
    EXPECT_LE(written[0].time, written[1].time);
}

// The review queue writes its decision as an entry: stamped like any line, and a topic dismissed
// twice (two rows of the same topic) is two lines, never counted together as a warning is.
TEST(HistoryRecorder, ADismissedTopicIsStampedAndWrittenEachTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    const QDateTime at(QDate(2026, 12, 16), QTime(18, 0), QTimeZone(8 * 3600));
    HistoryRecorder recorder(
        path, [] { return QStringLiteral("练习吧"); }, [&at] { return at; });
    // EntryFor fills in the topic's fields; time and forum are added by Record, and the decision
    // replaces the event name before that.
    HistoryEntry dismissed = HistoryRecorder::EntryFor(Event(TopicEvent::Kind::Suspect));
    dismissed.event = QString::fromLatin1(HistoryEvent::Dismissed);
    dismissed.rule.clear();
    recorder.Record(dismissed);
    recorder.Record(dismissed);

    const QList<HistoryEntry> written = Entries(path);
    ASSERT_EQ(written.size(), 2);
    for (const HistoryEntry &entry : written) {
        EXPECT_EQ(entry.event, QLatin1String(HistoryEvent::Dismissed));
        EXPECT_EQ(entry.forum, QStringLiteral("练习吧"));
        EXPECT_EQ(entry.time, at);
        EXPECT_EQ(entry.address, QStringLiteral("http://forum.example.com/p/8812"));
        EXPECT_EQ(entry.count, 1);
    }
    EXPECT_EQ(recorder.OpenRuns(), 0);
}

// The failure is kept while appends fail, and only until one works again.
TEST(HistoryRecorder, RemembersAFailedAppendUntilOneSucceeds)
{
    QTemporaryDir dir;
    // A plain file in the place of the history's folder: neither the folder nor the file in it can
    // then be made, whatever rights the user has.
    const QString blocker = dir.filePath(QStringLiteral("file"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    HistoryRecorder recorder(blocker + QStringLiteral("/history.jsonl"), [] { return QString(); });
    EXPECT_FALSE(recorder.Failing());
    const HistoryEntry stamped = recorder.Record(Event(TopicEvent::Kind::Sent));
    EXPECT_TRUE(stamped.time.isValid()) << "the entry is stamped even when it is not written";
    EXPECT_TRUE(recorder.Failing());
    EXPECT_TRUE(recorder.Problem().contains(QDir::toNativeSeparators(blocker)))
        << qPrintable(recorder.Problem());
    recorder.Record(Event(TopicEvent::Kind::Gone));
    EXPECT_TRUE(recorder.Failing());

    ASSERT_TRUE(QFile::remove(blocker));
    recorder.Record(Event(TopicEvent::Kind::Clicked));
    EXPECT_FALSE(recorder.Failing());
    EXPECT_TRUE(recorder.Problem().isEmpty());
    // Just the last of the three events is there: the two that failed are not kept and written
    // later.
    EXPECT_EQ(Entries(recorder.Path()).size(), 1);
}

// A warning's page goes into address. Message and address both take part in telling warnings
// apart, so two pages give two runs.
HistoryEntry Warning(const QString &message, const QString &page = {})
{
    HistoryEntry entry;
    entry.event = QString::fromLatin1(HistoryEvent::Warning);
    entry.message = message;
    entry.address = page;
    return entry;
}

// A warning that repeats 10,000 times within the hour is its first line and one count line.
TEST(HistoryRecorder, AWarningRepeatedTenThousandTimesIsOneLineAndItsCount)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    const QDateTime start(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(8 * 3600));
    QDateTime now = start;
    const HistoryEntry alert = Warning(QStringLiteral("网页对话框已关闭：系统公告"));
    {
        HistoryRecorder recorder(
            path, [] { return QStringLiteral("练习吧"); }, [&now] { return now; });
        for (int i = 0; i < 10'000; ++i) {
            // The last repeat comes at 9,999 times 300 ms, which is 49 minutes and 59.7 seconds,
            // so the run stays within its hour.
            now = start.addMSecs(i * 300); // 50 minutes in all
            // Record returns the count so far even when it writes nothing: 1 for the first call,
            // 10,000 for the last.
            const HistoryEntry stamped = recorder.Record(alert);
            EXPECT_EQ(stamped.count, i + 1);
        }
        EXPECT_EQ(Entries(path).size(), 1) << "nothing more while it goes on";
        // Exactly RepeatQuietSecs after the last repeat, which is already enough to end the run.
        now = now.addSecs(HistoryRecorder::RepeatQuietSecs); // it stopped
        recorder.CloseEndedRuns();
        EXPECT_EQ(recorder.OpenRuns(), 0);
    }
    const QList<HistoryEntry> written = Entries(path);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].message, alert.message);
    EXPECT_EQ(written[0].time, start);
    EXPECT_EQ(written[0].count, 1);
    // Copied from the first line, so that the comparison also proves every other field unchanged
    // in the count line.
    HistoryEntry counted = written[0];
    counted.time = start.addMSecs(9'999 * 300); // when it last came
    counted.count = 10'000;
    EXPECT_EQ(written[1], counted);
}

// Which lines a sequence of warnings and topic events gives: (seconds from the start, what) in,
// (seconds, what, count) out. Warnings "a" and "b" differ in message, "a@p" is "a" on another page.
TEST(HistoryRecorder, RepeatsAreCountedWithinTheHourUntilTheyStop)
{
    struct Line
    {
        int second;
        QString what;
        int count;
        bool operator==(const Line &o) const
        {
            return second == o.second && what == o.what && count == o.count;
        }
    };
    // The end is included: from 0 to 100 in steps of 2 gives 51 entries.
    const auto every = [](int from, int to, int step, const char *what) {
        std::vector<std::pair<int, QString>> in;
        for (int second = from; second <= to; second += step)
            in.emplace_back(second, QString::fromLatin1(what));
        return in;
    };
    // The sort is stable, so at the same second what came from a stays ahead of b; the expected
    // order of the lines for second 0 rests on it.
    const auto join = [](std::vector<std::pair<int, QString>> a,
                         const std::vector<std::pair<int, QString>> &b) {
        a.insert(a.end(), b.begin(), b.end());
        std::stable_sort(a.begin(), a.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
        return a;
    };
    // A run lasts at most an hour from its first line. With a warning every 10 s, 0 to 3590 and
    // 3600 to 7190 make 360 each and 7200 to 9000 makes 181, together the 901 put in. A count line
    // has the time of the last repeat, not of its closing, hence second 20 and not 620 for the
    // warning that came back. In the last row the count of "b", at 50, therefore stands after
    // those at 100. A run of one gets no count line.
    const struct
    {
        const char *name;
        std::vector<std::pair<int, QString>> in;
        std::vector<Line> out;
    } cases[] = {
        {"once", {{0, "a"}}, {{0, "a", 1}}},
        {"twice", {{0, "a"}, {5, "a"}}, {{0, "a", 1}, {5, "a", 2}}},
        // Every 10 s for 2.5 hours: a run an hour, each closed with its count.
        {"past the hour",
         every(0, 9000, 10, "a"),
         {{0, "a", 1}, {3590, "a", 360}, {3600, "a", 1}, {7190, "a", 360}, {7200, "a", 1}, {9000, "a", 181}}},
        // A pause longer than the quiet time ends the run; the warning then starts a new one.
        {"stopped and came back",
         {{0, "a"}, {10, "a"}, {20, "a"}, {20 + HistoryRecorder::RepeatQuietSecs, "a"}},
         {{0, "a", 1}, {20, "a", 3}, {620, "a", 1}}},
        // Other warnings and pages have runs of their own; topic events are all written.
        {"interleaved",
         join(join(every(0, 100, 1, "a"), every(0, 100, 2, "a@p")),
              {{3, "b"}, {4, "topic"}, {50, "topic"}, {50, "b"}}),
         {{0, "a", 1},
          {0, "a@p", 1},
          {3, "b", 1},
          {4, "topic", 1},
          {50, "topic", 1},
          {100, "a", 101},
          {100, "a@p", 51},
          {50, "b", 2}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.jsonl"));
        const QDateTime start(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(8 * 3600));
        QDateTime now = start;
        {
            HistoryRecorder recorder(
                path, [] { return QStringLiteral("练习吧"); }, [&now] { return now; });
            for (const auto &[second, what] : c.in) {
                // The clock is moved before the call, which both stamps the entry with it and
                // judges by it whether the previous run is over.
                now = start.addSecs(second);
                if (what == QLatin1String("topic"))
                    recorder.Record(Event(TopicEvent::Kind::Gone));
                else if (what == QLatin1String("a@p"))
                    recorder.Record(
                        Warning(QStringLiteral("a"), QStringLiteral("http://forum.example.com/p/1")));
                else
                    recorder.Record(Warning(what));
            }
        } // the recorder goes: its open runs are closed
        // Read after the recorder is gone, since the counts of runs still open are written when it
        // is destroyed.
        std::vector<Line> out;
        for (const HistoryEntry &entry : Entries(path)) {
            // Turns an entry back into the short name used in the table; a page of any address
            // reads as "@p".
            const QString what =
                entry.event == QLatin1String(HistoryEvent::Warning)
                    ? entry.message + (entry.address.isEmpty() ? QString() : QStringLiteral("@p"))
                    : QStringLiteral("topic");
            out.push_back({int(start.secsTo(entry.time)), what, entry.count});
        }
        EXPECT_EQ(out.size(), c.out.size());
        // The shorter length bounds the loop, so lists of unequal length still show where they
        // part without reading past an end.
        for (std::size_t i = 0; i < std::min(out.size(), c.out.size()); ++i)
            EXPECT_EQ(out[i], c.out[i])
                << i << ": " << out[i].second << ' ' << qPrintable(out[i].what) << ' ' << out[i].count;
    }
}

// A warning that could not be written opens no run: the next one is written when the file can be.
TEST(HistoryRecorder, AWarningNotWrittenIsNotCounted)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    HistoryRecorder recorder(blocker + QStringLiteral("/history.jsonl"), [] { return QString(); });
    recorder.Record(Warning(QStringLiteral("a")));
    EXPECT_TRUE(recorder.Failing());
    EXPECT_EQ(recorder.OpenRuns(), 0);
    ASSERT_TRUE(QFile::remove(blocker));
    // Had the failed one opened a run, this would be counted as its repeat and the file would have
    // no line while the run lasts.
    recorder.Record(Warning(QStringLiteral("a")));
    EXPECT_FALSE(recorder.Failing());
    EXPECT_EQ(Entries(recorder.Path()).size(), 1);
    EXPECT_EQ(recorder.OpenRuns(), 1);
}

} // namespace
