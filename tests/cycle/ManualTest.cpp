// The moderator's 删除 for a topic the tool only recorded: SendManually through the same guards
// as a match.
#include "CycleFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

const QString Disguised = QStringLiteral("ＶＩＰ会员免费送");
const QString Keyword = QStringLiteral("vip会员");

class Manual : public Cycle
{
protected:
    bool Send(const QString &address) { return dispatch.SendManually(address, Disguised, Keyword); }
};

TEST_F(Manual, WhileStoppedTheTopicIsClickedOnItsOwnPageAndCounted)
{
    running = false;
    ASSERT_TRUE(Send(Topic(7)));
    EXPECT_EQ(topic.navigations, QStringList{Topic(7)});
    EXPECT_EQ(counts, QList<std::int32_t>{1}) << "the title counts it as any sending";
    EXPECT_EQ(Events(TopicEvent::Kind::Sent), QStringList{Topic(7)}) << "the last topic sent";
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].kind, TopicEvent::Kind::Sent);
    EXPECT_EQ(events[0].rule, MatchRule::Manual);
    EXPECT_EQ(events[0].text, Disguised);
    EXPECT_EQ(events[0].keyword, Keyword);

    ClickDeleteLink();
    ASSERT_EQ(topic.clicks.size(), 1u);
    EXPECT_EQ(topic.clicks[0].second, TopicDeleter::DeleteLinkText);
    EXPECT_EQ(Events(TopicEvent::Kind::Clicked), QStringList{Topic(7)});
    EXPECT_EQ(forum.refreshes + forum.navigations.size(), 0) << "stopped: the forum page is left alone";
    loop.Advance(TopicDispatch::ManualPaceMs);
    Tick();
    EXPECT_EQ(topic.navigations, QStringList{Topic(7)}) << "sent at once, nothing left waiting";
}

// Requests wait for the deleting browser, in the order given, and go before the scan's next topic.
TEST_F(Manual, RequestsWaitForTheBusyBrowserAndGoInOrderBeforeTheNextMatch)
{
    topic.holdClicks = true;
    ShowForum({Anchor("vip会员", Topic(1)), Anchor("刷单", Topic(2))});
    Scan();
    ASSERT_EQ(topic.navigations, QStringList{Topic(1)});
    ASSERT_TRUE(Send(Topic(7)));
    ASSERT_TRUE(Send(Topic(8)));
    EXPECT_EQ(topic.navigations, QStringList{Topic(1)}) << "a new page would cut the first one short";

    ClickDeleteLink();
    topic.AnswerClick();
    Scan(); // the forum page read again as the browser is free: the requests go first, at the pace
    EXPECT_EQ(topic.navigations, QStringList{Topic(1)}) << "no sooner than the pace allows";
    loop.Advance(TopicDispatch::ManualPaceMs);
    EXPECT_EQ(topic.navigations, (QStringList{Topic(1), Topic(7)}));

    ClickDeleteLink();
    topic.AnswerClick();
    Scan();
    EXPECT_EQ(topic.navigations.size(), 2) << "topic 8 still waits, and holds the match";
    loop.Advance(TopicDispatch::ManualPaceMs);
    EXPECT_EQ(topic.navigations, (QStringList{Topic(1), Topic(7), Topic(8)}));
    ClickDeleteLink();
    topic.AnswerClick();
    Scan();
    EXPECT_EQ(topic.navigations, (QStringList{Topic(1), Topic(7), Topic(8), Topic(2)}));
    EXPECT_EQ(Events(TopicEvent::Kind::Clicked), (QStringList{Topic(1), Topic(7), Topic(8)}));
    EXPECT_EQ(DeletedCount(), 4);
}

// Stopped, nothing reads the forum page: the timer's tick is what sends a waiting request once a
// page that never completed has had its time, and what sends a failed manual page again.
TEST_F(Manual, TheTimerSendsWhatWaitsAndResendsAFailedPageThenGivesUp)
{
    running = false;
    ASSERT_TRUE(Send(Topic(7)));
    ASSERT_TRUE(Send(Topic(8)));
    loop.now += TopicDispatch::TopicPageTimeoutMs;
    Tick();
    // Topic 7 timed out: it is sent again before the next request.
    EXPECT_EQ(topic.navigations, (QStringList{Topic(7), Topic(7)}));
    topic.Fail(Topic(7), 502);
    deleter.DeleteTopic();
    loop.RunPending();
    Tick();
    EXPECT_EQ(topic.navigations.size(), 2) << "not again at once";
    loop.now += TopicDispatch::ResendAfterFailureMs;
    Tick();
    EXPECT_EQ(topic.navigations, (QStringList{Topic(7), Topic(7), Topic(7)})) << "topic 8 still waits";
    // Its last resend fails too: given up, and the next request goes, at the pace.
    topic.Fail(Topic(7), 502);
    deleter.DeleteTopic();
    loop.RunPending();
    loop.Advance(TopicDispatch::ManualPaceMs);
    EXPECT_EQ(topic.navigations.size(), 3 + 1);
    EXPECT_EQ(topic.navigations.last(), Topic(8));
    EXPECT_EQ(topic.navigations.count(Topic(7)), 1 + TopicDispatch::MaxResends);
    EXPECT_TRUE(GivenUp(Topic(7)));
    const QList<TopicEvent> givenUp = [this] {
        QList<TopicEvent> list;
        for (const TopicEvent &e : std::as_const(events))
            if (e.kind == TopicEvent::Kind::Undeletable)
                list.append(e);
        return list;
    }();
    ASSERT_EQ(givenUp.size(), 1);
    EXPECT_EQ(givenUp[0].reason, GiveUpReason::NeverLoaded);
    EXPECT_TRUE(topic.clicks.empty());
}

// While running, the scan does not take the deleting browser from a manual topic whose page failed
// and waits to be sent again: nothing would send it again after that. Once it is given up, the
// scan's match goes at once.
TEST_F(Manual, AFailedPageKeepsItsPlaceBeforeTheScansNextMatch)
{
    ASSERT_TRUE(Send(Topic(7)));
    for (int sent = 1; sent <= 1 + TopicDispatch::MaxResends; ++sent) {
        topic.Fail(Topic(7), 502);
        deleter.DeleteTopic();
        ShowForum({Anchor("vip会员", Topic(1))});
        Scan();
        if (sent > TopicDispatch::MaxResends)
            break;
        EXPECT_EQ(topic.navigations.size(), sent) << "the match is held";
        loop.now += TopicDispatch::ResendAfterFailureMs;
        Tick();
        EXPECT_EQ(topic.navigations.count(Topic(7)), sent + 1);
    }
    EXPECT_EQ(topic.navigations.last(), Topic(1));
    EXPECT_EQ(topic.navigations.count(Topic(7)), 1 + TopicDispatch::MaxResends);
    ASSERT_EQ(Events(TopicEvent::Kind::Undeletable), QStringList{Topic(7)});
    ClickDeleteLink();
    EXPECT_EQ(Events(TopicEvent::Kind::Clicked), QStringList{Topic(1)});
}

TEST_F(Manual, APageThatIsAnotherTopicsIsGivenUpUnclickedThenTriedAfreshOnRequest)
{
    running = false;
    ASSERT_TRUE(Send(Topic(7)));
    topic.Show({Anchor("删除主题", "#")}, Topic(9)); // merged into topic 9
    deleter.DeleteTopic();
    EXPECT_TRUE(topic.clicks.empty());
    ASSERT_EQ(events.last().kind, TopicEvent::Kind::Undeletable);
    EXPECT_EQ(events.last().reason, GiveUpReason::Moved);
    EXPECT_TRUE(GivenUp(Topic(7)));

    // The moderator asks again: given up or not, it is tried.
    ASSERT_TRUE(Send(Topic(7)));
    loop.Advance(TopicDispatch::ManualPaceMs);
    EXPECT_EQ(topic.navigations, (QStringList{Topic(7), Topic(7)}));
    EXPECT_FALSE(GivenUp(Topic(7)));
    ClickDeleteLink();
    EXPECT_EQ(topic.clicks.size(), 1u);
}

// The rules in force no longer send the text: a match on its way is given up before the click, a
// topic the moderator sent is clicked all the same.
struct DecidedCase
{
    const char *name;
    RuleMatcher rulesAfter;
};

void PrintTo(const DecidedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ModeratorDecided : public Manual, public ::testing::WithParamInterface<DecidedCase>
{};

TEST_P(ModeratorDecided, TheRulesAreNotAskedAgainForAManualSending)
{
    const QStringList keywords{Keyword};
    watcher.SetRules(RuleMatcher(keywords, {}, MatchSettings{DisguisedAction::Delete, false}));
    ShowForum({Anchor(Disguised, Topic(1))});
    Scan();
    ASSERT_EQ(topic.navigations, QStringList{Topic(1)});
    watcher.SetRules(GetParam().rulesAfter);
    ClickDeleteLink();
    EXPECT_TRUE(topic.clicks.empty()) << "the automatic sending is given up";
    EXPECT_EQ(events.last().reason, GiveUpReason::RulesChanged);
    loop.RunPending();

    ASSERT_TRUE(Send(Topic(2)));
    loop.Advance(TopicDispatch::ManualPaceMs);
    ASSERT_EQ(topic.navigations.last(), Topic(2));
    ClickDeleteLink();
    EXPECT_EQ(topic.clicks.size(), 1u);
    EXPECT_EQ(Events(TopicEvent::Kind::Clicked), QStringList{Topic(2)});
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, ModeratorDecided,
    ::testing::Values(DecidedCase{"WatchOnly", RuleMatcher({Keyword}, {}, {DisguisedAction::Delete, true})},
                      DecidedCase{"DisguisedOnlyRecorded",
                                  RuleMatcher({Keyword}, {}, {DisguisedAction::Record, false})},
                      DecidedCase{"Exception", RuleMatcher({Keyword}, {QStringLiteral("会员免费")},
                                                           {DisguisedAction::Delete, false})},
                      DecidedCase{"KeywordRemoved", RuleMatcher({QStringLiteral("刷单")}, {},
                                                                {DisguisedAction::Delete, false})}),
    [](const ::testing::TestParamInfo<DecidedCase> &info) { return std::string(info.param.name); });

TEST_F(Manual, ATopicWaitingOnItsWayOrClickedIsNotSentAgain)
{
    ShowForum({Anchor("vip会员", Topic(1))});
    Scan();
    ASSERT_TRUE(Send(Topic(7)));
    EXPECT_FALSE(Send(Topic(7))) << "waiting already";
    EXPECT_FALSE(Send(Topic(7) + QStringLiteral("?fr=list"))) << "the same topic";
    EXPECT_FALSE(Send(Topic(1) + QStringLiteral("#post-1"))) << "on its way";

    ClickDeleteLink();
    loop.RunPending();
    loop.Advance(TopicDispatch::ManualPaceMs);
    ASSERT_EQ(topic.navigations, (QStringList{Topic(1), Topic(7)}));
    EXPECT_FALSE(Send(Topic(1))) << "clicked: the forum page tells whether it went";
    ClickDeleteLink();
    EXPECT_FALSE(Send(Topic(7)));
    loop.RunPending();
    EXPECT_EQ(topic.navigations.size(), 2);
    EXPECT_EQ(DeletedCount(), 2);
    // One request waited, and it went: nothing else is sent, and the scan's next match goes at once.
    loop.Advance(TopicDispatch::ManualPaceMs);
    Tick();
    EXPECT_EQ(topic.navigations.size(), 2);
    ShowForum({Anchor("刷单", Topic(2))});
    Scan();
    EXPECT_EQ(topic.navigations.last(), Topic(2));
}

} // namespace
