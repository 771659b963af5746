/*
 * Drives the wired cycle through fake browsers and a fake clock, and checks what reaches the
 * deleting browser, the count, the reports and the forum page's reloads. A typical test shows a
 * list, scans it, lets the sent topic's page complete, and calls the deleter, which clicks or
 * gives the topic up and so frees the browser for the next scan. That order matters, because the
 * deleter acts on the sending under way. Tests on Cycle call Start themselves when they need it
 * and count refreshes. Those on Pacing begin after Start and count Loads, which includes the
 * opening navigation.
 */
#include "CycleFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <ostream>
#include <string>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// A page with nothing to send: the scan ends by reloading the forum page, only while running.
struct NothingSentCase
{
    // Goes into the generated test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char *name;
    QStringList keywords;
    std::vector<PageAnchor> anchors;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const NothingSentCase &c, std::ostream *os)
{
    *os << c.name;
}

// WithParamInterface rather than TestWithParam, because Cycle already derives from testing::Test
// and a second Test base would make the fixture ambiguous.
class NothingSent : public Cycle, public ::testing::WithParamInterface<NothingSentCase>
{};

TEST_P(NothingSent, ReloadsOnlyWhileRunning)
{
    const NothingSentCase &c = GetParam();
    // Replaces the keywords the fixture's constructor set; otherwise the row with an empty list
    // would still match its anchor and send it.
    watcher.SetKeywords(c.keywords);
    ShowForum(c.anchors);
    Scan();
    EXPECT_EQ(forum.refreshes, 1);
    // The text is an optional and is dereferenced here, so a row's last anchor must have readable
    // text.
    EXPECT_EQ(watcher.LinkText(), c.anchors.empty() ? QString() : *c.anchors.back().text)
        << "the last text read";
    // The hook reads this member whenever it is asked, so the change takes effect for the next
    // scan: the page is walked again, but the refresh count stays at 1.
    running = false;
    Scan();
    EXPECT_EQ(forum.refreshes, 1);
    EXPECT_TRUE(topic.navigations.isEmpty());
    EXPECT_EQ(DeletedCount(), 0);
}

const QStringList Keywords = {QStringLiteral("vip会员"), QStringLiteral("刷单")};

INSTANTIATE_TEST_SUITE_P(
    Cycle, NothingSent,
    ::testing::Values(NothingSentCase{"PageWithoutAnchors", Keywords, {}},
                      NothingSentCase{"EmptyKeywordList", {}, {Anchor("免费领取vip会员", Topic(1))}},
                      // Upper-case Latin vanishes in normalisation; full-width letters and a split
                      // word never match.
                      NothingSentCase{"NearMisses",
                                      Keywords,
                                      {Anchor("免费领取VIP会员", Topic(1)), Anchor("ｖｉｐ会员", Topic(2)),
                                       Anchor("刷个单", Topic(3))}}),
    [](const ::testing::TestParamInfo<NothingSentCase> &info) { return std::string(info.param.name); });

TEST_F(Cycle, FirstMatchingAnchorIsSentCountedAndShown)
{
    // Topic 1 holds no keyword. Topic 2 matches vip会员 in spite of the hyphens inside it. Topic 3
    // would match 刷单, but the walk ends at the first topic sent, so it is left for a later scan.
    ShowForum({Anchor("今天天气不错", Topic(1)), Anchor("免费领取 v-i-p会员!", Topic(2)),
               Anchor("刷单兼职", Topic(3))});
    Scan();
    EXPECT_EQ(topic.navigations, QStringList{Topic(2)});
    EXPECT_EQ(DeletedCount(), 1);
    EXPECT_EQ(Events(TopicEvent::Kind::Sent), QStringList{Topic(2)}) << "the last topic sent";
    EXPECT_EQ(counts, QList<std::int32_t>{1});
    EXPECT_EQ(forum.refreshes, 0) << "a dispatch ends the scan without reloading";
}

// A topic the moderator dismissed is not sent while its text is the one dismissed; edited, it is.
TEST_F(Cycle, ADismissedTopicIsNotSentUntilItsTextChanges)
{
    // Disguised matches must be set to Delete here. The titles use full-width letters, and if such
    // matches were merely recorded, topic 1 would stay unsent even without the dismissal and the
    // test would prove nothing.
    watcher.SetRules(
        RuleMatcher({QStringLiteral("vip会员")}, {}, MatchSettings{DisguisedAction::Delete, false}));
    // Builds the key the fixture's dismissed hook looks up: address, one space, text. The space
    // that opens the literal is that separator.
    dismissed.insert(Topic(1) + QStringLiteral(" ＶＩＰ会员是什么意思"));
    ShowForum({Anchor("ＶＩＰ会员是什么意思", Topic(1)), Anchor("ＶＩＰ会员免费送", Topic(2))});
    Scan();
    EXPECT_EQ(topic.navigations, QStringList{Topic(2)});
    // Topic 2's page never completes in this test, so the browser stays taken until the timeout
    // has passed. Without this step topic 1 would be held back for that reason and not for its
    // text.
    loop.now += TopicDispatch::TopicPageTimeoutMs;
    ShowForum({Anchor("ＶＩＰ会员是什么意思？加群", Topic(1))});
    Scan();
    EXPECT_EQ(topic.navigations, (QStringList{Topic(2), Topic(1)}));
}

TEST_F(Cycle, SameTopicIsNotSentTwiceWhileItsDeletionMayBeUnderWay)
{
    ShowForum({Anchor("vip会员", Topic(1)), Anchor("刷单", Topic(2))});
    Scan();
    // Has to stay below TopicPageTimeoutMs, since a topic whose page has not been handled by then
    // is sent again. Within that time the second scan stops at topic 1 and does not go on to topic
    // 2.
    loop.now += 5000;
    Scan();
    EXPECT_EQ(topic.navigations, QStringList{Topic(1)});
    EXPECT_EQ(DeletedCount(), 1);
    EXPECT_EQ(forum.refreshes, 0) << "a scan that ends at the last topic sent reloads nothing";
    Tick();
    EXPECT_EQ(forum.refreshes, 1) << "the timer restarts the cycle";
}

TEST_F(Cycle, ADeletionOnItsWayHoldsUpNothingAndIsGivenUpWhenStillListed)
{
    ShowForum({Anchor("vip会员", Topic(1)), Anchor("刷单", Topic(2))});
    Scan();
    // The fake answers this click at once, so the browser is free and the forum page is refreshed.
    // From here topic 1 is passed over while still listed, unlike a topic whose page is loading,
    // which ends the scan.
    ClickDeleteLink();
    // The forum carries the deletion out late, or refuses it: the topic stays listed for now.
    Scan();
    EXPECT_EQ(topic.navigations, (QStringList{Topic(1), Topic(2)})) << "the next topic is sent at once";
    EXPECT_FALSE(GivenUp(Topic(1)));
    ClickDeleteLink();
    // One jump is enough for both topics, since both were clicked before it. The next list still
    // shows them, and that is what turns a late deletion into one given up.
    loop.now += TopicDispatch::DefaultUndeletableAfterMs;
    ShowForum({Anchor("vip会员", Topic(1)), Anchor("刷单", Topic(2))});
    Scan();
    EXPECT_TRUE(GivenUp(Topic(1)));
    EXPECT_TRUE(GivenUp(Topic(2)));
    EXPECT_EQ(topic.navigations.size(), 2) << "a topic passed over is not sent again";
    EXPECT_EQ(Events(TopicEvent::Kind::Undeletable), (QStringList{Topic(1), Topic(2)}));
    EXPECT_EQ(events.last().reason, GiveUpReason::StillListed);
    EXPECT_EQ(forum.refreshes, 3) << "two answered clicks and the scan that found nothing to send";
}

TEST_F(Cycle, TheDeletingBrowserTakesNoTopicUntilItsClickIsAnswered)
{
    // Keeps the click pending in heldClicks until AnswerClick is called, which lets the test scan
    // in the time between a click and its answer.
    topic.holdClicks = true;
    ShowForum({Anchor("vip会员", Topic(1)), Anchor("刷单", Topic(2))});
    Scan();
    ClickDeleteLink();
    ASSERT_EQ(topic.heldClicks.size(), 1u);
    Scan();
    Scan();
    EXPECT_EQ(topic.navigations, QStringList{Topic(1)}) << "a new topic would cut the deletion short";
    EXPECT_EQ(forum.refreshes, 0);
    EXPECT_TRUE(Events(TopicEvent::Kind::Clicked).isEmpty());

    topic.AnswerClick();
    EXPECT_EQ(forum.refreshes, 1) << "the forum page is read again as soon as the browser is free";
    EXPECT_EQ(Events(TopicEvent::Kind::Clicked), QStringList{Topic(1)});
    Scan();
    EXPECT_EQ(topic.navigations, (QStringList{Topic(1), Topic(2)}));

    // A page that never says it is done with a click holds the browser for a bounded time only.
    ClickDeleteLink();
    // Topic 2's click is still held, so topic 3 has to wait although topic 2 has left the list.
    // Exactly ClickGiveUpMs after the click the browser counts as free again.
    ShowForum({Anchor("vip会员", Topic(3))});
    Scan();
    EXPECT_EQ(topic.navigations.size(), 2);
    loop.now += TopicDispatch::ClickGiveUpMs;
    Scan();
    EXPECT_EQ(topic.navigations.last(), Topic(3));
}

TEST_F(Cycle, OneClickForEachSendingAndNoClickCountedThatDidNotHappen)
{
    ShowForum({Anchor("vip会员", Topic(1))});
    Scan();
    ClickDeleteLink();
    // The sending has had its click, so further completions of its page are ignored. Without that
    // rule a link leading back to its own page would be clicked over and over.
    deleter.DeleteTopic(); // the link led back to the same page, link and all
    deleter.DeleteTopic();
    EXPECT_EQ(topic.clicks.size(), 1u);

    // The link was gone by the time the click came: nothing was clicked, so nothing is counted and
    // the page may still be clicked.
    topic.clickLands = false;
    ShowForum({Anchor("刷单", Topic(2))});
    Scan();
    ClickDeleteLink();
    EXPECT_EQ(Events(TopicEvent::Kind::Clicked), QStringList{Topic(1)});
    topic.clickLands = true;
    deleter.DeleteTopic();
    // The fake records the missed click too: one for topic 1, the miss and the one that landed
    // make three. Only two of them were reported as Clicked.
    EXPECT_EQ(topic.clicks.size(), 3u);
    EXPECT_EQ(Events(TopicEvent::Kind::Clicked), (QStringList{Topic(1), Topic(2)}));
}

TEST_F(Cycle, TopicsGivenUpAreTriedAgainAfterStartAndAfterAWhile)
{
    // Seen before the moderator logged in: the topic page shows no delete link.
    ShowForum({Anchor("vip会员", Topic(1))});
    Scan();
    ShowNoDeleteLinkTwice(Topic(1));
    ASSERT_TRUE(GivenUp(Topic(1)));
    Scan();
    EXPECT_EQ(topic.navigations.size(), 1);

    // Start lifts the giving up, so the topic goes out again with no wait. The scan just before
    // it, with the same list and clock, sent nothing.
    Start(QStringLiteral("http://forum.test/f?kw=x"));
    Scan();
    EXPECT_EQ(topic.navigations, (QStringList{Topic(1), Topic(1)})) << "no longer given up";
    EXPECT_FALSE(GivenUp(Topic(1)));

    ShowNoDeleteLinkTwice(Topic(1));
    // The wait runs from the giving up, not from the sending. ShowNoDeleteLinkTwice has already
    // moved the clock LookAgainAfterMs past the sending, so a wait counted from there would be
    // over by now and the next scan would send too early.
    loop.now += TopicDispatch::RetryGivenUpAfterMs - 1;
    Scan();
    EXPECT_EQ(topic.navigations.size(), 2);
    loop.now += 1;
    Scan();
    EXPECT_EQ(topic.navigations.size(), 3);
}

TEST_F(Cycle, TopicWhosePageLeavesTheForumIsGivenUp)
{
    ShowForum({Anchor("vip会员", Topic(1)), Anchor("刷单", Topic(2))});
    Scan();
    // Stands for the topic's page trying to go somewhere it may not. Before a click this ends the
    // sending, gives the topic up and frees the browser, hence the one refresh.
    deleter.NavigationRefused();
    EXPECT_TRUE(GivenUp(Topic(1)));
    EXPECT_EQ(events.last().reason, GiveUpReason::LeftForum);
    EXPECT_EQ(forum.refreshes, 1);
    Scan();
    EXPECT_EQ(topic.navigations.last(), Topic(2));
    // After its click, where the page goes says nothing about the topic.
    ClickDeleteLink();
    deleter.NavigationRefused();
    EXPECT_FALSE(GivenUp(Topic(2)));
}

TEST_F(Cycle, ASlowForumPageIsLeftToLoad)
{
    // Pretends the forum page has been loading for one millisecond less than the limit. Neither
    // the tick nor the answered click may refresh it then; at exactly SlowLoadMs the tick does.
    forum.loadElapsedMs = ForumReloader::SlowLoadMs - 1;
    Tick();
    ShowForum({Anchor("vip会员", Topic(1))});
    Scan();
    ClickDeleteLink();
    EXPECT_EQ(forum.refreshes, 0) << "neither the timer nor the deleter restarts a load under way";
    forum.loadElapsedMs = ForumReloader::SlowLoadMs;
    Tick();
    EXPECT_EQ(forum.refreshes, 1) << "a load stuck for a minute is restarted";
}

TEST_F(Cycle, WhatBecameOfEachTopicIsReported)
{
    // The percent-encoded form of the address given to Start on the next line in plain characters.
    // The two must be taken for the same page, or none of the reads below would count as the
    // forum's.
    const QString forumPage = QStringLiteral("http://forum.test/f?kw=%E7%BB%83%E4%B9%A0%E5%90%A7");
    Start(QStringLiteral("http://forum.test/f?kw=练习吧"));
    forum.Show({Anchor("免费领取 vip会员", Topic(1)), Anchor("正常的标题", Topic(5))}, forumPage);
    Scan();
    ClickDeleteLink();
    // A page cut short, and a page that is not the forum's, say nothing about what left the list.
    forum.Show({Anchor("正常的标题", Topic(5))}, forumPage);
    // The copy keeps the address and anchors of a good read and changes nothing but complete, so
    // the missing Gone report can be put down to that flag alone.
    auto cut = std::make_shared<PageDocument>(*forum.document);
    cut->complete = false;
    forum.document = cut;
    Scan();
    forum.Show({}, QStringLiteral("http://forum.test/login"));
    Scan();
    EXPECT_TRUE(Events(TopicEvent::Kind::Gone).isEmpty());
    forum.Show({Anchor("正常的标题", Topic(5))}, forumPage);
    Scan();
    EXPECT_EQ(Events(TopicEvent::Kind::Sent), QStringList{Topic(1)});
    EXPECT_EQ(Events(TopicEvent::Kind::Clicked), QStringList{Topic(1)});
    EXPECT_EQ(Events(TopicEvent::Kind::Gone), QStringList{Topic(1)});
    // The page just read no longer lists the topic, so its text and keyword must have been kept
    // since it was sent.
    EXPECT_EQ(events.last().text, QStringLiteral("免费领取 vip会员")) << "the text as shown";
    EXPECT_EQ(events.last().keyword, QStringLiteral("vip会员")) << "the list entry";
    // Two anchors on the first list, one on the page cut short, one on the last list. The cut page
    // counts as a read though nothing is concluded from it, while the login page adds no entry.
    EXPECT_EQ(pageReads, (QList<int>{2, 1, 1})) << "reads of the forum page only";
}

TEST_F(Cycle, ThreeTopicsInARowWithoutDeleteLinkWarnOfTheLogin)
{
    for (int id = 1; id <= LoggedOutDetector::LoggedOutAfterNoLinks; ++id) {
        // Checked at the start of each round, so the warning cannot have come before the last
        // topic of the run. Each list shows only the new topic, so those already given up play no
        // part.
        EXPECT_TRUE(warnings.isEmpty());
        ShowForum({Anchor("vip会员", Topic(id))});
        Scan();
        ShowNoDeleteLinkTwice(Topic(id));
    }
    EXPECT_EQ(warnings, QList<bool>{true});
    // The number must lie outside the range used in the loop; a topic already given up there would
    // not be sent, and there would be no click to end the warning.
    ShowForum({Anchor("vip会员", Topic(9))});
    Scan();
    ClickDeleteLink();
    EXPECT_EQ(warnings, (QList<bool>{true, false})) << "the next click ends the warning";
}

TEST_F(Cycle, PageAfterAClickDoesNotMarkTheTopicUndeletable)
{
    ShowForum({Anchor("vip会员", Topic(1))});
    Scan();
    topic.Show({Anchor("删除主题", "http://forum.test/#")}, Topic(1));
    deleter.DeleteTopic();
    topic.Show({Anchor("返回本吧", "http://forum.test/f?kw=x")}); // where the deletion led
    // This page has no delete link either, but the sending ended with its click. Were it judged
    // like a fresh topic page, a deletion that worked could be recorded as undeletable.
    deleter.DeleteTopic();
    EXPECT_FALSE(GivenUp(Topic(1)));
}

// A topic page without a delete link is looked at once more a little later (pages that add the
// link by script): what happens in between, and what that second look finds.
enum class Meanwhile { Nothing, RulesChanged, MovedOn };

// A MovedOn row uses just its name and meanwhile: the test returns before it reads the last three
// fields.
struct SecondLookCase
{
    const char *name;
    Meanwhile meanwhile;
    bool linkAdded; // the second look finds the delete link
    bool clicked;
    bool givenUp; // not to be sent again for a while, whatever the reason
};

void PrintTo(const SecondLookCase &c, std::ostream *os)
{
    *os << c.name;
}

class SecondLook : public Cycle, public ::testing::WithParamInterface<SecondLookCase>
{};

TEST_P(SecondLook, OfATopicPageWithoutDeleteLink)
{
    const SecondLookCase &c = GetParam();
    ShowForum({Anchor("置顶：vip会员说明", Topic(1)), Anchor("刷单", Topic(2))});
    Scan();
    // The second anchor has a space inside its text. The link must match exactly, so this page
    // counts as having no delete link and the deleter asks for a second look instead of giving up.
    const std::vector<PageAnchor> noLink = {Anchor("回复", Topic(1) + "#reply"),
                                            Anchor("删除 主题", "http://forum.test/#")};
    topic.Show(noLink, Topic(1));
    deleter.DeleteTopic();
    EXPECT_FALSE(GivenUp(Topic(1)));
    if (c.meanwhile == Meanwhile::RulesChanged) {
        // The second setting turns on watching only, under which even an exact match is recorded
        // and not deleted. The link found at the second look must therefore stay unclicked.
        watcher.SetRules(RuleMatcher(Keywords, {}, {DisguisedAction::Record, true}));
    } else if (c.meanwhile == Meanwhile::MovedOn) {
        // Ends topic 1's sending while its second look is still due. Topic 2 is then in the
        // browser when the time comes, and a reread at that point would act on the wrong page.
        ShowForum({Anchor("刷单", Topic(2))});
        Start(QStringLiteral("http://forum.test/f?kw=x"));
        deleter.NavigationRefused(); // topic 1's page tried to leave: given up, topic 2 goes next
        Scan();
        ASSERT_EQ(topic.navigations.last(), Topic(2));
    }
    // The time runs from the first look: one millisecond short of it nothing is reread, and the
    // last millisecond brings the single reread.
    loop.Advance(TopicDeleter::LookAgainAfterMs - 1);
    EXPECT_EQ(topic.rereads, 0);
    loop.Advance(1);
    if (c.meanwhile == Meanwhile::MovedOn) {
        EXPECT_EQ(topic.rereads, 0) << "topic 2's page is not topic 1's second look";
        return;
    }
    ASSERT_EQ(topic.rereads, 1);
    // When no link is added, the page shown before stays in place, so the second look finds the
    // same near miss and the topic is given up.
    if (c.linkAdded)
        topic.Show({Anchor("回复", "#"), Anchor("删除主题", "#")}, Topic(1));
    deleter.DeleteTopic();
    ASSERT_EQ(topic.clicks.size(), c.clicked ? 1u : 0u);
    // The first member is the position among the page's anchors: the reply link is 0, the delete
    // link 1. The ASSERT above makes sure there is an entry to index.
    if (c.clicked) {
        EXPECT_EQ(topic.clicks[0].first, 1);
    }
    EXPECT_EQ(GivenUp(Topic(1)), c.givenUp);
    if (c.meanwhile == Meanwhile::RulesChanged) {
        EXPECT_EQ(events.last().reason, GiveUpReason::RulesChanged);
    }
    EXPECT_EQ(forum.refreshes, 1) << "the deleting browser is free: the forum page is read again at once";
    if (c.meanwhile == Meanwhile::Nothing && !c.clicked) {
        Scan();
        EXPECT_EQ(topic.navigations, (QStringList{Topic(1), Topic(2)})) << "the next topic goes";
        // Topic 1 was given up without a click and still counts, because the count rises when a
        // topic is sent, not when it is deleted.
        EXPECT_EQ(DeletedCount(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, SecondLook,
    ::testing::Values(
        SecondLookCase{"FindsTheDeleteLinkAddedAfterLoad", Meanwhile::Nothing, true, true, false},
        SecondLookCase{"StillNoDeleteLinkPassesTheTopicOver", Meanwhile::Nothing, false, false, true},
        // The rules are asked again before the click, as for the first look.
        SecondLookCase{"RulesChangedBeforeItAreAskedToo", Meanwhile::RulesChanged, true, false, true},
        SecondLookCase{"BelongsToTheTopicThatAskedForIt", Meanwhile::MovedOn, false, false, false}),
    [](const ::testing::TestParamInfo<SecondLookCase> &info) { return std::string(info.param.name); });

// A merged topic's address answers with the thread it was merged into; a script moves on to
// another topic. That page's delete link belongs to an innocent topic.
struct MovedCase
{
    const char *name;
    const char *shown; // where the deleting browser ended up for Topic(1)
    bool moved;
};

class MovedTopics : public Cycle, public ::testing::WithParamInterface<MovedCase>
{};

TEST_P(MovedTopics, OnlyTheTopicSentIsClicked)
{
    // The address carries a query key so that the rows can drop it, keep it, add to it or change
    // its value.
    ShowForum({Anchor("vip会员", QStringLiteral("http://forum.test/p/1?fr=list"))});
    Scan();
    topic.Show({Anchor("删除主题", "#")}, QString::fromUtf8(GetParam().shown));
    deleter.DeleteTopic();
    if (GetParam().moved) {
        EXPECT_TRUE(topic.clicks.empty());
        // Asked with another scheme and a fragment on purpose: GivenUp compares topic keys, so
        // this address must lead to the report made for the one that was sent.
        EXPECT_TRUE(GivenUp(QStringLiteral("https://forum.test/p/1?fr=list#top")));
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().reason, GiveUpReason::Moved);
        EXPECT_EQ(forum.refreshes, 1) << "the deleting browser is free again";
    } else {
        EXPECT_EQ(topic.clicks.size(), 1u);
        EXPECT_FALSE(GivenUp(Topic(1)));
    }
}

// A dropped or added query key, another scheme and a fragment leave it the same topic. A key
// present on both sides with different values does not: fr=list against fr=home is a move, as are
// another path and another port.
INSTANTIATE_TEST_SUITE_P(
    Cycle, MovedTopics,
    ::testing::Values(MovedCase{"SameAddress", "http://forum.test/p/1?fr=list", false},
                      MovedCase{"TrackingKeyDropped", "http://forum.test/p/1", false},
                      MovedCase{"HttpsAndFragment", "https://forum.test/p/1?fr=list#post-1", false},
                      MovedCase{"ExtraKeyAdded", "http://forum.test/p/1?fr=list&pn=1", false},
                      MovedCase{"AnotherTopic", "http://forum.test/p/2", true},
                      MovedCase{"SamePathOtherKeyValue", "http://forum.test/p/1?fr=home", true},
                      MovedCase{"TheForumPage", "http://forum.test/f?kw=x", true},
                      MovedCase{"OtherPort", "http://forum.test:8080/p/1?fr=list", true}),
    [](const ::testing::TestParamInfo<MovedCase> &info) { return std::string(info.param.name); });

TEST_F(Cycle, APageThatCompletesForASendingAlreadyEndedIsNeverClicked)
{
    ShowForum({Anchor("vip会员", Topic(1))});
    Scan();
    topic.Show({Anchor("删除主题", "#")}, QStringLiteral("http://forum.test/p/2"));
    deleter.DeleteTopic(); // moved: given up
    // Now both the address and the link are right, and it is still not clicked: the move ended the
    // sending, and what the browser shows afterwards cannot revive it.
    topic.Show({Anchor("删除主题", "#")}, Topic(1));
    deleter.DeleteTopic(); // a late completion of the topic's own page
    EXPECT_TRUE(topic.clicks.empty());
}

TEST_F(Cycle, TopicWhosePageNeverGotToItsDeleteLinkIsSentAgain)
{
    ShowForum({Anchor("vip会员", Topic(1)), Anchor("刷单", Topic(2))});
    Scan();
    // Nothing ever completes here, so each timeout frees the browser and the scan sends topic 1
    // again. After resend n there have been n + 1 navigations, the first sending included.
    for (int resend = 1; resend <= TopicDispatch::MaxResends; ++resend) {
        loop.now += TopicDispatch::TopicPageTimeoutMs;
        Scan();
        EXPECT_EQ(topic.navigations.size(), resend + 1);
        EXPECT_EQ(topic.navigations.last(), Topic(1));
    }
    loop.now += TopicDispatch::TopicPageTimeoutMs;
    Scan();
    EXPECT_TRUE(GivenUp(Topic(1)));
    EXPECT_EQ(topic.navigations.last(), Topic(2));
    // One first sending of topic 1, MaxResends repeats, and topic 2, which goes out in the same
    // scan that gives topic 1 up.
    EXPECT_EQ(DeletedCount(), TopicDispatch::MaxResends + 2) << "every sending counts";
}

struct AddressCase
{
    const char *address;
    bool sent;
};

// "http://forum.test/p/1" -> "http_forum_test_p_1", for readable test names.
std::string CaseName(const ::testing::TestParamInfo<AddressCase> &info)
{
    // The index keeps names unique and covers the empty address, which adds nothing of its own.
    // Each character that is not a letter or digit becomes one underscore, so the first row is
    // named 0_http___forum_test_p_1. The cast below is needed because isalnum is undefined for
    // negative values other than EOF.
    std::string name = std::to_string(info.index) + "_";
    for (const char *c = info.param.address; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

class Addresses : public Cycle, public ::testing::WithParamInterface<AddressCase>
{};

TEST_P(Addresses, OnlyTheForumsOwnPagesAreOpened)
{
    const AddressCase c = GetParam();
    ShowForum({Anchor("vip会员", QString::fromUtf8(c.address))});
    Scan();
    EXPECT_EQ(topic.navigations.size(), c.sent ? 1 : 0) << c.address;
    EXPECT_EQ(DeletedCount(), c.sent ? 1 : 0);
    // A refused address does not end the scan. The walk runs out with nothing sent, and so the
    // forum page is reloaded.
    EXPECT_EQ(forum.refreshes, c.sent ? 0 : 1);
}

// The host must be equal as a whole, ignoring case; a longer host that merely begins with it is
// refused. Port 80 is the default for http and so changes nothing, but another port, a user name
// before the host, or a scheme other than http and https rules the address out.
INSTANTIATE_TEST_SUITE_P(Cycle, Addresses,
                         ::testing::Values(AddressCase{"http://forum.test/p/1", true},
                                           AddressCase{"https://forum.test/p/1", true},
                                           AddressCase{"http://FORUM.test/p/1", true},
                                           AddressCase{"http://forum.test:80/p/1", true},
                                           AddressCase{"", false}, AddressCase{"javascript:alert(1)", false},
                                           AddressCase{"data:text/html,<b>x</b>", false},
                                           AddressCase{"file:///etc/passwd", false},
                                           AddressCase{"http://other.invalid/p/1", false},
                                           AddressCase{"http://forum.test.evil.invalid/p/1", false},
                                           AddressCase{"http://forum.test:8080/p/1", false},
                                           AddressCase{"http://user@forum.test/p/1", false},
                                           AddressCase{"ftp://forum.test/p/1", false}),
                         CaseName);

TEST_F(Cycle, HostileAnchorsBeforeAForumTopicAreSkippedNotFatal)
{
    // The first three texts do match a keyword; their addresses are what rules them out. The walk
    // has to go on past them, or one such link at the top would shield the spam below it.
    ShowForum({Anchor("vip会员", "javascript:alert(1)"), Anchor("vip会员", ""),
               Anchor("vip会员", "http://other.invalid/p/9"), Anchor("刷单", Topic(4))});
    Scan();
    EXPECT_EQ(topic.navigations, QStringList{Topic(4)});
}

TEST_F(Cycle, UnreadableTextIsNeverTakenForAMatch)
{
    // The first anchor leaves a matching text behind but cannot be sent, and the second can be
    // sent but has no text. If the old text were used for the second anchor, topic 7 would be
    // opened for words it never showed.
    ShowForum({Anchor("vip会员", "javascript:void(0)"), PageAnchor{std::nullopt, Topic(7)}});
    Scan();
    EXPECT_TRUE(topic.navigations.isEmpty());
    EXPECT_EQ(watcher.LinkText(), QStringLiteral("vip会员")) << "the last text read stays";
}

TEST_F(Cycle, PagesAreScannedWhetherRunningOrNot)
{
    // Running governs the reloads of the forum page, not what is done with a page that has
    // arrived.
    running = false;
    ShowForum({Anchor("vip会员", Topic(1))});
    Scan();
    EXPECT_EQ(topic.navigations, QStringList{Topic(1)});
    EXPECT_EQ(counts.last(), 1);
    EXPECT_EQ(forum.refreshes, 0);
}

TEST_F(Cycle, RefusedNavigationStillCounts)
{
    // The count rises with the sending itself, whether or not the browser takes the address.
    topic.acceptNavigation = false;
    ShowForum({Anchor("vip会员", Topic(1))});
    Scan();
    EXPECT_EQ(DeletedCount(), 1);
    EXPECT_EQ(counts.size(), 1);
}

TEST_F(Cycle, MoreAnchorsThanACountHoldsWalksThePreviousCount)
{
    std::vector<PageAnchor> huge(40000, Anchor("正常的标题", Topic(1)));
    huge[5] = Anchor("vip会员", Topic(6));
    // With no earlier page the count stays 0, so not even the match at index 5 is reached and the
    // scan ends as one with nothing to send.
    ShowForum(huge);
    Scan();
    EXPECT_EQ(watcher.PageAnchorCount(), 0);
    EXPECT_TRUE(topic.navigations.isEmpty());
    EXPECT_EQ(forum.refreshes, 1);

    // Sets the count to 10. When the huge page follows, that number is kept and its anchors 0 to 9
    // are walked, which takes in the match at index 5.
    ShowForum(std::vector<PageAnchor>(10, Anchor("正常的标题", Topic(1))));
    Scan();
    ShowForum(huge);
    Scan();
    EXPECT_EQ(watcher.PageAnchorCount(), 10);
    EXPECT_EQ(topic.navigations, QStringList{Topic(6)}) << "the first ten anchors of the new page are walked";
}

TEST_F(Cycle, UnreadablePageWalksTheLastReadPageButDoesNotReloadAtOnce)
{
    ShowForum({Anchor("正常的标题", Topic(1))});
    Scan();
    EXPECT_EQ(forum.refreshes, 1);
    // Leaves the browser with no document to read. The count from the last good page stays, but
    // its single anchor matches nothing, and the scan must not reload at once or a failing page
    // would be asked for in a tight loop.
    forum.document.reset();
    Scan();
    EXPECT_EQ(watcher.PageAnchorCount(), 1);
    EXPECT_EQ(forum.refreshes, 1) << "a failed load waits for the timer";
    Tick();
    EXPECT_EQ(forum.refreshes, 1) << "the timer keeps the pace too";
    loop.Advance(ReloadSchedule::MinIntervalMs);
    EXPECT_EQ(forum.refreshes, 2);
}

constexpr std::int32_t Largest = std::numeric_limits<std::int32_t>::max();

// The count two short of its largest value.
class NearlyFullCount : public Cycle
{
protected:
    // Starts two below the limit, so that of four sendings the second reaches it and the last two
    // would overflow a signed integer, which is undefined behaviour.
    NearlyFullCount()
        : Cycle(TopicDispatch::DefaultUndeletableAfterMs, Largest - 2)
    {}
};

TEST_F(NearlyFullCount, CountStopsAtItsLargestValue)
{
    for (int i = 0; i < 4; ++i) {
        ShowForum({Anchor("vip会员", Topic(i))});
        Scan();
        loop.now += TopicDispatch::TopicPageTimeoutMs; // the deleting browser is free again
    }
    EXPECT_EQ(topic.navigations.size(), 4) << "a topic is still sent when the count can grow no more";
    EXPECT_EQ(DeletedCount(), Largest);
    // The hook is called for every sending, including the two that leave the count unchanged.
    EXPECT_EQ(counts, (QList<std::int32_t>{Largest - 1, Largest, Largest, Largest}));
}

TEST_F(Cycle, LongScanYieldsAndANewerScanSupersedesIt)
{
    // A scan measures its time slice by this clock, so 2000 anchors outlast one slice without the
    // test waiting in real time.
    loop.autoAdvanceMs = 1; // every reading of the clock costs a millisecond
    std::vector<PageAnchor> page(2000, Anchor("正常的标题", Topic(1)));
    ShowForum(page);
    // Called directly, because the fixture's Scan would run the pending tasks as well and hide the
    // point where the scan yields.
    watcher.ScanForumPage();
    ASSERT_FALSE(loop.tasks.empty()) << "a long scan lets the window's events run";
    EXPECT_TRUE(watcher.Scanning());
    EXPECT_EQ(forum.refreshes, 0);

    // A keyword added between slices applies to the anchors still to come.
    page[1999] = Anchor("刷单", Topic(2));
    ShowForum(page);
    watcher.ScanForumPage(); // the newer scan takes over; the older one ends quietly
    loop.RunPending();
    EXPECT_EQ(topic.navigations, QStringList{Topic(2)});
    // Had the older scan run on to its end, it would have found nothing on its page and reloaded.
    // No refresh shows that it stopped.
    EXPECT_EQ(forum.refreshes, 0);
    EXPECT_FALSE(watcher.Scanning());
}

TEST_F(Cycle, KeywordChangedDuringAScanAppliesToTheRemainingAnchors)
{
    loop.autoAdvanceMs = 1;
    std::vector<PageAnchor> page(2000, Anchor("正常的标题", Topic(1)));
    // Must lie beyond the first slice, so that the walk has yet to reach it when the keywords
    // change. The new keyword 违规 is contained in this title, and the old ones are not.
    page[1500] = Anchor("新的违规词", Topic(9));
    ShowForum(page);
    watcher.ScanForumPage();
    watcher.SetKeywords({QStringLiteral("违规")});
    loop.RunPending();
    EXPECT_EQ(topic.navigations, QStringList{Topic(9)});
}

TEST_F(Cycle, TimerReloadsOnlyWhileRunning)
{
    Tick();
    running = false;
    Tick();
    EXPECT_EQ(forum.refreshes, 1);
}

// The deleter, on the topic browser's completed pages.

TEST_F(Cycle, DeleterClicksTheFirstExactDeleteLinkAndReloadsWhileRunning)
{
    ShowForum({Anchor("vip会员", Topic(1))});
    Scan();
    topic.Show({Anchor(" 删除主题", "#"), Anchor("删除主题\n", "#"), Anchor("删除主题", "#"),
                Anchor("删除主题", "#")},
               Topic(1));
    deleter.DeleteTopic();
    ASSERT_EQ(topic.clicks.size(), 1u);
    // Index 2 is the first text equal to the link's in full. The leading space and the trailing
    // newline disqualify the first two, and the duplicate after it is not clicked as well.
    EXPECT_EQ(topic.clicks[0].first, 2);
    EXPECT_EQ(topic.clicks[0].second, QStringLiteral("删除主题"));
    EXPECT_EQ(forum.refreshes, 1);

    running = false;
    ShowForum({Anchor("刷单", Topic(2))});
    Scan();
    topic.Show({Anchor("删除主题", "#")}, Topic(2));
    deleter.DeleteTopic(); // clicked after Stop too, without reloading the forum page
    EXPECT_EQ(topic.clicks.size(), 2u);
    EXPECT_EQ(forum.refreshes, 1);
}

TEST_F(Cycle, DeleterWaitsForACompletePage)
{
    ShowForum({Anchor("vip会员", Topic(1))});
    Scan();
    topic.Show({Anchor("删除主题", "#")}, Topic(1));
    // A state other than complete makes the deleter return without using up the sending, so the
    // later call on the same page can still click.
    topic.readyState = 3;
    deleter.DeleteTopic();
    EXPECT_TRUE(topic.clicks.empty());
    topic.readyState.reset(); // a state that cannot be read counts as complete
    deleter.DeleteTopic();
    EXPECT_EQ(topic.clicks.size(), 1u);
}

TEST_F(Cycle, DeleterDoesNothingWithoutAUsablePage)
{
    deleter.DeleteTopic(); // no document yet
    std::vector<PageAnchor> huge(32768, Anchor("回复", "#"));
    huge[0] = Anchor("删除主题", "#");
    topic.Show(huge);
    deleter.DeleteTopic();
    EXPECT_TRUE(topic.clicks.empty());
    EXPECT_EQ(forum.refreshes, 0);
}

} // namespace

// Going easy on the service: the forum page is reloaded at a polite pace, never when the browser
// shows another page, and less and less often while it fails.

TEST_F(Pacing, AQuietForumIsReloadedAtMostOnceASecond)
{
    ASSERT_EQ(Loads(), 1) << "Start opens the forum page";
    for (int i = 0; i < 5; ++i) {
        ShowQuietForum();
        // The second is measured from the start of the last load, not from the arrival of its
        // page. Each round scans, lets 999 ms pass without a load, and gets one on the last
        // millisecond.
        EXPECT_EQ(Loads(), i + 1) << "not sooner than a second after the last load started";
        loop.Advance(ReloadSchedule::MinIntervalMs - 1);
        EXPECT_EQ(Loads(), i + 1);
        loop.Advance(1);
        EXPECT_EQ(Loads(), i + 2);
    }
    // A page that took longer than a second to arrive is reloaded at once.
    loop.Advance(1500);
    ShowQuietForum();
    EXPECT_EQ(Loads(), 7);
}

TEST_F(Pacing, SpamIsHandledWithoutWaiting)
{
    ShowQuietForum();
    forum.Show({Anchor("vip会员", Topic(1))}, forumPage);
    Scan();
    ASSERT_EQ(topic.navigations, QStringList{Topic(1)}) << "a scan that sends is not held back";
    // The clock has not moved since the quiet read, so an ordinary reload would still be held
    // back. The answered click must bring one all the same.
    const int loads = Loads();
    ClickDeleteLink();
    EXPECT_EQ(Loads(), loads + 1) << "the read after the deleting browser is free is not held back";
}

TEST_F(Pacing, AnotherPageIsNeverReloadedAndTheForumPageComesBackWhenTheModeratorIsIdle)
{
    const QString login = QStringLiteral("http://forum.test/login?expired=1");
    ShowQuietForum(login);
    ShowQuietForum(login);
    for (int i = 0; i < 2; ++i)
        Tick();
    loop.Advance(5000);
    EXPECT_EQ(Loads(), 1) << "the login page is not reloaded under the moderator";
    EXPECT_EQ(notices.size(), 1) << "one warning per visit to another page";
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::OffForum);

    // The moderator types for a while; the tool waits until they have stopped for 30 s.
    loop.Advance(20000);
    // Input comes 25 s after the login page appeared and starts the 30 s over. Counted from the
    // page's appearance, the wait would be over by the next tick, at 54.999 s; counted from the
    // input, it has one millisecond left.
    reloader.NoteUserInput();
    loop.Advance(ForumReloader::ReturnAfterIdleMs - 1);
    Tick();
    EXPECT_EQ(Loads(), 1);
    loop.Advance(1);
    Tick();
    ASSERT_EQ(Loads(), 2);
    EXPECT_EQ(forum.navigations.last(), forumPage) << "the forum page is opened, not the page shown reloaded";

    // Still logged out: the next try waits another 30 s, not a tick.
    ShowQuietForum(login);
    // This tick comes right after the return led to the login page again. It must not try once
    // more, or the service would be asked on each tick while the session is expired.
    Tick();
    loop.Advance(ForumReloader::ReturnAfterIdleMs);
    Tick();
    EXPECT_EQ(Loads(), 3);

    // Back on the forum page: watched and reloaded again.
    ShowQuietForum(QStringLiteral("https://forum.test/f?kw=x&ie=utf-8")); // same page, as landed
    EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::OffForum) << "a page the tool did not ask for";
    ShowQuietForum();
    EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::Watching);
    loop.Advance(ReloadSchedule::MinIntervalMs);
    EXPECT_EQ(Loads(), 4);
}

TEST_F(Pacing, TheServiceLandingOnTheSamePageIsTheForumPage)
{
    // Built by hand so that the address asked for and the address landed on differ. In the test
    // above the same landing address counts as off the forum, because the tool had not asked for
    // that page.
    auto landed = std::make_shared<PageDocument>();
    landed->url = QStringLiteral("https://forum.test/f?kw=x&ie=utf-8");
    landed->requested = forumPage;
    landed->anchors = {Anchor("正常的标题", Topic(5))};
    forum.document = landed;
    Scan();
    loop.Advance(ReloadSchedule::MinIntervalMs);
    EXPECT_EQ(Loads(), 2);
    EXPECT_TRUE(reloader.OnForumPage());
}

TEST_F(Pacing, FailuresBackOffAndRetryAfterIsHonoured)
{
    struct Step
    {
        int status;
        std::optional<qint64> retryAfterMs;
        qint64 waitMs;
    };
    // The wait doubles with each failure, and failures with a Retry-After count towards it too:
    // the sixth would wait 10000 shifted left by five, 320000, and is held to 300000. Had the two
    // before it not counted, it would wait 80000. The cap on Retry-After is the higher one, so the
    // fifth step waits longer than those after it.
    const Step steps[] = {
        {503, std::nullopt, 10000}, {0, std::nullopt, 20000},  {500, std::nullopt, 40000},
        {429, 120000, 120000},      {503, 3600000, 600000},    // Retry-After is capped at 10 minutes
        {0, std::nullopt, 300000},  {0, std::nullopt, 300000}, // 5 minutes at most
    };
    for (const Step &step : steps) {
        const int loads = Loads();
        forum.Fail(forumPage, step.status, step.retryAfterMs);
        Scan();
        // Ticks during a wait must neither load the page nor shorten the time left.
        for (int tick = 0; tick < 3; ++tick)
            Tick();
        EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::BackingOff);
        EXPECT_EQ(statuses.last().nextTryInMs, step.waitMs);
        loop.Advance(step.waitMs - 1);
        EXPECT_EQ(Loads(), loads) << "status " << step.status;
        loop.Advance(1);
        EXPECT_EQ(Loads(), loads + 1) << "status " << step.status;
    }
    EXPECT_EQ(notices.size(), 1) << "one warning for the whole outage";

    // The first good page ends it.
    ShowQuietForum();
    EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::Watching);
    const int loads = Loads();
    forum.Fail(forumPage, 503);
    Scan();
    // The good page has reset the run of failures, so a new one starts from the shortest wait.
    // Carried on, the wait would still be at its five-minute limit.
    loop.Advance(ReloadSchedule::FirstBackOffMs);
    EXPECT_EQ(Loads(), loads + 1);
}

TEST_F(Pacing, ACrashedForumPageIsReloadedSoonThenLessOften)
{
    ShowQuietForum();
    loop.Advance(ReloadSchedule::MinIntervalMs);
    const int loads = Loads();
    reloader.ForumPageCrashed();
    EXPECT_EQ(notices.size(), 1);
    loop.Advance(ReloadSchedule::AfterCrashMs);
    EXPECT_EQ(Loads(), loads + 1) << "reloaded within two seconds";
    // No good read has come since the first crash, so this one takes the longer wait. AfterCrashMs
    // brings nothing, and a further FirstBackOffMs is enough.
    reloader.ForumPageCrashed(); // killed again before a good read: no tight loop
    loop.Advance(ReloadSchedule::AfterCrashMs);
    EXPECT_EQ(Loads(), loads + 1);
    loop.Advance(ReloadSchedule::FirstBackOffMs);
    EXPECT_EQ(Loads(), loads + 2);
}

TEST_F(Pacing, GoneIsConcludedOnlyFromTheForumPageItself)
{
    forum.Show({Anchor("vip会员", Topic(1))}, forumPage);
    Scan();
    ClickDeleteLink();
    // Topic 1 is absent here too, but a topic can be missing from another page of the list without
    // having been deleted. For the forum page an added query key makes it a different page, though
    // for a topic it does not.
    ShowQuietForum(QStringLiteral("http://forum.test/f?kw=x&pn=50")); // the list's second page
    EXPECT_TRUE(Events(TopicEvent::Kind::Gone).isEmpty());
    ShowQuietForum();
    EXPECT_EQ(Events(TopicEvent::Kind::Gone), QStringList{Topic(1)});
}

// The deleting browser is busy from the moment a topic is sent until its page is handled.

TEST_F(Cycle, ATopicPageStillLoadingIsNotCutShort)
{
    ShowForum({Anchor("vip会员", Topic(1)), Anchor("刷单", Topic(2))});
    Scan();
    loop.now += TopicDispatch::TopicPageTimeoutMs - 1;
    // The order is turned round so that the scan meets topic 2 first. It is not sent, because the
    // browser is still taken by topic 1 for one more millisecond.
    ShowForum({Anchor("刷单", Topic(2)), Anchor("vip会员", Topic(1))});
    Scan();
    EXPECT_EQ(topic.navigations, QStringList{Topic(1)}) << "a newer match waits";
    EXPECT_EQ(forum.refreshes, 0);
    ClickDeleteLink();
    EXPECT_EQ(topic.clicks.size(), 1u);
    Scan();
    EXPECT_EQ(topic.navigations, (QStringList{Topic(1), Topic(2)}));
}

TEST_F(Cycle, AFailedOrCrashedTopicPageIsOpenedAgainThenGivenUp)
{
    ShowForum({Anchor("vip会员", Topic(1)), Anchor("刷单", Topic(2))});
    Scan();
    topic.Fail(Topic(1), 502);
    deleter.DeleteTopic();
    EXPECT_EQ(forum.refreshes, 1) << "the deleting browser is free";
    // The browser is free, yet topic 2 is not sent either: the scan ends at topic 1, which is
    // waiting out ResendAfterFailureMs before its next try.
    Scan();
    EXPECT_EQ(topic.navigations, QStringList{Topic(1)}) << "not again at once";
    loop.now += TopicDispatch::ResendAfterFailureMs;
    Scan();
    EXPECT_EQ(topic.navigations, (QStringList{Topic(1), Topic(1)}));

    // Its process dies while the delete link is clicked: the click counts as not made.
    topic.holdClicks = true;
    ClickDeleteLink();
    // Answers that the click did not land, so the sending stays unclicked and the crash that
    // follows counts as one more failed opening.
    topic.AnswerClick(false);
    deleter.PageCrashed();
    EXPECT_TRUE(Events(TopicEvent::Kind::Clicked).isEmpty());
    loop.now += TopicDispatch::ResendAfterFailureMs;
    Scan();
    EXPECT_EQ(topic.navigations.size(), 3);
    deleter.PageCrashed();
    loop.now += TopicDispatch::ResendAfterFailureMs;
    Scan();
    EXPECT_TRUE(GivenUp(Topic(1)));
    ASSERT_GE(events.size(), 2);
    // The last scan reports twice: topic 1 given up, then topic 2 sent. The giving up is therefore
    // the last event but one, and the ASSERT above guards the index.
    EXPECT_EQ(events[events.size() - 2].kind, TopicEvent::Kind::Undeletable);
    EXPECT_EQ(events[events.size() - 2].reason, GiveUpReason::NeverLoaded);
    EXPECT_EQ(topic.navigations.last(), Topic(2));
}

// The matching rules in the cycle: what a disguised match, an exception and watching only do.

struct RulesCase
{
    const char *name;
    DisguisedAction disguised;
    bool watchOnly;
    QStringList sent;     // topics sent, in order, over two scans
    QStringList suspects; // recorded as suspect, once each
    QStringList matched;  // recorded as matched, once each
};

// Each row is one combination of the disguised and watch-only settings, run over the same three
// topics.
class Rules : public Cycle, public ::testing::WithParamInterface<RulesCase>
{};

TEST_P(Rules, DecideWhatIsSentAndWhatIsOnlyRecorded)
{
    const RulesCase &c = GetParam();
    watcher.SetRules(RuleMatcher({QStringLiteral("vip会员"), QStringLiteral("刷单")},
                                 {QStringLiteral("会员续费")}, MatchSettings{c.disguised, c.watchOnly}));
    // Topic 1 is disguised, topic 2 an exact match an exception spares, topic 3 an exact match.
    const std::vector<PageAnchor> page{Anchor("ＶＩＰ会员免费送", Topic(1)),
                                       Anchor("vip会员续费问题", Topic(2)), Anchor("刷单日结", Topic(3))};
    for (int scan = 0; scan < 2; ++scan) {
        ShowForum(page);
        Scan();
        // Frees the browser between the scans, so a topic still listed is sent a second time. That
        // is why the sent lists name a topic twice, while suspects and matches, reported once per
        // topic, appear once.
        loop.now += TopicDispatch::TopicPageTimeoutMs; // whatever was sent is no longer loading
    }
    EXPECT_EQ(Events(TopicEvent::Kind::Sent), c.sent);
    EXPECT_EQ(Events(TopicEvent::Kind::Suspect), c.suspects);
    EXPECT_EQ(Events(TopicEvent::Kind::Matched), c.matched);
    EXPECT_EQ(DeletedCount(), c.sent.size()) << "the title counts what was sent, only";
    // Iterating through as_const keeps the Qt container from detaching, that is, from making a
    // deep copy if it is shared.
    for (const TopicEvent &e : std::as_const(events)) {
        if (e.kind == TopicEvent::Kind::Sent || e.kind == TopicEvent::Kind::Suspect) {
            EXPECT_EQ(e.rule, e.address == Topic(1) ? MatchRule::Disguised : MatchRule::Exact)
                << e.address.toStdString();
            EXPECT_EQ(e.keyword, e.address == Topic(3) ? QStringLiteral("刷单") : QStringLiteral("vip会员"));
        }
    }
}

// Topic 2 appears in no row, since the exception 会员续费 occurs in its title. In the Delete row topic
// 1 comes first in both scans and ends them, so topic 3 is not reached. With watching only,
// nothing ends the walk, and a disguised match set to Delete is reported as matched and not as
// suspect.
INSTANTIATE_TEST_SUITE_P(
    Cycle, Rules,
    ::testing::Values(
        // The default: the exact matches are deleted as ever; the disguised one is recorded once and
        // holds nothing up.
        RulesCase{"Record", DisguisedAction::Record, false, {Topic(3), Topic(3)}, {Topic(1)}, {}},
        RulesCase{"Delete", DisguisedAction::Delete, false, {Topic(1), Topic(1)}, {}, {}},
        RulesCase{"Ignore", DisguisedAction::Ignore, false, {Topic(3), Topic(3)}, {}, {}},
        RulesCase{"WatchOnly", DisguisedAction::Record, true, {}, {Topic(1)}, {Topic(3)}},
        RulesCase{"WatchOnlyDelete", DisguisedAction::Delete, true, {}, {}, {Topic(1), Topic(3)}}),
    [](const ::testing::TestParamInfo<RulesCase> &info) { return std::string(info.param.name); });
