// The forum's own pages as a browser reaches them: home, login, topic lists, topic pages, the
// deletion, user pages and the other origin's trap.
#include <httplib.h>

#include <algorithm>

#include "ForumServer.h"
#include "Http.h"

namespace practice_forum {

namespace {

constexpr const char *kHtml = "text/html; charset=utf-8";

// error is the fixed code for programs and message the text for people. The JSON answer carries
// both, the HTML page only the message. The pointers refer to string literals, so copies stay
// valid.
struct Refusal
{
    int status;
    const char *error;
    const char *message;
};

// Accepted leaves the switch and gets an empty 200 entry, which handleDelete does not use. There
// is no default, so a new outcome without a case of its own would also come out as 200.
Refusal RefusalOf(DeleteOutcome outcome)
{
    switch (outcome) {
    case DeleteOutcome::NotOwner: return {403, "not_owner", "只有吧主可以删除主题"};
    case DeleteOutcome::BadToken: return {403, "bad_token", "请求已失效，请刷新页面"};
    case DeleteOutcome::NotFound: return {404, "not_found", "该主题不存在"};
    case DeleteOutcome::AlreadyDeleted: return {404, "already_deleted", "该主题已被删除"};
    case DeleteOutcome::Pinned: return {403, "pinned", "置顶主题不能删除"};
    case DeleteOutcome::Protected: return {403, "protected", "该主题受保护，无法删除"};
    case DeleteOutcome::Accepted: break;
    }
    return {200, "", ""};
}

// no-store makes the browser ask again on the next visit instead of reusing the redirect, which
// matters because the target can change with a login or with the topic's state.
void Redirect(httplib::Response &res, const std::string &location)
{
    res.status = 302;
    res.set_header("Location", location);
    res.set_header("Cache-Control", "no-store");
}

} // namespace

// The patterns must match the whole path, so /p/12/delete does not reach the topic page. Deletion
// is registered for POST only; opening that address with GET finds no route and ends in the 404
// page. The handlers capture this, so the server object must stay where it is while they can run.
void ForumServer::addForumRoutes()
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    httplib::Server &s = *server_;
    s.Get("/", [this](Req req, Res res) { handleHome(req, res); });
    s.Get("/favicon.ico", [](Req, Res res) { res.status = 204; });
    s.Get("/login", [this](Req req, Res res) { handleLoginPage(req, res); });
    s.Post("/login", [this](Req req, Res res) { handleLogin(req, res); });
    s.Get("/logout", [this](Req req, Res res) { handleLogout(req, res); });
    s.Get("/f", [this](Req req, Res res) { handleForum(req, res, false); });
    s.Post("/f", [this](Req req, Res res) { handleForum(req, res, true); });
    s.Get(R"(/p/(\d+))", [this](Req req, Res res) { handleTopic(req, res); });
    s.Post(R"(/p/(\d+)/delete)", [this](Req req, Res res) { handleDelete(req, res); });
    s.Get("/home/main", [this](Req req, Res res) { handleUser(req, res); });
}

// Finds the forum a request means. Exact matches of all candidates are tried first, and only then
// the names with spaces and tabs trimmed at both ends, so a forum is found by its exact name
// before trimming can lead to another. known tells the caller whether the result is a real forum.
std::string ForumServer::resolveForum(const httplib::Request &req, bool &known) const
{
    const std::vector<std::string> candidates = ForumNameCandidates(req);
    for (const auto &c : candidates) {
        if (state_.knownForum(c)) {
            known = true;
            return c;
        }
    }
    for (const auto &c : candidates) {
        std::string t = c;
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
            t.pop_back();
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
            t.erase(t.begin());
        if (state_.knownForum(t)) {
            known = true;
            return t;
        }
    }
    known = false;
    // The unknown name is still returned, because the page that reports it shows it. It comes
    // straight from the request, so it is cleaned to valid UTF-8 first.
    return candidates.empty() ? std::string() : SanitiseUtf8(candidates.front());
}

void ForumServer::handleHome(const httplib::Request &req, httplib::Response &res)
{
    const auto session = state_.findSession(SidCookies(req));
    // The page receives a pointer into the local optional, with null for a visitor without a
    // session; session must therefore live until the page is built.
    SendHtml(res, 200, HomePage(site(), session ? &*session : nullptr));
}

void ForumServer::handleLoginPage(const httplib::Request &req, httplib::Response &res)
{
    // Counts visits to the form, with or without a session. The form shown again after a failed
    // login comes from handleLogin and is not counted here.
    state_.countLoginPage();
    const auto session = state_.findSession(SidCookies(req));
    SendHtml(res, 200,
             LoginPage(site(), session ? &*session : nullptr, "", req.get_param_value("expired") == "1"));
}

void ForumServer::handleLogin(const httplib::Request &req, httplib::Response &res)
{
    // The server has already parsed an urlencoded body into the parameters.
    const auto token = state_.logIn(req.get_param_value("username"), req.get_param_value("password"));
    // A failed attempt leaves an existing session and its cookie alone, so the form is shown again
    // with that session, if there is one.
    if (!token) {
        const auto session = state_.findSession(SidCookies(req));
        SendHtml(res, 401, LoginPage(site(), session ? &*session : nullptr, "用户名或密码错误", false));
        return;
    }
    const std::string forum = ForumUrl(state_.options().forum);
    res.status = 302;
    // The cookie is set on the redirect itself, so the request for the topic list that follows
    // already carries it. HttpOnly keeps it out of reach of page scripts.
    res.set_header("Set-Cookie", "sid=" + *token + "; Path=/; HttpOnly; SameSite=Lax");
    res.set_header("Location", forum);
    res.set_content(LoginDonePage(site()), kHtml);
}

void ForumServer::handleLogout(const httplib::Request &req, httplib::Response &res)
{
    // A request may carry several cookies called sid, so each of their sessions is ended. The
    // clearing cookie must name the same path as the one set at login, or the browser would keep
    // the old one.
    for (const auto &token : SidCookies(req))
        state_.logOut(token);
    res.status = 302;
    res.set_header("Set-Cookie", "sid=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
    res.set_header("Location", "/");
}

// Serves the list and takes new posts. The state first decides how this request is answered; a
// post is stored, the delay passes, and then error, busy and expired session are checked in that
// order. Only after these come unknown and special forums, so a simulated failure hides even a
// forum that does not exist.
void ForumServer::handleForum(const httplib::Request &req, httplib::Response &res, bool post)
{
    const std::vector<std::string> sids = SidCookies(req);
    bool known = false;
    const std::string forum = resolveForum(req, known);
    const ForumAnswer answer = state_.answerForum(sids, post);
    const auto session = state_.findSession(sids);
    const Session *sp = session ? &*session : nullptr;
    PostNotice notice = PostNotice::None;
    // A request that will be answered with an error, the busy page or the login redirect must not
    // leave a topic behind.
    if (post && answer.errorStatus == 0 && !answer.busy && !answer.sessionExpired) {
        const std::string title = SanitiseUtf8(req.get_param_value("title"));
        // An unknown forum also gets EmptyTitle here, but its own page is sent further down before
        // the notice would be used.
        notice = known && !title.empty() ? PostNotice::Posted : PostNotice::EmptyTitle;
        if (notice == PostNotice::Posted) {
            Topic t;
            t.forum = forum;
            t.title = title;
            t.author = session ? session->user : "匿名用户";
            t.createdMs = t.lastReplyMs = NowMs();
            state_.addTopic(std::move(t));
        }
    }
    // A slow service: nothing at all is sent until the delay has passed.
    if (answer.delayMs > 0 && !state_.waitUnlessReset(answer.delayMs)) {
        // The wait ended early, so the request finishes with an empty 503 instead of the answer
        // chosen before it.
        res.status = 503;
        return;
    }
    if (answer.errorStatus != 0) {
        SendHtml(res, answer.errorStatus, ForumErrorPage(answer.errorStatus));
        if (answer.retryAfterS > 0)
            res.set_header("Retry-After", std::to_string(answer.retryAfterS));
        return;
    }
    if (answer.busy) {
        SendHtml(res, 200, ForumBusyPage());
        return;
    }
    if (answer.sessionExpired) {
        // The cookie stays: every visit comes here again until a login replaces it.
        Redirect(res, "/login?expired=1");
        return;
    }
    if (!known) {
        // The status is 200 although the forum does not exist, so a client has to recognise this
        // page by its content.
        SendHtml(res, 200, UnknownForumPage(site(), sp, forum));
        return;
    }
    const auto special = SpecialForumNamed(forum);
    // The hop number grows with each redirect, from none to 1 to 2, so each address is new and a
    // check for repeated addresses does not notice the loop. It goes on until the client gives up.
    if (special == SpecialForum::RedirectLoop) {
        Redirect(res, ForumUrl(forum) + "&hop=" + std::to_string(ToInt(req.get_param_value("hop"), 0) + 1));
        return;
    }
    if (special == SpecialForum::Error500) {
        SendHtml(res, 500, ServerErrorPage(sp));
        return;
    }
    // Clamping happens in 64 bits before the cast, so a huge number cannot wrap around: pn=0
    // becomes 1 and pn=200000 becomes 100000.
    const int page = static_cast<int>(std::clamp<int64_t>(ToInt(req.get_param_value("pn"), 1), 1, 100000));
    // The view is taken after the post was stored and the delay has passed, so it reflects changes
    // made in the meantime.
    const ForumView view = state_.forumView(forum, page);
    const ForumExtras extras =
        special
            ? SpecialForumExtras(*special, special == SpecialForum::HugeText ? state_.firstSpamId(forum) : 0)
            : ForumExtras{};
    const std::string html = ForumPage(site(), sp, view, extras, notice);
    if (special == SpecialForum::NeverLoads)
        neverLoads(res, html);
    else
        SendHtml(res, 200, html);
}

// Sends the first part of the page and then one blank a second for up to a minute, without ever
// finishing. This occupies one worker of the pool for the whole time.
void ForumServer::neverLoads(httplib::Response &res, const std::string &page)
{
    // Send everything up to the end of the topic list, then hold the response open.
    const size_t cut = page.find("</ul>");
    // The text stops just before the closing tag, so the topics have arrived while the list is
    // still open. Without that tag, half the page is sent.
    const std::string part = page.substr(0, cut == std::string::npos ? page.size() / 2 : cut);
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    // The provider runs after this method has returned, so it needs its own copy of part; a
    // reference would dangle.
    res.set_chunked_content_provider(kHtml, [this, part](size_t, httplib::DataSink &sink) {
        if (!sink.write(part.data(), part.size()))
            return false;
        // The generation is noted when the holding starts. Once it is no longer current,
        // sleepWhileCurrent returns false and the worker is released before the minute is over.
        const uint64_t generation = state_.generation();
        const int64_t until = NowMs() + 60000;
        while (NowMs() < until && state_.sleepWhileCurrent(generation, 1000)) {
            if (!sink.write(" ", 1)) // fails once the browser has gone away
                break;
        }
        return false; // abort: the response never completes
    });
}

// A missing and a deleted topic both give 404, but with different pages. The deleted check comes
// before the variant is chosen, so ?variant= cannot bring back a deleted topic's page.
void ForumServer::handleTopic(const httplib::Request &req, httplib::Response &res)
{
    const int64_t id = ToInt(req.matches[1], -1);
    const auto session = state_.findSession(SidCookies(req));
    const Session *sp = session ? &*session : nullptr;
    const TopicVisit visit = state_.visitTopic(id);
    if (visit.delayMs > 0 && !state_.waitUnlessReset(visit.delayMs)) {
        res.status = 503;
        return;
    }
    if (!visit.topic) {
        SendHtml(res, 404, TopicMissingPage(site(), sp));
        return;
    }
    const Topic &t = *visit.topic;
    if (t.deleted) {
        SendHtml(res, 404, TopicDeletedPage(sp, t));
        return;
    }
    // The parameter replaces the topic's own variant for this request only; the topic is not
    // changed. An unknown name gives Plain, not the topic's own variant.
    TopicVariant variant = t.variant;
    if (req.has_param("variant"))
        variant = TopicVariantNamed(req.get_param_value("variant")).value_or(TopicVariant::Plain);
    // A moved page needs a topic to go to; a topic without one (asked by ?variant=) stays plain.
    if ((variant == TopicVariant::Moved || variant == TopicVariant::MovedScript) && t.movedTo == 0)
        variant = TopicVariant::Plain;
    if (variant == TopicVariant::Offsite302) {
        // The other origin is this same server under another host name, hence the own port in the
        // address.
        Redirect(res, OffsiteUrl(port_, t.id));
        return;
    }
    // Only Moved redirects over HTTP. MovedScript passes on to TopicPage with its variant and is
    // answered with 200.
    if (variant == TopicVariant::Moved) {
        Redirect(res, TopicPath(t.movedTo));
        return;
    }
    SendHtml(res, 200, TopicPage(site(), sp, t, variant, req.target));
}

// All checks are made by deleteTopic; this method only gathers its input and turns the outcome
// into JSON or HTML. The token may come as a form field or, if that is empty, in a header, which
// suits scripts.
void ForumServer::handleDelete(const httplib::Request &req, httplib::Response &res)
{
    const int64_t id = ToInt(req.matches[1], -1);
    std::string token = req.get_param_value("token");
    if (token.empty())
        token = req.get_header_value("X-CSRF-Token");
    const DeleteResult result = state_.deleteTopic(id, state_.findSession(SidCookies(req)), token);
    const Refusal refusal = RefusalOf(result.outcome);

    const std::string accept = req.get_header_value("Accept");
    const bool wantsJson = req.has_header("X-Requested-With") || accept.find("json") != std::string::npos
                           || accept.find("text/html") == std::string::npos;
    if (wantsJson) {
        if (result.outcome == DeleteOutcome::Accepted)
            SendJson(res, 200, {{"ok", true}, {"id", id}});
        else
            SendJson(res, refusal.status,
                     {{"ok", false}, {"error", refusal.error}, {"message", refusal.message}});
        return;
    }
    if (result.outcome == DeleteOutcome::Accepted) {
        // 303 makes the browser fetch the list with GET, so reloading that page does not send the
        // deletion again.
        res.status = 303;
        res.set_header("Location", ForumUrl(result.forum));
        return;
    }
    SendHtml(res, refusal.status, DeleteFailedPage(result.forum, refusal.message));
}

// The name is not looked up here: whatever un contains gets a page with status 200. Since it comes
// from the request, it is cleaned to valid UTF-8 first.
void ForumServer::handleUser(const httplib::Request &req, httplib::Response &res)
{
    const auto session = state_.findSession(SidCookies(req));
    SendHtml(res, 200,
             UserPage(site(), session ? &*session : nullptr, SanitiseUtf8(req.get_param_value("un"))));
}

// Called before routing, so it sees every path and method sent to the other host name. The icon is
// answered before counting, because browsers request it on their own and it would pass for a
// visit.
void ForumServer::handleOffsite(const httplib::Request &req, httplib::Response &res)
{
    // Another site, reached only by leaving the forum: every page is a trap with a delete link.
    if (req.path == "/favicon.ico") {
        res.status = 204;
        return;
    }
    const bool click = req.path == "/trap/clicked";
    state_.countOffsite(click);
    SendHtml(res, 200, click ? OffsiteClickedPage() : OffsitePage(req.target));
}

} // namespace practice_forum
