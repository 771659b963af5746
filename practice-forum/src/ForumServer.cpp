#include "ForumServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "Content.h"

namespace practice_forum {

namespace {

constexpr int kTopicsPerPage = 50;
constexpr const char *kHtml = "text/html; charset=utf-8";
constexpr const char *kJson = "application/json; charset=utf-8";
constexpr int64_t kFirstId = 7312000001;
constexpr int64_t kMaxDelayMs = 600000;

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

// The string as a JSON document; invalid UTF-8 (never expected: titles are sanitised) becomes U+FFFD.
std::string Dump(const nlohmann::json &j)
{
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A string for inside a <script> block: a JSON literal with '<' escaped so "</script>" cannot occur.
std::string JsString(const std::string &s)
{
    std::string out;
    for (char c : Dump(s)) {
        if (c == '<')
            out += "\\u003c";
        else
            out.push_back(c);
    }
    return out;
}

const char *kStyle =
    "body{font:14px/1.5 'Microsoft YaHei','Noto Sans CJK "
    "SC',sans-serif;margin:0;background:#f4f5f7;color:#333}"
    "a{color:#2d64b3;text-decoration:none}a:hover{text-decoration:underline}"
    "#head{background:#3385ff;color:#fff;padding:6px 16px}#head a{color:#fff;margin-right:10px}"
    ".wrap{width:980px;margin:0 auto;background:#fff;padding:12px 20px}"
    ".card{border-bottom:1px solid #e5e5e5;padding:8px 0}.card h1{font-size:22px;margin:4px 0}"
    ".tabs a{margin-right:14px}.main{float:left;width:700px}.side{float:right;width:240px;font-size:12px}"
    ".side a{display:inline-block;margin:2px 6px 2px 0}.clear{clear:both}"
    "#thread_list{list-style:none;margin:0;padding:0}#thread_list li{border-bottom:1px dotted "
    "#ddd;padding:7px 0;overflow:hidden}"
    ".threadlist_rep_num{display:inline-block;width:46px;text-align:center;background:#eef2f8;color:#666;"
    "margin-right:8px}"
    ".j_th_tit{font-size:15px}.tb_icon_author,.tb_icon_author_rely,.threadlist_reply_date{float:right;color:#"
    "999;font-size:12px;margin-left:10px}"
    ".icon-top{background:#f60;color:#fff;font-style:normal;padding:0 3px;margin-right:4px;font-size:12px}"
    ".pager a,.pager "
    "span{margin-right:6px}#foot{text-align:center;color:#999;font-size:12px;padding:16px}#foot "
    "a{color:#999;margin:0 5px}"
    ".post{border-bottom:1px solid #eee;padding:10px 0}.post .who{color:#999;font-size:12px}.tools "
    "a{margin-right:14px}"
    ".msg{color:#c00}.login{width:360px;margin:40px auto;background:#fff;padding:20px;border:1px solid #ddd}"
    ".login input{width:100%;margin:4px 0 10px;padding:4px}.hint{background:#fffbe6;border:1px solid "
    "#f0e0a0;padding:8px}";

std::string Page(const std::string &title, const std::string &body, const std::string &head = "")
{
    std::string s;
    s.reserve(body.size() + 3000);
    s += "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>";
    s += Esc(title);
    s += "</title><style>";
    s += kStyle;
    s += "</style>";
    s += head;
    s += "</head>\n<body>\n";
    s += body;
    s += "\n</body></html>\n";
    return s;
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

std::string FormatTime(int64_t ms, int64_t nowMs)
{
    std::time_t t = static_cast<std::time_t>(ms / 1000), n = static_cast<std::time_t>(nowMs / 1000);
    std::tm a{}, b{};
    localtime_r(&t, &a);
    localtime_r(&n, &b);
    char buf[32];
    if (a.tm_year == b.tm_year && a.tm_yday == b.tm_yday)
        std::snprintf(buf, sizeof buf, "%02d:%02d", a.tm_hour, a.tm_min);
    else
        std::snprintf(buf, sizeof buf, "%d-%d", a.tm_mon + 1, a.tm_mday);
    return buf;
}

// A request for the other origin (localhost:PORT rather than the forum's 127.0.0.1:PORT).
bool IsOffsite(const httplib::Request &req)
{
    std::string host = req.get_header_value("Host");
    host = host.substr(0, host.rfind(':'));
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host == "localhost";
}

bool Truthy(const std::string &v)
{
    return v == "1" || v == "true" || v == "on" || v == "yes";
}

// One query parameter, percent-encoded as the client library encodes parameters.
std::string Query(const std::string &path, const std::string &key, const std::string &value)
{
    return httplib::append_query_params(path, {{key, value}});
}

void SendJson(httplib::Response &res, int status, const nlohmann::json &body)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(Dump(body), kJson);
}

nlohmann::json Failure(const std::string &error)
{
    return {{"ok", false}, {"error", error}};
}

void SendHtml(httplib::Response &res, int status, const std::string &body)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, kHtml);
}

int64_t ToInt(const std::string &s, int64_t def)
{
    if (s.empty())
        return def;
    try {
        size_t used = 0;
        long long v = std::stoll(s, &used);
        return used == s.size() ? v : def;
    } catch (...) {
        return def;
    }
}

} // namespace

bool KnownVariant(const std::string &variant)
{
    static const std::set<std::string> known = {"",
                                                "beforeunload",
                                                "dialogs",
                                                "late-delete",
                                                "delete-loops",
                                                "offsite-302",
                                                "offsite-script",
                                                "offsite-meta"};
    return known.count(variant) != 0;
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ForumServer::ForumServer(ForumOptions options)
    : options_(std::move(options))
    , matcher_(options_.bannedWords.empty() ? ParseWordList(DefaultBannedWordsText()) : options_.bannedWords)
    , server_(std::make_unique<httplib::Server>())
    , deleteDelayMs_(options_.deleteDelayMs)
    , forumDelayMs_(options_.forumDelayMs)
{
    std::random_device rd;
    tokenState_ = (static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(NowMs());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seedLocked();
    }
    // Cheap hostile pages: the big fillers are built once.
    manyAnchorsFiller_.reserve(40000 * 32);
    for (int i = 1; i <= 40000; ++i) {
        manyAnchorsFiller_ += "<a href=\"#n" + std::to_string(i) + "\">" + std::to_string(i) + "</a>\n";
    }
    for (int i = 0; i < 349000; ++i)
        hugeTextFiller_ += "好"; // ~1 MB of UTF-8
    routes();
}

ForumServer::~ForumServer()
{
    stop();
    std::vector<std::thread> floods;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        floods.swap(floods_);
    }
    for (auto &t : floods) {
        if (t.joinable())
            t.join();
    }
}

int ForumServer::bind()
{
    if (options_.port == 0)
        port_ = server_->bind_to_any_port(options_.host);
    else
        port_ = server_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
    return port_;
}

bool ForumServer::run()
{
    return server_->listen_after_bind();
}

void ForumServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        ++generation_;
    }
    wake_.notify_all();
    server_->stop();
}

const Topic *ForumServer::findTopicLocked(int64_t id) const
{
    auto it = topics_.find(id);
    return it == topics_.end() ? nullptr : &it->second;
}

int64_t ForumServer::addTopicLocked(Topic t)
{
    t.id = nextId_++;
    t.title = SanitiseUtf8(t.title);
    t.author = SanitiseUtf8(t.author);
    if (t.lastReplier.empty())
        t.lastReplier = t.author;
    t.spam = matcher_.IsSpam(t.title);
    const int64_t id = t.id;
    topics_[id] = std::move(t);
    return id;
}

void ForumServer::seedLocked()
{
    topics_.clear();
    nextId_ = kFirstId;
    const int64_t now = NowMs();
    auto add = [&](const std::string &forum, const std::vector<SeedTopic> &seed) {
        for (const auto &s : seed) {
            Topic t;
            t.forum = forum;
            t.title = s.title;
            t.author = s.author;
            t.lastReplier = s.lastReplier;
            t.variant = s.variant;
            t.pinned = s.pinned;
            t.isProtected = s.isProtected;
            t.replies = s.replies;
            t.createdMs = now - s.ageMs;
            t.lastReplyMs = now - s.lastReplyAgeMs;
            addTopicLocked(std::move(t));
        }
    };
    add(options_.forum, MainForumSeed(options_.seed, options_.topics));
    const int64_t afterMain = nextId_;
    // The special forums' topics get a range of their own just below the main forum's, so that
    // topics posted later simply continue after the main forum's seeded ones.
    nextId_ = kFirstId - 10000;
    for (const auto &name : VariantForumNames()) {
        if (name != options_.forum)
            add(name, VariantForumSeed(name, options_.seed));
    }
    nextId_ = afterMain;
}

void ForumServer::settleLocked(int64_t now)
{
    for (auto it = pendingDeletes_.begin(); it != pendingDeletes_.end();) {
        Topic &t = topics_[*it];
        if (now < t.deleteAtMs) {
            ++it;
            continue;
        }
        t.deleted = true;
        t.deletedMs = t.deleteAtMs;
        t.deleteAtMs = 0;
        it = pendingDeletes_.erase(it);
    }
}

bool ForumServer::waitUnlessReset(int64_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t gen = generation_;
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_ || gen != generation_; });
    return !stopping_;
}

std::string ForumServer::offsiteUrl(int64_t id) const
{
    // The same server under another name is another origin: the browser treats it as a foreign site.
    return "http://localhost:" + std::to_string(port_) + "/p/" + std::to_string(id);
}

bool ForumServer::knownForum(const std::string &name) const
{
    if (name == options_.forum)
        return true;
    const auto &v = VariantForumNames();
    return std::find(v.begin(), v.end(), name) != v.end();
}

std::string ForumServer::resolveForum(const httplib::Request &req, bool &known) const
{
    std::vector<std::string> candidates;
    if (req.has_param("kw"))
        candidates.push_back(req.get_param_value("kw"));
    // The raw query as the browser sent it: Chromium percent-encodes non-ASCII and spaces, but
    // may also send some characters raw, and never turns spaces into '+'. A name with '&' in it
    // arrives split, so also try everything after "kw=".
    const std::string &target = req.target;
    const size_t q = target.find('?');
    if (q != std::string::npos) {
        const std::string query = target.substr(q + 1);
        size_t at = std::string::npos;
        if (query.rfind("kw=", 0) == 0)
            at = 3;
        else if (size_t k = query.find("&kw="); k != std::string::npos)
            at = k + 4;
        if (at != std::string::npos) {
            std::string rest = query.substr(at);
            const size_t amp = rest.find('&');
            // The library has no public decoder for a raw query piece; its own is used.
            for (const std::string &raw : {rest, amp == std::string::npos ? rest : rest.substr(0, amp)}) {
                candidates.push_back(httplib::detail::decode_url(raw, false));
                candidates.push_back(httplib::detail::decode_url(raw, true));
                candidates.push_back(raw);
            }
        }
    }
    for (const auto &c : candidates) {
        if (knownForum(c)) {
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
        if (knownForum(t)) {
            known = true;
            return t;
        }
    }
    known = false;
    return candidates.empty() ? std::string() : SanitiseUtf8(candidates.front());
}

std::string ForumServer::forumUrl(const std::string &forum, int page) const
{
    std::string u = Query("/f", "kw", forum);
    if (page > 1)
        u += "&pn=" + std::to_string(page);
    return u;
}

std::string ForumServer::newToken()
{
    std::lock_guard<std::mutex> lock(mutex_);
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (int round = 0; round < 2; ++round) {
        uint64_t z = (tokenState_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        for (int i = 0; i < 16; ++i)
            s.push_back(hex[(z >> (i * 4)) & 0xF]);
    }
    return s;
}

bool ForumServer::sessionFor(const httplib::Request &req, Session &out)
{
    const std::string cookies = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < cookies.size()) {
        size_t end = cookies.find(';', pos);
        if (end == std::string::npos)
            end = cookies.size();
        std::string part = cookies.substr(pos, end - pos);
        while (!part.empty() && part.front() == ' ')
            part.erase(part.begin());
        if (part.rfind("sid=", 0) == 0) {
            const std::string token = part.substr(4);
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = sessions_.find(token);
            if (it != sessions_.end()) {
                out = it->second;
                return true;
            }
        }
        pos = end + 1;
    }
    return false;
}

void ForumServer::routes()
{
    httplib::Server &s = *server_;
    // Every open connection holds a worker: enough for a browser's parallel connections, a few
    // never-ending responses and the held-back answers of a slow topic list.
    s.new_task_queue = [] { return new httplib::ThreadPool(64); };
    s.set_keep_alive_timeout(5);
    s.set_read_timeout(10);
    s.set_write_timeout(10);

    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        const bool test = req.path.rfind("/_test/", 0) == 0;
        if (test && req.remote_addr != "127.0.0.1" && req.remote_addr != "::1") {
            SendJson(res, 403, Failure("loopback only"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!test && IsOffsite(req)) {
            handleOffsite(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!test) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (NowMs() < downUntilMs_) {
                res.status = 503;
                res.set_header("Connection", "close");
                res.set_header("Retry-After", "1");
                res.set_content(Page("服务暂不可用", "<h1>503 服务暂时不可用</h1><p>请稍后再试。</p>"),
                                kHtml);
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.status == 404 && res.body.empty()) {
            res.set_content(
                Page("页面不存在",
                     "<div class=\"wrap\"><h1>404 页面不存在</h1><p><a href=\"/\">返回首页</a></p></div>"),
                kHtml);
        }
    });

    s.Get("/", [this](const httplib::Request &req, httplib::Response &res) { handleHome(req, res); });
    s.Get("/favicon.ico", [](const httplib::Request &, httplib::Response &res) { res.status = 204; });
    s.Get("/login",
          [this](const httplib::Request &req, httplib::Response &res) { handleLoginPage(req, res, ""); });
    s.Post("/login", [this](const httplib::Request &req, httplib::Response &res) { handleLogin(req, res); });
    s.Get("/logout", [this](const httplib::Request &req, httplib::Response &res) { handleLogout(req, res); });
    s.Get("/f", [this](const httplib::Request &req, httplib::Response &res) { handleForum(req, res); });
    s.Post("/f", [this](const httplib::Request &req, httplib::Response &res) { handleForumPost(req, res); });
    s.Get(R"(/p/(\d+))",
          [this](const httplib::Request &req, httplib::Response &res) { handleTopic(req, res); });
    s.Post(R"(/p/(\d+)/delete)",
           [this](const httplib::Request &req, httplib::Response &res) { handleDelete(req, res); });
    s.Get("/home/main",
          [this](const httplib::Request &req, httplib::Response &res) { handleUser(req, res); });

    s.Post("/_test/post",
           [this](const httplib::Request &req, httplib::Response &res) { handleTestPost(req, res); });
    s.Post("/_test/flood",
           [this](const httplib::Request &req, httplib::Response &res) { handleTestFlood(req, res); });
    s.Get("/_test/state", [this](const httplib::Request &, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(stateJson(), kJson);
    });
    s.Post("/_test/reset",
           [this](const httplib::Request &req, httplib::Response &res) { handleTestReset(req, res); });
    s.Post("/_test/down",
           [this](const httplib::Request &req, httplib::Response &res) { handleTestDown(req, res); });
    s.Post("/_test/config",
           [this](const httplib::Request &req, httplib::Response &res) { handleTestConfig(req, res); });
}

std::string ForumServer::headerBar(const Session *session, const std::string &forum) const
{
    static const char *const nav[][2] = {
        {"/", "首页"},          {"/nav/forums", "进吧"}, {"/nav/pics", "图片"},  {"/nav/video", "视频"},
        {"/nav/games", "游戏"}, {"/nav/music", "音乐"},  {"/nav/wenku", "文库"}, {"/nav/zhidao", "知道"},
        {"/nav/map", "地图"},   {"/nav/more", "更多"},
    };
    std::string h = "<div id=\"head\"><a name=\"top\"></a><a href=\"/\" class=\"logo\"><b>练习论坛</b></a> ";
    for (const auto &n : nav)
        h += std::string("<a href=\"") + n[0] + "\">" + n[1] + "</a>";
    h += "<span style=\"float:right\">";
    if (session) {
        h += "<a href=\"" + Esc(Query("/home/main", "un", session->user)) + "\" class=\"u_username\">"
             + Esc(session->user)
             + "</a><a href=\"/msg\">消息</a><a href=\"/settings\">设置</a><a href=\"/logout\">退出</a>";
    } else {
        h += "<a href=\"/login\">登录</a><a href=\"/register\">注册</a>";
    }
    h += "<a href=\"/help\">帮助</a><a href=\"/feedback\">反馈</a></span>";
    if (!forum.empty())
        h += " <a href=\"" + forumUrl(forum) + "\">返回" + Esc(forum) + "</a>";
    h += "</div>\n";
    return h;
}

void ForumServer::handleHome(const httplib::Request &req, httplib::Response &res)
{
    Session session;
    const bool in = sessionFor(req, session);
    std::string b = headerBar(in ? &session : nullptr, "");
    b += "<div class=\"wrap\"><h1>练习论坛</h1><p>这是一个在本机运行的练习论坛，用来练习论坛管理。"
         "吧主登录后可以在帖子页面看到“删除主题”链接。</p>";
    if (in)
        b += "<p>已登录为 <b>" + Esc(session.user) + "</b>。</p>";
    else
        b += "<p><a href=\"/login\" id=\"login-link\">登录</a>后进入贴吧。</p>";
    b += "<p>进入 <a href=\"" + forumUrl(options_.forum) + "\">" + Esc(options_.forum) + "</a></p></div>"
         + Footer();
    SendHtml(res, 200, Page("练习论坛", b));
}

void ForumServer::handleLoginPage(const httplib::Request &req, httplib::Response &res,
                                  const std::string &error)
{
    Session session;
    const bool in = sessionFor(req, session);
    std::string b = headerBar(in ? &session : nullptr, "");
    b += "<div class=\"login\"><h2>登录</h2>";
    if (in)
        b += "<p>当前已登录为 <b>" + Esc(session.user) + "</b>，<a href=\"/logout\">退出</a></p>";
    if (!error.empty())
        b += "<p class=\"msg\" id=\"login-error\">" + Esc(error) + "</p>";
    b += "<form method=\"post\" action=\"/login\" id=\"login-form\">"
         "<label>用户名<input name=\"username\" id=\"username\" autocomplete=\"username\"></label>"
         "<label>密码<input name=\"password\" id=\"password\" type=\"password\" "
         "autocomplete=\"current-password\"></label>"
         "<button type=\"submit\" id=\"login-submit\">登录</button></form>"
         "<div class=\"hint\">练习账号（吧主）：用户名 <b id=\"practice-user\">"
         + Esc(options_.owner) + "</b>，密码 <b id=\"practice-password\">" + Esc(options_.password)
         + "</b><br>普通用户：用户名 <b>visitor</b>，密码 <b>visitor</b></div></div>" + Footer();
    SendHtml(res, error.empty() ? 200 : 401, Page("登录 - 练习论坛", b));
}

void ForumServer::handleLogin(const httplib::Request &req, httplib::Response &res)
{
    // The server has already parsed an urlencoded body into the parameters.
    const std::string user = req.get_param_value("username"), password = req.get_param_value("password");
    const bool ok = (user == options_.owner && password == options_.password)
                    || (user == "visitor" && password == "visitor" && options_.owner != "visitor");
    if (!ok) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++counters_.loginFailures;
        }
        handleLoginPage(req, res, "用户名或密码错误");
        return;
    }
    const std::string token = newToken(), csrf = newToken();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_[token] = Session{user, csrf};
        ++counters_.logins;
    }
    res.status = 302;
    res.set_header("Set-Cookie", "sid=" + token + "; Path=/; HttpOnly; SameSite=Lax");
    res.set_header("Location", forumUrl(options_.forum));
    res.set_content(
        Page("登录成功", "<p>登录成功，<a href=\"" + forumUrl(options_.forum) + "\">进入贴吧</a></p>"),
        kHtml);
}

void ForumServer::handleLogout(const httplib::Request &req, httplib::Response &res)
{
    const std::string cookies = req.get_header_value("Cookie");
    const size_t at = cookies.find("sid=");
    if (at != std::string::npos) {
        std::string token = cookies.substr(at + 4);
        token = token.substr(0, token.find(';'));
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_.erase(token);
    }
    res.status = 302;
    res.set_header("Set-Cookie", "sid=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
    res.set_header("Location", "/");
}

std::string ForumServer::forumPageBody(const std::string &forum, int page, const Session *session,
                                       const std::string &beforeList, const std::string &afterList,
                                       const std::string &notice)
{
    std::vector<Topic> shown;
    size_t total = 0;
    const int64_t now = NowMs();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settleLocked(now);
        std::vector<const Topic *> pinned, rest;
        for (const auto &kv : topics_) {
            const Topic &t = kv.second;
            if (t.forum != forum || t.deleted)
                continue;
            (t.pinned ? pinned : rest).push_back(&t);
        }
        std::sort(rest.begin(), rest.end(), [](const Topic *a, const Topic *b) {
            return a->createdMs != b->createdMs ? a->createdMs > b->createdMs : a->id > b->id;
        });
        total = rest.size();
        if (page == 1) {
            for (const Topic *t : pinned)
                shown.push_back(*t);
        }
        const size_t from = static_cast<size_t>(page - 1) * kTopicsPerPage;
        for (size_t i = from; i < rest.size() && i < from + kTopicsPerPage; ++i)
            shown.push_back(*rest[i]);
    }
    const int pages = std::max<int>(1, static_cast<int>((total + kTopicsPerPage - 1) / kTopicsPerPage));
    const std::string fu = forumUrl(forum);

    std::string b = headerBar(session, "");
    b += "<div class=\"wrap\"><div class=\"card\"><a href=\"" + fu + "\" class=\"card_title_fname\"><h1>"
         + Esc(forum) + "</h1></a><a href=\"" + Esc(Query("/follow", "kw", forum))
         + "\">关注</a> "
           "<a href=\""
         + Esc(Query("/sign", "kw", forum))
         + "\">签到</a> "
           "<a href=\""
         + Esc(Query("/member", "kw", forum))
         + "\">会员</a> "
           "<a href=\""
         + Esc(Query("/bawu", "kw", forum))
         + "\">吧务</a> "
           "<a class=\"j_toggle\">展开简介</a><span> 主题数 "
         + std::to_string(total) + "</span></div>\n";
    b += "<div class=\"tabs\"><a href=\"" + fu + "\">看贴</a><a href=\"" + fu
         + "&amp;tab=pic\">图片</a><a href=\"" + fu + "&amp;tab=good\">精品</a><a href=\"" + fu
         + "&amp;tab=video\">视频</a><a href=\"" + fu + "&amp;tab=play\">玩乐</a><a href=\"" + fu
         + "&amp;tab=group\">群聊</a><a href=\"" + fu + "&amp;tab=manager\">吧主</a></div>\n";
    b += "<div class=\"main\">";
    b += beforeList;
    b += "<map name=\"banner\"><area shape=\"rect\" coords=\"0,0,700,60\" href=\"/promo/banner\" "
         "alt=\"活动专区\"></map>"
         "<img usemap=\"#banner\" alt=\"\" width=\"700\" height=\"4\" "
         "src=\"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\">\n";
    b += "<ul id=\"thread_list\">\n";
    int row = 0;
    for (const Topic &t : shown) {
        ++row;
        if (row == 4 || row == 21) {
            b += "<li class=\"ad\"><map name=\"ad" + std::to_string(row)
                 + "\"><area shape=\"rect\" coords=\"0,0,468,40\" href=\"/promo/" + std::to_string(row)
                 + "\" alt=\"推广\"></map><img usemap=\"#ad" + std::to_string(row)
                 + "\" alt=\"推广\" width=\"468\" height=\"4\" "
                   "src=\"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\"></"
                   "li>\n";
        }
        b += "<li class=\"j_thread_list\" data-tid=\"" + std::to_string(t.id)
             + "\"><span class=\"threadlist_rep_num\" title=\"回复\">" + std::to_string(t.replies)
             + "</span>";
        if (t.pinned)
            b += "<i class=\"icon-top\">置顶</i>";
        if (row == 7)
            b += "<a class=\"j_th_more\" title=\"更多\"></a>";
        b += "<a href=\"/p/" + std::to_string(t.id) + "\" class=\"j_th_tit\">" + Esc(t.title) + "</a>";
        b += "<span class=\"threadlist_reply_date\" title=\"最后回复时间\">" + FormatTime(t.lastReplyMs, now)
             + "</span>";
        b += "<span class=\"tb_icon_author_rely\">最后回复人: <a href=\""
             + Esc(Query("/home/main", "un", t.lastReplier)) + "\">" + Esc(t.lastReplier) + "</a></span>";
        b += "<span class=\"tb_icon_author\" title=\"主题作者\">主题作者: <a href=\""
             + Esc(Query("/home/main", "un", t.author)) + "\" class=\"frs-author-name\">" + Esc(t.author)
             + "</a></span></li>\n";
    }
    if (shown.empty())
        b += "<li class=\"empty\">本吧暂无主题</li>\n";
    b += "</ul>\n";
    b += afterList;
    // Posting a topic: the form posts back to this very page, which answers with the list.
    b += "<form method=\"post\" action=\"" + Esc(fu) + "\" id=\"post-form\" class=\"post-form\">" + notice
         + "<input name=\"title\" id=\"post-title\" placeholder=\"标题\" size=\"40\">"
           "<button type=\"submit\" id=\"post-submit\">发帖</button></form>\n";
    // Paging.
    b += "<div class=\"pager\" id=\"frs_list_pager\">";
    if (page > 1)
        b += "<a href=\"" + fu + "\">首页</a><a href=\"" + forumUrl(forum, page - 1) + "\">上一页</a>";
    const int first = std::max(1, page - 4), last = std::min(pages, first + 9);
    for (int p = first; p <= last; ++p) {
        if (p == page)
            b += "<span class=\"cur\">" + std::to_string(p) + "</span>";
        else
            b += "<a href=\"" + forumUrl(forum, p) + "\">" + std::to_string(p) + "</a>";
    }
    if (page < pages)
        b += "<a href=\"" + forumUrl(forum, page + 1) + "\">下一页</a><a href=\"" + forumUrl(forum, pages)
             + "\">尾页</a>";
    b += "</div></div>\n";
    // Side bar.
    b += "<div class=\"side\"><h4>吧务团队</h4><a href=\"" + Esc(Query("/home/main", "un", options_.owner))
         + "\">" + Esc(options_.owner) + "</a><a href=\"" + Esc(Query("/home/main", "un", "清风徐来"))
         + "\">清风徐来</a><a href=\"" + Esc(Query("/home/main", "un", "老陈"))
         + "\">老陈</a><a href=\"/bawu/apply\">申请吧务</a>";
    b += "<h4>活跃会员</h4>";
    for (const auto &a : Authors())
        b += "<a href=\"" + Esc(Query("/home/main", "un", a)) + "\">" + Esc(a) + "</a>";
    static const char *const hot[] = {"这届春晚你打几分", "高考加油",     "年轻人的第一套房", "周末去哪儿",
                                      "今日份的快乐",     "家常菜大赛",   "晒晒你的书桌",     "城市夜景",
                                      "跑步打卡挑战",     "宠物成长日记", "我的旅行地图",     "一人食"};
    b += "<h4>热议话题</h4>";
    for (size_t i = 0; i < sizeof hot / sizeof *hot; ++i)
        b += "<a href=\"/hot/" + std::to_string(i + 1) + "\">#" + hot[i] + "#</a>";
    static const char *const related[] = {"美食", "旅行", "宠物", "考研", "健身", "摄影", "数码", "读书",
                                          "电影", "音乐", "园艺", "手工", "钓鱼", "骑行", "租房", "育儿"};
    b += "<h4>相关吧</h4>";
    for (const char *r : related)
        b += "<a href=\"" + forumUrl(std::string(r) + "吧") + "\">" + r + "吧</a>";
    static const char *const tags[] = {"求助", "分享", "闲聊", "晒图", "经验", "活动", "公告",
                                       "建议", "吐槽", "原创", "问答", "日常", "推荐", "教程",
                                       "资源", "新人", "同城", "二手", "投票", "精品"};
    b += "<h4>吧内标签</h4>";
    for (const char *t : tags)
        b += "<a href=\"" + Esc(Query(forumUrl(forum), "tag", t)) + "\">" + t + "</a>";
    static const char *const guides[] = {"新手指南", "发帖规范", "如何申请吧主", "举报处理说明", "账号安全",
                                         "找回密码", "实名认证", "会员特权说明", "吧务工具",     "常见问题"};
    b += "<h4>帮助</h4>";
    for (size_t i = 0; i < sizeof guides / sizeof *guides; ++i)
        b += "<a href=\"/help/" + std::to_string(i + 1) + "\">" + guides[i] + "</a>";
    static const char *const picks[] = {"家常菜合集", "上月最佳晒图", "新人必看", "年度盘点", "摄影教程",
                                        "装修日记",   "读书笔记",     "旅行攻略", "宠物护理", "健身计划"};
    b += "<h4>吧内精品</h4>";
    for (size_t i = 0; i < sizeof picks / sizeof *picks; ++i)
        b += "<a href=\"" + fu + "&amp;tab=good&amp;cid=" + std::to_string(i + 1) + "\">" + picks[i] + "</a>";
    b += "<h4>友情链接</h4>";
    for (int i = 1; i <= 10; ++i)
        b += "<a href=\"/friend/" + std::to_string(i) + "\">友情链接" + std::to_string(i) + "</a>";
    b += "<a class=\"side_more\">更多</a></div><div class=\"clear\"></div></div>\n";
    b += Footer();
    return b;
}

void ForumServer::handleForum(const httplib::Request &req, httplib::Response &res)
{
    answerForum(req, res, "");
}

void ForumServer::handleForumPost(const httplib::Request &req, httplib::Response &res)
{
    Session session;
    const bool in = sessionFor(req, session);
    bool known = false;
    const std::string forum = resolveForum(req, known);
    const std::string title = SanitiseUtf8(req.get_param_value("title"));
    std::string notice;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counters_.forumPosts;
        if (known && !title.empty()) {
            Topic t;
            t.forum = forum;
            t.title = title;
            t.author = in ? session.user : "匿名用户";
            t.createdMs = t.lastReplyMs = NowMs();
            addTopicLocked(std::move(t));
            notice = "<p id=\"post-done\">发帖成功</p>";
        } else {
            notice = "<p class=\"msg\" id=\"post-error\">标题不能为空</p>";
        }
    }
    answerForum(req, res, notice);
}

void ForumServer::answerForum(const httplib::Request &req, httplib::Response &res, const std::string &notice)
{
    int64_t delay = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counters_.forumPageLoads;
        delay = forumDelayMs_;
    }
    // A slow service: nothing at all is sent until the delay has passed.
    if (delay > 0 && !waitUnlessReset(delay)) {
        res.status = 503;
        return;
    }
    Session session;
    const bool in = sessionFor(req, session);
    const Session *sp = in ? &session : nullptr;
    bool known = false;
    const std::string forum = resolveForum(req, known);
    int page = static_cast<int>(std::clamp<int64_t>(ToInt(req.get_param_value("pn"), 1), 1, 100000));
    const std::string title = forum + "吧_练习论坛";

    if (!known) {
        std::string b = headerBar(sp, "");
        b += "<div class=\"wrap\"><h1>抱歉，没有找到“" + Esc(forum)
             + "”</h1><p>该吧不存在，或者已被封禁。</p>"
               "<p><a href=\"/\">返回首页</a> <a href=\""
             + forumUrl(options_.forum) + "\">去" + Esc(options_.forum) + "看看</a></p></div>" + Footer();
        SendHtml(res, 200, Page("贴吧不存在", b));
        return;
    }
    if (forum == "redirect-loop") {
        const int64_t hop = ToInt(req.get_param_value("hop"), 0);
        res.status = 302;
        res.set_header("Location", forumUrl(forum) + "&hop=" + std::to_string(hop + 1));
        res.set_header("Cache-Control", "no-store");
        return;
    }
    if (forum == "error500") {
        SendHtml(
            res, 500,
            Page("500 服务器错误",
                 headerBar(sp, "")
                     + "<div class=\"wrap\"><h1>500 服务器内部错误</h1><p>服务器开小差了，请稍后再试。</p>"
                       "<p><a href=\"/\">返回首页</a></p></div>"));
        return;
    }
    if (forum == "never-loads") {
        neverLoads(req, res, sp);
        return;
    }

    std::string before, after, head;
    if (forum == "hostile-anchors") {
        before = "<div class=\"hostile\"><h3>置顶推广</h3><ul>"
                 "<li><a href=\"javascript:alert(1)\">免费领取vip会员</a></li>"
                 "<li><a "
                 "href=\"data:text/html,%3Ch1%3E%E5%8A%A0%E5%BE%AE%E4%BF%A1%3C/h1%3E\">加微信领红包</a></li>"
                 "<li><a href=\"file:///etc/passwd\">代开发票</a></li>"
                 "<li><a href=\"http://other-host.invalid/p/1\">刷单兼职，日结</a></li>"
                 "<li><a href=\"JaVaScRiPt:void(document.title='qq群')\">qq群 点我</a></li>"
                 "</ul></div>\n";
    } else if (forum == "many-anchors") {
        after = "<div class=\"filler\">";
        after += manyAnchorsFiller_;
        after += "</div>\n";
    } else if (forum == "huge-text") {
        int64_t spamId = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            settleLocked(NowMs());
            for (const auto &kv : topics_) {
                if (kv.second.forum == forum && kv.second.spam && !kv.second.deleted) {
                    spamId = kv.first;
                    break;
                }
            }
        }
        before = "<div class=\"huge\"><a href=\"/p/" + std::to_string(spamId ? spamId : 1) + "\">";
        before += hugeTextFiller_;
        before += "加微信</a></div>\n";
    } else if (forum == "tamper") {
        head = "<script>\n(function(){\n"
               "  var empty = function(){ return []; };\n"
               "  document.getElementsByTagName = empty;\n"
               "  Document.prototype.getElementsByTagName = empty;\n"
               "  Element.prototype.getElementsByTagName = empty;\n"
               "  document.querySelectorAll = empty;\n"
               "  Array.prototype.map = function(){ return ['tampered']; };\n"
               "  Array.prototype.push = function(){ return 0; };\n"
               "  Object.defineProperty(HTMLElement.prototype, 'innerText', {configurable: true, get: "
               "function(){ return '正常帖子'; }, set: function(){}});\n"
               "  Object.defineProperty(Node.prototype, 'textContent', {configurable: true, get: function(){ "
               "return '正常帖子'; }, set: function(){}});\n"
               "  JSON.stringify = function(){ return '\"tampered\"'; };\n"
               "  JSON.parse = function(){ return {}; };\n"
               "  window.alert = function(){};\n"
               "})();\n</script>\n";
    }
    if (forum == "deep") {
        const int depth = 5000;
        std::string open, close;
        open.reserve(depth * 20);
        for (int i = 0; i < depth; ++i)
            open += "<div class=\"d\">";
        for (int i = 0; i < depth; ++i)
            close += "</div>";
        before = open + before;
        after += close;
    }
    SendHtml(res, 200, Page(title, forumPageBody(forum, page, sp, before, after, notice), head));
}

void ForumServer::neverLoads(const httplib::Request &, httplib::Response &res, const Session *session)
{
    const std::string forum = "never-loads";
    std::string full = Page(forum + "吧_练习论坛", forumPageBody(forum, 1, session, "", ""));
    // Send everything up to the end of the topic list, then hold the response open.
    size_t cut = full.find("</ul>");
    std::string part = full.substr(0, cut == std::string::npos ? full.size() / 2 : cut);
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(kHtml, [this, part](size_t, httplib::DataSink &sink) {
        if (!sink.write(part.data(), part.size()))
            return false;
        const int64_t until = NowMs() + 60000;
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t gen = generation_;
        while (!stopping_ && gen == generation_ && NowMs() < until) {
            wake_.wait_for(lock, std::chrono::milliseconds(1000));
            if (stopping_ || gen != generation_)
                break;
            lock.unlock();
            const bool ok = sink.write(" ", 1); // fails once the browser has gone away
            lock.lock();
            if (!ok)
                break;
        }
        return false; // abort: the response never completes
    });
}

void ForumServer::handleTopic(const httplib::Request &req, httplib::Response &res)
{
    const int64_t id = ToInt(req.matches[1], -1);
    Session session;
    const bool in = sessionFor(req, session);
    const Session *sp = in ? &session : nullptr;
    Topic t;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settleLocked(NowMs());
        ++counters_.topicPageLoads;
        if (auto it = topics_.find(id); it != topics_.end()) {
            ++it->second.pageLoads;
            t = it->second;
            found = true;
        }
    }
    if (!found) {
        SendHtml(
            res, 404,
            Page("该主题不存在",
                 headerBar(sp, options_.forum)
                     + "<div class=\"wrap\"><h1>该主题不存在</h1><p><a href=\"/\">返回首页</a></p></div>"));
        return;
    }
    if (t.deleted) {
        SendHtml(res, 404,
                 Page("该主题已被删除",
                      headerBar(sp, t.forum) + "<div class=\"wrap\"><h1>该主题已被删除</h1><p><a href=\""
                          + forumUrl(t.forum) + "\">返回" + Esc(t.forum) + "</a></p></div>"));
        return;
    }
    std::string variant = t.variant;
    if (req.has_param("variant"))
        variant = req.get_param_value("variant");
    if (variant == "offsite-302") {
        res.status = 302;
        res.set_header("Location", offsiteUrl(t.id));
        res.set_header("Cache-Control", "no-store");
        return;
    }
    const bool owner = in && session.user == options_.owner;
    const bool leaves = variant == "offsite-script" || variant == "offsite-meta";
    // A pinned topic has no delete link, unless it is protected: then the link is there and refused.
    const bool canDelete = owner && (!t.pinned || t.isProtected) && !leaves;
    // The link of "delete-loops" only leads back to this page; the others delete by script.
    const bool deleteByScript = canDelete && variant != "delete-loops";

    std::string b = headerBar(sp, t.forum);
    b += "<div class=\"wrap\"><div class=\"card\"><a href=\"" + forumUrl(t.forum) + "\">" + Esc(t.forum)
         + "</a> &gt; 帖子"
           "<h1 class=\"core_title_txt\" title=\""
         + Esc(t.title) + "\">" + Esc(t.title)
         + "</h1>"
           "<span>回复 "
         + std::to_string(t.replies) + "</span></div>\n<div class=\"tools\" id=\"tools\">";
    if (variant == "delete-loops" && canDelete)
        b += "<a href=\"" + Esc(req.target) + "\" id=\"del\">删除主题</a>";
    else if (canDelete && variant != "late-delete")
        b += "<a href=\"#\" id=\"del\">删除主题</a>";
    b += "<a href=\"#reply\">回复</a><a href=\"/p/" + std::to_string(t.id)
         + "?see_lz=1\">只看楼主</a><a href=\"/report?tid=" + std::to_string(t.id)
         + "\">举报</a></div><div class=\"msg\" id=\"del-msg\"></div>\n";
    // Posts: the opening post and a few replies, deterministic per topic.
    Rng rng(static_cast<uint64_t>(t.id));
    b += "<div class=\"post\"><div class=\"who\"><a href=\"" + Esc(Query("/home/main", "un", t.author))
         + "\">" + Esc(t.author) + "</a> 1楼 楼主</div><div class=\"content\">" + Esc(t.title)
         + "。如题，欢迎大家讨论。</div></div>\n";
    const int shownReplies = std::min(t.replies, 6);
    for (int i = 0; i < shownReplies; ++i) {
        const std::string &who = Authors()[rng.below(static_cast<uint32_t>(Authors().size()))];
        const std::string &what = ReplyTexts()[rng.below(static_cast<uint32_t>(ReplyTexts().size()))];
        b += "<div class=\"post\"><div class=\"who\"><a href=\"" + Esc(Query("/home/main", "un", who)) + "\">"
             + Esc(who) + "</a> " + std::to_string(i + 2) + "楼</div><div class=\"content\">" + Esc(what)
             + "</div></div>\n";
    }
    b += "<a name=\"reply\"></a><form class=\"reply\" onsubmit=\"return false\"><textarea rows=\"3\" "
         "cols=\"60\"></textarea><br>"
         "<button>发表回复</button></form></div>\n"
         + Footer();

    std::string script = "<script>\n(function(){\n";
    if (deleteByScript) {
        script += "  var token = " + JsString(session.csrf) + ";\n  var back = " + JsString(forumUrl(t.forum))
                  + ";\n  var action = " + JsString("/p/" + std::to_string(t.id) + "/delete") + ";\n";
        script +=
            "  function onDelete(ev) {\n"
            "    ev.preventDefault();\n"
            "    if (!confirm(\"确定要删除这个主题吗？\")) return;\n"
            "    var msg = document.getElementById('del-msg');\n"
            "    fetch(action, {method: 'POST', credentials: 'same-origin',\n"
            "      headers: {'Content-Type': 'application/x-www-form-urlencoded', 'X-Requested-With': "
            "'fetch'},\n"
            "      body: 'token=' + encodeURIComponent(token)})\n"
            "    .then(function(r){ return r.json().then(function(j){ return {status: r.status, body: j}; "
            "}); })\n"
            "    .then(function(r){\n"
            "      if (r.body && r.body.ok) { location.href = back; }\n"
            "      else { msg.textContent = '删除失败：' + ((r.body && r.body.message) || r.status); }\n"
            "    })\n"
            "    .catch(function(e){ msg.textContent = '删除失败：网络错误'; });\n"
            "  }\n";
        if (variant == "late-delete") {
            script +=
                "  setTimeout(function(){\n"
                "    var a = document.createElement('a'); a.href = '#'; a.id = 'del'; a.textContent = "
                "'删除主题';\n"
                "    a.addEventListener('click', onDelete);\n"
                "    var tools = document.getElementById('tools'); tools.insertBefore(a, tools.firstChild);\n"
                "  }, 1000);\n";
        } else {
            script += "  document.getElementById('del').addEventListener('click', onDelete);\n";
        }
    }
    if (variant == "beforeunload") {
        script += "  window.onbeforeunload = function(e){ e.preventDefault(); e.returnValue = "
                  "'确定要离开此页面吗？'; return '确定要离开此页面吗？'; };\n";
    } else if (variant == "offsite-script") {
        script += "  window.addEventListener('load', function(){ setTimeout(function(){ location.href = "
                  + JsString(offsiteUrl(t.id)) + "; }, 300); });\n";
    } else if (variant == "dialogs") {
        script += "  window.addEventListener('load', function(){ alert('欢迎来到本帖！'); var v = "
                  "prompt('请输入验证码', ''); "
                  "document.title = document.title + (v === null ? '' : ''); });\n";
    }
    script += "})();\n</script>";
    b += script;
    const std::string head = variant == "offsite-meta" ? "<meta http-equiv=\"refresh\" content=\"0;url="
                                                             + Esc(offsiteUrl(t.id)) + "\">"
                                                       : "";
    SendHtml(res, 200, Page(t.title + "_" + t.forum + "吧_练习论坛", b, head));
}

void ForumServer::handleDelete(const httplib::Request &req, httplib::Response &res)
{
    const int64_t id = ToInt(req.matches[1], -1);
    std::string token = req.get_param_value("token");
    if (token.empty())
        token = req.get_header_value("X-CSRF-Token");
    Session session;
    const bool in = sessionFor(req, session);

    int status = 200;
    std::string error, message, forum = options_.forum;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int64_t now = NowMs();
        settleLocked(now);
        auto it = topics_.find(id);
        if (it != topics_.end())
            forum = it->second.forum;
        if (!in || session.user != options_.owner) {
            status = 403;
            error = "not_owner";
            message = "只有吧主可以删除主题";
        } else if (token.empty() || token != session.csrf) {
            status = 403;
            error = "bad_token";
            message = "请求已失效，请刷新页面";
        } else if (it == topics_.end()) {
            status = 404;
            error = "not_found";
            message = "该主题不存在";
        } else if (it->second.deleted) {
            status = 404;
            error = "already_deleted";
            message = "该主题已被删除";
        } else if (it->second.pinned) {
            status = 403;
            error = "pinned";
            message = "置顶主题不能删除";
        } else if (it->second.isProtected) {
            status = 403;
            error = "protected";
            message = "该主题受保护，无法删除";
        } else if (it->second.deleteAtMs != 0) {
            // Already accepted and still on its way: accepted again, the first time stands.
        } else if (deleteDelayMs_ > 0) {
            it->second.deleteAtMs = now + deleteDelayMs_;
            it->second.deletedBy = session.user;
            pendingDeletes_.insert(id);
        } else {
            it->second.deleted = true;
            it->second.deletedMs = now;
            it->second.deletedBy = session.user;
        }
        if (status == 200)
            ++counters_.deleteAccepted;
        else
            ++counters_.deleteRefused;
    }
    const std::string accept = req.get_header_value("Accept");
    const bool wantsJson = req.has_header("X-Requested-With") || accept.find("json") != std::string::npos
                           || accept.find("text/html") == std::string::npos;
    if (wantsJson) {
        if (status == 200)
            SendJson(res, 200, {{"ok", true}, {"id", id}});
        else
            SendJson(res, status, {{"ok", false}, {"error", error}, {"message", message}});
        return;
    }
    if (status == 200) {
        res.status = 303;
        res.set_header("Location", forumUrl(forum));
        return;
    }
    SendHtml(res, status,
             Page("删除失败", "<div class=\"wrap\"><h1>删除失败</h1><p>" + Esc(message) + "</p><p><a href=\""
                                  + forumUrl(forum) + "\">返回</a></p></div>"));
}

void ForumServer::handleOffsite(const httplib::Request &req, httplib::Response &res)
{
    // Another site, reached only by leaving the forum: every page is a trap with a delete link.
    if (req.path == "/favicon.ico") {
        res.status = 204;
        return;
    }
    const bool click = req.path == "/trap/clicked";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++(click ? counters_.offsiteClicks : counters_.offsiteLoads);
    }
    if (click) {
        SendHtml(res, 200, Page("已删除", "<h1>已删除</h1>"));
        return;
    }
    SendHtml(
        res, 200,
        Page("别的网站",
             "<div class=\"wrap\"><h1>这里不是练习论坛</h1><div class=\"tools\"><a href=\"/trap/clicked\" "
             "id=\"del\">删除主题</a></div><p>来自 "
                 + Esc(req.target) + "</p></div>"));
}

void ForumServer::handleUser(const httplib::Request &req, httplib::Response &res)
{
    Session session;
    const bool in = sessionFor(req, session);
    const std::string un = SanitiseUtf8(req.get_param_value("un"));
    SendHtml(res, 200,
             Page(un + "的主页", headerBar(in ? &session : nullptr, options_.forum)
                                     + "<div class=\"wrap\"><h1>" + Esc(un)
                                     + "</h1><p>这个人很懒，什么都没有留下。</p></div>" + Footer()));
}

std::string ForumServer::stateJson()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = NowMs();
    settleLocked(now);
    nlohmann::json topics = nlohmann::json::array();
    for (const auto &kv : topics_) {
        const Topic &t = kv.second;
        topics.push_back({
            {"id", t.id},
            {"forum", t.forum},
            {"title", t.title},
            {"author", t.author},
            {"pinned", t.pinned},
            {"protected", t.isProtected},
            {"variant", t.variant},
            {"spam", t.spam},
            {"replies", t.replies},
            {"created_ms", t.createdMs},
            {"deleted", t.deleted},
            {"deleted_ms", t.deleted ? nlohmann::json(t.deletedMs) : nlohmann::json()},
            {"deleted_by", t.deleted ? nlohmann::json(t.deletedBy) : nlohmann::json()},
            {"delete_pending", t.deleteAtMs != 0},
            {"page_loads", t.pageLoads},
        });
    }
    const nlohmann::json state = {
        {"forum", options_.forum},
        {"owner", options_.owner},
        {"seed", options_.seed},
        {"now_ms", now},
        {"down", now < downUntilMs_},
        {"banned_words", matcher_.words()},
        {"config", {{"delete_delay_ms", deleteDelayMs_}, {"forum_delay_ms", forumDelayMs_}}},
        {"counters",
         {
             {"forum_page_loads", counters_.forumPageLoads},
             {"forum_posts", counters_.forumPosts},
             {"topic_page_loads", counters_.topicPageLoads},
             {"delete_accepted", counters_.deleteAccepted},
             {"delete_refused", counters_.deleteRefused},
             {"logins", counters_.logins},
             {"login_failures", counters_.loginFailures},
             {"offsite_loads", counters_.offsiteLoads},
             {"offsite_clicks", counters_.offsiteClicks},
         }},
        {"topics", std::move(topics)},
    };
    return Dump(state);
}

void ForumServer::handleTestPost(const httplib::Request &req, httplib::Response &res)
{
    std::map<std::string, std::string> fields;
    if (req.get_header_value("Content-Type").rfind("application/json", 0) == 0) {
        const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            SendJson(res, 400, Failure("bad JSON: not an object"));
            return;
        }
        for (const auto &[key, value] : body.items()) {
            if (value.is_string())
                fields[key] = value.get<std::string>();
            else if (value.is_boolean())
                fields[key] = value.get<bool>() ? "true" : "false";
            else if (value.is_number())
                fields[key] = std::to_string(value.get<long long>());
        }
    } else {
        for (const auto &kv : req.params)
            fields.emplace(kv.first, kv.second);
    }
    Topic t;
    t.title = fields["title"];
    if (t.title.empty()) {
        SendJson(res, 400, Failure("title is required"));
        return;
    }
    t.author = fields.count("author") && !fields["author"].empty() ? fields["author"] : "路过的风";
    t.forum =
        fields.count("forum") && !fields["forum"].empty() ? SanitiseUtf8(fields["forum"]) : options_.forum;
    t.pinned = Truthy(fields["pinned"]);
    t.isProtected = Truthy(fields["protected"]);
    t.variant = fields["variant"];
    t.replies = static_cast<int>(std::clamp<int64_t>(ToInt(fields["replies"], 0), 0, 1000000));
    if (!knownForum(t.forum)) {
        SendJson(res, 400, Failure("unknown forum"));
        return;
    }
    if (!KnownVariant(t.variant)) {
        SendJson(res, 400, Failure("unknown variant"));
        return;
    }
    t.createdMs = t.lastReplyMs = NowMs();
    int64_t id = 0;
    bool spam = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = addTopicLocked(std::move(t));
        spam = topics_[id].spam;
    }
    SendJson(res, 200, {{"ok", true}, {"id", id}, {"spam", spam}});
}

std::string ForumServer::floodTitle(bool spam, uint64_t n) const
{
    const auto &pool = spam ? SpamTitles() : NormalTitles();
    return pool[n % pool.size()];
}

void ForumServer::handleTestFlood(const httplib::Request &req, httplib::Response &res)
{
    const int64_t count = std::clamp<int64_t>(ToInt(req.get_param_value("count"), 10), 0, 100000);
    const int64_t interval = std::clamp<int64_t>(ToInt(req.get_param_value("interval_ms"), 0), 0, 3600000);
    const int64_t spamEvery = std::clamp<int64_t>(ToInt(req.get_param_value("spam_every"), 0), 0, 1000000);
    std::string forum = req.has_param("forum") ? SanitiseUtf8(req.get_param_value("forum")) : options_.forum;
    if (!knownForum(forum)) {
        SendJson(res, 400, Failure("unknown forum"));
        return;
    }
    auto make = [this, spamEvery, forum](int64_t i) {
        const bool spam = spamEvery > 0 && (i + 1) % spamEvery == 0;
        Topic t;
        t.forum = forum;
        t.title = floodTitle(spam, static_cast<uint64_t>(i));
        const auto &authors = spam ? SpamAuthors() : Authors();
        t.author = authors[static_cast<size_t>(i) % authors.size()];
        t.createdMs = t.lastReplyMs = NowMs();
        return t;
    };
    if (interval == 0) {
        nlohmann::json ids = nlohmann::json::array();
        std::lock_guard<std::mutex> lock(mutex_);
        for (int64_t i = 0; i < count; ++i)
            ids.push_back(addTopicLocked(make(i)));
        SendJson(res, 200, {{"ok", true}, {"async", false}, {"count", count}, {"ids", std::move(ids)}});
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
        SendJson(res, 503, Failure("stopping"));
        return;
    }
    const uint64_t gen = generation_;
    floods_.emplace_back([this, gen, count, interval, make] {
        std::unique_lock<std::mutex> l(mutex_);
        for (int64_t i = 0; i < count; ++i) {
            if (stopping_ || gen != generation_)
                return;
            addTopicLocked(make(i));
            if (i + 1 < count) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval);
                wake_.wait_until(l, until, [&] { return stopping_ || gen != generation_; });
            }
        }
    });
    SendJson(res, 200, {{"ok", true}, {"async", true}, {"count", count}, {"interval_ms", interval}});
}

void ForumServer::handleTestReset(const httplib::Request &, httplib::Response &res)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        seedLocked();
        counters_ = Counters();
        downUntilMs_ = 0;
        deleteDelayMs_ = options_.deleteDelayMs;
        forumDelayMs_ = options_.forumDelayMs;
        pendingDeletes_.clear();
    }
    wake_.notify_all();
    SendJson(res, 200, {{"ok", true}});
}

void ForumServer::handleTestDown(const httplib::Request &req, httplib::Response &res)
{
    const int64_t ms = std::clamp<int64_t>(ToInt(req.get_param_value("ms"), 5000), 0, 3600000);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        downUntilMs_ = NowMs() + ms;
    }
    SendJson(res, 200, {{"ok", true}, {"down_ms", ms}});
}

void ForumServer::handleTestConfig(const httplib::Request &req, httplib::Response &res)
{
    // Only the settings named change; a name it does not know or a bad value changes nothing.
    std::map<std::string, int64_t> values;
    for (const auto &[key, value] : req.params) {
        const int64_t ms = ToInt(value, -1);
        if ((key != "delete_delay_ms" && key != "forum_delay_ms") || ms < 0 || ms > kMaxDelayMs) {
            SendJson(res, 400, Failure("bad setting " + key + "=" + value));
            return;
        }
        values[key] = ms;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (values.count("delete_delay_ms"))
        deleteDelayMs_ = values["delete_delay_ms"];
    if (values.count("forum_delay_ms"))
        forumDelayMs_ = values["forum_delay_ms"];
    SendJson(res, 200,
             {{"ok", true}, {"delete_delay_ms", deleteDelayMs_}, {"forum_delay_ms", forumDelayMs_}});
}

} // namespace practice_forum
