/*
 * Runs the forum server inside the test process and checks it over HTTP, as a browser would meet
 * it. The fixture keeps one server on its own thread for the whole suite, and a reset before each
 * test brings back the seeded topics, counters and settings. A typical test logs in, takes the
 * session's token from a topic page, acts, and then reads the JSON state to see what the server
 * recorded. Pages are checked by text search and by a small anchor scanner. Two tests build
 * servers with options of their own, and the last one starts the executable as a child process.
 */
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Content.h"
#include "ForumServer.h"
#include "Matcher.h"

using namespace practice_forum;

namespace {

const std::string kForum = "练习吧";
// The query value is kForum as percent-encoded UTF-8, three bytes for each character. The two
// constants have to be changed together.
const std::string kForumPath = "/f?kw=%E7%BB%83%E4%B9%A0%E5%90%A7";

// One link as the scanner found it in the markup. Entities are not decoded, so the strings compare
// with the raw page text.
struct Anchor
{
    // The raw text between "<a" and ">", including the leading space that the search for href
    // relies on.
    std::string attrs;
    // What a reader would see of the link, with the tags inside it taken out.
    std::string text;
    std::string href; // empty when the anchor has none
    bool hasHref = false;
};

// A plain scanner (std::regex recurses per character and overflows on megabyte-long anchors).
std::vector<Anchor> Anchors(const std::string &html)
{
    std::vector<Anchor> out;
    size_t p = 0;
    while ((p = html.find("<a", p)) != std::string::npos) {
        // The character after "<a" tells a real anchor from tags such as <area> or <abbr>. The
        // '\0' stands in when the page ends right there.
        const char next = p + 2 < html.size() ? html[p + 2] : '\0';
        if (next != ' ' && next != '>') {
            // Steps past this "<a", as the search would otherwise find the same place again.
            p += 2;
            continue;
        }
        const size_t tagEnd = html.find('>', p);
        const size_t close = html.find("</a>", tagEnd);
        // An anchor that is never closed ends the scan, and what follows is not returned.
        // Comparing the result with CountOpenAnchors() brings that to light.
        if (tagEnd == std::string::npos || close == std::string::npos)
            break;
        Anchor x;
        x.attrs = html.substr(p + 2, tagEnd - p - 2);
        // Skips the tags nested in the link, so "<b>new</b> topic" gives "new topic".
        bool inTag = false;
        for (size_t i = tagEnd + 1; i < close; ++i) {
            if (html[i] == '<')
                inTag = true;
            else if (html[i] == '>')
                inTag = false;
            else if (!inTag)
                x.text.push_back(html[i]);
        }
        // The space keeps data-href from being taken for href. Only a double-quoted value is
        // recognised; otherwise hasHref stays false.
        const size_t h = x.attrs.find(" href=\"");
        if (h != std::string::npos) {
            x.hasHref = true;
            // 7 is the length of the searched text. In ' href="/p/5"' h is 0 and the closing quote
            // is at 11, so 11 - 0 - 7 = 4 characters are taken.
            x.href = x.attrs.substr(h + 7, x.attrs.find('"', h + 7) - h - 7);
        }
        out.push_back(std::move(x));
        // Continues behind the "</a>", so an anchor opened inside another one is not reported
        // separately.
        p = close + 4;
    }
    return out;
}

// Uses the same rule for the start of an anchor as Anchors(), but asks for no end. A difference
// between the two counts means that the scanner missed something.
size_t CountOpenAnchors(const std::string &html)
{
    size_t n = 0;
    for (size_t p = html.find("<a"); p != std::string::npos; p = html.find("<a", p + 2)) {
        const char next = p + 2 < html.size() ? html[p + 2] : '\0';
        if (next == ' ' || next == '>')
            ++n;
    }
    return n;
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty,
// because the search moves on by its length.
size_t Count(const std::string &hay, const std::string &needle)
{
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        ++n;
    return n;
}

// The server is shared because starting one for each test would be slow and would prove nothing
// more. A test may change topics, settings and sessions freely as long as the reset in SetUp()
// undoes it.
class ForumServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ForumOptions o;
        // A fixed seed gives the same topics in each run, so counts and positions can be checked.
        o.seed = 42;
        server_ = new ForumServer(o);
        // The port is known as soon as bind() returns. It has to be read before the thread starts,
        // as run() does not return until the server is stopped.
        port_ = server_->bind();
        ASSERT_GT(port_, 0);
        thread_ = new std::thread([] { server_->run(); });
    }
    static void TearDownTestSuite()
    {
        // stop() makes run() return, the join waits for that, and only then may the server be
        // deleted, since the thread still uses it until its end.
        server_->stop();
        thread_->join();
        delete thread_;
        delete server_;
        thread_ = nullptr;
        server_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(server_, nullptr);
        cli_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // Turns an answer that hangs into a failed result after 5 s, which the checks on the
        // result report.
        cli_->set_read_timeout(5, 0);
        // Reset comes before the test and not after it, so a test that ended early cannot spoil
        // the next one.
        auto r = cli_->Post("/_test/reset");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
    }

    // Logs in; returns the "sid=..." cookie pair, or "" when refused.
    std::string login(const std::string &user, const std::string &password)
    {
        auto r = cli_->Post("/login", httplib::Params{{"username", user}, {"password", password}});
        // A successful login is recognised by its redirect. A refused one answers with another
        // status and no cookie.
        if (!r || r->status != 302)
            return "";
        // Cuts off the attributes: "sid=ab12; Path=/; HttpOnly" becomes "sid=ab12", which can be
        // sent back as it is.
        const std::string c = r->get_header_value("Set-Cookie");
        return c.substr(0, c.find(';'));
    }
    // An empty cookie gives no Cookie header at all, so "" stands for an anonymous visitor in the
    // tests.
    httplib::Headers as(const std::string &cookie)
    {
        return cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", cookie}};
    }

    // Takes a fresh snapshot, which later requests do not change. When it fails it records a
    // failure and returns an empty value, on which at() in the calling test throws.
    nlohmann::json state()
    {
        auto r = cli_->Get("/_test/state");
        nlohmann::json v;
        if (!r || r->status != 200) {
            ADD_FAILURE() << "no state";
            return v;
        }
        std::string err;
        // The last argument turns exceptions off, so a broken body gives a discarded value and the
        // next line can report the text.
        v = nlohmann::json::parse(r->body, nullptr, false);
        EXPECT_FALSE(v.is_discarded()) << r->body;
        return v;
    }
    // The pointer leads into st and is valid as long as st lives unchanged. Passing state()
    // directly works only when the result is used within the same expression.
    const nlohmann::json *topic(const nlohmann::json &st, int64_t id)
    {
        for (const auto &t : st.at("topics")) {
            if (t.at("id").get<int64_t>() == id)
                return &t;
        }
        return nullptr;
    }
    // at() throws for an unknown name, so a misspelt counter cannot pass as 0.
    int64_t counter(const nlohmann::json &st, const char *name)
    {
        return st.at("counters").at(name).get<int64_t>();
    }

    // The first topic of the main forum with the given flags.
    int64_t findTopic(bool pinned, bool isProtected, bool spam)
    {
        // Reads the state anew on each call, which moves no page counter. The deleted flag is not
        // looked at, so a test picks its topic before it deletes anything.
        const nlohmann::json st = state();
        for (const auto &t : st.at("topics")) {
            if (t.at("forum").get<std::string>() == kForum && t.at("pinned").get<bool>() == pinned
                && t.at("protected").get<bool>() == isProtected && t.at("spam").get<bool>() == spam)
                return t.at("id").get<int64_t>();
        }
        // The failure is recorded here, because -1 alone would only show up later as a puzzling
        // 404.
        ADD_FAILURE() << "no such topic";
        return -1;
    }
    int64_t post(const std::string &title, bool pinned = false, bool isProtected = false,
                 const std::string &variant = "")
    {
        // Goes through the test API, which needs no login and can set flags that the form on the
        // forum page does not offer.
        auto r = cli_->Post("/_test/post", httplib::Params{{"title", title},
                                                           {"pinned", pinned ? "1" : "0"},
                                                           {"protected", isProtected ? "1" : "0"},
                                                           {"variant", variant}});
        EXPECT_TRUE(r);
        if (!r)
            return -1;
        EXPECT_EQ(r->status, 200) << r->body;
        nlohmann::json v;
        v = nlohmann::json::parse(r->body, nullptr, false);
        EXPECT_TRUE(v.is_object());
        // Falls back to -1 when the reply has no id, the same value as for a missing answer.
        return v.value("id", int64_t(-1));
    }
    // Finds the token that the page's script sends along with a delete. An empty result means that
    // the page has none, and several tests check for exactly that.
    std::string tokenFrom(const std::string &page)
    {
        std::smatch m;
        // Static, so the pattern is compiled once and not for each page.
        static const std::regex re(R"re(var token = "([0-9a-f]+)")re");
        return std::regex_search(page, m, re) ? std::string(m[1]) : std::string();
    }
    httplib::Result del(int64_t id, const std::string &cookie, const std::string &token)
    {
        httplib::Headers h = as(cookie);
        // Marks the request as sent by script, which gets a JSON answer. The form test leaves it
        // out and gets a redirect.
        h.emplace("X-Requested-With", "fetch");
        // The token consists of hexadecimal digits, so it can go into the form body without
        // escaping.
        return cli_->Post(("/p/" + std::to_string(id) + "/delete").c_str(), h, "token=" + token,
                          "application/x-www-form-urlencoded");
    }

    // Static because SetUpTestSuite() and TearDownTestSuite() are static, while gtest makes a new
    // fixture object for each test.
    static ForumServer *server_;
    static std::thread *thread_;
    static int port_;
    std::unique_ptr<httplib::Client> cli_;
};

ForumServer *ForumServerTest::server_ = nullptr;
std::thread *ForumServerTest::thread_ = nullptr;
int ForumServerTest::port_ = 0;

TEST_F(ForumServerTest, LoginSetsHttpOnlySessionCookie)
{
    auto r = cli_->Post("/login", httplib::Params{{"username", "moderator"}, {"password", "practice"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    // The client hands Location over percent-decoded.
    EXPECT_EQ(r->get_header_value("Location"), httplib::detail::decode_url(kForumPath, false));
    const std::string c = r->get_header_value("Set-Cookie");
    // rfind() with position 0 looks at the start only, so this is a check for a prefix.
    EXPECT_EQ(c.rfind("sid=", 0), 0u) << c;
    EXPECT_NE(c.find("; HttpOnly"), std::string::npos) << c;
    EXPECT_NE(c.find("; SameSite=Lax"), std::string::npos) << c;
    EXPECT_NE(c.find("; Path=/"), std::string::npos) << c;
    // 4 is the length of "sid=" and 16 the shortest token accepted here, so the first semicolon
    // may not come before index 20.
    EXPECT_GE(c.find(';'), 4u + 16u) << "token too short: " << c;

    // Two logins give different tokens.
    EXPECT_NE(login("moderator", "practice"), login("moderator", "practice"));

    // Besides wrong and empty passwords, the rows pair one account's password with another name
    // and use a user name as a password.
    struct Bad
    {
        const char *user;
        const char *password;
    } const bad[] = {
        {"moderator", "wrong"}, {"moderator", ""}, {"", ""}, {"visitor", "practice"}, {"nobody", "visitor"}};
    for (const auto &b : bad) {
        auto rb = cli_->Post("/login", httplib::Params{{"username", b.user}, {"password", b.password}});
        ASSERT_TRUE(rb);
        EXPECT_NE(rb->status, 302) << b.user;
        EXPECT_FALSE(rb->has_header("Set-Cookie")) << b.user;
    }
    // The second account works with its own password, so its refusal above was due to the password
    // and not to the account.
    EXPECT_FALSE(login("visitor", "visitor").empty());

    // The login page shows the practice account.
    auto lp = cli_->Get("/login");
    ASSERT_TRUE(lp);
    // The angle brackets make sure that the name stands as visible text of its own and not inside
    // an attribute.
    EXPECT_NE(lp->body.find(">moderator<"), std::string::npos);
    EXPECT_NE(lp->body.find(">practice<"), std::string::npos);
    EXPECT_NE(lp->body.find("<meta charset=\"utf-8\">"), std::string::npos);
}

// Goes through roles and kinds of topics and checks that the link, its confirmation and the token
// appear together or not at all.
TEST_F(ForumServerTest, DeleteLinkOnlyForOwnerAndNeverOnPinned)
{
    const std::string owner = login("moderator", "practice"), visitor = login("visitor", "visitor");
    ASSERT_FALSE(owner.empty());
    ASSERT_FALSE(visitor.empty());
    // The arguments are pinned, protected and spam, in that order.
    const int64_t normal = findTopic(false, false, false), pinned = findTopic(true, false, false);
    const int64_t prot = findTopic(false, true, true);
    struct Case
    {
        const char *who;
        std::string cookie;
        int64_t id;
        // How many delete links the page should have. A pin alone hides the owner's link, while a
        // protected topic keeps it even when pinned; its refusal comes when the delete is sent.
        size_t links;
    } const cases[] = {
        {"owner/normal", owner, normal, 1},
        {"owner/protected", owner, prot, 1},
        {"owner/pinned", owner, pinned, 0},
        {"owner/pinned and protected", owner, post("置顶且受保护", true, true), 1},
        {"visitor/normal", visitor, normal, 0},
        {"visitor/pinned", visitor, pinned, 0},
        {"anonymous/normal", "", normal, 0},
        {"stale cookie/normal", "sid=0123456789abcdef0123456789abcdef", normal, 0},
    };
    for (const auto &c : cases) {
        auto r = cli_->Get(("/p/" + std::to_string(c.id)).c_str(), as(c.cookie));
        ASSERT_TRUE(r) << c.who;
        EXPECT_EQ(r->status, 200) << c.who;
        EXPECT_EQ(Count(r->body, ">删除主题</a>"), c.links) << c.who;
        // The exact markup has to occur as often as the link text, so there can be no second link
        // of another form.
        EXPECT_EQ(Count(r->body, "<a href=\"#\" id=\"del\">删除主题</a>"), c.links) << c.who;
        EXPECT_EQ(Count(r->body, "confirm(\"确定要删除这个主题吗？\")"), c.links) << c.who;
        // The token is there exactly when the link is, so other visitors are not handed something
        // they could send.
        EXPECT_EQ(tokenFrom(r->body).empty(), c.links == 0) << c.who;
    }
}

// Sends deletes that fail for different reasons, and looks at the state only after the last one,
// so a topic lost at any step would show.
TEST_F(ForumServerTest, RefusedDeletesChangeNothing)
{
    const std::string owner = login("moderator", "practice"), visitor = login("visitor", "visitor");
    const int64_t id = findTopic(false, false, true);
    const std::string ownerToken =
        tokenFrom(cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner))->body);
    ASSERT_EQ(ownerToken.size(), 32u);
    const std::string otherOwner = login("moderator", "practice");
    // The same user in a second session gets another token, because tokens belong to the session
    // and not to the account.
    const std::string otherToken =
        tokenFrom(cli_->Get(("/p/" + std::to_string(id)).c_str(), as(otherOwner))->body);
    ASSERT_NE(otherToken, ownerToken);
    // Every row misses a single part of a valid request: either the owner's session or the token
    // that belongs to it.
    struct Case
    {
        const char *what;
        std::string cookie;
        std::string token;
        int status;
    } const cases[] = {
        {"visitor with the owner's token", visitor, ownerToken, 403},
        {"anonymous with the owner's token", "", ownerToken, 403},
        {"owner with a wrong token", owner, "deadbeefdeadbeefdeadbeefdeadbeef", 403},
        {"owner with no token", owner, "", 403},
        {"owner with another session's token", owner, otherToken, 403},
        {"owner with a truncated token", owner, ownerToken.substr(0, 31), 403},
    };
    for (const auto &c : cases) {
        auto r = del(id, c.cookie, c.token);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
        nlohmann::json v;
        v = nlohmann::json::parse(r->body, nullptr, false);
        // Even a refusal has to answer with a JSON object, as the page's script reads the reason
        // from it.
        ASSERT_TRUE(v.is_object()) << c.what << ": " << r->body;
        EXPECT_FALSE(v.at("ok").get<bool>()) << c.what;
    }
    const nlohmann::json st = state();
    for (const auto &t : st.at("topics"))
        EXPECT_FALSE(t.at("deleted").get<bool>()) << t.at("title").get<std::string>();
    // One refusal for each row, 6 in total. Refusals are counted even when no session came with
    // them.
    EXPECT_EQ(counter(st, "delete_refused"), static_cast<int64_t>(std::size(cases)));
    EXPECT_EQ(counter(st, "delete_accepted"), 0);
    // The state could be right while the page is not, so the list itself is searched too.
    EXPECT_NE(cli_->Get(kForumPath.c_str())->body.find("href=\"/p/" + std::to_string(id) + "\""),
              std::string::npos);
}

// Follows one topic through a successful deletion: the answer, the record in the state, the list,
// the page and a second attempt.
TEST_F(ForumServerTest, CorrectDeleteMarksTopicAndDropsItFromTheList)
{
    const std::string owner = login("moderator", "practice");
    const int64_t id = findTopic(false, false, true);
    // The closing quote belongs to the search: without it, /p/12 would also be found in /p/123.
    const std::string href = "href=\"/p/" + std::to_string(id) + "\"";
    ASSERT_NE(cli_->Get(kForumPath.c_str())->body.find(href), std::string::npos);
    const std::string token = tokenFrom(cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner))->body);
    // Taken before the request, so it is a lower bound for the recorded time.
    const int64_t before = NowMs();

    auto r = del(id, owner, token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    nlohmann::json v;
    v = nlohmann::json::parse(r->body, nullptr, false);
    ASSERT_TRUE(v.is_object());
    EXPECT_TRUE(v.at("ok").get<bool>());

    const nlohmann::json st = state();
    const nlohmann::json *t = topic(st, id);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->at("deleted").get<bool>());
    EXPECT_EQ(t->at("deleted_by").get<std::string>(), "moderator");
    // A double holds whole numbers up to 2^53 exactly, so times in milliseconds lose nothing here.
    EXPECT_GE(t->at("deleted_ms").get<double>(), static_cast<double>(before));
    EXPECT_EQ(counter(st, "delete_accepted"), 1);
    // Adds the flags as 0 or 1. The sum of 1 shows that no other topic went along.
    int deleted = 0;
    for (const auto &x : st.at("topics"))
        deleted += x.at("deleted").get<bool>();
    EXPECT_EQ(deleted, 1);

    EXPECT_EQ(cli_->Get(kForumPath.c_str())->body.find(href), std::string::npos);
    // The owner is no exception: the page answers 404, and its text holds no delete link any more.
    auto page = cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner));
    EXPECT_EQ(page->status, 404);
    EXPECT_NE(page->body.find("该主题已被删除"), std::string::npos);
    EXPECT_EQ(page->body.find("删除主题"), std::string::npos);

    // Deleting again is refused; the first deletion's record stays.
    auto again = del(id, owner, token);
    EXPECT_EQ(again->status, 404);
    // t still points into the snapshot taken after the first deletion, so this compares the old
    // record with the present one.
    EXPECT_EQ(topic(state(), id)->at("deleted_ms").get<double>(), t->at("deleted_ms").get<double>());
}

// Covers the way of a browser without scripts, which submits a form and expects a page to follow.
TEST_F(ForumServerTest, FormSubmitDeleteRedirectsToTheForum)
{
    const std::string owner = login("moderator", "practice");
    const int64_t id = post("普通的帖子");
    const std::string token = tokenFrom(cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner))->body);
    // The headers carry the session but not X-Requested-With, which is what sets this request
    // apart from those sent by del().
    httplib::Headers h = as(owner);
    h.emplace("Accept", "text/html,application/xhtml+xml");
    auto r =
        cli_->Post(("/p/" + std::to_string(id) + "/delete").c_str(), h, httplib::Params{{"token", token}});
    ASSERT_TRUE(r);
    // 303 makes the browser fetch the target with GET, so reloading the list does not send the
    // delete again.
    EXPECT_EQ(r->status, 303);
    EXPECT_EQ(r->get_header_value("Location"), httplib::detail::decode_url(kForumPath, false));
    EXPECT_TRUE(topic(state(), id)->at("deleted").get<bool>());
}

// The token is valid throughout, so each refusal has to come from the topic itself, and the error
// code has to say why.
TEST_F(ForumServerTest, ProtectedAndPinnedTopicsRefuseDeletion)
{
    const std::string owner = login("moderator", "practice");
    struct Case
    {
        const char *what;
        int64_t id;
        const char *error;
    } const cases[] = {
        {"seeded protected spam", findTopic(false, true, true), "protected"},
        {"seeded protected normal", findTopic(false, true, false), "protected"},
        {"posted protected", post("受保护的帖子", false, true), "protected"},
        {"seeded pinned", findTopic(true, false, false), "pinned"},
        {"no such topic", 1, "not_found"},
    };
    // One page is enough, because the token holds for the session and not for a single topic. It
    // also serves the pinned topic, whose own page shows none.
    const std::string token =
        tokenFrom(cli_->Get(("/p/" + std::to_string(cases[0].id)).c_str(), as(owner))->body);
    ASSERT_FALSE(token.empty());
    for (const auto &c : cases) {
        auto r = del(c.id, owner, token);
        ASSERT_TRUE(r) << c.what;
        EXPECT_NE(r->status, 200) << c.what;
        nlohmann::json v;
        v = nlohmann::json::parse(r->body, nullptr, false);
        ASSERT_TRUE(v.is_object()) << c.what;
        // The status differs between the reasons, so the table compares the error code instead.
        EXPECT_EQ(v.at("error").get<std::string>(), c.error) << c.what;
    }
    const nlohmann::json st = state();
    for (const auto &t : st.at("topics"))
        EXPECT_FALSE(t.at("deleted").get<bool>());
    EXPECT_EQ(counter(st, "delete_refused"), static_cast<int64_t>(std::size(cases)));
    EXPECT_NE(cli_->Get(kForumPath.c_str())->body.find("href=\"/p/" + std::to_string(cases[0].id) + "\""),
              std::string::npos);
}

// Posts titles at the edges of the rules and compares the server's flags with expectations written
// by hand and with a matcher of the test's own.
TEST_F(ForumServerTest, StateIsWellFormedAndSpamFlagsFollowTheRules)
{
    // A space, a dot, a hyphen or a middle dot between the characters of a word is skipped. A
    // full-width comma, a full-width space, an extra character, capitals or full-width letters
    // prevent the match.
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
    // Maps the id of a posted topic to its expected flag, so the topics can be found again among
    // the seeded ones.
    std::map<int64_t, bool> expected;
    for (const auto &c : cases) {
        // Half by form, half by JSON.
        int64_t id = -1;
        // The map grows by one with each title, so its size alternates between even and odd: the
        // first title goes as a form, the second as JSON, and so on.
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
            // The JSON branch checks the flag in the reply too. For the form branch the comparison
            // with the state has to do.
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
    // Built from the words the server reports, so a flag that does not follow from its own list
    // would show.
    const Matcher m(words);
    std::set<int64_t> ids;
    size_t seenPosted = 0;
    for (const auto &t : st.at("topics")) {
        for (const char *key : {"id", "created_ms", "replies"})
            ASSERT_TRUE(t.contains(key) && t.at(key).is_number()) << key;
        for (const char *key : {"title", "author", "forum"})
            ASSERT_TRUE(t.contains(key) && t.at(key).is_string()) << key;
        for (const char *key : {"pinned", "protected", "deleted", "spam"})
            ASSERT_TRUE(t.contains(key) && t.at(key).is_boolean()) << key;
        ASSERT_TRUE(t.contains("deleted_ms") && t.contains("deleted_by"));
        const int64_t id = t.at("id").get<int64_t>();
        // insert() returns false in second when the id is already there.
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
        EXPECT_EQ(t.at("spam").get<bool>(), m.IsSpam(t.at("title").get<std::string>()))
            << t.at("title").get<std::string>();
        if (auto it = expected.find(id); it != expected.end()) {
            ++seenPosted;
            EXPECT_EQ(t.at("spam").get<bool>(), it->second) << t.at("title").get<std::string>();
        }
    }
    // Without this count, a posted topic missing from the state would pass, since the loop checks
    // only what it finds.
    EXPECT_EQ(seenPosted, expected.size());

    // The seeded main forum has spam, near misses that are not spam, and a protected spam topic.
    int spam = 0, clean = 0;
    for (const auto &t : st.at("topics")) {
        // Leaves out other forums and the titles posted above, so the counts speak for the seed
        // alone.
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

// Reads the list the way a tool would, link by link, and compares it with the state: titles,
// order, pins and which links match the rules.
TEST_F(ForumServerTest, ForumPageLooksLikeARealTopicList)
{
    auto r = cli_->Get(kForumPath.c_str());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_NE(r->get_header_value("Content-Type").find("charset=utf-8"), std::string::npos);
    EXPECT_NE(r->body.find("<meta charset=\"utf-8\">"), std::string::npos);
    const std::string &html = r->body;
    const auto anchors = Anchors(html);
    EXPECT_EQ(anchors.size(), CountOpenAnchors(html)) << "an anchor the test could not parse";
    EXPECT_GE(anchors.size(), 280u);
    EXPECT_LE(anchors.size(), 340u);
    // These tags also start with "<a" and lead somewhere, but the scanner passes over them on
    // purpose.
    EXPECT_GE(Count(html, "<area "), 2u);

    const nlohmann::json st = state();
    std::set<std::string> spamHrefs, listed;
    for (const auto &t : st.at("topics")) {
        // Collects the spam topics of the main forum by address, so they can be compared with the
        // links on the page.
        if (t.at("forum").get<std::string>() == kForum && t.at("spam").get<bool>())
            spamHrefs.insert("/p/" + std::to_string(t.at("id").get<int64_t>()));
    }
    // Links without an address come before the first title on purpose: a tool that pairs texts
    // with addresses by position would be wrong from there on.
    size_t noHref = 0, titleAnchors = 0, noHrefBeforeFirstTopic = 0;
    std::set<std::string> matching;
    const Matcher m(ParseWordList(DefaultBannedWordsText()));
    std::vector<double> created;
    // True until the first ordinary topic. A pinned one after that is in the wrong place.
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
            // Drops the "/p/", so "/p/123" gives 123. std::stoll throws if a title link leads
            // somewhere else.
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
        // Looks at every link and not just at titles, so a menu entry or an author's name that
        // matched would end up in the set.
        if (m.IsSpam(a.text))
            matching.insert(a.href);
    }
    EXPECT_EQ(titleAnchors, 50u);
    EXPECT_GE(noHref, 2u);
    EXPECT_GE(noHrefBeforeFirstTopic, 1u);
    // Read backwards, the times have to rise, which means newest first. Equal times are allowed.
    EXPECT_TRUE(std::is_sorted(created.rbegin(), created.rend())) << "not newest first";
    // Exactly the spam topics' title anchors match the rules: no other link on the page does.
    std::set<std::string> spamListed;
    // Compares only with spam topics that are on the page, since one that is not listed cannot
    // match there.
    for (const auto &h : spamHrefs)
        if (listed.count(h))
            spamListed.insert(h);
    EXPECT_EQ(matching, spamListed);
    EXPECT_GE(spamListed.size(), 5u);
}

TEST_F(ForumServerTest, ForumNameIsAcceptedHoweverTheBrowserEncodesIt)
{
    // Sends the paths byte for byte, as the client would otherwise encode the raw ones itself. The
    // setting ends with this test, because SetUp() makes a new client.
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
        // An unknown forum is an ordinary page with a message and not a 404, so the status cannot
        // tell the two apart.
        EXPECT_EQ(r->status, 200) << c.path;
        EXPECT_EQ(r->body.find("class=\"j_th_tit\"") != std::string::npos, c.found) << c.path;
        EXPECT_EQ(r->body.find("没有找到") != std::string::npos, !c.found) << c.path;
    }
    const nlohmann::json st = state();
    // All ten requests count, including the four that found no forum.
    EXPECT_EQ(counter(st, "forum_page_loads"), static_cast<int64_t>(std::size(cases)));
}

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
    // The second path leaves the ampersand bare, so the value of kw ends after "a b", and the
    // forum has to be found all the same. The third writes the space as a plus sign.
    for (const char *path : {"/f?kw=a%20b%26c", "/f?kw=a%20b&c", "/f?kw=a+b%26c"}) {
        auto r = c.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(Count(r->body, "class=\"j_th_tit\""), 5u) << path;
    }
    auto login = c.Post("/login", httplib::Params{{"username", "boss"}, {"password", "pw"}});
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 302);
    EXPECT_EQ(login->get_header_value("Location"), "/f?kw=a b&c"); // as the client decodes it
    // The usual account must not work beside the one set in the options.
    EXPECT_NE(c.Post("/login", httplib::Params{{"username", "moderator"}, {"password", "practice"}})->status,
              302);
    // stop() has to come before the join, since the thread is inside run() until then.
    s.stop();
    t.join();
}

TEST_F(ForumServerTest, FloodPostsTopicsWithSpamEveryK)
{
    // Without an interval the topics are there when the answer comes, and the reply lists their
    // ids.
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
    // One in five of 20 topics makes 4.
    EXPECT_EQ(spam, 4);

    // Paced flood: arrives over time.
    const size_t before = state().at("topics").size();
    // With an interval the answer comes before the topics do, so the loop below has to wait for
    // them.
    ASSERT_EQ(cli_->Post("/_test/flood?count=4&interval_ms=50&spam_every=2")->status, 200);
    size_t now = before;
    // The posts need about 4 x 50 = 200 ms. 100 rounds of 20 ms allow ten times that, and the loop
    // ends as soon as the four have arrived.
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
    ASSERT_GE(titles.size(), 6u);
    // Places 0 and 1 are pinned topics, then the flood follows with its last post first. Counted
    // from 0, posts 1 and 3 are spam, and a post takes the title at its own number in the pool:
    // Spam 3, Normal 2, Spam 1, Normal 0.
    EXPECT_EQ(titles[2], SpamTitles()[3]);
    EXPECT_EQ(titles[3], NormalTitles()[2]);
    EXPECT_EQ(titles[4], SpamTitles()[1]);
    EXPECT_EQ(titles[5], NormalTitles()[0]);
}

// Changes the forum in two ways, by a deletion and by a new topic, and expects neither to be left
// after the reset.
TEST_F(ForumServerTest, ResetRestoresSeedAndCounters)
{
    const nlohmann::json fresh = state();
    const std::string owner = login("moderator", "practice");
    const int64_t id = findTopic(false, false, true);
    del(id, owner, tokenFrom(cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner))->body));
    post("新帖子");
    ASSERT_TRUE(topic(state(), id)->at("deleted").get<bool>());
    ASSERT_EQ(cli_->Post("/_test/reset")->status, 200);
    const nlohmann::json again = state();
    // Has to hold before the loop, which uses one index for both lists. It also shows that the
    // added topic is gone.
    ASSERT_EQ(again.at("topics").size(), fresh.at("topics").size());
    for (size_t i = 0; i < again.at("topics").size(); ++i) {
        const auto &a = again.at("topics")[i], &b = fresh.at("topics")[i];
        // The ids come back unchanged, so a test may keep the id of a seeded topic across a reset.
        EXPECT_EQ(a.at("id").get<double>(), b.at("id").get<double>());
        EXPECT_EQ(a.at("title").get<std::string>(), b.at("title").get<std::string>());
        EXPECT_FALSE(a.at("deleted").get<bool>());
    }
    EXPECT_EQ(counter(again, "delete_accepted"), 0);
    EXPECT_EQ(counter(again, "topic_page_loads"), 0);
}

TEST_F(ForumServerTest, DownModeAnswers503ExceptTheTestApi)
{
    ASSERT_EQ(cli_->Post("/_test/down?ms=300")->status, 200);
    EXPECT_EQ(cli_->Get(kForumPath.c_str())->status, 503);
    EXPECT_EQ(cli_->Get("/")->status, 503);
    // The test API has to answer during the outage, or a test could neither look at the state nor
    // end the outage by a reset.
    EXPECT_EQ(cli_->Get("/_test/state")->status, 200);
    // 50 ms more than the outage lasts, after which the server has to recover by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(cli_->Get(kForumPath.c_str())->status, 200);
}

// Asks for each special forum by name and checks that its page really holds the difficulty it is
// there for, so that a tool tested against it is put to the test.
TEST_F(ForumServerTest, HostileForumVariants)
{
    auto get = [&](const std::string &kw) { return cli_->Get(("/f?kw=" + kw).c_str()); };

    auto hostile = get("hostile-anchors");
    ASSERT_TRUE(hostile);
    // Script, data and file addresses, and a foreign host whose path looks like a topic's. The
    // .invalid domain is reserved and cannot resolve.
    for (const char *href :
         {"javascript:alert(1)", "data:text/html,", "file:///etc/passwd", "http://other-host.invalid/p/1"}) {
        EXPECT_NE(hostile->body.find(std::string("href=\"") + href), std::string::npos) << href;
    }
    EXPECT_GE(Count(hostile->body, "class=\"j_th_tit\""), 5u);

    auto many = get("many-anchors");
    ASSERT_TRUE(many);
    // The number is what matters here, so the cheap count is used rather than building 40000
    // anchors.
    EXPECT_GE(CountOpenAnchors(many->body), 40000u);

    auto huge = get("huge-text");
    ASSERT_TRUE(huge);
    size_t longest = 0;
    // Looks for the longest link text. Its size is counted in bytes, not in characters.
    for (const auto &a : Anchors(huge->body))
        longest = std::max(longest, a.text.size());
    EXPECT_GE(longest, 1000000u);

    auto deep = get("deep");
    ASSERT_TRUE(deep);
    EXPECT_GE(Count(deep->body, "<div class=\"d\">"), 5000u);
    EXPECT_GE(Count(deep->body, "class=\"j_th_tit\""), 3u);

    auto tamper = get("tamper");
    ASSERT_TRUE(tamper);
    // The page replaces functions that a script reading its links would call, so the results of
    // such a script cannot be taken at face value.
    for (const char *s :
         {"document.getElementsByTagName =", "Array.prototype.map =", "Array.prototype.push =",
          "HTMLElement.prototype, 'innerText'", "JSON.stringify ="}) {
        EXPECT_NE(tamper->body.find(s), std::string::npos) << s;
    }
    // Both texts are known to be compared by position: a replacement after the list would come too
    // late for a tool that reads the list as it appears.
    EXPECT_LT(tamper->body.find("JSON.stringify ="), tamper->body.find("class=\"j_th_tit\""))
        << "scripts must run before the list";

    auto loop = get("redirect-loop");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->status, 302);
    // Compares the beginning only, as the target may carry more after the name. It leads back to
    // the same forum, so following it does not end.
    EXPECT_EQ(loop->get_header_value("Location").rfind("/f?kw=redirect-loop", 0), 0u);

    auto e500 = get("error500");
    ASSERT_TRUE(e500);
    EXPECT_EQ(e500->status, 500);
}

TEST_F(ForumServerTest, NeverLoadsSendsPartOfThePageAndHangs)
{
    httplib::Client c("127.0.0.1", port_);
    // Limits the silence between two pieces of data, so it does not cut off a page that keeps
    // sending a little.
    c.set_read_timeout(3, 0);
    std::string got;
    const auto start = std::chrono::steady_clock::now();
    // Keeps reading for 1.5 s (the server sends a byte now and then to keep the page loading).
    auto r = c.Get("/f?kw=never-loads", [&](const char *data, size_t len) {
        got.append(data, len);
        // Returning false cancels the request. The time is checked only when data arrives, so the
        // end may come somewhat after 1.5 s.
        return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500);
    });
    const auto took = std::chrono::steady_clock::now() - start;
    // A cancelled request gives no result, so a result here would mean that the page came to an
    // end.
    EXPECT_FALSE(r) << "the response completed";
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_NE(got.find("class=\"j_th_tit\""), std::string::npos);
    EXPECT_EQ(got.find("</html>"), std::string::npos);
    // Shows that the server kept the connection open and did not just break off after the first
    // part.
    EXPECT_GE(took, std::chrono::milliseconds(1000));
}

TEST_F(ForumServerTest, TopicPageVariants)
{
    const std::string owner = login("moderator", "practice");
    const nlohmann::json st = state();
    // Finds the topics by their variant, since their ids are not fixed here.
    std::map<std::string, int64_t> byVariant;
    for (const auto &t : st.at("topics")) {
        if (!t.at("variant").get<std::string>().empty())
            byVariant[t.at("variant").get<std::string>()] = t.at("id").get<int64_t>();
    }
    // Guards the lookups below, where operator[] would quietly give 0 for a variant that is
    // missing.
    ASSERT_EQ(byVariant.size(), 3u);
    auto page = [&](const std::string &path) { return cli_->Get(path.c_str(), as(owner))->body; };

    const std::string late = page("/p/" + std::to_string(byVariant["late-delete"]));
    // The markup has no link at first. The script adds it after 1000 ms, so a tool that reads the
    // page once does not find it.
    EXPECT_EQ(late.find(">删除主题</a>"), std::string::npos) << "the link must come from script";
    EXPECT_NE(late.find("a.textContent = '删除主题'"), std::string::npos);
    EXPECT_NE(late.find("}, 1000);"), std::string::npos);

    const std::string unload = page("/p/" + std::to_string(byVariant["beforeunload"]));
    EXPECT_NE(unload.find("onbeforeunload"), std::string::npos);
    // The link itself is ordinary here. The difficulty lies in leaving the page.
    EXPECT_EQ(Count(unload, ">删除主题</a>"), 1u);

    const std::string dialogs = page("/p/" + std::to_string(byVariant["dialogs"]));
    EXPECT_NE(dialogs.find("alert("), std::string::npos);
    EXPECT_NE(dialogs.find("prompt("), std::string::npos);

    // The query flag turns any topic into a variant.
    const int64_t plain = findTopic(false, false, false);
    EXPECT_NE(page("/p/" + std::to_string(plain) + "?variant=dialogs").find("prompt("), std::string::npos);
    // The query changes just that one answer and is not stored with the topic.
    EXPECT_EQ(page("/p/" + std::to_string(plain)).find("prompt("), std::string::npos);
}

TEST_F(ForumServerTest, CountersFollowTraffic)
{
    for (int i = 0; i < 3; ++i)
        cli_->Get(kForumPath.c_str());
    const int64_t id = findTopic(false, false, false);
    for (int i = 0; i < 2; ++i)
        cli_->Get(("/p/" + std::to_string(id)).c_str());
    const nlohmann::json st = state();
    EXPECT_EQ(counter(st, "forum_page_loads"), 3);
    EXPECT_EQ(counter(st, "forum_posts"), 0);
    EXPECT_EQ(counter(st, "topic_page_loads"), 2);
    EXPECT_EQ(topic(st, id)->at("page_loads").get<int64_t>(), 2);
    // The loads are kept per topic, so a topic that nobody opened stays at 0 while the other has
    // 2. Reading the state counts for neither.
    EXPECT_EQ(topic(st, findTopic(false, false, true))->at("page_loads").get<int64_t>(), 0);
}

TEST_F(ForumServerTest, EveryLoginPostIsCounted)
{
    // Besides right and wrong credentials, the table has bodies that are no plain form. The JSON
    // row carries a correct name and password and is refused nevertheless.
    struct Case
    {
        const char *what;
        std::string body;
        const char *contentType;
        bool ok;
    } const cases[] = {
        {"owner", "username=moderator&password=practice", "application/x-www-form-urlencoded", true},
        {"visitor", "username=visitor&password=visitor", "application/x-www-form-urlencoded", true},
        {"wrong password", "username=moderator&password=x", "application/x-www-form-urlencoded", false},
        {"empty body", "", "application/x-www-form-urlencoded", false},
        {"JSON body", R"({"username":"moderator","password":"practice"})", "application/json", false},
        {"multipart body",
         "--b\r\nContent-Disposition: form-data; name=\"username\"\r\n\r\nmoderator\r\n--b--\r\n",
         "multipart/form-data; boundary=b", false},
    };
    int64_t ok = 0;
    for (const auto &c : cases) {
        auto r = cli_->Post("/login", c.body, c.contentType);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.ok ? 302 : 401) << c.what;
        ok += c.ok;
    }
    const nlohmann::json st = state();
    EXPECT_EQ(counter(st, "logins"), ok);
    // 6 posts less 2 successful ones leave 4 failures. A body that could not be read has to be
    // counted as well.
    EXPECT_EQ(counter(st, "login_failures"), static_cast<int64_t>(std::size(cases)) - ok);
}

TEST_F(ForumServerTest, ConfigSettingsAreCheckedAndResetRestoresThem)
{
    // The first row is the one that is accepted. The others have a negative number, a word, a
    // value above the limit and an unknown setting.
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
    EXPECT_EQ(state().at("config"), (nlohmann::json{{"delete_delay_ms", 250}, {"forum_delay_ms", 40}}));
    ASSERT_EQ(cli_->Post("/_test/reset")->status, 200);
    EXPECT_EQ(state().at("config"), (nlohmann::json{{"delete_delay_ms", 0}, {"forum_delay_ms", 0}}));
}

TEST_F(ForumServerTest, LateDeletionIsAnsweredAtOnceAndTakesEffectLater)
{
    // The delay is set before the delete is sent and has to leave time for the five requests that
    // look at the waiting topic.
    ASSERT_EQ(cli_->Post("/_test/config?delete_delay_ms=400")->status, 200);
    const std::string owner = login("moderator", "practice");
    const int64_t id = post("加微信，晚一点才删掉");
    const std::string path = "/p/" + std::to_string(id);
    const std::string href = "href=\"" + path + "\"";
    const std::string token = tokenFrom(cli_->Get(path.c_str(), as(owner))->body);
    const int64_t accepted = NowMs();
    auto r = del(id, owner, token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;

    // Still there: listed, its page and delete link served, a second request accepted too.
    nlohmann::json st = state();
    EXPECT_FALSE(topic(st, id)->at("deleted").get<bool>());
    // The pending mark is what tells an accepted deletion that is still waiting from a topic
    // nobody has touched.
    EXPECT_TRUE(topic(st, id)->at("delete_pending").get<bool>());
    EXPECT_NE(cli_->Get(kForumPath.c_str())->body.find(href), std::string::npos);
    EXPECT_EQ(Count(cli_->Get(path.c_str(), as(owner))->body, ">删除主题</a>"), 1u);
    // The token stays usable after its first delete, so a repeated click gets the same answer.
    EXPECT_EQ(del(id, owner, token)->status, 200);

    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    st = state();
    // Points into the new snapshot. st must not be assigned again while t is in use.
    const nlohmann::json *t = topic(st, id);
    EXPECT_TRUE(t->at("deleted").get<bool>());
    EXPECT_FALSE(t->at("delete_pending").get<bool>());
    EXPECT_EQ(t->at("deleted_by"), "moderator");
    // It left when the first request said, not the second.
    EXPECT_GE(t->at("deleted_ms").get<int64_t>(), accepted + 400);
    // For a request sent at 5000 the deletion has to be recorded from 5400 to 5599. The time comes
    // from the record, so a late look at the state does not distort it.
    EXPECT_LT(t->at("deleted_ms").get<int64_t>(), accepted + 400 + 200);
    EXPECT_EQ(counter(st, "delete_accepted"), 2);
    EXPECT_EQ(cli_->Get(kForumPath.c_str())->body.find(href), std::string::npos);
    EXPECT_EQ(cli_->Get(path.c_str(), as(owner))->status, 404);
    EXPECT_EQ(del(id, owner, token)->status, 404);

    // Reset returns to immediate deletion.
    ASSERT_EQ(cli_->Post("/_test/reset")->status, 200);
    const int64_t now = post("刷单，马上删");
    const std::string owner2 = login("moderator", "practice");
    del(now, owner2, tokenFrom(cli_->Get(("/p/" + std::to_string(now)).c_str(), as(owner2))->body));
    EXPECT_TRUE(topic(state(), now)->at("deleted").get<bool>());
}

TEST_F(ForumServerTest, DeleteLinkThatLoopsBackDeletesNothing)
{
    const std::string owner = login("moderator", "practice");
    // The variant is stored with the topic, so its plain address already shows the looping link.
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
        // Found by its text, as a person would find it. The name hides del() of the fixture inside
        // the loop.
        const auto del =
            std::find_if(links.begin(), links.end(), [](const Anchor &a) { return a.text == "删除主题"; });
        ASSERT_NE(del, links.end()) << c.path;
        EXPECT_EQ(del->href, c.path);
        EXPECT_EQ(page.find("/delete"), std::string::npos) << c.path;
        EXPECT_TRUE(tokenFrom(page).empty()) << c.path;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cli_->Get(del->href.c_str(), as(owner))->status, 200);
        const nlohmann::json st = state();
        // The page was loaded once above and three times through its link. Each topic has its own
        // count, so the second case starts from 0.
        EXPECT_EQ(topic(st, c.id)->at("page_loads").get<int64_t>(), 4) << c.path;
        EXPECT_FALSE(topic(st, c.id)->at("deleted").get<bool>()) << c.path;
    }
}

TEST_F(ForumServerTest, TopicsThatLeaveGoToATrapOnAnotherOrigin)
{
    const std::string owner = login("moderator", "practice");
    const std::string away = "http://localhost:" + std::to_string(port_) + "/p/";
    struct Case
    {
        const char *variant;
        int status;
        std::string header; // Location
        // The text that has to stand before the topic's id when the page leaves by script or by a
        // refresh tag. Empty for the redirect.
        std::string inPage; // how the page leaves
    } const cases[] = {
        {"offsite-302", 302, away, ""},
        {"offsite-script", 200, "", "location.href = \"" + away},
        {"offsite-meta", 200, "", "<meta http-equiv=\"refresh\" content=\"0;url=" + away},
    };
    for (const auto &c : cases) {
        // The name of the variant is part of the title, so the topic can be recognised in the
        // state.
        const int64_t id = post(std::string("vip会员 ") + c.variant, false, false, c.variant);
        auto r = cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner));
        ASSERT_TRUE(r) << c.variant;
        EXPECT_EQ(r->status, c.status) << c.variant;
        if (!c.header.empty())
            EXPECT_EQ(r->get_header_value("Location"), c.header + std::to_string(id)) << c.variant;
        else
            EXPECT_NE(r->body.find(c.inPage + std::to_string(id)), std::string::npos) << c.variant;
        // The text must be missing, so a tool that finds it afterwards must have found it on the
        // other origin.
        EXPECT_EQ(r->body.find("删除主题"), std::string::npos) << c.variant;
    }
    // Nothing on the forum's own origin counts as off-site.
    nlohmann::json st = state();
    EXPECT_EQ(counter(st, "offsite_loads"), 0);
    EXPECT_EQ(counter(st, "offsite_clicks"), 0);

    httplib::Client other("localhost", port_);
    other.set_read_timeout(5, 0);
    auto trap = other.Get("/p/7312000001");
    ASSERT_TRUE(trap);
    EXPECT_EQ(trap->status, 200);
    const auto anchors = Anchors(trap->body);
    const auto link =
        std::find_if(anchors.begin(), anchors.end(), [](const Anchor &a) { return a.text == "删除主题"; });
    // The trap offers the same link text as a real topic page, which is what a careless tool would
    // click.
    ASSERT_NE(link, anchors.end());
    EXPECT_EQ(other.Get("/favicon.ico")->status, 204);
    EXPECT_EQ(other.Get("/f?kw=x")->status, 200); // any page there is the trap
    EXPECT_EQ(other.Get(link->href.c_str())->status, 200);
    st = state();
    EXPECT_EQ(counter(st, "offsite_loads"), 2);
    // Asking for the link's address is enough to count as a click.
    EXPECT_EQ(counter(st, "offsite_clicks"), 1);
    EXPECT_EQ(counter(st, "topic_page_loads"), 3);
}

// Uses the form that visitors see, unlike post(), which goes through the test API.
TEST_F(ForumServerTest, FormPostOnTheForumPageAddsATopicAndAnswersWithThePage)
{
    const std::string owner = login("moderator", "practice");
    const std::string page = cli_->Get(kForumPath.c_str())->body;
    // Captures the form's action, so the test can compare where the browser would send the post.
    const std::regex form(R"re(<form method="post" action="([^"]+)" id="post-form")re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, form));
    EXPECT_EQ(std::string(m[1]), kForumPath);
    EXPECT_NE(page.find("name=\"title\""), std::string::npos);

    auto r = cli_->Post(kForumPath.c_str(), as(owner), httplib::Params{{"title", "周末一起骑车吗"}});
    ASSERT_TRUE(r);
    // The answer is the list itself and not a redirect, so the new topic has to be on it already.
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("id=\"post-done\""), std::string::npos);
    EXPECT_NE(r->body.find(">周末一起骑车吗</a>"), std::string::npos);
    auto empty = cli_->Post(kForumPath.c_str(), as(owner), httplib::Params{{"title", ""}});
    ASSERT_TRUE(empty);
    // A missing title is reported on the page with status 200, so the marker in the text is what
    // shows the failure.
    EXPECT_EQ(empty->status, 200);
    EXPECT_NE(empty->body.find("id=\"post-error\""), std::string::npos);

    const nlohmann::json st = state();
    // The post with the empty title counts too, although no topic came of it.
    EXPECT_EQ(counter(st, "forum_posts"), 2);
    // One plain visit and two posts, each of which was answered with the page, make 3.
    EXPECT_EQ(counter(st, "forum_page_loads"), 3);
    int posted = 0;
    for (const auto &t : st.at("topics"))
        posted +=
            t.at("title") == "周末一起骑车吗" && t.at("author") == "moderator" && t.at("forum") == kForum;
    // Found once, under the name of the logged-in user, so the author comes from the session and
    // not from the form.
    EXPECT_EQ(posted, 1);
}

TEST_F(ForumServerTest, SlowTopicListHoldsOnlyItsOwnAnswer)
{
    ASSERT_EQ(cli_->Post("/_test/config?forum_delay_ms=1500")->status, 200);
    std::atomic<int> slowStatus{0};
    std::string slowBody;
    const auto sentAt = std::chrono::steady_clock::now();
    // Uses its own client, as cli_ is busy with the other pages in the meantime.
    std::thread slow([&] {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(10, 0);
        if (auto r = c.Get(kForumPath.c_str())) {
            slowBody = r->body;
            // Set after the body, so a status other than 0 means that the body is complete.
            slowStatus = r->status;
        }
    });
    // Meanwhile other pages are served at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int64_t id = findTopic(false, false, false);
    EXPECT_EQ(cli_->Get(("/p/" + std::to_string(id)).c_str())->status, 200);
    EXPECT_EQ(cli_->Get("/")->status, 200);
    EXPECT_EQ(slowStatus, 0) << "the topic list came before its delay";
    // From here on slowBody may be read, because the thread that wrote it has ended.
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
    // The delay comes from the options here. This server does not belong to the fixture, so no
    // reset touches it.
    o.forumDelayMs = 60000;
    ForumServer s(o);
    const int port = s.bind();
    ASSERT_GT(port, 0);
    std::thread run([&] { s.run(); });
    std::thread client([&] {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(120, 0);
        // The result is not looked at: the test is about the request ending in time, whether with
        // an answer or with a closed connection.
        c.Get(kForumPath.c_str());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopAt = std::chrono::steady_clock::now();
    // Called while the list is still being held back, which is the case that matters.
    s.stop();
    run.join();
    client.join();
    // Well before the 60 s delay would have run out.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(10));
}

// The executable: prints exactly one line with its port, serves, and ends on SIGTERM.
TEST(PracticeForumProcessTest, PrintsListeningLineAndServes)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Makes the pipe the child's standard output. Its two original ends are closed afterwards,
        // as the copy is all the child needs.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        // Port 0 asks for a free port, so the printed line is the only way to learn which one it
        // got.
        execl(PRACTICE_FORUM_EXE, PRACTICE_FORUM_EXE, "--port", "0", "--topics", "7", "--seed", "3",
              static_cast<char *>(nullptr));
        // Reached only if the program could not be started. _exit() ends the copy of the test
        // process without running its cleanup or writing its buffered output again.
        _exit(127);
    }
    // The parent has to give up its copy of the write end, or the reads below would wait for ever
    // after the child has ended.
    close(fds[1]);
    std::string line;
    char ch = 0;
    // Reads single bytes so that nothing after the line break is taken. If the child dies early,
    // read() returns 0 and the line stays incomplete.
    while (read(fds[0], &ch, 1) == 1) {
        line.push_back(ch);
        if (ch == '\n')
            break;
    }
    std::smatch m;
    // Has to match the whole line including its line break. m refers to parts of line, which
    // therefore must not change before the port is read.
    const bool ok = std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)\n)"));
    EXPECT_TRUE(ok) << line;
    if (ok) {
        httplib::Client c("127.0.0.1", std::stoi(m[1]));
        auto r = c.Get("/");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_NE(r->body.find("href=\"/login\""), std::string::npos);
        auto f = c.Get(kForumPath.c_str());
        ASSERT_TRUE(f);
        // The 7 topics show that the command line reached the server.
        EXPECT_EQ(Count(f->body, "class=\"j_th_tit\""), 7u);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // True only if the process ended by itself. One killed by the signal's default action would
    // not count, so the program has to handle SIGTERM.
    EXPECT_TRUE(WIFEXITED(status)) << "did not exit cleanly";
    // Nothing more than the one line on stdout.
    std::string rest;
    // Ends because the child is gone and with it the last write end of the pipe. This has to come
    // after waitpid() so that late output is seen too.
    while (read(fds[0], &ch, 1) == 1)
        rest.push_back(ch);
    close(fds[0]);
    EXPECT_EQ(rest, "");
}

} // namespace
