#include "history/HistoryRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace sorvane;

namespace {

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

TopicEvent SentBy(MatchRule rule)
{
    TopicEvent event = Event(TopicEvent::Kind::Sent);
    event.rule = rule;
    return event;
}

// Every kind of event, reason and rule becomes the line the history format names, and reads back.
TEST(HistoryRecorder, EachTopicEventBecomesItsLine)
{
    using Kind = TopicEvent::Kind;
    const struct
    {
        TopicEvent event;
        const char *name;
        const char *reason;
        const char *rule;
    } cases[] = {
        {SentBy(MatchRule::Exact), HistoryEvent::Sent, "", HistoryRule::Exact},
        {SentBy(MatchRule::Disguised), HistoryEvent::Sent, "", HistoryRule::Disguised},
        {Event(Kind::Clicked), HistoryEvent::Clicked, "", ""},
        {Event(Kind::Gone), HistoryEvent::Gone, "", ""},
        {Event(Kind::Suspect), HistoryEvent::Suspect, "", ""},
        {Event(Kind::Matched), HistoryEvent::Matched, "", ""},
        {GivenUp(GiveUpReason::NoDeleteLink), HistoryEvent::Undeletable, HistoryReason::NoDeleteLink, ""},
        {GivenUp(GiveUpReason::StillListed), HistoryEvent::Undeletable, HistoryReason::StillListed, ""},
        {GivenUp(GiveUpReason::LeftForum), HistoryEvent::Undeletable, HistoryReason::LeftForum, ""},
        {GivenUp(GiveUpReason::NeverLoaded), HistoryEvent::Undeletable, HistoryReason::NeverLoaded, ""},
        {GivenUp(GiveUpReason::Moved), HistoryEvent::Undeletable, HistoryReason::Moved, ""},
        {GivenUp(GiveUpReason::RulesChanged), HistoryEvent::Undeletable, HistoryReason::RulesChanged, ""},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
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
    HistoryRecorder recorder(path, [&forum] { return forum; });
    HistoryEntry warning;
    warning.event = QString::fromLatin1(HistoryEvent::Warning);
    warning.message = QStringLiteral("m");
    const QDateTime before = QDateTime::currentDateTime();
    const HistoryEntry first = recorder.Record(warning);
    forum = QStringLiteral("二吧");
    recorder.Record(warning);

    const QList<HistoryEntry> written = Entries(path);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0], first);
    EXPECT_EQ(written[0].forum, QStringLiteral("一吧"));
    EXPECT_EQ(written[1].forum, QStringLiteral("二吧"));
    EXPECT_GE(written[0].time, before.addMSecs(-1));
    EXPECT_LE(written[0].time, written[1].time);
}

// The failure is kept while appends fail, and only until one works again.
TEST(HistoryRecorder, RemembersAFailedAppendUntilOneSucceeds)
{
    QTemporaryDir dir;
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
    EXPECT_EQ(Entries(recorder.Path()).size(), 1);
}

} // namespace
