// What the cycle concludes, and when it keeps still: a forum page that lists no topic, the return
// from another page while the service asks for a rest, and rules changed while a topic's page
// loads.
#include "CycleFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// Pages the service answers at the forum's own address that list no topic.
struct NoTopicsPage
{
    const char *name;
    std::vector<PageAnchor> anchors;
};

const std::vector<NoTopicsPage> &NoTopicsPages()
{
    static const std::vector<NoTopicsPage> pages{
        {"busy",
         {Anchor("系统繁忙，请稍后再试", "http://forum.test/"), Anchor("返回首页", "http://forum.test/")}},
        {"verification", {Anchor("请完成安全验证", "http://forum.test/verify?ref=f&kw=x")}},
        {"empty", {}},
        {"self", {Anchor("刷新", "http://forum.test/f?kw=x")}},
    };
    return pages;
}

// The forum carries deletions out late: a topic still listed is not given up for a while.
class LateDeletions : public Pacing
{
protected:
    LateDeletions()
        : Pacing(qint64(5) * 60 * 1000)
    {}
};

TEST_F(LateDeletions, PagesThatListNoTopicConcludeNothingAfterARefusedDelete)
{
    const std::vector<PageAnchor> list{Anchor("vip会员", Topic(1)), Anchor("正常的标题", Topic(5))};
    forum.Show(list, forumPage);
    Scan();
    ClickDeleteLink(); // the forum refuses the deletion: the topic stays listed
    ASSERT_EQ(Events(TopicEvent::Kind::Clicked), QStringList{Topic(1)});
    const int noticesBefore = int(notices.size());

    for (const NoTopicsPage &page : NoTopicsPages()) {
        const int loads = Loads();
        forum.Show(page.anchors, forumPage);
        Scan();
        EXPECT_TRUE(Events(TopicEvent::Kind::Gone).isEmpty()) << page.name;
        EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::NoTopics) << page.name;
        for (int step = 0; step < 1000 && Loads() == loads; ++step)
            loop.Advance(100);
        loop.Advance(ReloadSchedule::MaxBackOffMs / 10);
        EXPECT_EQ(Loads(), loads + 1) << page.name << ": read again, once";
    }
    EXPECT_EQ(notices.size(), noticesBefore + 1) << "one warning for the run of them";

    // The list comes back with the topic still on it: it is not sent again, nor counted again.
    forum.Show(list, forumPage);
    Scan();
    EXPECT_EQ(topic.navigations, QStringList{Topic(1)});
    EXPECT_EQ(counts, QList<std::int32_t>{1});
    EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::Watching);
    EXPECT_TRUE(Events(TopicEvent::Kind::Gone).isEmpty());

    // Once a list no longer shows it, it is gone.
    forum.Show({Anchor("正常的标题", Topic(5))}, forumPage);
    Scan();
    EXPECT_EQ(Events(TopicEvent::Kind::Gone), QStringList{Topic(1)});
}

TEST_F(Pacing, PagesThatListNoTopicAreFailedReadsThatBackOffAfterAFewInARow)
{
    ShowQuietForum();
    loop.Advance(ReloadSchedule::MinIntervalMs);
    for (int read = 1; read <= ForumReloader::NoTopicsBeforeBackOff + 1; ++read) {
        const int loads = Loads();
        forum.Show({}, forumPage);
        Scan();
        const qint64 wait = read < ForumReloader::NoTopicsBeforeBackOff
                                ? ReloadSchedule::MinIntervalMs
                                : ReloadSchedule::FirstBackOffMs
                                      << (read - ForumReloader::NoTopicsBeforeBackOff);
        EXPECT_EQ(statuses.last().nextTryInMs, wait) << "read " << read;
        loop.Advance(wait - 1);
        EXPECT_EQ(Loads(), loads) << "read " << read;
        loop.Advance(1);
        EXPECT_EQ(Loads(), loads + 1) << "read " << read;
    }
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(pageReads.size(), 1) << "a page that lists no topic is not a read of the list";

    ShowQuietForum();
    EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::Watching);
    loop.Advance(ReloadSchedule::MinIntervalMs);
    const int loads = Loads();
    forum.Show({}, forumPage);
    Scan();
    loop.Advance(ReloadSchedule::MinIntervalMs);
    EXPECT_EQ(Loads(), loads + 1)
        << "a good list ends the run: the next empty answer is read again at the pace";
    EXPECT_EQ(notices.size(), 2) << "and it is a new run";
}

TEST_F(Pacing, TheReturnFromAnotherPageWaitsForRetryAfter)
{
    const QString login = QStringLiteral("http://forum.test/login?expired=1");
    ShowQuietForum(login);
    loop.Advance(ForumReloader::ReturnAfterIdleMs);
    Tick();
    ASSERT_EQ(Loads(), 2);
    ASSERT_EQ(forum.navigations.last(), forumPage);

    // The session has expired, and the service asks for ten minutes' rest.
    constexpr qint64 RetryAfterMs = 600000;
    forum.Fail(forumPage, 503, RetryAfterMs);
    Scan();
    EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::BackingOff);
    EXPECT_EQ(statuses.last().nextTryInMs, RetryAfterMs) << "the status line says when the next try is";
    for (qint64 waited = 0; waited + 10000 < RetryAfterMs; waited += 10000) {
        loop.Advance(10000);
        Tick();
    }
    EXPECT_EQ(Loads(), 2) << "no load of the forum page before the service's Retry-After";
    loop.Advance(10000);
    Tick();
    EXPECT_EQ(Loads(), 3);
    EXPECT_EQ(forum.navigations.last(), forumPage);
}

// The moderator changes the rules while the topic's page loads in the deleting browser.
struct RulesChangedCase
{
    const char *name;
    const char *text;       // the topic's link text as sent
    RuleMatcher rulesAfter; // the rules in force when the page completes
    bool clicked;
};

const MatchSettings DeleteAll{DisguisedAction::Delete, false, DisguisedAction::Delete};
const QStringList Keywords{QStringLiteral("vip会员"), QStringLiteral("刷单")};

void PrintTo(const RulesChangedCase &c, std::ostream *os)
{
    *os << c.name;
}

class RulesChanged : public Cycle, public ::testing::WithParamInterface<RulesChangedCase>
{};

TEST_P(RulesChanged, AreAskedAgainJustBeforeTheClick)
{
    const RulesChangedCase &c = GetParam();
    watcher.SetRules(RuleMatcher(Keywords, {}, DeleteAll));
    ShowForum({Anchor(QString::fromUtf8(c.text), Topic(1))});
    Scan();
    ASSERT_EQ(topic.navigations, QStringList{Topic(1)});

    watcher.SetRules(c.rulesAfter);
    ClickDeleteLink();
    EXPECT_EQ(topic.clicks.size(), c.clicked ? 1u : 0u);
    EXPECT_EQ(Events(TopicEvent::Kind::Clicked).size(), c.clicked ? 1 : 0);
    EXPECT_EQ(GivenUp(Topic(1)), !c.clicked);
    if (!c.clicked) {
        EXPECT_EQ(events.last().kind, TopicEvent::Kind::Undeletable);
        EXPECT_EQ(events.last().reason, GiveUpReason::RulesChanged);
        EXPECT_EQ(events.last().text, QString::fromUtf8(c.text));
    }
    EXPECT_EQ(forum.refreshes, 1) << "either way the deleting browser is free again";
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, RulesChanged,
    ::testing::Values(
        RulesChangedCase{"ExceptionAdded", "vip会员续费问题",
                         RuleMatcher(Keywords, {QStringLiteral("会员续费")}, DeleteAll), false},
        RulesChangedCase{"WatchOnlyOn", "vip会员", RuleMatcher(Keywords, {}, {DisguisedAction::Delete, true}),
                         false},
        RulesChangedCase{"KeywordRemoved", "vip会员", RuleMatcher({QStringLiteral("刷单")}, {}, DeleteAll),
                         false},
        RulesChangedCase{"DisguisedNowRecorded", "ＶＩＰ会员免费送",
                         RuleMatcher(Keywords, {}, {DisguisedAction::Record, false}), false},
        RulesChangedCase{"DisguisedNowIgnored", "ＶＩＰ会员免费送",
                         RuleMatcher(Keywords, {}, {DisguisedAction::Ignore, false}), false},
        RulesChangedCase{"SoundAlikeNowRecorded", "vip会圆免费送",
                         RuleMatcher(Keywords, {}, {DisguisedAction::Delete, false}), false},
        RulesChangedCase{"SoundAlikeNowIgnored", "vip会圆免费送",
                         RuleMatcher(Keywords, {}, {DisguisedAction::Delete, false, DisguisedAction::Ignore}),
                         false},
        // Its own setting decides, not the disguised one.
        RulesChangedCase{"SoundAlikeStillDeleted", "vip会圆免费送",
                         RuleMatcher(Keywords, {}, {DisguisedAction::Ignore, false, DisguisedAction::Delete}),
                         true},
        // Another keyword still sends it; an exception for other topics spares nothing here.
        RulesChangedCase{"AnotherKeywordStillSends", "vip会员刷单",
                         RuleMatcher({QStringLiteral("刷单")}, {}, DeleteAll), true},
        RulesChangedCase{"UnrelatedException", "vip会员",
                         RuleMatcher(Keywords, {QStringLiteral("招聘")}, DeleteAll), true}),
    [](const ::testing::TestParamInfo<RulesChangedCase> &info) { return std::string(info.param.name); });

} // namespace
