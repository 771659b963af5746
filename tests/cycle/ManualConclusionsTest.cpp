// What the cycle concludes of a clicked topic it has not seen on a topic list since it was sent (one
// the moderator sent, one found on another page): only what its own page or a later list shows.
#include "CycleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// The text carries the keyword in full-width letters, so it differs from Keyword character by
// character; a manual sending hands over both.
const QString Disguised = QStringLiteral("ＶＩＰ会员免费送");
const QString Keyword = QStringLiteral("vip会员");
const QString Innocent = QStringLiteral("正常的标题");

// The helpers split the two sources of a conclusion: ShowList lets a topic list tell,
// CheckFindsItMissing lets the topic's own page tell. Those that use ASSERT macros return void,
// because a failing ASSERT returns from the function it stands in.
class Concluding : public Pacing
{
protected:
    // False means the request was refused. The tests below also use this as a probe: a refusal for
    // a topic sent earlier shows that it still counts as clicked.
    bool Send(const QString &address) { return dispatch.SendManually(address, Disguised, Keyword); }

    // The moderator's 删除 of topic id, sent at the pace and clicked.
    void ClickManually(int id)
    {
        ASSERT_TRUE(Send(Topic(id)));
        // A request that follows another sending waits for the pace, so the clock moves on before
        // the navigation is checked.
        loop.Advance(TopicDispatch::ManualPaceMs);
        ASSERT_EQ(topic.navigations.last(), Topic(id));
        ClickDeleteLink();
        loop.RunPending();
        ASSERT_EQ(Events(TopicEvent::Kind::Clicked).last(), Topic(id));
    }
    void ShowList(const std::vector<PageAnchor> &anchors)
    {
        forum.Show(anchors, forumPage);
        Scan();
    }
    // Ticks until the deleting browser is sent somewhere, at most maxMs; whether it was.
    bool TickUntilNavigation(qint64 maxMs)
    {
        // The number of navigations is compared, not the address, because a check loads the same
        // address as the sending before it.
        const qsizetype before = topic.navigations.size();
        // Time passes in whole steps of 10 s, with a tick after each: a maxMs of 25000 allows
        // steps at 0, 10000 and 20000.
        for (qint64 waited = 0; waited < maxMs && topic.navigations.size() == before; waited += 10000) {
            loop.Advance(10000);
            Tick();
        }
        return topic.navigations.size() > before;
    }
    // The clicked topic's page is loaded again and answers 404.
    void CheckFindsItMissing(int id)
    {
        ASSERT_TRUE(TickUntilNavigation(TopicDispatch::RetryGivenUpAfterMs));
        ASSERT_EQ(topic.navigations.last(), Topic(id));
        // The failure must be in place before DeleteTopic runs, as that call judges the page the
        // browser holds.
        topic.Fail(Topic(id), 404);
        deleter.DeleteTopic();
        loop.RunPending();
    }
};

// A clicked topic is gone by a topic list only when a list read since it was sent showed it.
enum class SentAs {
    ManualOffList,
    // The list showed the topic before it was sent, which is no evidence once it is missing later.
    ManualListedBefore,
    ManualListedAfter,
    // The read that finds the match also counts as a list that showed the topic.
    MatchOnForumPage,
    MatchOnOtherPage
};

struct ListCase
{
    const char *name;
    SentAs sent;
    std::vector<PageAnchor> readAfter; // what the forum page shows after the click
    // True: the read of readAfter reports the topic gone. False: that read concludes nothing and
    // the topic's own page has to tell.
    bool goneAtOnce;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in place of the
// bytes of the struct.
void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class GoneByList : public Concluding, public ::testing::WithParamInterface<ListCase>
{};

TEST_P(GoneByList, OnlyFromAListThatShowedIt)
{
    const ListCase &c = GetParam();
    switch (c.sent) {
    case SentAs::ManualOffList:
        ShowList({Anchor(Innocent, Topic(5))});
        ClickManually(7);
        break;
    case SentAs::ManualListedBefore:
        // Topic 7's title holds no keyword, so the scan does not send it as a match and the click
        // can come from the manual request alone.
        ShowList({Anchor(Innocent + "七", Topic(7)), Anchor(Innocent, Topic(5))});
        ClickManually(7);
        break;
    case SentAs::ManualListedAfter:
        ClickManually(7);
        ShowList({Anchor(Innocent + "七", Topic(7)), Anchor(Innocent, Topic(5))});
        break;
    case SentAs::MatchOnForumPage:
        ShowList({Anchor(Keyword, Topic(7)), Anchor(Innocent, Topic(5))});
        ClickDeleteLink();
        break;
    case SentAs::MatchOnOtherPage:
        // This address is not forumPage, so the match is sent and clicked without the forum page
        // ever having listed it.
        forum.Show({Anchor(Keyword, Topic(7))}, QStringLiteral("http://forum.test/f?kw=x&pn=50"));
        Scan();
        ClickDeleteLink();
        break;
    }
    // Whichever way it was sent, the topic must now be clicked and not yet gone; otherwise the
    // read below would prove nothing.
    ASSERT_EQ(Events(TopicEvent::Kind::Clicked), QStringList{Topic(7)});
    ASSERT_TRUE(Events(TopicEvent::Kind::Gone).isEmpty());

    ShowList(c.readAfter);
    if (c.goneAtOnce) {
        EXPECT_EQ(Events(TopicEvent::Kind::Gone), QStringList{Topic(7)});
        return;
    }
    EXPECT_TRUE(Events(TopicEvent::Kind::Gone).isEmpty()) << "nothing seen says it went";
    EXPECT_FALSE(Send(Topic(7))) << "still clicked";
    // Its own page, loaded again, tells: nothing clicked, nothing counted.
    CheckFindsItMissing(7);
    EXPECT_EQ(Events(TopicEvent::Kind::Gone), QStringList{Topic(7)});
    EXPECT_EQ(topic.clicks.size(), 1u);
    EXPECT_EQ(DeletedCount(), 1);
    // The topic's page was loaded twice, but the second load was a look: it adds no Sent event,
    // click or count.
    EXPECT_EQ(Events(TopicEvent::Kind::Sent), QStringList{Topic(7)});
}

const std::vector<PageAnchor> Quiet{Anchor(Innocent, Topic(5))};
// The page has a link but no topic, so topic 7 missing from it says nothing.
const std::vector<PageAnchor> Busy{Anchor("系统繁忙，请稍后再试", "http://forum.test/")};

// The two cases listing topic 7 show the same lists and differ in order: shown before the sending
// it stays clicked, shown after the click and then missing it is gone.
INSTANTIATE_TEST_SUITE_P(
    Cycle, GoneByList,
    ::testing::Values(ListCase{"ManualOffList", SentAs::ManualOffList, Quiet, false},
                      ListCase{"ManualListedOnlyBeforeTheClick", SentAs::ManualListedBefore, Quiet, false},
                      ListCase{"ManualListedAfterTheClick", SentAs::ManualListedAfter, Quiet, true},
                      ListCase{"ManualThenABusyPage", SentAs::ManualOffList, Busy, false},
                      ListCase{"MatchOnTheForumPage", SentAs::MatchOnForumPage, Quiet, true},
                      ListCase{"MatchOnAnotherPage", SentAs::MatchOnOtherPage, Quiet, false}),
    [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

// What the clicked topic's own page, loaded again, concludes.
enum class Verdict { Gone, StaysClicked, GivenUp };

struct CheckCase
{
    const char *name;
    // Sets what the browser holds when the clicked topic's page is loaded again.
    std::function<void(FakeBrowser &)> page;
    Verdict verdict;
    // Time from the click to the look. It must not be below CheckAfterClickMs, since the test
    // first advances to 1 ms before that.
    qint64 clickedAgoMs = TopicDispatch::CheckAfterClickMs;
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class OwnPage : public Concluding, public ::testing::WithParamInterface<CheckCase>
{
protected:
    // Stopped, no forum page is read, so the topic's own page is the sole source of a verdict.
    OwnPage() { running = false; }
};

TEST_P(OwnPage, TellsWhetherTheClickedTopicWent)
{
    const CheckCase &c = GetParam();
    ClickManually(7);
    loop.Advance(TopicDispatch::CheckAfterClickMs - 1);
    Tick();
    ASSERT_EQ(topic.navigations.size(), 1) << "its deletion has its time to land";
    // Adds what is left to reach clickedAgoMs after the click; with the default value that is
    // exactly 1 ms.
    loop.Advance(c.clickedAgoMs - TopicDispatch::CheckAfterClickMs + 1);
    Tick();
    ASSERT_EQ(topic.navigations, (QStringList{Topic(7), Topic(7)}));
    c.page(topic);
    deleter.DeleteTopic();
    loop.RunPending();
    EXPECT_EQ(topic.clicks.size(), 1u) << "a page loaded to look is never clicked";
    EXPECT_EQ(DeletedCount(), 1);

    switch (c.verdict) {
    case Verdict::Gone:
        EXPECT_EQ(Events(TopicEvent::Kind::Gone), QStringList{Topic(7)});
        EXPECT_TRUE(Events(TopicEvent::Kind::Undeletable).isEmpty());
        break;
    case Verdict::GivenUp:
        EXPECT_TRUE(Events(TopicEvent::Kind::Gone).isEmpty());
        ASSERT_EQ(Events(TopicEvent::Kind::Undeletable), QStringList{Topic(7)});
        EXPECT_EQ(events.last().reason, GiveUpReason::StillListed);
        EXPECT_TRUE(GivenUp(Topic(7)));
        break;
    case Verdict::StaysClicked:
        EXPECT_TRUE(Events(TopicEvent::Kind::Gone).isEmpty());
        EXPECT_TRUE(Events(TopicEvent::Kind::Undeletable).isEmpty());
        EXPECT_FALSE(Send(Topic(7))) << "still clicked";
        // Looked at again, a while later.
        loop.Advance(TopicDispatch::CheckAfterClickMs);
        // The gap between two looks is longer than CheckAfterClickMs, so this tick must load
        // nothing.
        Tick();
        EXPECT_EQ(topic.navigations.size(), 2) << "not at once";
        CheckFindsItMissing(7);
        EXPECT_EQ(Events(TopicEvent::Kind::Gone), QStringList{Topic(7)});
        break;
    }
}

// The reply link is there in both variants, so a page without the delete link is still a loaded
// page with content.
void ShowTopicPage(FakeBrowser &browser, bool deleteLink, const QString &url = Topic(7))
{
    std::vector<PageAnchor> anchors{Anchor("回复", "#")};
    if (deleteLink)
        anchors.push_back(Anchor("删除主题", "#"));
    browser.Show(anchors, url);
}

// A 404 or 410 counts at the topic's own address; other failures leave it clicked. A delete link
// still shown gives the topic up after DefaultUndeletableAfterMs, not at the first look. The last
// two cases wait equally long, proving that time alone does not give it up.
INSTANTIATE_TEST_SUITE_P(
    Cycle, OwnPage,
    ::testing::Values(
        CheckCase{"NotFound", [](FakeBrowser &b) { b.Fail(Topic(7), 404); }, Verdict::Gone},
        CheckCase{"GoneForGood", [](FakeBrowser &b) { b.Fail(Topic(7), 410); }, Verdict::Gone},
        CheckCase{"ServerError", [](FakeBrowser &b) { b.Fail(Topic(7), 502); }, Verdict::StaysClicked},
        CheckCase{"NoAnswer", [](FakeBrowser &b) { b.Fail(Topic(7)); }, Verdict::StaysClicked},
        CheckCase{"NotFoundElsewhere", [](FakeBrowser &b) { b.Fail(Topic(9), 404); }, Verdict::StaysClicked},
        CheckCase{"StillThereJustAfterTheClick", [](FakeBrowser &b) { ShowTopicPage(b, true); },
                  Verdict::StaysClicked},
        CheckCase{"StillThereLongAfterTheClick", [](FakeBrowser &b) { ShowTopicPage(b, true); },
                  Verdict::GivenUp, TopicDispatch::DefaultUndeletableAfterMs},
        CheckCase{"WithoutItsDeleteLink", [](FakeBrowser &b) { ShowTopicPage(b, false); },
                  Verdict::StaysClicked, TopicDispatch::DefaultUndeletableAfterMs},
        CheckCase{"AnotherPage",
                  [](FakeBrowser &b) { ShowTopicPage(b, true, QStringLiteral("http://forum.test/")); },
                  Verdict::StaysClicked, TopicDispatch::DefaultUndeletableAfterMs}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

// Stopped, no list is read: the clicked topic is kept, however long its page fails to tell, and
// concluded once something does.
TEST_F(Concluding, AClickedTopicIsNotForgottenWhileNoListWasRead)
{
    running = false;
    ClickManually(7);
    // Runs a minute past RetryGivenUpAfterMs, so the topic would be dropped here if age alone were
    // enough.
    for (qint64 waited = 0; waited < TopicDispatch::RetryGivenUpAfterMs + 60000; waited += 10000) {
        const qsizetype before = topic.navigations.size();
        loop.Advance(10000);
        Tick();
        // A failure is supplied just when a new look has started; 503 tells nothing about the
        // topic.
        if (topic.navigations.size() > before) {
            topic.Fail(Topic(7), 503);
            deleter.DeleteTopic();
            loop.RunPending();
        }
    }
    // The first navigation is the sending, so more than two means at least two looks.
    ASSERT_GT(topic.navigations.size(), 2) << "looked at again meanwhile";
    EXPECT_FALSE(Send(Topic(7))) << "still clicked";

    running = true;
    Start(forumPage);
    // The list lacks topic 7, but no list has shown it since it was sent, so it is not gone yet.
    ShowList(Quiet);
    EXPECT_TRUE(Events(TopicEvent::Kind::Gone).isEmpty());
    CheckFindsItMissing(7);
    EXPECT_EQ(Events(TopicEvent::Kind::Gone), QStringList{Topic(7)});
}

// The moderator may pick any topic: pages of theirs without a delete link say nothing of the login.
TEST_F(Concluding, ManualPagesWithoutDeleteLinkNeverWarnOfTheLogin)
{
    running = false;
    // Goes one topic past the number that switches the warning on for matched topics.
    for (int id = 1; id <= LoggedOutDetector::LoggedOutAfterNoLinks + 1; ++id) {
        ASSERT_TRUE(Send(Topic(id)));
        loop.Advance(TopicDispatch::ManualPaceMs);
        ASSERT_EQ(topic.navigations.last(), Topic(id));
        ShowNoDeleteLinkTwice(Topic(id));
        loop.RunPending();
    }
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_FALSE(LoggedOut());
    ASSERT_EQ(Events(TopicEvent::Kind::Undeletable).size(), LoggedOutDetector::LoggedOutAfterNoLinks + 1);
    // as_const keeps the range loop from detaching the Qt list.
    for (const TopicEvent &e : std::as_const(events)) {
        if (e.kind == TopicEvent::Kind::Undeletable) {
            EXPECT_EQ(e.reason, GiveUpReason::NoDeleteLink) << "given up with the usual reason";
        }
    }
}

// Stopped, a single request whose page never completes is sent again once it has had its time.
TEST_F(Concluding, ASingleManualPageThatHangsWhileStoppedTimesOut)
{
    running = false;
    ASSERT_TRUE(Send(Topic(7)));
    // No page is ever shown for this sending; 1 ms before the timeout a tick must leave it alone,
    // and the next millisecond sends it again.
    loop.Advance(TopicDispatch::TopicPageTimeoutMs - 1);
    Tick();
    EXPECT_EQ(topic.navigations, QStringList{Topic(7)});
    loop.Advance(1);
    Tick();
    EXPECT_EQ(topic.navigations, (QStringList{Topic(7), Topic(7)}));
    // The second sending is an ordinary one, so its page is clicked, unlike a page loaded to look.
    ClickDeleteLink();
    EXPECT_EQ(Events(TopicEvent::Kind::Clicked), QStringList{Topic(7)});
}

} // namespace
