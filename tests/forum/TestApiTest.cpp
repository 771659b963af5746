// The test API: posting topics, floods, the state document, reset, down time, settings and counters.
#include "ForumTestSupport.h"

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "Content.h"
#include "Matcher.h"

using namespace practice_forum;
using namespace forum_testing;

namespace {

// Posts titles with known verdicts, then checks the state document in three ways: field types,
// spam flags recomputed from the reported word list, and the verdicts fixed in the table.
TEST_F(ForumServerTest, StateIsWellFormedAndSpamFlagsFollowTheRules)
{
    // Letter case and full-width forms count: "vip" matches, "VIP" and "ｖｉｐ" do not. An ASCII
    // space, dot or hyphen and the middle dot are skipped between the characters of a word, so "加
    // 微·信" is spam. A full-width comma, an ideographic space or an inserted character breaks the
    // word, so "代开，发票" is not.
    struct Case
    {
        const char *title;
        bool spam;
    } const cases[] = {
        {"免费领取vip会员", true}, {"VIP会员", false},    {"ｖｉｐ会员", false}, {"Vip会员", false},
        {"加个微信", false},       {"加 微·信", true},    {"加微信", true},      {"v-i-p会员", true},
        {"代开.发票", true},       {"代开，发票", false}, {"QQ群", false},       {"q q群", true},
        {"加　微信", false},       {"刷 单", true},       {"刷了一单", false},
    };
    std::map<int64_t, bool> expected;
    for (const auto &c : cases) {
        // Half by form, half by JSON.
        int64_t id = -1;
        // The map grows by one entry per round, so its size alternates the two encodings: title 0
        // goes by form, title 1 as JSON, and so on. This relies on every post getting a new id.
        if (expected.size() % 2 == 0) {
            id = post(c.title);
        } else {
            auto r = cli_->Post("/_test/post", nlohmann::json{{"title", c.title}, {"pinned", false}}.dump(),
                                "application/json");
            ASSERT_TRUE(r);
            ASSERT_EQ(r->status, 200) << r->body;
            nlohmann::json v;
            v = nlohmann::json::parse(r->body, nullptr, false);
            ASSERT_TRUE(v.is_object());
            id = v.at("id").get<int64_t>();
            EXPECT_EQ(v.at("spam").get<bool>(), c.spam) << c.title;
        }
        expected[id] = c.spam;
    }

    const nlohmann::json st = state();
    ASSERT_TRUE(st.is_object());
    ASSERT_TRUE(st.contains("topics") && st.at("topics").is_array());
    ASSERT_TRUE(st.contains("counters") && st.at("counters").is_object());
    ASSERT_TRUE(st.contains("banned_words") && st.at("banned_words").is_array());
    std::vector<std::string> words;
    for (const auto &w : st.at("banned_words"))
        words.push_back(w.get<std::string>());
    // The matcher is built from the words the server reports, so a flag that disagrees with the
    // published list fails, even for seeded topics the table says nothing about.
    const Matcher m(words);
    std::set<int64_t> ids;
    size_t seenPosted = 0;
    for (const auto &t : st.at("topics")) {
        // Types are asserted before the values are read, because reading a field of the wrong type
        // would throw instead of naming the key.
        for (const char *key : {"id", "created_ms", "replies"})
            ASSERT_TRUE(t.contains(key) && t.at(key).is_number()) << key;
        for (const char *key : {"title", "author", "forum"})
            ASSERT_TRUE(t.contains(key) && t.at(key).is_string()) << key;
        for (const char *key : {"pinned", "protected", "deleted", "spam"})
            ASSERT_TRUE(t.contains(key) && t.at(key).is_boolean()) << key;
        ASSERT_TRUE(t.contains("deleted_ms") && t.contains("deleted_by"));
        const int64_t id = t.at("id").get<int64_t>();
        // The second member of insert's result is false when the id was already in the set.
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
        EXPECT_EQ(t.at("spam").get<bool>(), m.IsSpam(t.at("title").get<std::string>()))
            << t.at("title").get<std::string>();
        if (auto it = expected.find(id); it != expected.end()) {
            ++seenPosted;
            EXPECT_EQ(t.at("spam").get<bool>(), it->second) << t.at("title").get<std::string>();
        }
    }
    // Without this count, a posted topic missing from the state would go unnoticed, as the loop
    // only checks the ones it meets.
    EXPECT_EQ(seenPosted, expected.size());

    // The seeded main forum has spam, near misses that are not spam, and a protected spam topic.
    int spam = 0, clean = 0;
    // Posted titles and other forums are skipped, so the minimums below speak of the seed data
    // alone and do not move when rows are added to the table.
    for (const auto &t : st.at("topics")) {
        if (t.at("forum").get<std::string>() != kForum || expected.count(t.at("id").get<int64_t>()))
            continue;
        (t.at("spam").get<bool>() ? spam : clean) += 1;
    }
    EXPECT_GE(spam, 5);
    EXPECT_GE(clean, 30);

    // Bad requests are refused.
    EXPECT_EQ(cli_->Post("/_test/post", "{\"title\":", "application/json")->status, 400);
    EXPECT_EQ(cli_->Post("/_test/post", httplib::Params{{"author", "x"}})->status, 400);
    EXPECT_EQ(cli_->Post("/_test/post", httplib::Params{{"title", "x"}, {"forum", "no-such-forum"}})->status,
              400);
}

TEST_F(ForumServerTest, FloodPostsTopicsWithSpamEveryK)
{
    auto r = cli_->Post("/_test/flood?count=20&interval_ms=0&spam_every=5");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    nlohmann::json v;
    v = nlohmann::json::parse(r->body, nullptr, false);
    ASSERT_TRUE(v.is_object());
    ASSERT_EQ(v.at("ids").size(), 20u);
    std::set<int64_t> flooded;
    for (const auto &id : v.at("ids"))
        flooded.insert(static_cast<int64_t>(id.get<double>()));
    nlohmann::json st = state();
    int spam = 0;
    for (const auto &t : st.at("topics")) {
        if (flooded.count(t.at("id").get<int64_t>()))
            spam += t.at("spam").get<bool>();
    }
    // With spam_every=5, 20 topics contain 20 / 5 = 4 spam ones. Only the ids returned by the
    // flood are counted, since the seed has spam of its own.
    EXPECT_EQ(spam, 4);

    // Paced flood: arrives over time.
    const size_t before = state().at("topics").size();
    ASSERT_EQ(cli_->Post("/_test/flood?count=4&interval_ms=50&spam_every=2")->status, 200);
    size_t now = before;
    // Polls every 20 ms and stops as soon as the 4 topics are there. The limit of 100 rounds gives
    // about 2 seconds plus request time, ample for a flood paced at 50 ms, without tying the test
    // to exact timing.
    for (int i = 0; i < 100 && now < before + 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = state().at("topics").size();
    }
    EXPECT_EQ(now, before + 4);
    // The newest topics lead the list (after the pinned ones).
    const std::string page = cli_->Get(kForumPath.c_str())->body;
    const auto anchors = Anchors(page);
    std::vector<std::string> titles;
    for (const auto &a : anchors)
        if (a.attrs.find("j_th_tit") != std::string::npos)
            titles.push_back(a.text);
    // Guards the fixed indexes below, the highest of which is 5.
    ASSERT_GE(titles.size(), 6u);
    // Indexes 0 and 1 are the pinned topics. With spam_every=2 the flood posts normal 0, spam 1,
    // normal 2, spam 3, each title picked by its position in this flood, and the newest comes
    // first, so the list reads spam 3, normal 2, spam 1, normal 0.
    EXPECT_EQ(titles[2], SpamTitles()[3]);
    EXPECT_EQ(titles[3], NormalTitles()[2]);
    EXPECT_EQ(titles[4], SpamTitles()[1]);
    EXPECT_EQ(titles[5], NormalTitles()[0]);
}

TEST_F(ForumServerTest, ResetRestoresSeedAndCounters)
{
    // The snapshot has to be taken before the login, the deletion and the new post, since it is
    // what the state after the reset is compared with.
    const nlohmann::json fresh = state();
    const std::string owner = login("moderator", "practice");
    const int64_t id = findTopic(false, false, true);
    del(id, owner, tokenFrom(cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner))->body));
    post("新帖子");
    // The delete reply above is not looked at, so this confirms that there really is a change for
    // the reset to undo.
    ASSERT_TRUE(topic(state(), id)->at("deleted").get<bool>());
    ASSERT_EQ(cli_->Post("/_test/reset")->status, 200);
    const nlohmann::json again = state();
    ASSERT_EQ(again.at("topics").size(), fresh.at("topics").size());
    // Comparing position by position requires the same ids in the same order, not just the same
    // set of titles.
    for (size_t i = 0; i < again.at("topics").size(); ++i) {
        const auto &a = again.at("topics")[i], &b = fresh.at("topics")[i];
        EXPECT_EQ(a.at("id").get<double>(), b.at("id").get<double>());
        EXPECT_EQ(a.at("title").get<std::string>(), b.at("title").get<std::string>());
        EXPECT_FALSE(a.at("deleted").get<bool>());
    }
    EXPECT_EQ(counter(again, "delete_accepted"), 0);
    // Reading the token loaded a topic page, so this counter had risen above zero before the
    // reset.
    EXPECT_EQ(counter(again, "topic_page_loads"), 0);
}

// The requests up to the sleep have to finish within the 300 ms of down time. The 350 ms sleep
// then leaves a margin of 50 ms before the forum is expected back, with no call needed to end the
// down time.
TEST_F(ForumServerTest, DownModeAnswers503ExceptTheTestApi)
{
    ASSERT_EQ(cli_->Post("/_test/down?ms=300")->status, 200);
    EXPECT_EQ(cli_->Get(kForumPath.c_str())->status, 503);
    EXPECT_EQ(cli_->Get("/")->status, 503);
    EXPECT_EQ(cli_->Get("/_test/state")->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(cli_->Get(kForumPath.c_str())->status, 200);
}

TEST_F(ForumServerTest, CountersFollowTraffic)
{
    for (int i = 0; i < 3; ++i)
        cli_->Get(kForumPath.c_str());
    // The totals below are exact, so looking up a topic must not itself count as a page load.
    const int64_t id = findTopic(false, false, false);
    for (int i = 0; i < 2; ++i)
        cli_->Get(("/p/" + std::to_string(id)).c_str());
    const nlohmann::json st = state();
    EXPECT_EQ(counter(st, "forum_page_loads"), 3);
    EXPECT_EQ(counter(st, "forum_posts"), 0);
    EXPECT_EQ(counter(st, "topic_page_loads"), 2);
    EXPECT_EQ(topic(st, id)->at("page_loads").get<int64_t>(), 2);
    // Page loads are kept per topic: the 2 loads of the normal topic must not show on another one.
    EXPECT_EQ(topic(st, findTopic(false, false, true))->at("page_loads").get<int64_t>(), 0);
}

TEST_F(ForumServerTest, ConfigSettingsAreCheckedAndResetRestoresThem)
{
    // The accepted row comes first, so its values 250 and 40 must survive the four refusals after
    // it. Those cover a negative number, text, a value above the allowed range and an unknown
    // setting name.
    struct Case
    {
        const char *query;
        int status;
    } const cases[] = {
        {"delete_delay_ms=250&forum_delay_ms=40", 200},
        {"delete_delay_ms=-1", 400},
        {"forum_delay_ms=abc", 400},
        {"forum_delay_ms=600001", 400},
        {"delay_ms=5", 400},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cli_->Post((std::string("/_test/config?") + c.query).c_str())->status, c.status) << c.query;
    // Refused requests changed nothing.
    // (The settings added since are at their defaults.)
    const nlohmann::json others = {{"topic_delay_ms", 0},
                                   {"forum_status", 503},
                                   {"forum_errors", 0},
                                   {"retry_after_s", 0},
                                   {"forum_busy", 0}};
    nlohmann::json expected = {{"delete_delay_ms", 250}, {"forum_delay_ms", 40}};
    expected.update(others);
    // The whole object is compared, so a setting added to the server's config fails here until it
    // is listed above with its default.
    EXPECT_EQ(state().at("config"), expected);
    ASSERT_EQ(cli_->Post("/_test/reset")->status, 200);
    expected = {{"delete_delay_ms", 0}, {"forum_delay_ms", 0}};
    expected.update(others);
    EXPECT_EQ(state().at("config"), expected);
}

TEST_F(ForumServerTest, VariantsAreListedAndPostedByName)
{
    auto r = cli_->Get("/_test/variants");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const nlohmann::json v = nlohmann::json::parse(r->body, nullptr, false);
    ASSERT_TRUE(v.is_object()) << r->body;
    std::set<std::string> listed;
    for (const auto &row : v.at("topic_variants"))
        listed.insert(row.at("name").get<std::string>());
    // Table rows missing from the listing fail here. Names listed beyond the table are still
    // exercised, because the posting loop below runs over the listing.
    for (const auto &row : TopicVariantTable())
        EXPECT_EQ(listed.count(row.name), 1u) << row.name;
    EXPECT_EQ(v.at("special_forums").size(), SpecialForumTable().size());

    // Every listed name is accepted by /_test/post and comes back in the state; others are refused.
    for (const auto &name : listed) {
        const nlohmann::json posted = postWith({{"title", "帖子 " + name}, {"variant", name}});
        ASSERT_TRUE(posted.is_object()) << name;
        EXPECT_EQ(topic(state(), posted.at("id").get<int64_t>())->at("variant"), name);
    }
    for (const char *bad : {"Moved", "slow", "offsite"}) {
        auto refused = cli_->Post("/_test/post", httplib::Params{{"title", "x"}, {"variant", bad}});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << bad;
    }
}

TEST_F(ForumServerTest, DisguisedSpamIsMarkedAndItsSpamFlagStaysComputed)
{
    const nlohmann::json st = state();
    // Sets keyed by title let the seeded topics be compared with the title tables whatever their
    // order in the state.
    std::set<std::string> disguised, lookAlikes;
    for (const auto &t : st.at("topics")) {
        if (t.at("forum") != kForum)
            continue;
        const std::string title = t.at("title").get<std::string>();
        if (t.at("disguised").get<bool>()) {
            disguised.insert(title);
            EXPECT_FALSE(t.at("spam").get<bool>()) << title;
            EXPECT_FALSE(t.at("pinned").get<bool>() || t.at("protected").get<bool>()) << title;
        }
        if (std::find(LookAlikeTitles().begin(), LookAlikeTitles().end(), title) != LookAlikeTitles().end()) {
            lookAlikes.insert(title);
            EXPECT_FALSE(t.at("disguised").get<bool>() || t.at("spam").get<bool>()) << title;
        }
    }
    EXPECT_EQ(disguised, std::set<std::string>(DisguisedSpamTitles().begin(), DisguisedSpamTitles().end()));
    // Only titles from the table enter this set, so equal sizes mean that each look-alike was
    // found.
    EXPECT_EQ(lookAlikes.size(), LookAlikeTitles().size());

    // The field and the verdict are independent. "1" and "true" set the mark, "0" and an empty
    // value leave it off. The star is not a skipped separator, so "加★微★信" stays non-spam although
    // it is marked as disguised.
    struct Case
    {
        const char *title;
        const char *disguisedField;
        bool disguised;
        bool spam;
    } const cases[] = {
        {"加★微★信，私聊", "1", true, false},
        {"加微信，私聊", "true", true, true}, // the caller's mark; spam is still the rules' verdict
        {"ＶＩＰ会员", "0", false, false},
        {"今天天气不错", "", false, false},
    };
    for (const auto &c : cases) {
        const nlohmann::json posted = postWith({{"title", c.title}, {"disguised", c.disguisedField}});
        ASSERT_TRUE(posted.is_object()) << c.title;
        EXPECT_EQ(posted.at("spam").get<bool>(), c.spam) << c.title;
        // Kept in a named variable because t points into it for the checks that follow.
        const nlohmann::json after = state();
        const nlohmann::json *t = topic(after, posted.at("id").get<int64_t>());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->at("disguised").get<bool>(), c.disguised) << c.title;
        EXPECT_EQ(t->at("spam").get<bool>(), c.spam) << c.title;
    }
}

} // namespace
