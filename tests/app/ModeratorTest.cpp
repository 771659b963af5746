// The tool's work with no widget: a topic's way from the forum page to the history, the list kept
// in data.dat, the review queue's decisions, and the files that cannot be written.
#include "app/Moderator.h"
#include "FakeBrowser.h"
#include "history/HistoryLog.h"
#include "keywords/KeywordFile.h"
#include "rules/MatchRules.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// An address of the shape the moderator accepts as a topic of forum.test.
QString Topic(int id)
{
    return QStringLiteral("http://forum.test/p/%1").arg(id);
}

// Each test gets a fresh fixture with its own folder. The fake browsers and the loop stand in for
// the real ones, so a test decides when a page arrives and when time passes.
class ModeratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The list has to be on disk before a test calls Load(). This one keyword is what the
        // titles below match.
        ASSERT_TRUE(SaveKeywords(DataPath(), {QStringLiteral("vip会员")}));
        Make();
    }
    void Make()
    {
        // The old moderator goes first. Assigning alone would build the new one while the old one
        // still held the same files, browsers and loop.
        app.reset();
        app = std::make_unique<Moderator>(forum, topic, loop, QStringLiteral("forum.test"),
                                          Moderator::Files{DataPath(), HistoryPath()});
    }
    QString DataPath() const { return dir.filePath(QStringLiteral("data.dat")); }
    QString HistoryPath() const { return dir.filePath(QStringLiteral("history.jsonl")); }
    void Load()
    {
        // The rules are built apart from the loading, so without the wait a test could run on the
        // rules from before it.
        app->LoadKeywords();
        ASSERT_TRUE(app->Rules().WaitUntilBuilt(10000));
    }
    // The event of every history line, in order.
    QStringList HistoryEvents() const
    {
        // A history that cannot be opened gives an empty list, and the caller's comparison then
        // fails. ASSERT cannot be used here, since the function returns a value.
        QFile file(HistoryPath());
        QStringList events;
        if (!file.open(QIODevice::ReadOnly))
            return events;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The newline that ends the last line leaves an empty piece after the split.
            if (!line.isEmpty())
                events.append(
                    QJsonDocument::fromJson(line).object().value(QStringLiteral("event")).toString());
        }
        return events;
    }
    void ShowForum(std::vector<PageAnchor> anchors)
    {
        // The page has to be in place before its arrival is announced, and the work this puts on
        // the loop is then run at once.
        forum.Show(std::move(anchors), app->ForumPageAddress());
        app->ForumPageDownloaded();
        loop.RunPending();
    }

    // Members are destroyed in reverse order, so app goes before the browsers and the loop it
    // refers to.
    QTemporaryDir dir;
    FakeBrowser forum;
    FakeBrowser topic;
    FakeEventLoop loop;
    std::unique_ptr<Moderator> app;
};

TEST_F(ModeratorTest, ATopicGoesFromTheForumPageToItsClickAndTheHistory)
{
    Load();
    // A spy is tied to this moderator object, so it has to be made after any call to Make().
    QSignalSpy running(app.get(), &Moderator::RunningChanged);
    QSignalSpy sent(app.get(), &Moderator::SentCountChanged);
    QSignalSpy today(app.get(), &Moderator::TodayChanged);
    app->Start(QStringLiteral("x"));
    EXPECT_TRUE(app->Running());
    EXPECT_EQ(app->ForumName(), QStringLiteral("x"));
    EXPECT_EQ(forum.navigations, QStringList{QStringLiteral("http://forum.test/f?kw=x")});
    ASSERT_EQ(running.count(), 1);

    // One harmless title and one containing the keyword: the topic browser may open just the
    // second.
    ShowForum({Anchor(QStringLiteral("今天天气不错"), Topic(1)),
               Anchor(QStringLiteral("免费领取vip会员"), Topic(2))});
    EXPECT_EQ(topic.navigations, QStringList{Topic(2)});
    EXPECT_EQ(app->SentCount(), 1);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.first().first().value<std::int32_t>(), 1);

    // The reply link is a decoy: the click must land on 删除主题.
    topic.Show({Anchor(QStringLiteral("回复"), QStringLiteral("#")),
                Anchor(QStringLiteral("删除主题"), QStringLiteral("#"))},
               Topic(2));
    app->TopicPageComplete();
    loop.RunPending();
    ASSERT_EQ(topic.clicks.size(), size_t(1));
    EXPECT_EQ(topic.clicks.front().second, QStringLiteral("删除主题"));

    // Gone from the forum page: counted today, and every step is in the history.
    loop.Advance(60000);
    // Topic 2 is missing while topic 1 is still listed, which is what counts it as gone.
    ShowForum({Anchor(QStringLiteral("今天天气不错"), Topic(1))});
    EXPECT_EQ(app->GoneToday(), 1);
    ASSERT_FALSE(today.isEmpty());
    EXPECT_EQ(today.last().first().toInt(), 1);
    EXPECT_EQ(HistoryEvents(), (QStringList{QString::fromLatin1(HistoryEvent::Sent),
                                            QString::fromLatin1(HistoryEvent::Clicked),
                                            QString::fromLatin1(HistoryEvent::Gone)}));

    app->Stop();
    EXPECT_FALSE(app->Running());
    // One signal for the start and one for the stop.
    EXPECT_EQ(running.count(), 2);
}

TEST_F(ModeratorTest, TheListIsKeptSortedInDataDat)
{
    Load();
    QSignalSpy added(app.get(), &Moderator::KeywordAdded);
    QSignalSpy removed(app.get(), &Moderator::KeywordsRemoved);
    struct Case
    {
        const char *entry;
        Moderator::AddOutcome outcome;
    };
    // A lone CR counts as Empty because it is dropped before the check, while a space and a tab
    // are still there and count as Blank.
    const Case cases[] = {
        {"刷单", Moderator::AddOutcome::Added},
        {"a\r\nb", Moderator::AddOutcome::Added}, // the pasted CR goes, the LF stays
        {"", Moderator::AddOutcome::Empty},
        {" \t", Moderator::AddOutcome::Blank},
        {"\r", Moderator::AddOutcome::Empty},
    };
    for (const Case &c : cases)
        EXPECT_EQ(app->AddKeyword(QString::fromUtf8(c.entry)), c.outcome) << c.entry;
    // In the list's own order (the file's code page first).
    const QStringList expected{QStringLiteral("刷单"), QStringLiteral("a\nb"), QStringLiteral("vip会员")};
    EXPECT_EQ(app->Keywords(), expected);
    EXPECT_EQ(LoadKeywords(DataPath()), expected);
    // Two of the five entries were added, and the three refused ones signal nothing.
    ASSERT_EQ(added.count(), 2);
    EXPECT_EQ(added.at(1).first().toInt(), 1); // "a\nb" between the two

    // Rows 2 and 0 are vip会员 and 刷单. Row 7 lies outside the three entries and is ignored, so the
    // signal below carries just the other two.
    app->RemoveKeywords({2, 0, 7});
    EXPECT_EQ(app->Keywords(), QStringList{QStringLiteral("a\nb")});
    EXPECT_EQ(LoadKeywords(DataPath()), QStringList{QStringLiteral("a\nb")});
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().first().value<QList<int>>(), (QList<int>{2, 0}));
    // The removal sets off another build, and the watcher has the shorter list once it is done.
    ASSERT_TRUE(app->Rules().WaitUntilBuilt(10000));
    EXPECT_EQ(app->Watcher().Rules().Keywords(), QStringList{QStringLiteral("a\nb")});
}

TEST_F(ModeratorTest, AListThatCannotBeSavedIsRecordedAndToldUntilItIs)
{
    Load();
    QSignalSpy problems(app.get(), &Moderator::FileProblemChanged);
    // A folder under a regular file stops root too.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The save path and the fallback are both blocked, so neither place can take the list.
    app->SetKeywordSavePath(blocker.fileName() + QStringLiteral("/data.dat"));
    app->SetKeywordFallbackPath(blocker.fileName() + QStringLiteral("/fallback/data.dat"));
    // The entry still counts as added: a failed save does not take it out of the list in memory.
    EXPECT_EQ(app->AddKeyword(QStringLiteral("刷单")), Moderator::AddOutcome::Added);
    ASSERT_EQ(problems.count(), 1);
    EXPECT_TRUE(problems.last().first().toString().startsWith(QStringLiteral("词汇未能保存到 data.dat：")));
    EXPECT_TRUE(HistoryEvents().contains(QString::fromLatin1(HistoryEvent::KeywordsNotSaved)));

    app->SetKeywordSavePath(DataPath());
    // Removing nothing still writes the list, so this works as a retry. The problem text turns
    // empty, and 刷单 reaches the file.
    app->RemoveKeywords({});
    ASSERT_EQ(problems.count(), 2);
    EXPECT_TRUE(problems.last().first().toString().isEmpty());
    EXPECT_EQ(LoadKeywords(DataPath()), (QStringList{QStringLiteral("刷单"), QStringLiteral("vip会员")}));
}

TEST_F(ModeratorTest, DismissedTopicsLeaveTheQueueAndComeBackWhenRestored)
{
    // A suspect line written by hand, as if left by an earlier run. The full-width ＶＩＰ differs
    // from the keyword's letters, so it stands for a disguised match.
    HistoryEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.event = QString::fromLatin1(HistoryEvent::Suspect);
    entry.forum = QStringLiteral("x");
    entry.address = Topic(4);
    entry.text = QStringLiteral("ＶＩＰ会员免费送");
    entry.keyword = QStringLiteral("vip会员");
    entry.rule = QString::fromLatin1(HistoryRule::Disguised);
    QFile file(HistoryPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FormatHistoryLine(entry));
    // Closing flushes the line to disk before Make() starts a moderator on this history.
    file.close();
    Make();
    QSignalSpy length(app.get(), &Moderator::QueueLengthChanged);
    Load();
    ASSERT_EQ(app->QueueLength(), 1);

    // These three values have to equal the history line's, since they are how the topic is named
    // when it is dismissed and restored.
    const QList<QueuedTopic> topics{{entry.address, entry.text, entry.keyword}};
    app->Dismiss(topics);
    EXPECT_EQ(app->QueueLength(), 0);
    ASSERT_FALSE(length.isEmpty());
    EXPECT_EQ(length.last().first().toInt(), 0);
    // A dismissed topic is not sent, even where the rules would.
    app->Start(QStringLiteral("x"));
    ShowForum({Anchor(entry.text, entry.address)});
    EXPECT_TRUE(topic.navigations.isEmpty());

    app->Restore(topics);
    app->Restore(topics); // once is all it takes: nothing is written twice
    // The dismissal stays in the history, and the later restoring line is what brings the topic
    // back to the queue.
    EXPECT_EQ(app->QueueLength(), 1);
    EXPECT_EQ(length.last().first().toInt(), 1);
    EXPECT_EQ(HistoryEvents().count(QString::fromLatin1(HistoryEvent::Restored)), 1);
}

TEST_F(ModeratorTest, ManualSendingsGoOnlyToTheForumsTopics)
{
    Load();
    // The first address is on another host, the second on the right host but not a topic. Both are
    // refused although a keyword is given.
    EXPECT_FALSE(app->SendForDeletion(QStringLiteral("http://elsewhere.test/p/1"), QStringLiteral("vip会员"),
                                      QStringLiteral("vip会员")));
    EXPECT_FALSE(app->SendForDeletion(QStringLiteral("http://forum.test/logout"), QStringLiteral("退出"),
                                      QStringLiteral("vip会员")));
    EXPECT_TRUE(topic.navigations.isEmpty());
    // Stopped too: the moderator asked for it.
    EXPECT_TRUE(app->SendForDeletion(Topic(9), QStringLiteral("vip会员代充"), QStringLiteral("vip会员")));
    EXPECT_EQ(topic.navigations, QStringList{Topic(9)});
    // The two refused sendings left no trace in the history.
    EXPECT_EQ(HistoryEvents(), QStringList{QString::fromLatin1(HistoryEvent::Sent)});
}

} // namespace

int main(int argc, char **argv)
{
    // Created before any test runs, because Qt's event handling needs an application object. A
    // core application is enough, as no widget is used.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
