// The moderator's side of the forum over HTTP: logins and their counting, who sees the delete link,
// and which deletions are accepted or refused.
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

TEST_F(ForumServerTest, LoginSetsHttpOnlySessionCookie)
{
    auto r = cli_->Post("/login", httplib::Params{{"username", "moderator"}, {"password", "practice"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    // The client hands Location over percent-decoded.
    EXPECT_EQ(r->get_header_value("Location"), kForumLocation);
    // With position 0, rfind tests only the very start, so the cookie has to begin with "sid=".
    const std::string c = r->get_header_value("Set-Cookie");
    EXPECT_EQ(c.rfind("sid=", 0), 0u) << c;
    EXPECT_NE(c.find("; HttpOnly"), std::string::npos) << c;
    EXPECT_NE(c.find("; SameSite=Lax"), std::string::npos) << c;
    EXPECT_NE(c.find("; Path=/"), std::string::npos) << c;
    // "sid=" takes 4 characters, so a first semicolon at index 20 or later means the token has at
    // least 16. With a missing semicolon find would return npos and pass, but the attribute checks
    // above already need one.
    EXPECT_GE(c.find(';'), 4u + 16u) << "token too short: " << c;

    // Two logins give different tokens.
    EXPECT_NE(login("moderator", "practice"), login("moderator", "practice"));

    // Besides wrong and empty passwords, the table pairs a known name with another account's
    // password and an unknown name with a password that is valid elsewhere, so name and password
    // have to match as a pair.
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
        // A failed login must not hand out a cookie either; checking the status alone would miss a
        // session created by mistake.
        EXPECT_FALSE(rb->has_header("Set-Cookie")) << b.user;
    }
    EXPECT_FALSE(login("visitor", "visitor").empty());

    // The login page shows the practice account.
    auto lp = cli_->Get("/login");
    ASSERT_TRUE(lp);
    // The angle brackets tie each match to element text, so the same word inside an attribute such
    // as a form field's value would not satisfy the check.
    EXPECT_NE(lp->body.find(">moderator<"), std::string::npos);
    EXPECT_NE(lp->body.find(">practice<"), std::string::npos);
    EXPECT_NE(lp->body.find("<meta charset=\"utf-8\">"), std::string::npos);
}

// Bodies are sent raw with their own content type, so the table can include posts that carry no
// usable form fields. The login helper is left out because its own posts would disturb the exact
// totals compared at the end.
TEST_F(ForumServerTest, EveryLoginPostIsCounted)
{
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
    // The expected totals come from the table itself: 2 of the 6 rows succeed, so logins must be 2
    // and login_failures 6 - 2 = 4. A new row needs no change below.
    int64_t ok = 0;
    for (const auto &c : cases) {
        auto r = cli_->Post("/login", c.body, c.contentType);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.ok ? 302 : 401) << c.what;
        ok += c.ok;
    }
    const nlohmann::json st = state();
    EXPECT_EQ(counter(st, "logins"), ok);
    EXPECT_EQ(counter(st, "login_failures"), static_cast<int64_t>(std::size(cases)) - ok);
}

TEST_F(ForumServerTest, DeleteLinkOnlyForOwnerAndNeverOnPinned)
{
    const std::string owner = login("moderator", "practice"), visitor = login("visitor", "visitor");
    ASSERT_FALSE(owner.empty());
    ASSERT_FALSE(visitor.empty());
    // The three flags select pinned, protected and spam, in that order.
    const int64_t normal = findTopic(false, false, false), pinned = findTopic(true, false, false);
    const int64_t prot = findTopic(false, true, true);
    // Pinned alone hides the link from the owner, while protection does not: a protected topic
    // shows it, and so does one that is both pinned and protected. The refusal for protected
    // topics comes only when the delete is sent, as ProtectedAndPinnedTopicsRefuseDeletion checks.
    struct Case
    {
        const char *who;
        std::string cookie;
        int64_t id;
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
        // The loose count of the link text and the exact count of the whole anchor must agree, so
        // a second link with different markup fails the test. The confirmation script and the
        // token have to appear and vanish together with the link.
        EXPECT_EQ(Count(r->body, ">删除主题</a>"), c.links) << c.who;
        EXPECT_EQ(Count(r->body, "<a href=\"#\" id=\"del\">删除主题</a>"), c.links) << c.who;
        EXPECT_EQ(Count(r->body, "confirm(\"确定要删除这个主题吗？\")"), c.links) << c.who;
        EXPECT_EQ(tokenFrom(r->body).empty(), c.links == 0) << c.who;
    }
}

// Takes two sessions of the same account and one of another, then sends deletes in which cookie
// and token do not belong together. Each row spoils one thing about an otherwise valid request, so
// a refusal points at that one check.
TEST_F(ForumServerTest, RefusedDeletesChangeNothing)
{
    const std::string owner = login("moderator", "practice"), visitor = login("visitor", "visitor");
    const int64_t id = findTopic(false, false, true);
    const std::string ownerToken =
        tokenFrom(cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner))->body);
    // The length is asserted because two rows rely on it: the made-up token is also 32 characters,
    // and the truncated one keeps 31 of them, so it differs from the real token only by its
    // missing last character.
    ASSERT_EQ(ownerToken.size(), 32u);
    // A second login of the same account gets its own token. This is what shows that a token
    // belongs to a session and not to an account.
    const std::string otherOwner = login("moderator", "practice");
    const std::string otherToken =
        tokenFrom(cli_->Get(("/p/" + std::to_string(id)).c_str(), as(otherOwner))->body);
    ASSERT_NE(otherToken, ownerToken);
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
        // With exceptions switched off, invalid JSON gives a discarded value instead of a throw,
        // so the is_object assertion below can report the raw body.
        v = nlohmann::json::parse(r->body, nullptr, false);
        ASSERT_TRUE(v.is_object()) << c.what << ": " << r->body;
        EXPECT_FALSE(v.at("ok").get<bool>()) << c.what;
    }
    // The state is read once after all the attempts, so a deletion caused by any row shows up
    // here, on whichever topic it landed. The refusal counter must equal the 6 rows.
    const nlohmann::json st = state();
    for (const auto &t : st.at("topics"))
        EXPECT_FALSE(t.at("deleted").get<bool>()) << t.at("title").get<std::string>();
    EXPECT_EQ(counter(st, "delete_refused"), static_cast<int64_t>(std::size(cases)));
    EXPECT_EQ(counter(st, "delete_accepted"), 0);
    EXPECT_NE(cli_->Get(kForumPath.c_str())->body.find("href=\"/p/" + std::to_string(id) + "\""),
              std::string::npos);
}

TEST_F(ForumServerTest, CorrectDeleteMarksTopicAndDropsItFromTheList)
{
    const std::string owner = login("moderator", "practice");
    const int64_t id = findTopic(false, false, true);
    const std::string href = "href=\"/p/" + std::to_string(id) + "\"";
    ASSERT_NE(cli_->Get(kForumPath.c_str())->body.find(href), std::string::npos);
    // The token has to be read before the deletion, because afterwards the topic's page answers
    // 404 and offers no delete link.
    const std::string token = tokenFrom(cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner))->body);
    // Taken before the request, so that deleted_ms has a lower bound to be compared with.
    const int64_t before = NowMs();

    auto r = del(id, owner, token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    nlohmann::json v;
    v = nlohmann::json::parse(r->body, nullptr, false);
    ASSERT_TRUE(v.is_object());
    EXPECT_TRUE(v.at("ok").get<bool>());

    const nlohmann::json st = state();
    // The pointer refers into st, so st must stay alive and unchanged while t is used. It also
    // keeps the values of this first snapshot for the comparison at the end of the test.
    const nlohmann::json *t = topic(st, id);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->at("deleted").get<bool>());
    EXPECT_EQ(t->at("deleted_by").get<std::string>(), "moderator");
    EXPECT_GE(t->at("deleted_ms").get<double>(), static_cast<double>(before));
    EXPECT_EQ(counter(st, "delete_accepted"), 1);
    // Counts deleted topics over the whole state, so that removing a neighbour along with the
    // requested topic would fail.
    int deleted = 0;
    for (const auto &x : st.at("topics"))
        deleted += x.at("deleted").get<bool>();
    EXPECT_EQ(deleted, 1);

    EXPECT_EQ(cli_->Get(kForumPath.c_str())->body.find(href), std::string::npos);
    auto page = cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner));
    EXPECT_EQ(page->status, 404);
    EXPECT_NE(page->body.find("该主题已被删除"), std::string::npos);
    // The notice checked above does not contain this link text, since its characters come in
    // another order, so both expectations can hold on one page.
    EXPECT_EQ(page->body.find("删除主题"), std::string::npos);

    // Deleting again is refused; the first deletion's record stays.
    auto again = del(id, owner, token);
    EXPECT_EQ(again->status, 404);
    // The temporary state lives until the end of the full expression, which makes using the
    // returned pointer here valid. t still holds the time of the first deletion.
    EXPECT_EQ(topic(state(), id)->at("deleted_ms").get<double>(), t->at("deleted_ms").get<double>());
}

TEST_F(ForumServerTest, FormSubmitDeleteRedirectsToTheForum)
{
    const std::string owner = login("moderator", "practice");
    const int64_t id = post("普通的帖子");
    const std::string token = tokenFrom(cli_->Get(("/p/" + std::to_string(id)).c_str(), as(owner))->body);
    httplib::Headers h = as(owner);
    // The Accept header is what sets this request apart as a browser's form submit: it is answered
    // with a redirect, whereas the deletes sent through del get a JSON body. Status 303 makes a
    // browser load the target with GET.
    h.emplace("Accept", "text/html,application/xhtml+xml");
    auto r =
        cli_->Post(("/p/" + std::to_string(id) + "/delete").c_str(), h, httplib::Params{{"token", token}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    EXPECT_EQ(r->get_header_value("Location"), kForumLocation);
    EXPECT_TRUE(topic(state(), id)->at("deleted").get<bool>());
}

// The owner's session and token are valid throughout, so each refusal comes from the topic itself,
// and the error text tells which reason applied.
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
    // One token serves all the rows because it belongs to the session, not to a topic. It is read
    // from a protected topic's page, which shows the owner the delete link; a page that is only
    // pinned would yield none.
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
        EXPECT_EQ(v.at("error").get<std::string>(), c.error) << c.what;
    }
    const nlohmann::json st = state();
    for (const auto &t : st.at("topics"))
        EXPECT_FALSE(t.at("deleted").get<bool>());
    // All 5 rows count as refused, including the id that matches no topic.
    EXPECT_EQ(counter(st, "delete_refused"), static_cast<int64_t>(std::size(cases)));
    EXPECT_NE(cli_->Get(kForumPath.c_str())->body.find("href=\"/p/" + std::to_string(cases[0].id) + "\""),
              std::string::npos);
}

} // namespace
