// The forum's state without sockets: the delete decision, how an answer of the topic list is decided
// (errors, expired sessions), the settings, and the end of floods at a reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ForumState.h"

using namespace practice_forum;

namespace {

// The seed is fixed at 42 for every state built here. The tests still look topics up by their
// flags and never by a hard-coded id, apart from id 1, which stands for a topic that does not
// exist.
ForumOptions Options()
{
    ForumOptions o;
    o.seed = 42;
    return o;
}

// The first main-forum topic with these flags.
const Topic *Find(const Snapshot &s, bool pinned, bool isProtected, bool spam)
{
    // The result points into the snapshot passed in, so it is valid only as long as that snapshot
    // lives. Callers dereference it unchecked and so rely on a topic with those flags being there.
    for (const Topic &t : s.topics) {
        if (t.forum == "练习吧" && t.pinned == pinned && t.isProtected == isProtected && t.spam == spam)
            return &t;
    }
    return nullptr;
}

// Null when the snapshot holds no such id; like Find, it returns a pointer into the snapshot and
// not a copy.
const Topic *ById(const Snapshot &s, int64_t id)
{
    for (const Topic &t : s.topics) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

// All rows run against one state, so their order matters: the refusals on the spam topic come
// before the row that deletes it, and "spam again" only makes sense after it. The rows also fix
// which check wins: a visitor holding the owner's token gets NotOwner, not BadToken.
TEST(ForumStateTest, DeleteDecisionTable)
{
    ForumState state(Options());
    const std::string ownerToken = *state.logIn("moderator", "practice");
    const std::string visitorToken = *state.logIn("visitor", "visitor");
    const auto owner = state.findSession({ownerToken}), visitor = state.findSession({visitorToken});
    // The table below reads owner->csrf and visitor->csrf, so both sessions must exist before it
    // is built.
    ASSERT_TRUE(owner && visitor);
    const Snapshot before = state.snapshot();
    const int64_t spam = Find(before, false, false, true)->id;
    const int64_t pinned = Find(before, true, false, false)->id;
    // This topic is spam as well as protected, which shows that protection wins over a spam title.
    const int64_t prot = Find(before, false, true, true)->id;
    struct Case
    {
        const char *what;
        int64_t id;
        std::optional<Session> session;
        // Kept apart from the session so that a row can pair one user's session with another
        // user's token.
        std::string token;
        DeleteOutcome outcome;
    } const cases[] = {
        {"nobody", spam, std::nullopt, owner->csrf, DeleteOutcome::NotOwner},
        {"visitor with the owner's token", spam, visitor, owner->csrf, DeleteOutcome::NotOwner},
        {"owner, no token", spam, owner, "", DeleteOutcome::BadToken},
        {"owner, the visitor's token", spam, owner, visitor->csrf, DeleteOutcome::BadToken},
        {"unknown topic", 1, owner, owner->csrf, DeleteOutcome::NotFound},
        {"pinned", pinned, owner, owner->csrf, DeleteOutcome::Pinned},
        {"protected", prot, owner, owner->csrf, DeleteOutcome::Protected},
        {"spam", spam, owner, owner->csrf, DeleteOutcome::Accepted},
        {"spam again", spam, owner, owner->csrf, DeleteOutcome::AlreadyDeleted},
    };
    for (const auto &c : cases) {
        const DeleteResult r = state.deleteTopic(c.id, c.session, c.token);
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        // The forum name is expected with every outcome, even for the unknown id 1 and for a
        // caller without a session.
        EXPECT_EQ(r.forum, "练习吧") << c.what;
    }
    const Snapshot after = state.snapshot();
    // A deleted topic stays in the snapshot with its flag set, so this checks both that the spam
    // topic is marked and that no refused row marked another one.
    for (const Topic &t : after.topics)
        EXPECT_EQ(t.deleted, t.id == spam) << t.title;
    EXPECT_EQ(ById(after, spam)->deletedBy, "moderator");
    EXPECT_EQ(after.counters.deleteAccepted, 1);
    // Nine rows with one accepted leave eight refusals; the unknown topic and the repeated delete
    // count among them.
    EXPECT_EQ(after.counters.deleteRefused, static_cast<int64_t>(std::size(cases)) - 1);
}

TEST(ForumStateTest, ForumErrorsComeFirstAndRunOut)
{
    ForumState state(Options());
    // An empty string means the settings were accepted; otherwise configure returns the refused
    // pair.
    EXPECT_EQ(state.configure({{"forum_status", "429"}, {"forum_errors", "2"}, {"retry_after_s", "7"}}), "");
    for (int i = 0; i < 2; ++i) {
        // The sid belongs to no session, so without the pending error this call would report an
        // expired session.
        const ForumAnswer a = state.answerForum({"not-a-session"}, false);
        EXPECT_EQ(a.errorStatus, 429) << i;
        EXPECT_EQ(a.retryAfterS, 7) << i;
        EXPECT_FALSE(a.sessionExpired) << "an error is answered before the session is looked at";
    }
    EXPECT_EQ(state.answerForum({}, true).errorStatus, 0);
    // The setting itself is the countdown: it started at 2 and each error answer took one off.
    EXPECT_EQ(state.settings().forumErrors, 0);
    // Error answers count as page loads too: two errors and one normal answer make 3. The second
    // argument marks a post, and it was true only once.
    EXPECT_EQ(state.snapshot().counters.forumPageLoads, 3);
    EXPECT_EQ(state.snapshot().counters.forumPosts, 1);

    // Busy pages come after the errors, then run out too.
    EXPECT_EQ(state.configure({{"forum_errors", "1"}, {"forum_busy", "2"}}), "");
    EXPECT_NE(state.answerForum({}, false).errorStatus, 0);
    for (int i = 0; i < 2; ++i) {
        const ForumAnswer a = state.answerForum({}, false);
        EXPECT_EQ(a.errorStatus, 0) << i;
        EXPECT_TRUE(a.busy) << i;
    }
    // One error and two busy answers have been used up, so the fourth call is an ordinary page
    // again.
    EXPECT_FALSE(state.answerForum({}, false).busy);

    // A reset turns them off.
    EXPECT_EQ(state.configure({{"forum_errors", "5"}}), "");
    state.reset();
    EXPECT_EQ(state.answerForum({}, false).errorStatus, 0);
}

// A session counts as expired when at least one sid is sent and none of them is live. No cookie at
// all is simply a visitor who has not logged in.
TEST(ForumStateTest, SidCookiesOfNoLiveSessionSendTheBrowserToLogIn)
{
    ForumState state(Options());
    const std::string live = *state.logIn("moderator", "practice");
    const std::string ended = *state.logIn("visitor", "visitor");
    state.logOut(ended);
    struct Case
    {
        const char *what;
        // A list, because a browser can send several cookies of the same name; one live sid among
        // them is enough.
        std::vector<std::string> sids;
        bool expired;
    } const cases[] = {
        {"no cookie", {}, false},
        {"live session", {live}, false},
        {"logged out", {ended}, true},
        {"never a session", {"0123456789abcdef"}, true},
        {"a stale and a live one", {ended, live}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(state.answerForum(c.sids, false).sessionExpired, c.expired) << c.what;

    // The visitor has already logged out, so the moderator's session is the only one left to end.
    EXPECT_EQ(state.expireSessions(), 1u);
    EXPECT_TRUE(state.answerForum({live}, false).sessionExpired);
    EXPECT_FALSE(state.findSession({live}).has_value());
    // A new login works as before.
    const std::string again = *state.logIn("moderator", "practice");
    EXPECT_FALSE(state.answerForum({live, again}, false).sessionExpired);
    // Ended sessions are not counted: only the newest login remains.
    EXPECT_EQ(state.snapshot().sessions, 1u);
}

// A request is applied completely or not at all. One state serves all rows, so a refused row that
// left something behind would show in the values checked after the loop.
TEST(ForumStateTest, SettingsAreCheckedAsAWhole)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> settings;
        // The refused pair is reported as name=value, which also covers unknown names and values
        // with trailing text such as 5ms.
        std::string refused; // "" when accepted
    } const cases[] = {
        {{{"topic_delay_ms", "250"}, {"forum_status", "429"}}, ""},
        {{{"forum_errors", "3"}, {"retry_after_s", "0"}}, ""},
        {{{"topic_delay_ms", "100"}, {"forum_status", "500"}}, "forum_status=500"},
        {{{"forum_errors", "-1"}}, "forum_errors=-1"},
        {{{"retry_after_s", "86401"}}, "retry_after_s=86401"},
        {{{"topic_delay_ms", "600001"}}, "topic_delay_ms=600001"},
        {{{"topic_delay_ms", "5ms"}}, "topic_delay_ms=5ms"},
        {{{"slow", "1"}}, "slow=1"},
    };
    ForumState state(Options());
    for (const auto &c : cases)
        EXPECT_EQ(state.configure(c.settings), c.refused) << c.refused;
    // Only the accepted requests changed anything.
    const Settings s = state.settings();
    // The third row asks for a valid delay of 100 before its bad forum_status. Finding 250 here,
    // from the first row, shows that the valid half was not kept.
    EXPECT_EQ(s.topicDelayMs, 250);
    EXPECT_EQ(s.forumStatus, 429);
    EXPECT_EQ(s.forumErrors, 3);
    // Zero is an accepted value for the retry time, not a refused one.
    EXPECT_EQ(s.retryAfterS, 0);

    ForumOptions o = Options();
    o.topicDelayMs = 40;
    ForumState started(o);
    // Id 1 matches no topic, but the visit still carries the configured delay.
    EXPECT_EQ(started.visitTopic(1).delayMs, 40);
    started.configure({{"topic_delay_ms", "0"}});
    started.reset();
    EXPECT_EQ(started.visitTopic(1).delayMs, 40) << "a reset goes back to the start-up value";
}

TEST(ForumStateTest, VisitsAreCountedPerTopicAndCopied)
{
    ForumState state(Options());
    // The temporary snapshot lives until the end of this statement, long enough to copy the id out
    // of it.
    const int64_t id = Find(state.snapshot(), false, false, false)->id;
    TopicVisit visit = state.visitTopic(id);
    ASSERT_TRUE(visit.topic.has_value());
    // The visit must hold its own copy of the topic: this change may not reach the state, as the
    // title check below confirms.
    visit.topic->title = "changed in the copy";
    state.visitTopic(id);
    EXPECT_FALSE(state.visitTopic(1).topic.has_value());
    const Snapshot s = state.snapshot();
    EXPECT_EQ(ById(s, id)->pageLoads, 2);
    EXPECT_NE(ById(s, id)->title, "changed in the copy");
    // Two visits to the real topic and one to the unknown id 1 give 3; the total counts misses,
    // while pageLoads of the topic stays at 2.
    EXPECT_EQ(s.counters.topicPageLoads, 3);
}

// Work started earlier keeps the generation number it began with. After a reset that number is out
// of date, so its sleeps end early and its topics are turned away.
TEST(ForumStateTest, AResetEndsWhatAnOlderGenerationStarted)
{
    ForumState state(Options());
    const uint64_t generation = state.generation();
    Topic t;
    t.forum = "练习吧";
    t.title = "加微信";
    ASSERT_TRUE(state.addTopicIfCurrent(generation, t).has_value());
    // The reset has to come from another thread, because the main thread is blocked in
    // sleepWhileCurrent at that time.
    std::thread resetter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(state.sleepWhileCurrent(generation, 10000));
    // The sleep asks for 10 s and the reset comes after about 50 ms, so 5 s separates an early
    // wake-up from a full sleep with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The thread uses state by reference; joining it also makes sure the reset is complete before
    // the old generation is tried again.
    resetter.join();
    EXPECT_FALSE(state.addTopicIfCurrent(generation, t).has_value());
    // The same topic is accepted under the new number, so it was the generation that caused the
    // refusal.
    EXPECT_TRUE(state.addTopicIfCurrent(state.generation(), t).has_value());
    state.stop();
    EXPECT_FALSE(state.waitUnlessReset(10000));
}

} // namespace
