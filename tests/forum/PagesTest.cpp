// The pages as a browser gets them: the topic list, the forum name however it is encoded, the
// special forums, the topic page variants and the post form.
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

// Compares the rendered list with the server's own state, then runs the matcher over every anchor,
// so that a link outside the topic list that happens to match would fail the test too.
TEST_F(ForumServerTest, ForumPageLooksLikeARealTopicList)
{
    auto r = cli_->Get(kForumPath.c_str());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_NE(r->get_header_value("Content-Type").find("charset=utf-8"), std::string::npos);
    EXPECT_NE(r->body.find("<meta charset=\"utf-8\">"), std::string::npos);
    const std::string &html = r->body;
    const auto anchors = Anchors(html);
    // Anchors gives up at an unclosed anchor and skips nested ones; equal counts show that the
    // checks below see every link.
    EXPECT_EQ(anchors.size(), CountOpenAnchors(html)) << "an anchor the test could not parse";
    EXPECT_GE(anchors.size(), 280u);
    EXPECT_LE(anchors.size(), 340u);
    // Elements whose names merely start like an anchor's have to be on the page as well.
    EXPECT_GE(Count(html, "<area "), 2u);

    const nlohmann::json st = state();
    std::set<std::string> spamHrefs, listed;
    for (const auto &t : st.at("topics")) {
        if (t.at("forum").get<std::string>() == kForum && t.at("spam").get<bool>())
            spamHrefs.insert("/p/" + std::to_string(t.at("id").get<int64_t>()));
    }
    // Anchors without href are counted separately up to the first title, because at least one must
    // stand above the list.
    size_t noHref = 0, titleAnchors = 0, noHrefBeforeFirstTopic = 0;
    std::set<std::string> matching;
    const Matcher m(ParseWordList(DefaultBannedWordsText()));
    std::vector<double> created;
    // True until the first ordinary topic and never set again, so a pinned topic found after that
    // fails.
    bool pinnedPhase = true;
    for (const auto &a : anchors) {
        if (!a.hasHref) {
            ++noHref;
            if (titleAnchors == 0)
                ++noHrefBeforeFirstTopic;
        }
        if (a.attrs.find("class=\"j_th_tit\"") != std::string::npos) {
            ++titleAnchors;
            listed.insert(a.href);
            // substr(3) drops "/p/", so "/p/17" gives 17.
            const nlohmann::json *t = topic(st, std::stoll(a.href.substr(3)));
            ASSERT_NE(t, nullptr) << a.href;
            EXPECT_EQ(a.text, t->at("title").get<std::string>());
            if (!t->at("pinned").get<bool>()) {
                pinnedPhase = false;
                created.push_back(t->at("created_ms").get<double>());
            } else {
                EXPECT_TRUE(pinnedPhase) << "pinned topic below an ordinary one";
            }
        }
        if (m.IsSpam(a.text))
            matching.insert(a.href);
    }
    EXPECT_EQ(titleAnchors, 50u);
    EXPECT_GE(noHref, 2u);
    EXPECT_GE(noHrefBeforeFirstTopic, 1u);
    // Read from the back, the times must not decrease, which means newest first from the front;
    // equal times are allowed. Pinned topics were left out of the list because they stand on top
    // whatever their age.
    EXPECT_TRUE(std::is_sorted(created.rbegin(), created.rend())) << "not newest first";
    // Exactly the spam topics' title anchors match the rules: no other link on the page does.
    std::set<std::string> spamListed;
    // Not every spam topic has to be among those listed, so the expected set is cut down to the
    // links that are on the page.
    for (const auto &h : spamHrefs)
        if (listed.count(h))
            spamListed.insert(h);
    EXPECT_EQ(matching, spamListed);
    // Guards the comparison above, which two empty sets would pass as well.
    EXPECT_GE(spamListed.size(), 5u);
}

TEST_F(ForumServerTest, ForumNameIsAcceptedHoweverTheBrowserEncodesIt)
{
    // The client would otherwise encode the path itself, and the raw and half-encoded rows would
    // not reach the server as written.
    cli_->set_url_encode(false);
    struct Case
    {
        std::string path;
        bool found;
    } const cases[] = {
        {kForumPath, true},
        {"/f?kw=%e7%bb%83%e4%b9%a0%e5%90%a7", true},
        {"/f?kw=练习吧", true},
        {"/f?kw=练%E4%B9%A0吧", true},
        {"/f?kw=%E7%BB%83%E4%B9%A0%E5%90%A7&pn=1", true},
        {"/f?ie=utf-8&kw=%E7%BB%83%E4%B9%A0%E5%90%A7", true},
        {"/f?kw=练习", false},
        {"/f?kw=", false},
        {"/f", false},
        {"/f?kw=%E7%BB%83", false},
    };
    for (const auto &c : cases) {
        auto r = cli_->Get(c.path.c_str());
        ASSERT_TRUE(r) << c.path;
        // An unknown or missing name is answered with an ordinary 200 page that says so, not with
        // an error status.
        EXPECT_EQ(r->status, 200) << c.path;
        EXPECT_EQ(r->body.find("class=\"j_th_tit\"") != std::string::npos, c.found) << c.path;
        EXPECT_EQ(r->body.find("没有找到") != std::string::npos, !c.found) << c.path;
    }
    const nlohmann::json st = state();
    // Every request counts as a page load, also those whose forum was not found. The reset in
    // SetUp makes the count start from zero.
    EXPECT_EQ(counter(st, "forum_page_loads"), static_cast<int64_t>(std::size(cases)));
}

// Needs its own options, so it runs a server of its own instead of the shared one.
TEST(ForumServerOptionsTest, NameWithSpacesAndAmpersandIsServed)
{
    ForumOptions o;
    o.forum = "a b&c";
    o.owner = "boss";
    o.password = "pw";
    o.topics = 5;
    ForumServer s(o);
    const int port = s.bind();
    ASSERT_GT(port, 0);
    std::thread t([&] { s.run(); });
    httplib::Client c("127.0.0.1", port);
    c.set_url_encode(false);
    // The second path leaves the ampersand raw, which splits the query into kw=a b and a separate
    // c, yet the forum must still be found. The third writes the space as a plus sign.
    for (const char *path : {"/f?kw=a%20b%26c", "/f?kw=a%20b&c", "/f?kw=a+b%26c"}) {
        auto r = c.Get(path);
        ASSERT_TRUE(r) << path;
        // With topics set to 5 the whole list fits on the page.
        EXPECT_EQ(Count(r->body, "class=\"j_th_tit\""), 5u) << path;
    }
    auto login = c.Post("/login", httplib::Params{{"username", "boss"}, {"password", "pw"}});
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 302);
    EXPECT_EQ(login->get_header_value("Location"), "/f?kw=a b&c"); // as the client decodes it
    // Configuring another owner means that the default login must no longer work.
    EXPECT_NE(c.Post("/login", httplib::Params{{"username", "moderator"}, {"password", "practice"}})->status,
              302);
    // run returns only after stop, so joining first would wait forever.
    s.stop();
    t.join();
}

TEST_F(ForumServerTest, HostileForumVariants)
{
    auto get = [&](const std::string &kw) { return cli_->Get(("/f?kw=" + kw).c_str()); };

    auto hostile = get("hostile-anchors");
    ASSERT_TRUE(hostile);
    for (const char *href :
         {"javascript:alert(1)", "data:text/html,", "file:///etc/passwd", "http://other-host.invalid/p/1"}) {
        EXPECT_NE(hostile->body.find(std::string("href=\"") + href), std::string::npos) << href;
    }
    EXPECT_GE(Count(hostile->body, "class=\"j_th_tit\""), 5u);

    auto many = get("many-anchors");
    ASSERT_TRUE(many);
    // Only the openings are counted here, which avoids building a list of 40000 anchors.
    EXPECT_GE(CountOpenAnchors(many->body), 40000u);

    auto huge = get("huge-text");
    ASSERT_TRUE(huge);
    size_t longest = 0;
    for (const auto &a : Anchors(huge->body))
        longest = std::max(longest, a.text.size());
    // At least a million bytes in the text of a single anchor.
    EXPECT_GE(longest, 1000000u);

    auto deep = get("deep");
    ASSERT_TRUE(deep);
    EXPECT_GE(Count(deep->body, "<div class=\"d\">"), 5000u);
    EXPECT_GE(Count(deep->body, "class=\"j_th_tit\""), 3u);

    auto tamper = get("tamper");
    ASSERT_TRUE(tamper);
    for (const char *s :
         {"document.getElementsByTagName =", "Array.prototype.map =", "Array.prototype.push =",
          "HTMLElement.prototype, 'innerText'", "JSON.stringify ="}) {
        EXPECT_NE(tamper->body.find(s), std::string::npos) << s;
    }
    // Scripts run in document order, so the replaced functions are in place before the first title
    // only if their text comes earlier in the page.
    EXPECT_LT(tamper->body.find("JSON.stringify ="), tamper->body.find("class=\"j_th_tit\""))
        << "scripts must run before the list";

    auto loop = get("redirect-loop");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->status, 302);
    // rfind with position 0 is a prefix test: the target must begin with the same forum, and
    // whatever follows is left open.
    EXPECT_EQ(loop->get_header_value("Location").rfind("/f?kw=redirect-loop", 0), 0u);

    auto e500 = get("error500");
    ASSERT_TRUE(e500);
    EXPECT_EQ(e500->status, 500);
}

TEST_F(ForumServerTest, NeverLoadsSendsPartOfThePageAndHangs)
{
    // A separate client, so that its shorter read timeout of 3 s applies to this request alone.
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(3, 0);
    std::string got;
    const auto start = std::chrono::steady_clock::now();
    // Keeps reading for 1.5 s (the server sends a byte now and then to keep the page loading).
    auto r = c.Get("/f?kw=never-loads", [&](const char *data, size_t len) {
        got.append(data, len);
        // Returning false makes the client drop the request. This is checked only when data
        // arrives, which is why the occasional bytes from the server matter.
        return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500);
    });
    const auto took = std::chrono::steady_clock::now() - start;
    // A cancelled request gives an empty result, while a finished page would give a valid one.
    EXPECT_FALSE(r) << "the response completed";
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_NE(got.find("class=\"j_th_tit\""), std::string::npos);
    EXPECT_EQ(got.find("</html>"), std::string::npos);
    // The lower limit shows that the response really stayed open and was not cut off at once.
    EXPECT_GE(took, std::chrono::milliseconds(1000));
}

TEST_F(ForumServerTest, TopicPageVariants)
{
    const std::string owner = login("moderator", "practice");
    const nlohmann::json st = state();
    // Maps each variant name to a topic id; exactly three different names are expected among the
    // topics after a reset.
    std::map<std::string, int64_t> byVariant;
    for (const auto &t : st.at("topics")) {
        if (!t.at("variant").get<std::string>().empty())
            byVariant[t.at("variant").get<std::string>()] = t.at("id").get<int64_t>();
    }
    ASSERT_EQ(byVariant.size(), 3u);
    // Every page is fetched as the owner, because the checks below look for the delete link.
    auto page = [&](const std::string &path) { return cli_->Get(path.c_str(), as(owner))->body; };

    const std::string late = page("/p/" + std::to_string(byVariant["late-delete"]));
    // The finished link must be missing from the markup, while the script that creates it, with
    // its 1000 ms delay, must be there.
    EXPECT_EQ(late.find(">删除主题</a>"), std::string::npos) << "the link must come from script";
    EXPECT_NE(late.find("a.textContent = '删除主题'"), std::string::npos);
    EXPECT_NE(late.find("}, 1000);"), std::string::npos);

    const std::string unload = page("/p/" + std::to_string(byVariant["beforeunload"]));
    EXPECT_NE(unload.find("onbeforeunload"), std::string::npos);
    EXPECT_EQ(Count(unload, ">删除主题</a>"), 1u);

    const std::string dialogs = page("/p/" + std::to_string(byVariant["dialogs"]));
    EXPECT_NE(dialogs.find("alert("), std::string::npos);
    EXPECT_NE(dialogs.find("prompt("), std::string::npos);

    // The query flag turns any topic into a variant.
    const int64_t plain = findTopic(false, false, false);
    EXPECT_NE(page("/p/" + std::to_string(plain) + "?variant=dialogs").find("prompt("), std::string::npos);
    // Without the flag the same topic is plain again, so the variant applied to that one request
    // only.
    EXPECT_EQ(page("/p/" + std::to_string(plain)).find("prompt("), std::string::npos);
}

// A post is answered directly with status 200 and the list page, not with a redirect. The same
// holds for a refused title, where only the marker in the page differs.
TEST_F(ForumServerTest, FormPostOnTheForumPageAddsATopicAndAnswersWithThePage)
{
    const std::string owner = login("moderator", "practice");
    const std::string page = cli_->Get(kForumPath.c_str())->body;
    const std::regex form(R"re(<form method="post" action="([^"]+)" id="post-form")re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, form));
    // The form must post back to the encoded address of the page it is on.
    EXPECT_EQ(std::string(m[1]), kForumPath);
    EXPECT_NE(page.find("name=\"title\""), std::string::npos);

    auto r = cli_->Post(kForumPath.c_str(), as(owner), httplib::Params{{"title", "周末一起骑车吗"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("id=\"post-done\""), std::string::npos);
    EXPECT_NE(r->body.find(">周末一起骑车吗</a>"), std::string::npos);
    auto empty = cli_->Post(kForumPath.c_str(), as(owner), httplib::Params{{"title", ""}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_NE(empty->body.find("id=\"post-error\""), std::string::npos);

    const nlohmann::json st = state();
    // The refused empty title counts as a post too.
    EXPECT_EQ(counter(st, "forum_posts"), 2);
    // One GET and two posts: each post also counts as a page load.
    EXPECT_EQ(counter(st, "forum_page_loads"), 3);
    int posted = 0;
    // Each comparison chain adds 1 for a full match and 0 otherwise, so the sum shows that the
    // topic was stored exactly once, with the logged-in user as its author.
    for (const auto &t : st.at("topics"))
        posted +=
            t.at("title") == "周末一起骑车吗" && t.at("author") == "moderator" && t.at("forum") == kForum;
    EXPECT_EQ(posted, 1);
}

} // namespace
