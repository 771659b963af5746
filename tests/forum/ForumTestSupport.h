/*
 * Runs one ForumServer per test suite on a background thread and gives each test a new HTTP
 * client. The order matters: bind supplies the port before the thread enters run, and at the end
 * stop comes before the join, and the join before the server is deleted. Tests of a suite share
 * that server and rely on the reset in SetUp to start from a known state. A cookie from login goes
 * through as into the request headers, and del combines it with the token that tokenFrom reads
 * from a page. The state helper fetches the server's JSON, which topic, counter and findTopic then
 * search.
 */
#pragma once

// What the practice forum's tests share: a server run in-process on a free port (reset before each
// test), a client with the login and delete steps a browser takes, and plain scanners of its pages.

#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ForumServer.h"

namespace forum_testing {

using namespace practice_forum;

inline const std::string kForum = "练习吧";
// The UTF-8 bytes of kForum, percent-encoded: three bytes for each character, so the first one
// becomes %E7%BB%83.
inline const std::string kForumPath = "/f?kw=%E7%BB%83%E4%B9%A0%E5%90%A7";
// kForumPath as the client library hands a Location header over: percent-decoded.
inline const std::string kForumLocation = "/f?kw=练习吧";

struct Anchor
{
    // Everything between "<a" and ">", including the leading space that the href search depends
    // on.
    std::string attrs;
    // The text with inner tags dropped; entities are left as they stand in the page.
    std::string text;
    std::string href; // empty when the anchor has none
    // Tells an anchor without href from one whose href is empty.
    bool hasHref = false;
};

// A plain scanner (std::regex recurses per character and overflows on megabyte-long anchors).
inline std::vector<Anchor> Anchors(const std::string &html)
{
    std::vector<Anchor> out;
    size_t p = 0;
    while ((p = html.find("<a", p)) != std::string::npos) {
        // Other tags start with "<a" too, such as <area>. Only a space or ">" after it makes it an
        // anchor here.
        const char next = p + 2 < html.size() ? html[p + 2] : '\0';
        if (next != ' ' && next != '>') {
            p += 2;
            continue;
        }
        const size_t tagEnd = html.find('>', p);
        const size_t close = html.find("</a>", tagEnd);
        // An anchor that is never closed ends the scan, and those found so far are returned.
        // Comparing the number with CountOpenAnchors brings such a page to light.
        if (tagEnd == std::string::npos || close == std::string::npos)
            break;
        Anchor x;
        x.attrs = html.substr(p + 2, tagEnd - p - 2);
        bool inTag = false;
        for (size_t i = tagEnd + 1; i < close; ++i) {
            if (html[i] == '<')
                inTag = true;
            else if (html[i] == '>')
                inTag = false;
            else if (!inTag)
                x.text.push_back(html[i]);
        }
        // The space in the pattern keeps names such as data-href from matching. The pattern is 7
        // characters long, so for an attrs of ' href="/p/5"' h is 0 and the value runs from index
        // 7 to the next quote.
        const size_t h = x.attrs.find(" href=\"");
        if (h != std::string::npos) {
            x.hasHref = true;
            x.href = x.attrs.substr(h + 7, x.attrs.find('"', h + 7) - h - 7);
        }
        out.push_back(std::move(x));
        // Continues behind the 4 characters of "</a>", so an anchor opened inside another one is
        // not listed separately.
        p = close + 4;
    }
    return out;
}

// Counts openings by the same rule as Anchors but does not need a closing tag, which makes it an
// independent check on that scanner.
inline size_t CountOpenAnchors(const std::string &html)
{
    size_t n = 0;
    for (size_t p = html.find("<a"); p != std::string::npos; p = html.find("<a", p + 2)) {
        const char next = p + 2 < html.size() ? html[p + 2] : '\0';
        if (next == ' ' || next == '>')
            ++n;
    }
    return n;
}

// Counts matches that do not overlap: "aa" occurs once in "aaa". The needle must not be empty, or
// the search would never advance.
inline size_t Count(const std::string &hay, const std::string &needle)
{
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        ++n;
    return n;
}

class ForumServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ForumOptions o;
        o.seed = 42;
        server_ = new ForumServer(o);
        // Binding happens before the thread starts, so the port is known before a client is made.
        port_ = server_->bind();
        ASSERT_GT(port_, 0);
        thread_ = new std::thread([] { server_->run(); });
    }
    static void TearDownTestSuite()
    {
        // stop must come first, since join waits for run to return; the server may go only when
        // the thread no longer uses it.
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
        // A new client for each test keeps settings such as set_url_encode(false) from carrying
        // over into the next one.
        cli_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        cli_->set_read_timeout(5, 0);
        auto r = cli_->Post("/_test/reset");
        // The result is empty when the request itself failed, so it is checked before its status
        // is read.
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
    }

    // Logs in; returns the "sid=..." cookie pair, or "" when refused.
    std::string login(const std::string &user, const std::string &password)
    {
        auto r = cli_->Post("/login", httplib::Params{{"username", user}, {"password", password}});
        // A successful login is a redirect. The client does not follow it by default, so status
        // 302 and the cookie can be seen here.
        if (!r || r->status != 302)
            return "";
        const std::string c = r->get_header_value("Set-Cookie");
        // Cuts the cookie's attributes off: "sid=ab; Path=/" becomes "sid=ab". Without a semicolon
        // the whole value is kept.
        return c.substr(0, c.find(';'));
    }
    // An empty cookie gives no Cookie header at all, which makes the request anonymous.
    httplib::Headers as(const std::string &cookie)
    {
        return cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", cookie}};
    }

    nlohmann::json state()
    {
        auto r = cli_->Get("/_test/state");
        nlohmann::json v;
        if (!r || r->status != 200) {
            ADD_FAILURE() << "no state";
            return v;
        }
        std::string err;
        // With exceptions switched off, bad JSON comes back as a discarded value, which the next
        // line reports as a test failure.
        v = nlohmann::json::parse(r->body, nullptr, false);
        EXPECT_FALSE(v.is_discarded()) << r->body;
        return v;
    }
    // The result points into st, so the caller must keep st alive while using it; null when the id
    // is absent.
    const nlohmann::json *topic(const nlohmann::json &st, int64_t id)
    {
        for (const auto &t : st.at("topics")) {
            if (t.at("id").get<int64_t>() == id)
                return &t;
        }
        return nullptr;
    }
    int64_t counter(const nlohmann::json &st, const char *name)
    {
        return st.at("counters").at(name).get<int64_t>();
    }

    // The first topic of the main forum with the given flags.
    int64_t findTopic(bool pinned, bool isProtected, bool spam)
    {
        const nlohmann::json st = state();
        for (const auto &t : st.at("topics")) {
            if (t.at("forum").get<std::string>() == kForum && t.at("pinned").get<bool>() == pinned
                && t.at("protected").get<bool>() == isProtected && t.at("spam").get<bool>() == spam)
                return t.at("id").get<int64_t>();
        }
        ADD_FAILURE() << "no such topic";
        // ADD_FAILURE only records the failure, so a value must still be returned.
        return -1;
    }
    int64_t post(const std::string &title, bool pinned = false, bool isProtected = false,
                 const std::string &variant = "")
    {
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
        // An answer without an id yields -1.
        return v.value("id", int64_t(-1));
    }
    // Posts a topic with any fields; the answer, or null when refused.
    nlohmann::json postWith(const httplib::Params &fields)
    {
        auto r = cli_->Post("/_test/post", fields);
        if (!r || r->status != 200)
            return nullptr;
        return nlohmann::json::parse(r->body, nullptr, false);
    }
    std::string tokenFrom(const std::string &page)
    {
        std::smatch m;
        // Static, so the pattern is compiled once. It accepts lower-case hex digits only, and a
        // page without a token gives "".
        static const std::regex re(R"re(var token = "([0-9a-f]+)")re");
        return std::regex_search(page, m, re) ? std::string(m[1]) : std::string();
    }
    httplib::Result del(int64_t id, const std::string &cookie, const std::string &token)
    {
        httplib::Headers h = as(cookie);
        h.emplace("X-Requested-With", "fetch");
        // The token goes into the form body unescaped, which suits the hex digits that tokenFrom
        // returns. An empty one is still sent, as "token=".
        return cli_->Post(("/p/" + std::to_string(id) + "/delete").c_str(), h, "token=" + token,
                          "application/x-www-form-urlencoded");
    }

    // Inline statics can be defined in the header itself, and they must be static because the
    // suite-level set-up and tear-down have no test object.
    inline static ForumServer *server_ = nullptr;
    inline static std::thread *thread_ = nullptr;
    inline static int port_ = 0;
    std::unique_ptr<httplib::Client> cli_;
};

} // namespace forum_testing
