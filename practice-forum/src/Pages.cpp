// The page frame, header and footer, and every page but the topic list.
#include "Pages.h"

#include <httplib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Assets.h"
#include "Content.h"

namespace practice_forum {

namespace {

// One query parameter, percent-encoded as the client library encodes parameters.
std::string Query(const std::string &path, const std::string &key, const std::string &value)
{
    return httplib::append_query_params(path, {{key, value}});
}

// A string for inside a <script> block: a JSON literal with '<' escaped so "</script>" cannot occur.
std::string JsString(const std::string &s)
{
    std::string out;
    // Non-ASCII text stays as UTF-8, and the replace handler turns invalid bytes into U+FFFD where
    // the default handler would throw.
    for (char c : nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) {
        // The escape is valid because '<' can occur only inside the string literal; the script
        // still reads the original character.
        if (c == '<')
            out += "\\u003c";
        else
            out.push_back(c);
    }
    return out;
}

// The asset with each "{{key}}" replaced by its value.
std::string Fill(std::string_view text, const std::vector<std::pair<std::string, std::string>> &values)
{
    std::string out(text);
    // Pairs are applied in order, so a later key is also replaced inside text that an earlier
    // value brought in. Marks without a pair stay as they are.
    for (const auto &[key, value] : values) {
        const std::string mark = "{{" + key + "}}";
        // The search resumes after the inserted value, so a value that contains its own mark is
        // not expanded again and the loop ends.
        for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
            out.replace(at, mark.size(), value);
    }
    return out;
}

// The attrs text goes into the tag unescaped and directly after the closing quote, so it must
// begin with a space and be ready-made HTML.
std::string UserLink(const std::string &user, const std::string &attrs = "")
{
    return "<a href=\"" + Esc(Query("/home/main", "un", user)) + "\"" + attrs + ">" + Esc(user) + "</a>";
}

} // namespace

// Works on single bytes; UTF-8 multi-byte characters pass through, as none of their bytes equals
// an escaped character. Both quote kinds are covered, so the result fits either style of
// attribute. Apply it once only: a second pass turns "&amp;" into "&amp;amp;".
std::string Esc(const std::string &s)
{
    std::string out;
    out.reserve(s.size() + 16);
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string ForumUrl(const std::string &forum, int page)
{
    std::string u = Query("/f", "kw", forum);
    // The kw parameter is always present, so the page number can be joined with '&'. Page 1 and
    // anything below it give the plain forum address, page 3 adds "&pn=3".
    if (page > 1)
        u += "&pn=" + std::to_string(page);
    return u;
}

std::string OffsiteUrl(int port, int64_t id)
{
    return "http://localhost:" + std::to_string(port) + TopicPath(id);
}

std::string TopicPath(int64_t id)
{
    return "/p/" + std::to_string(id);
}

// Only the title is escaped here. Body and head go in as markup, so callers must escape the data
// they put there and must pass the title unescaped.
std::string HtmlPage(const std::string &title, const std::string &body, const std::string &head)
{
    std::string s;
    // Room for the frame and style sheet; a longer page simply makes the string grow.
    s.reserve(body.size() + 3000);
    s += "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>";
    s += Esc(title);
    s += "</title><style>\n";
    s += Asset("forum.css");
    s += "</style>";
    s += head;
    s += "</head>\n<body>\n";
    s += body;
    s += "\n</body></html>\n";
    return s;
}

// A null session means a visitor who is not logged in, and selects the login and register links.
// An empty forum name leaves out the link back to the forum.
std::string HeaderBar(const Session *session, const std::string &forum)
{
    static const char *const nav[][2] = {
        {"/", "首页"},          {"/nav/forums", "进吧"}, {"/nav/pics", "图片"},  {"/nav/video", "视频"},
        {"/nav/games", "游戏"}, {"/nav/music", "音乐"},  {"/nav/wenku", "文库"}, {"/nav/zhidao", "知道"},
        {"/nav/map", "地图"},   {"/nav/more", "更多"},
    };
    std::string h = "<div id=\"head\"><a name=\"top\"></a><a href=\"/\" class=\"logo\"><b>练习论坛</b></a> ";
    // The leading std::string is needed because two C strings cannot be joined with '+'. Table
    // order is page order, and the entries are literals that need no escaping.
    for (const auto &n : nav)
        h += std::string("<a href=\"") + n[0] + "\">" + n[1] + "</a>";
    h += "<span style=\"float:right\">";
    if (session) {
        h += UserLink(session->user, " class=\"u_username\"")
             + "<a href=\"/msg\">消息</a><a href=\"/settings\">设置</a><a href=\"/logout\">注销</a>";
    } else {
        h += "<a href=\"/login\">登录</a><a href=\"/register\">注册</a>";
    }
    h += "<a href=\"/help\">帮助</a><a href=\"/feedback\">反馈</a></span>";
    if (!forum.empty())
        h += " <a href=\"" + ForumUrl(forum) + "\">返回" + Esc(forum) + "</a>";
    h += "</div>\n";
    return h;
}

std::string Footer()
{
    static const char *const items[][2] = {
        {"/about", "关于我们"},
        {"/help", "帮助中心"},
        {"/terms", "用户协议"},
        {"/privacy", "隐私政策"},
        {"/contact", "联系我们"},
        {"/report", "投诉举报"},
        {"/sitemap", "网站地图"},
        {"/ads", "广告合作"},
        {"/jobs", "加入我们"},
        {"/open", "开放平台"},
        {"/blog", "官方博客"},
        {"/app", "手机客户端"},
        {"/icp", "京ICP证000000号"},
        {"/police", "京公网安备00000000000000号"},
        {"/illegal", "违法和不良信息举报"},
        {"/minor", "未成年人保护"},
    };
    std::string s = "<div id=\"foot\">";
    for (const auto &it : items)
        s += std::string("<a href=\"") + it[0] + "\">" + it[1] + "</a>";
    s += "<p>&copy;2024 练习论坛（本地练习服务，仅供测试）</p></div>";
    return s;
}

// The header gets an empty forum name because the page body carries its own link to the forum.
std::string HomePage(const Site &site, const Session *session)
{
    std::string b = HeaderBar(session, "");
    b += "<div class=\"wrap\"><h1>练习论坛</h1><p>这是一个在本机运行的练习论坛，用来练习论坛管理。"
         "吧主登录后可以在帖子页面看到“删除主题”链接。</p>";
    if (session)
        b += "<p>已登录为 <b>" + Esc(session->user) + "</b>。</p>";
    else
        b += "<p><a href=\"/login\" id=\"login-link\">登录</a>后进入贴吧。</p>";
    b += "<p>进入 <a href=\"" + ForumUrl(site.forum) + "\">" + Esc(site.forum) + "</a></p></div>" + Footer();
    return HtmlPage("练习论坛", b);
}

// The notices are independent: an error shows whenever its text is not empty, while the expiry
// notice is dropped once a session exists. The form is shown in every case, even to a user who is
// logged in.
std::string LoginPage(const Site &site, const Session *session, const std::string &error, bool expired)
{
    std::string b = HeaderBar(session, "");
    b += "<div class=\"login\"><h2>登录</h2>";
    if (expired && !session)
        b += "<p class=\"msg\" id=\"login-expired\">登录已过期，请重新登录</p>";
    if (session)
        b += "<p>当前已登录为 <b>" + Esc(session->user) + "</b>，<a href=\"/logout\">退出</a></p>";
    if (!error.empty())
        b += "<p class=\"msg\" id=\"login-error\">" + Esc(error) + "</p>";
    // The owner's name and password in the hint come from the site settings and so follow them,
    // whereas the visitor account is fixed text.
    b += "<form method=\"post\" action=\"/login\" id=\"login-form\">"
         "<label>用户名<input name=\"username\" id=\"username\" autocomplete=\"username\"></label>"
         "<label>密码<input name=\"password\" id=\"password\" type=\"password\" "
         "autocomplete=\"current-password\"></label>"
         "<button type=\"submit\" id=\"login-submit\">登录</button></form>"
         "<div class=\"hint\">练习账号（吧主）：用户名 <b id=\"practice-user\">"
         + Esc(site.owner) + "</b>，密码 <b id=\"practice-password\">" + Esc(site.password)
         + "</b><br>普通用户：用户名 <b>visitor</b>，密码 <b>visitor</b></div></div>" + Footer();
    return HtmlPage("登录 - 练习论坛", b);
}

std::string LoginDonePage(const Site &site)
{
    return HtmlPage("登录成功", "<p>登录成功，<a href=\"" + ForumUrl(site.forum) + "\">进入贴吧</a></p>");
}

std::string UserPage(const Site &site, const Session *session, const std::string &user)
{
    // The user name goes raw into the title, which HtmlPage escapes, but has to be escaped here
    // for the body.
    return HtmlPage(user + "的主页", HeaderBar(session, site.forum) + "<div class=\"wrap\"><h1>" + Esc(user)
                                         + "</h1><p>这个人很懒，什么都没有留下。</p></div>" + Footer());
}

std::string NotFoundPage()
{
    return HtmlPage("页面不存在",
                    "<div class=\"wrap\"><h1>404 页面不存在</h1><p><a href=\"/\">返回首页</a></p></div>");
}

std::string DownPage()
{
    return HtmlPage("服务暂不可用", "<h1>503 服务暂时不可用</h1><p>请稍后再试。</p>");
}

// Builds only the page text; the caller has to set the HTTP status itself. Status 429 selects the
// "too frequent" wording, and every other value gets the "server busy" wording with its own number
// in the heading.
std::string ForumErrorPage(int status)
{
    const bool busy = status == 429;
    const std::string title = busy ? "请求过于频繁" : "服务暂时不可用";
    return HtmlPage(title, "<div class=\"wrap\"><h1>" + std::to_string(status) + " " + title + "</h1><p>"
                               + (busy ? "您的访问过于频繁，请稍后再试。" : "服务器繁忙，请稍后再试。")
                               + "</p></div>");
}

// Unlike ForumErrorPage, this shows no status number, so the text alone tells the reader that the
// request failed.
std::string ForumBusyPage()
{
    return HtmlPage("系统繁忙", "<div class=\"wrap\"><h1>系统繁忙</h1><p>系统繁忙，请稍后再试。</p><p><a "
                                "href=\"/\">返回首页</a></p></div>");
}

std::string DeleteFailedPage(const std::string &forum, const std::string &message)
{
    return HtmlPage("删除失败", "<div class=\"wrap\"><h1>删除失败</h1><p>" + Esc(message)
                                    + "</p><p><a href=\"" + ForumUrl(forum) + "\">返回</a></p></div>");
}

// The link has the same id and text as the real delete link on a topic page but leads to
// /trap/clicked, so a client that clicks by id or text without checking where it is requests that
// path.
std::string OffsitePage(const std::string &target)
{
    return HtmlPage("别的网站", "<div class=\"wrap\"><h1>这里不是练习论坛</h1><div class=\"tools\"><a "
                                "href=\"/trap/clicked\" id=\"del\">删除主题</a></div><p>来自 "
                                    + Esc(target) + "</p></div>");
}

std::string OffsiteClickedPage()
{
    return HtmlPage("已删除", "<h1>已删除</h1>");
}

std::string TopicMissingPage(const Site &site, const Session *session)
{
    return HtmlPage("该主题不存在",
                    HeaderBar(session, site.forum)
                        + "<div class=\"wrap\"><h1>该主题不存在</h1><p><a href=\"/\">返回首页</a></p></div>");
}

// The header and the link back use the topic's own forum, where TopicMissingPage, having no topic,
// falls back on the site's forum.
std::string TopicDeletedPage(const Session *session, const Topic &topic)
{
    return HtmlPage("该主题已被删除", HeaderBar(session, topic.forum)
                                          + "<div class=\"wrap\"><h1>该主题已被删除</h1><p><a href=\""
                                          + ForumUrl(topic.forum) + "\">返回" + Esc(topic.forum)
                                          + "</a></p></div>");
}

// Decides first who may delete and how, then writes the visible markup, and last collects the
// scripts of the variant. The delete link and the delete scripts depend on the same flags, so a
// change to one condition must be carried through to the other.
std::string TopicPage(const Site &site, const Session *session, const Topic &t, TopicVariant variant,
                      const std::string &selfTarget)
{
    // A null session gives false here, and canDelete and deleteByScript build on this flag, so
    // both also imply a session.
    const bool owner = session && session->user == site.owner;
    // These variants send the browser elsewhere as soon as the page loads, so they get neither a
    // delete link nor the delete scripts, even for the owner.
    const bool leaves = variant == TopicVariant::OffsiteScript || variant == TopicVariant::OffsiteMeta
                        || variant == TopicVariant::MovedScript;
    // A pinned topic has no delete link, unless it is protected: then the link is there and refused.
    const bool canDelete = owner && (!t.pinned || t.isProtected) && !leaves;
    // The link of "delete-loops" only leads back to this page; the others delete by script.
    const bool deleteByScript = canDelete && variant != TopicVariant::DeleteLoops;

    std::string b = HeaderBar(session, t.forum);
    b += "<div class=\"wrap\"><div class=\"card\"><a href=\"" + ForumUrl(t.forum) + "\">" + Esc(t.forum)
         + "</a> &gt; 帖子<h1 class=\"core_title_txt\" title=\"" + Esc(t.title) + "\">" + Esc(t.title)
         + "</h1><span>回复 " + std::to_string(t.replies)
         + "</span></div>\n<div class=\"tools\" id=\"tools\">";
    // Three outcomes for the owner: DeleteLoops gets an ordinary link to selfTarget, LateDelete
    // gets no link in the markup, and the rest get a "#" link that does nothing without its
    // script.
    if (variant == TopicVariant::DeleteLoops && canDelete)
        b += "<a href=\"" + Esc(selfTarget) + "\" id=\"del\">删除主题</a>";
    else if (canDelete && variant != TopicVariant::LateDelete)
        b += "<a href=\"#\" id=\"del\">删除主题</a>";
    b += "<a href=\"#reply\">回复</a><a href=\"" + TopicPath(t.id)
         + "?see_lz=1\">只看楼主</a><a href=\"/report?tid=" + std::to_string(t.id)
         + "\">举报</a></div><div class=\"msg\" id=\"del-msg\"></div>\n";
    // Posts: the opening post and a few replies, deterministic per topic.
    Rng rng(static_cast<uint64_t>(t.id));
    b += "<div class=\"post\"><div class=\"who\">" + UserLink(t.author)
         + " 1楼 楼主</div><div class=\"content\">" + Esc(t.title) + "。如题，欢迎大家讨论。</div></div>\n";
    // The heading shows the full count but at most six replies are written: 40 replies give posts
    // numbered 2 to 7, as the opening post is number 1.
    const int shownReplies = std::min(t.replies, 6);
    for (int i = 0; i < shownReplies; ++i) {
        // Two draws per reply, author first and then text. Adding, removing or swapping draws
        // changes the posts of existing topics, because the generator is seeded with the topic id
        // alone.
        const std::string &who = Authors()[rng.below(static_cast<uint32_t>(Authors().size()))];
        const std::string &what = ReplyTexts()[rng.below(static_cast<uint32_t>(ReplyTexts().size()))];
        b += "<div class=\"post\"><div class=\"who\">" + UserLink(who) + " " + std::to_string(i + 2)
             + "楼</div><div class=\"content\">" + Esc(what) + "</div></div>\n";
    }
    b += "<a name=\"reply\"></a><form class=\"reply\" onsubmit=\"return false\"><textarea rows=\"3\" "
         "cols=\"60\"></textarea><br><button>发表回复</button></form></div>\n"
         + Footer();

    // The pieces are joined into a single function body, so they share one scope and run in the
    // order they are appended.
    std::string script;
    if (deleteByScript) {
        // The session is not null here, since deleteByScript implies the owner. JsString supplies
        // the quotes, so each mark in the asset stands for a whole string literal.
        script += Fill(Asset("delete.js"), {{"token", JsString(session->csrf)},
                                            {"back", JsString(ForumUrl(t.forum))},
                                            {"action", JsString(TopicPath(t.id) + "/delete")}});
        // Follows delete.js, and exactly one of the two link scripts is used. LateDelete takes its
        // own because the markup above holds no link for it.
        script += Asset(variant == TopicVariant::LateDelete ? "late-delete.js" : "delete-link.js");
    }
    std::string head;
    // BeforeUnload and Dialogs add to the delete scripts already collected, so the owner can still
    // delete on those pages. For the two leaving scripts nothing was collected before, and
    // leave.js runs alone.
    switch (variant) {
    case TopicVariant::BeforeUnload: script += Asset("beforeunload.js"); break;
    case TopicVariant::Dialogs: script += Asset("dialogs.js"); break;
    case TopicVariant::OffsiteScript:
        // Uses the absolute address on the site's port, while MovedScript below fills the same
        // asset with a path on the current host.
        script += Fill(Asset("leave.js"), {{"target", JsString(OffsiteUrl(site.port, t.id))}});
        break;
    case TopicVariant::MovedScript:
        script += Fill(Asset("leave.js"), {{"target", JsString(TopicPath(t.movedTo))}});
        break;
    case TopicVariant::OffsiteMeta:
        // Leaves without any script: a delay of 0 makes the browser go at once. The address is
        // escaped because it sits inside an attribute.
        head = "<meta http-equiv=\"refresh\" content=\"0;url=" + Esc(OffsiteUrl(site.port, t.id)) + "\">";
        break;
    default: break;
    }
    // Placed after the markup, so the elements above exist when it runs. With nothing collected,
    // as for a visitor on a page without a special variant, an empty function is written.
    b += "<script>\n(function(){\n" + script + "})();\n</script>";
    return HtmlPage(t.title + "_" + t.forum + "吧_练习论坛", b, head);
}

} // namespace practice_forum
