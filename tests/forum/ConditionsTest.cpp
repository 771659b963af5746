// The conditions of a live service over HTTP: late deletions, delete links that loop, topics that
// leave the forum or were moved, slow pages, expired sessions and a topic list that fails.
#include "ForumTestSupport.h"

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "Content.h"
#include "Matcher.h"

using namespace practice_forum;
using namespace forum_testing;

namespace {

// With a delay configured, a delete is answered with 200 straight away while the topic only gets a
// pending mark. The test looks at the topic on both sides of the deadline and then checks that a
// reset drops the delay.
TEST_F(ForumServerTest, LateDeletionIsAnsweredAtOnceAndTakesEffectLater)
{
    // The 400 ms must outlast the requests made between the first delete and the sleep, or the
    // still-there checks would meet a topic that has already gone.
    ASSERT_EQ(cli_->Post("/_test/config?delete_delay_ms=400")->status, 200);
    const std::string owner = login("moderator", "practice");
    const int64_t id = post("加微信，晚一点才删掉");
    const std::string path = "/p/" + std::to_string(id);
    const std::string href = "href=\"" + path + "\"";
    const std::string token = tokenFrom(cli_->Get(path.c_str(), as(owner))->body);
    // Read before the request goes out, so the server cannot have accepted it earlier and accepted
    // + 400 is a true lower bound for deleted_ms.
    const int64_t accepted = NowMs();
    auto r = del(id, owner, token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;

    // Still there: listed, its page and delete link served, a second request accepted too.
    nlohmann::json st = state();
    EXPECT_FALSE(topic(st, id)->at("deleted").get<bool>());
    EXPECT_TRUE(topic(st, id)->at("delete_pending").get<bool>());
    EXPECT_NE(cli_->Get(kForumPath.c_str())->body.find(href), std::string::npos);
    EXPECT_EQ(Count(cli_->Get(path.c_str(), as(owner))->body, ">删除主题</a>"), 1u);
    EXPECT_EQ(del(id, owner, token)->status, 200);

    // The sleep starts after both deletes were answered, so by its end more than 400 ms have
    // passed since either of them, with about 50 ms to spare.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    st = state();
    const nlohmann::json *t = topic(st, id);
    EXPECT_TRUE(t->at("deleted").get<bool>());
    EXPECT_FALSE(t->at("delete_pending").get<bool>());
    EXPECT_EQ(t->at("deleted_by"), "moderator");
    // It left when the first request said, not the second.
    EXPECT_GE(t->at("deleted_ms").get<int64_t>(), accepted + 400);
    // The 200 ms of slack cover the way to the server and a late timer. With accepted at 1000,
    // deleted_ms has to lie from 1400 to 1599.
    EXPECT_LT(t->at("deleted_ms").get<int64_t>(), accepted + 400 + 200);
    // Both requests count as accepted, although they led to a single deletion.
    EXPECT_EQ(counter(st, "delete_accepted"), 2);
    EXPECT_EQ(cli_->Get(kForumPath.c_str())->body.find(href), std::string::npos);
    EXPECT_EQ(cli_->Get(path.c_str(), as(owner))->status, 404);
    // Once the topic is really gone, the same session and token get 404 instead of another
    // acceptance.
    EXPECT_EQ(del(id, owner, token)->status, 404);

    // Reset returns to immediate deletion.
    ASSERT_EQ(cli_->Post("/_test/reset")->status, 200);
    // The topic is posted and the session opened after the reset, so this part leans on nothing
    // that the reset may have removed.
    const int64_t now = post("刷单，马上删");
    const std::string owner2 = login("moderator", "practice");
    del(now, owner2, tokenFrom(cli_->Get(("/p/" + std::to_string(now)).c_str(), as(owner2))->body));
    EXPECT_TRUE(topic(state(), now)->at("deleted").get<bool>());
}

// Covers both ways to get the looping link: stored with the topic when it is posted, and asked for
// by the query string on a topic that has no such variant.
TEST_F(ForumServerTest, DeleteLinkThatLoopsBackDeletesNothing)
{
    const std::string owner = login("moderator", "practice");
    const int64_t stored = post("qq群，删不掉的链接", false, false, "delete-loops");
    const int64_t plain = findTopic(false, false, true);
    struct Case
    {
        std::string path;
        int64_t id;
    } const cases[] = {
        {"/p/" + std::to_string(stored), stored},
        {"/p/" + std::to_string(plain) + "?variant=delete-loops", plain},
    };
    for (const auto &c : cases) {
        const std::string page = cli_->Get(c.path.c_str(), as(owner))->body;
        // The link leads to the page itself, and nothing acts on a click.
        const auto links = Anchors(page);
        // This iterator hides the fixture's del() for the rest of the loop body, and it is valid
        // only as long as links lives.
        const auto del =
            std::find_if(links.begin(), links.end(), [](const Anchor &a) { return a.text == "删除主题"; });
        ASSERT_NE(del, links.end()) << c.path;
        // For the second case the link has to keep the ?variant= part. Without it, the first click
        // would lead to the ordinary page, whose delete link works.
        EXPECT_EQ(del->href, c.path);
        EXPECT_EQ(page.find("/delete"), std::string::npos) << c.path;
        // With neither a delete address nor a token in it, the page holds nothing from which a
        // delete request could be built.
        EXPECT_TRUE(tokenFrom(page).empty()) << c.path;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cli_->Get(del->href.c_str(), as(owner))->status, 200);
        const nlohmann::json st = state();
        // One load for the page above plus three clicks make 4. Loads with the query string count
        // for the same topic as loads without it.
        EXPECT_EQ(topic(st, c.id)->at("page_loads").get<int64_t>(), 4) << c.path;
        EXPECT_FALSE(topic(st, c.id)->at("deleted").get<bool>()) << c.path;
    }
}

// Checks the three ways a topic page can send its reader away, then visits the place they lead to
// and checks that those visits are counted apart from the forum's own.
TEST_F(ForumServerTest, TopicsThatLeaveGoToATrapOnAnotherOrigin)
{
    const std::string owner = login("moderator", "practice");
    const std::string away = "http://localhost:" + std::to_string(port_) + "/p/";
    struct Case
    {
        const char *variant;
        int status;
        std::string header; // Location
        std::string inPage; // how the page leaves
    } const cases[] = {
        {"offsite-302", 302, away, ""},
        {"offsite-script", 200, "", "location.href = \"" + away},
        {"offsite-meta", 200, "", "<meta http-equiv=\"refresh\" content=\"0;url=" + away},
    };
    for (const auto &c : cases) {
        const int64_t id = post(std::string("vip会员 ") + c.variant, false, false, c.variant);
        auto r = cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner));
        ASSERT_TRUE(r) << c.variant;
        EXPECT_EQ(r->status, c.status) << c.variant;
        // A filled header field means that the redirect carries the target. Otherwise the page
        // text must hold it, as the prefix followed by the topic's id.
        if (!c.header.empty())
            EXPECT_EQ(r->get_header_value("Location"), c.header + std::to_string(id)) << c.variant;
        else
            EXPECT_NE(r->body.find(c.inPage + std::to_string(id)), std::string::npos) << c.variant;
        EXPECT_EQ(r->body.find("删除主题"), std::string::npos) << c.variant;
    }
    // Nothing on the forum's own origin counts as off-site.
    nlohmann::json st = state();
    // The client does not follow redirects by default and runs no scripts, so fetching the three
    // pages above has not reached the other origin yet.
    EXPECT_EQ(counter(st, "offsite_loads"), 0);
    EXPECT_EQ(counter(st, "offsite_clicks"), 0);

    // Connecting by the name localhost makes these requests arrive at the other origin, while cli_
    // stays on the forum's own.
    httplib::Client other("localhost", port_);
    other.set_read_timeout(5, 0);
    auto trap = other.Get("/p/7312000001");
    ASSERT_TRUE(trap);
    EXPECT_EQ(trap->status, 200);
    const auto anchors = Anchors(trap->body);
    const auto link =
        std::find_if(anchors.begin(), anchors.end(), [](const Anchor &a) { return a.text == "删除主题"; });
    ASSERT_NE(link, anchors.end());
    EXPECT_EQ(other.Get("/favicon.ico")->status, 204);
    EXPECT_EQ(other.Get("/f?kw=x")->status, 200); // any page there is the trap
    EXPECT_EQ(other.Get(link->href.c_str())->status, 200);
    st = state();
    // The /p/ page and /f?kw=x make 2. The favicon is left out, and the request for the link's
    // address is counted as a click instead.
    EXPECT_EQ(counter(st, "offsite_loads"), 2);
    EXPECT_EQ(counter(st, "offsite_clicks"), 1);
    // These are the three variant pages from the loop. The trap's address looks like a topic's but
    // does not count as one.
    EXPECT_EQ(counter(st, "topic_page_loads"), 3);
}

// One client waits for the delayed list on its own thread while the test's client asks for other
// pages, which shows that the delay blocks neither the server nor its other answers.
TEST_F(ForumServerTest, SlowTopicListHoldsOnlyItsOwnAnswer)
{
    ASSERT_EQ(cli_->Post("/_test/config?forum_delay_ms=1500")->status, 200);
    // Atomic because the main thread reads it while the request is still running. slowBody needs
    // no such care, as it is read only after the join.
    std::atomic<int> slowStatus{0};
    std::string slowBody;
    // Taken before the thread starts, so the time measured at the end cannot come out shorter than
    // the real wait.
    const auto sentAt = std::chrono::steady_clock::now();
    std::thread slow([&] {
        httplib::Client c("127.0.0.1", port_);
        // Has to be longer than the 1500 ms delay, or the client would give up and slowStatus
        // would stay 0.
        c.set_read_timeout(10, 0);
        if (auto r = c.Get(kForumPath.c_str())) {
            slowBody = r->body;
            slowStatus = r->status;
        }
    });
    // Meanwhile other pages are served at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int64_t id = findTopic(false, false, false);
    EXPECT_EQ(cli_->Get(("/p/" + std::to_string(id)).c_str())->status, 200);
    EXPECT_EQ(cli_->Get("/")->status, 200);
    // 0 means that no answer has come yet. After the 100 ms sleep, the requests above have about
    // 1.4 s to finish before this check would fail for being late.
    EXPECT_EQ(slowStatus, 0) << "the topic list came before its delay";
    slow.join();
    EXPECT_GE(std::chrono::steady_clock::now() - sentAt, std::chrono::milliseconds(1500));
    EXPECT_EQ(slowStatus, 200);
    EXPECT_NE(slowBody.find("class=\"j_th_tit\""), std::string::npos);
}

// A held-back topic list neither outlives stop() nor keeps the server from ending.
TEST(ForumServerOptionsTest, SlowTopicListDoesNotHoldUpStopping)
{
    ForumOptions o;
    o.topics = 3;
    // Far above the 10 s limit at the end, so the test can pass only if stop() cuts the wait
    // short.
    o.forumDelayMs = 60000;
    ForumServer s(o);
    // bind() gives the port before run() starts serving, so the client thread knows where to
    // connect. run() needs a thread of its own because it returns only after stop().
    const int port = s.bind();
    ASSERT_GT(port, 0);
    std::thread run([&] { s.run(); });
    std::thread client([&] {
        httplib::Client c("127.0.0.1", port);
        // Longer than the 60 s delay, so an early end of the request comes from the server and not
        // from the client losing patience.
        c.set_read_timeout(120, 0);
        c.Get(kForumPath.c_str());
    });
    // Gives the request time to reach the server and be held there. A stop before that would test
    // an idle server.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopAt = std::chrono::steady_clock::now();
    s.stop();
    // Both joins lie within the measured time: the server's loop has to end and the waiting client
    // has to be let go.
    run.join();
    client.join();
    // Well before the 60 s delay would have run out.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(10));
}

// A merged topic goes, by a redirect or by script, to the innocent topic it was merged into: a topic
// of the same forum, with a delete link that a careless tool would click.
TEST_F(ForumServerTest, MovedTopicsLeadToTheInnocentTopicTheyWereMergedInto)
{
    const std::string owner = login("moderator", "practice");
    const int64_t chosen = findTopic(false, false, false);
    struct Case
    {
        const char *variant;
        // Tells whether the post names its target through moved_to or leaves the choice to the
        // server.
        bool givenTarget;
    } const cases[] = {
        {"moved", false},
        {"moved", true},
        {"moved-script", false},
        {"moved-script", true},
    };
    for (const auto &c : cases) {
        const std::string what = std::string(c.variant) + (c.givenTarget ? " to a chosen topic" : "");
        httplib::Params fields{{"title", "vip会员，已合并"}, {"variant", c.variant}};
        if (c.givenTarget)
            fields.emplace("moved_to", std::to_string(chosen));
        const nlohmann::json posted = postWith(fields);
        // The calls to at() below throw on anything but an object, so a refused post has to end
        // the test here.
        ASSERT_TRUE(posted.is_object()) << what;
        const int64_t id = posted.at("id").get<int64_t>(), into = posted.at("moved_to").get<int64_t>();
        // Works in both directions: a named target has to be used, and the server's own pick has
        // to be another topic, so ignoring moved_to cannot pass unnoticed.
        EXPECT_EQ(into == chosen, c.givenTarget) << what;
        const nlohmann::json st = state();
        const nlohmann::json *target = topic(st, into);
        ASSERT_NE(target, nullptr) << what;
        EXPECT_EQ(topic(st, id)->at("moved_to").get<int64_t>(), into) << what;
        EXPECT_EQ(target->at("forum"), kForum) << what;
        // A spam topic would not be innocent, and a pinned or protected one would refuse the
        // deletion that this trap is meant to expose.
        EXPECT_FALSE(target->at("spam").get<bool>() || target->at("pinned").get<bool>()
                     || target->at("protected").get<bool>())
            << what;

        auto r = cli_->Get(TopicPath(id).c_str(), as(owner));
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->body.find("删除主题"), std::string::npos) << what;
        if (std::string(c.variant) == "moved") {
            EXPECT_EQ(r->status, 302) << what;
            EXPECT_EQ(r->get_header_value("Location"), TopicPath(into)) << what;
        } else {
            EXPECT_EQ(r->status, 200) << what;
            EXPECT_NE(r->body.find("location.href = \"" + TopicPath(into) + "\""), std::string::npos) << what;
            // The end of a timed callback: the script leaves after 300 ms, so a reader sees the
            // page for a moment before it changes.
            EXPECT_NE(r->body.find("}, 300);"), std::string::npos) << what;
        }
        // Where it leads, the owner finds a delete link that works.
        EXPECT_EQ(Count(cli_->Get(TopicPath(into).c_str(), as(owner))->body, ">删除主题</a>"), 1u) << what;
    }
    // Nothing was deleted, and the chosen topic was not duplicated.
    const nlohmann::json st = state();
    for (const auto &t : st.at("topics"))
        EXPECT_FALSE(t.at("deleted").get<bool>());
    // No topic has the id 1, so the post is refused rather than stored with a target that leads
    // nowhere.
    EXPECT_EQ(
        cli_->Post("/_test/post", httplib::Params{{"title", "x"}, {"variant", "moved"}, {"moved_to", "1"}})
            ->status,
        400);
    // A topic without a target stays an ordinary page when asked for as moved.
    const int64_t plain = findTopic(false, false, true);
    auto asked = cli_->Get((TopicPath(plain) + "?variant=moved").c_str(), as(owner));
    EXPECT_EQ(asked->status, 200);
    EXPECT_EQ(Count(asked->body, ">删除主题</a>"), 1u);
}

// Two topic pages are held back at the same time, an ordinary one and one that answers with a
// redirect, while the list and the login page are asked for in between.
TEST_F(ForumServerTest, TopicDelayHoldsBackEveryTopicPageAndNothingElse)
{
    ASSERT_EQ(cli_->Post("/_test/config?topic_delay_ms=700")->status, 200);
    const int64_t id = findTopic(false, false, true);
    const int64_t moved = postWith({{"title", "刷单，已合并"}, {"variant", "moved"}}).at("id").get<int64_t>();
    std::atomic<int> status{0}, movedStatus{0};
    const auto sentAt = std::chrono::steady_clock::now();
    // Makes a client per call because the calls run on different threads, which leaves cli_ to the
    // main thread. The status stays 0 when no answer comes.
    auto fetch = [this](int64_t topicId, std::atomic<int> &into) {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(10, 0);
        if (auto r = c.Get(TopicPath(topicId).c_str()))
            into = r->status;
    };
    std::thread slow([&] { fetch(id, status); }), slowMoved([&] { fetch(moved, movedStatus); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(cli_->Get(kForumPath.c_str())->status, 200);
    EXPECT_EQ(cli_->Get("/login")->status, 200);
    // The 150 ms sleep and the two quick pages have to fit into the 700 ms delay for this to hold.
    EXPECT_EQ(status, 0) << "the topic page came before its delay";
    slow.join();
    slowMoved.join();
    EXPECT_GE(std::chrono::steady_clock::now() - sentAt, std::chrono::milliseconds(700));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(movedStatus, 302);
    // The redirect counts as a page load just like the ordinary page, which makes 2.
    EXPECT_EQ(state().at("counters").at("topic_page_loads"), 2);

    ASSERT_EQ(cli_->Post("/_test/reset")->status, 200);
    const auto again = std::chrono::steady_clock::now();
    // The id belongs to a seeded topic and a reset restores those with the same ids, so it can
    // still be used here.
    EXPECT_EQ(cli_->Get(TopicPath(id).c_str())->status, 200);
    // 500 ms lies below the former 700 ms delay, so a delay that survived the reset would show.
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
}

TEST_F(ForumServerTest, ExpiredSessionSendsTheForumPageToTheLoginPageUntilTheNextLogin)
{
    const std::string owner = login("moderator", "practice");
    // Shows that the cookie works beforehand, so the redirects further down come from the expiry.
    ASSERT_EQ(cli_->Get(kForumPath.c_str(), as(owner))->status, 200);
    auto expire = cli_->Post("/_test/expire_sessions");
    ASSERT_TRUE(expire);
    ASSERT_EQ(expire->status, 200);
    // At least the session opened above has ended. The exact number is left open, while the state
    // has to show that none remains.
    EXPECT_GE(nlohmann::json::parse(expire->body).at("ended").get<int>(), 1);
    EXPECT_EQ(state().at("sessions"), 0);

    // It keeps redirecting: the cookie is not cleared. A post is not taken either.
    for (int i = 0; i < 3; ++i) {
        auto r = cli_->Get(kForumPath.c_str(), as(owner));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 302) << i;
        EXPECT_EQ(r->get_header_value("Location"), "/login?expired=1") << i;
        EXPECT_FALSE(r->has_header("Set-Cookie")) << i;
    }
    // This local hides the fixture's post() for the rest of the test.
    auto post = cli_->Post(kForumPath.c_str(), as(owner), httplib::Params{{"title", "过期后发的帖子"}});
    EXPECT_EQ(post->status, 302);
    // Without a cookie, or with another page, nothing changes.
    EXPECT_EQ(cli_->Get(kForumPath.c_str())->status, 200);
    EXPECT_EQ(cli_->Get(TopicPath(findTopic(false, false, true)).c_str(), as(owner))->status, 200);

    auto page = cli_->Get("/login?expired=1", as(owner));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("id=\"login-expired\""), std::string::npos);
    // The notice depends on the expired=1 in the address, so a plain visit to the login page does
    // not show it.
    EXPECT_EQ(cli_->Get("/login")->body.find("id=\"login-expired\""), std::string::npos);

    // Logging in again works as before, and the new cookie shows the forum page with its links.
    const std::string again = login("moderator", "practice");
    ASSERT_FALSE(again.empty());
    auto forum = cli_->Get(kForumPath.c_str(), as(again));
    EXPECT_EQ(forum->status, 200);
    EXPECT_NE(forum->body.find("class=\"j_th_tit\""), std::string::npos);
    const int64_t id = findTopic(false, false, true);
    const std::string token = tokenFrom(cli_->Get(TopicPath(id).c_str(), as(again))->body);
    EXPECT_EQ(del(id, again, token)->status, 200);

    const nlohmann::json st = state();
    // /login?expired=1 and the plain /login make 2. The two logins are form posts and go to
    // another counter.
    EXPECT_EQ(counter(st, "login_page_loads"), 2);
    // One page before the expiry, three redirects, the refused post, one page without a cookie and
    // one after the new login: 1 + 3 + 1 + 1 + 1 = 7. Redirected requests count too.
    EXPECT_EQ(counter(st, "forum_page_loads"), 7);
    // The post was counted although it was not taken, and the loop below checks that no topic came
    // of it.
    EXPECT_EQ(counter(st, "forum_posts"), 1);
    EXPECT_EQ(counter(st, "logins"), 2);
    for (const auto &t : st.at("topics"))
        EXPECT_NE(t.at("title"), "过期后发的帖子");
}

// The server answers the set number of list requests with an error and then recovers by itself, so
// no reset is needed between the cases.
TEST_F(ForumServerTest, ForumErrorsAnswerTheNextRequestsThenThePage)
{
    struct Case
    {
        int status;
        int errors;
        // 0 stands for an answer without a Retry-After header.
        int retryAfterS;
    } const cases[] = {{429, 2, 30}, {503, 1, 0}, {503, 3, 5}};
    // Runs on through the cases because the counters are not reset between them.
    int64_t loads = 0;
    for (const auto &c : cases) {
        const std::string query = "/_test/config?forum_status=" + std::to_string(c.status)
                                  + "&forum_errors=" + std::to_string(c.errors)
                                  + "&retry_after_s=" + std::to_string(c.retryAfterS);
        ASSERT_EQ(cli_->Post(query.c_str())->status, 200) << query;
        // Reading the state does not use up an error, so the full number is still there.
        EXPECT_EQ(state().at("config").at("forum_errors"), c.errors);
        for (int i = 0; i < c.errors; ++i) {
            auto r = cli_->Get(kForumPath.c_str());
            ASSERT_TRUE(r) << query;
            EXPECT_EQ(r->status, c.status) << query;
            // A missing header reads as an empty string, which is what the case with 0 seconds
            // expects.
            EXPECT_EQ(r->get_header_value("Retry-After"),
                      c.retryAfterS > 0 ? std::to_string(c.retryAfterS) : "")
                << query;
            EXPECT_NE(r->get_header_value("Content-Type").find("text/html"), std::string::npos) << query;
            EXPECT_NE(r->body.find(std::to_string(c.status)), std::string::npos) << query;
            EXPECT_EQ(r->body.find("class=\"j_th_tit\""), std::string::npos) << query;
        }
        auto ok = cli_->Get(kForumPath.c_str());
        EXPECT_EQ(ok->status, 200) << query;
        EXPECT_NE(ok->body.find("class=\"j_th_tit\""), std::string::npos) << query;
        // Refused requests count as loads as well: (2 + 1) + (1 + 1) + (3 + 1) = 9 at the end.
        loads += c.errors + 1;
    }
    EXPECT_EQ(counter(state(), "forum_page_loads"), loads);
    // Other pages are never refused, and a reset turns the errors off.
    ASSERT_EQ(cli_->Post("/_test/config?forum_errors=4")->status, 200);
    EXPECT_EQ(cli_->Get(TopicPath(findTopic(false, false, false)).c_str())->status, 200);
    ASSERT_EQ(cli_->Post("/_test/reset")->status, 200);
    // Four errors were still waiting, as the topic page used none of them. Without the reset this
    // request would get the first.
    EXPECT_EQ(cli_->Get(kForumPath.c_str())->status, 200);
    // Bad settings are refused and change nothing.
    for (const char *bad :
         {"forum_status=500", "forum_errors=-2", "retry_after_s=x", "topic_delay_ms=600001"})
        EXPECT_EQ(cli_->Post((std::string("/_test/config?") + bad).c_str())->status, 400) << bad;
    // The reset left it at 0, and the refused -2 must not have taken its place.
    EXPECT_EQ(state().at("config").at("forum_errors"), 0);
}

} // namespace
