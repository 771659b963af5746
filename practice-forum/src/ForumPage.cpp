// The topic list page, and what the special forums add around it.
#include "Pages.h"

#include <httplib.h>

#include <algorithm>
#include <ctime>

#include "Assets.h"
#include "Content.h"

namespace practice_forum {

namespace {

// The value is percent-encoded, and the separator is ? or & depending on whether path already has
// a query. The result is a plain URL, so callers pass it through Esc before it goes into an
// attribute.
std::string Query(const std::string &path, const std::string &key, const std::string &value)
{
    return httplib::append_query_params(path, {{key, value}});
}

// Gives the time of day when ms falls on the same local calendar day as nowMs, otherwise month and
// day without leading zeros: 09:05 today, 1-3 for the third of January.
std::string FormatTime(int64_t ms, int64_t nowMs)
{
    std::time_t t = static_cast<std::time_t>(ms / 1000), n = static_cast<std::time_t>(nowMs / 1000);
    std::tm a{}, b{};
    localtime_r(&t, &a);
    localtime_r(&n, &b);
    char buf[32];
    // The day of the year repeats each year, so the year must match too, or a reply from exactly a
    // year ago would show as today's. tm_mon counts from 0, hence the + 1 in the date form.
    if (a.tm_year == b.tm_year && a.tm_yday == b.tm_yday)
        std::snprintf(buf, sizeof buf, "%02d:%02d", a.tm_hour, a.tm_min);
    else
        std::snprintf(buf, sizeof buf, "%d-%d", a.tm_mon + 1, a.tm_mday);
    return buf;
}

// An inline image, so the image maps get a picture without causing another request to the server.
const char *const kPixel = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

// Builds the list item for one topic. row is the position on the page, counted from 1, and only
// decides which decorations are added; the topic itself is identified by t.id. Title and names go
// through Esc because they can come from a visitor's post.
std::string Row(const Topic &t, int row, int64_t nowMs)
{
    std::string b;
    // The advertisement is a list item of its own in front of the topic in row 4 or 21, so list
    // items and topics do not match one to one. It lacks the j_thread_list class and data-tid. The
    // row number in the map name keeps the two maps on a full page apart.
    if (row == 4 || row == 21) {
        const std::string n = std::to_string(row);
        b += "<li class=\"ad\"><map name=\"ad" + n
             + "\"><area shape=\"rect\" coords=\"0,0,468,40\" href=\"/promo/" + n
             + "\" alt=\"推广\"></map><img usemap=\"#ad" + n
             + "\" alt=\"推广\" width=\"468\" height=\"4\" src=\"" + kPixel + "\"></li>\n";
    }
    b += "<li class=\"j_thread_list\" data-tid=\"" + std::to_string(t.id)
         + "\"><span class=\"threadlist_rep_num\" title=\"回复\">" + std::to_string(t.replies) + "</span>";
    if (t.pinned)
        b += "<i class=\"icon-top\">置顶</i>";
    // An anchor without href: it looks like a link in the row but leads nowhere, and it comes
    // before the title link.
    if (row == 7)
        b += "<a class=\"j_th_more\" title=\"更多\"></a>";
    b += "<a href=\"" + TopicPath(t.id) + "\" class=\"j_th_tit\">" + Esc(t.title) + "</a>";
    b += "<span class=\"threadlist_reply_date\" title=\"最后回复时间\">" + FormatTime(t.lastReplyMs, nowMs)
         + "</span>";
    // Two layers of encoding: Query makes the name fit for a URL, then Esc makes that URL fit for
    // the attribute. The visible name needs Esc alone.
    b += "<span class=\"tb_icon_author_rely\">最后回复人: <a href=\""
         + Esc(Query("/home/main", "un", t.lastReplier)) + "\">" + Esc(t.lastReplier) + "</a></span>";
    b += "<span class=\"tb_icon_author\" title=\"主题作者\">主题作者: <a href=\""
         + Esc(Query("/home/main", "un", t.author)) + "\" class=\"frs-author-name\">" + Esc(t.author)
         + "</a></span></li>\n";
    return b;
}

// Shows at most ten page numbers around the current page. The links to the first and previous page
// are left out on page 1, those to the next and last page on the last one, so a single page yields
// just its own number.
std::string Pager(const std::string &forum, int page, int pages)
{
    std::string b = "<div class=\"pager\" id=\"frs_list_pager\">";
    if (page > 1)
        b += "<a href=\"" + ForumUrl(forum) + "\">首页</a><a href=\"" + ForumUrl(forum, page - 1)
             + "\">上一页</a>";
    // Up to four pages stand before the current one. Page 8 of 20 gives 4 to 13; page 2 of 20
    // gives 1 to 10; page 20 of 20 gives 16 to 20, as the window is not moved back to fill up ten
    // numbers.
    const int first = std::max(1, page - 4), last = std::min(pages, first + 9);
    for (int p = first; p <= last; ++p) {
        if (p == page)
            b += "<span class=\"cur\">" + std::to_string(p) + "</span>";
        else
            b += "<a href=\"" + ForumUrl(forum, p) + "\">" + std::to_string(p) + "</a>";
    }
    if (page < pages)
        b += "<a href=\"" + ForumUrl(forum, page + 1) + "\">下一页</a><a href=\"" + ForumUrl(forum, pages)
             + "\">尾页</a>";
    b += "</div>";
    return b;
}

// Surrounds the topic list with many links that are not topics. Only the tag and selection links
// depend on the forum shown; the rest are the same on each forum page of a site.
std::string SideBar(const Site &site, const std::string &forum)
{
    const std::string fu = ForumUrl(forum);
    auto user = [](const std::string &u) {
        return "<a href=\"" + Esc(Query("/home/main", "un", u)) + "\">" + Esc(u) + "</a>";
    };
    std::string b = "<div class=\"side\"><h4>吧务团队</h4>" + user(site.owner) + user("清风徐来")
                    + user("老陈") + "<a href=\"/bawu/apply\">申请吧务</a>";
    b += "<h4>活跃会员</h4>";
    for (const auto &a : Authors())
        b += user(a);
    static const char *const hot[] = {"这届春晚你打几分", "高考加油",     "年轻人的第一套房", "周末去哪儿",
                                      "今日份的快乐",     "家常菜大赛",   "晒晒你的书桌",     "城市夜景",
                                      "跑步打卡挑战",     "宠物成长日记", "我的旅行地图",     "一人食"};
    b += "<h4>热议话题</h4>";
    // Link numbers start at 1 and follow the array order, so inserting an entry in the middle
    // changes the addresses of those after it.
    for (size_t i = 0; i < std::size(hot); ++i)
        b += "<a href=\"/hot/" + std::to_string(i + 1) + "\">#" + hot[i] + "#</a>";
    static const char *const related[] = {"美食", "旅行", "宠物", "考研", "健身", "摄影", "数码", "读书",
                                          "电影", "音乐", "园艺", "手工", "钓鱼", "骑行", "租房", "育儿"};
    b += "<h4>相关吧</h4>";
    // The suffix is added both to the name in the address and to the label, so the array holds the
    // bare names.
    for (const char *r : related)
        b += "<a href=\"" + ForumUrl(std::string(r) + "吧") + "\">" + r + "吧</a>";
    static const char *const tags[] = {"求助", "分享", "闲聊", "晒图", "经验", "活动", "公告",
                                       "建议", "吐槽", "原创", "问答", "日常", "推荐", "教程",
                                       "资源", "新人", "同城", "二手", "投票", "精品"};
    b += "<h4>吧内标签</h4>";
    // fu already carries a query, so Query joins the tag with &, which Esc then turns into an
    // entity. The selection links further down write that entity by hand because they append to fu
    // without Esc.
    for (const char *t : tags)
        b += "<a href=\"" + Esc(Query(fu, "tag", t)) + "\">" + t + "</a>";
    static const char *const guides[] = {"新手指南", "发帖规范", "如何申请吧主", "举报处理说明", "账号安全",
                                         "找回密码", "实名认证", "会员特权说明", "吧务工具",     "常见问题"};
    b += "<h4>帮助</h4>";
    for (size_t i = 0; i < std::size(guides); ++i)
        b += "<a href=\"/help/" + std::to_string(i + 1) + "\">" + guides[i] + "</a>";
    static const char *const picks[] = {"家常菜合集", "上月最佳晒图", "新人必看", "年度盘点", "摄影教程",
                                        "装修日记",   "读书笔记",     "旅行攻略", "宠物护理", "健身计划"};
    b += "<h4>吧内精品</h4>";
    for (size_t i = 0; i < std::size(picks); ++i)
        b += "<a href=\"" + fu + "&amp;tab=good&amp;cid=" + std::to_string(i + 1) + "\">" + picks[i] + "</a>";
    b += "<h4>友情链接</h4>";
    for (int i = 1; i <= 10; ++i)
        b += "<a href=\"/friend/" + std::to_string(i) + "\">友情链接" + std::to_string(i) + "</a>";
    b += "<a class=\"side_more\">更多</a></div>";
    return b;
}

} // namespace

// Puts the whole page together in document order. The extras go in at three fixed places: head is
// handed to HtmlPage, before stands above the banner and the list, after follows the closed list.
// Markup opened in before may therefore be closed in after, with the list nested inside.
std::string ForumPage(const Site &site, const Session *session, const ForumView &view,
                      const ForumExtras &extras, PostNotice notice)
{
    const std::string &forum = view.forum;
    constexpr size_t perPage = 50;
    // Rounds up: 50 topics make 1 page and 51 make 2, while an empty forum still counts as 1 page.
    // perPage has to agree with the number of topics that the view puts on a page, or the pager
    // would offer too many or too few pages.
    const int pages = std::max<int>(1, static_cast<int>((view.total + perPage - 1) / perPage));
    const std::string fu = ForumUrl(forum);

    std::string b = HeaderBar(session, "");
    b += "<div class=\"wrap\"><div class=\"card\"><a href=\"" + fu + "\" class=\"card_title_fname\"><h1>"
         + Esc(forum) + "</h1></a>";
    // std::pair deduces const char* from the literals, so the entries share one type although the
    // texts differ in length; the braced list needs that.
    for (const auto &[path, label] : {std::pair{"/follow", "关注"}, std::pair{"/sign", "签到"},
                                      std::pair{"/member", "会员"}, std::pair{"/bawu", "吧务"}})
        b += "<a href=\"" + Esc(Query(path, "kw", forum)) + "\">" + label + "</a> ";
    b += "<a class=\"j_toggle\">展开简介</a><span> 主题数 " + std::to_string(view.total) + "</span></div>\n";
    b += "<div class=\"tabs\"><a href=\"" + fu + "\">看贴</a>";
    for (const auto &[tab, label] :
         {std::pair{"pic", "图片"}, std::pair{"good", "精品"}, std::pair{"video", "视频"},
          std::pair{"play", "玩乐"}, std::pair{"group", "群聊"}, std::pair{"manager", "吧主"}})
        b += "<a href=\"" + fu + "&amp;tab=" + tab + "\">" + label + "</a>";
    b += "</div>\n<div class=\"main\">";
    b += extras.before;
    b += "<map name=\"banner\"><area shape=\"rect\" coords=\"0,0,700,60\" href=\"/promo/banner\" "
         "alt=\"活动专区\"></map><img usemap=\"#banner\" alt=\"\" width=\"700\" height=\"4\" src=\"";
    b += kPixel;
    b += "\">\n<ul id=\"thread_list\">\n";
    // Counting starts anew on each page, so the decorations that Row ties to positions come back
    // on each page that is long enough.
    int row = 0;
    for (const Topic &t : view.shown)
        b += Row(t, ++row, view.nowMs);
    // An empty list still gets one item, with a class of its own so that it is not taken for a
    // topic row.
    if (view.shown.empty())
        b += "<li class=\"empty\">本吧暂无主题</li>\n";
    b += "</ul>\n";
    b += extras.after;
    // Posting a topic: the form posts back to this very page, which answers with the list.
    b += "<form method=\"post\" action=\"" + Esc(fu) + "\" id=\"post-form\" class=\"post-form\">";
    // PostNotice::None, as on a plain visit, adds neither message.
    if (notice == PostNotice::Posted)
        b += "<p id=\"post-done\">发帖成功</p>";
    else if (notice == PostNotice::EmptyTitle)
        b += "<p class=\"msg\" id=\"post-error\">标题不能为空</p>";
    b += "<input name=\"title\" id=\"post-title\" placeholder=\"标题\" size=\"40\">"
         "<button type=\"submit\" id=\"post-submit\">发帖</button></form>\n";
    b += Pager(forum, view.page, pages) + "</div>\n";
    b += SideBar(site, forum) + "<div class=\"clear\"></div></div>\n";
    b += Footer();
    return HtmlPage(forum + "吧_练习论坛", b, extras.head);
}

// The name comes from the request and is shown back to the visitor, hence Esc. The link offers the
// site's main forum instead.
std::string UnknownForumPage(const Site &site, const Session *session, const std::string &forum)
{
    const std::string b = HeaderBar(session, "") + "<div class=\"wrap\"><h1>抱歉，没有找到“" + Esc(forum)
                          + "”</h1><p>该吧不存在，或者已被封禁。</p><p><a href=\"/\">返回首页</a> <a href=\""
                          + ForumUrl(site.forum) + "\">去" + Esc(site.forum) + "看看</a></p></div>"
                          + Footer();
    return HtmlPage("贴吧不存在", b);
}

// Only builds the markup; the 500 status is set by handleForum when it sends the page.
std::string ServerErrorPage(const Session *session)
{
    return HtmlPage("500 服务器错误",
                    HeaderBar(session, "")
                        + "<div class=\"wrap\"><h1>500 服务器内部错误</h1><p>服务器开小差了，请稍后再试。</p>"
                          "<p><a href=\"/\">返回首页</a></p></div>");
}

// Returns the additions for one special forum. Forums without a case get empty extras and so an
// ordinary page. spamId matters only to HugeText, and 0 means that there is no spam topic to link
// to.
ForumExtras SpecialForumExtras(SpecialForum forum, int64_t spamId)
{
    ForumExtras x;
    switch (forum) {
    case SpecialForum::HostileAnchors:
        // The labels read like spam titles, but none of the addresses is a topic page of this
        // forum. One has the path of a topic on a different host, and one spells its scheme in
        // mixed case, which browsers accept, so a comparison by exact case would miss it.
        x.before =
            "<div class=\"hostile\"><h3>置顶推广</h3><ul>"
            "<li><a href=\"javascript:alert(1)\">免费领取vip会员</a></li>"
            "<li><a "
            "href=\"data:text/html,%3Ch1%3E%E5%8A%A0%E5%BE%AE%E4%BF%A1%3C/h1%3E\">加微信领红包</a></li>"
            "<li><a href=\"file:///etc/passwd\">代开发票</a></li>"
            "<li><a href=\"http://other-host.invalid/p/1\">刷单兼职，日结</a></li>"
            "<li><a href=\"JaVaScRiPt:void(document.title='qq群')\">qq群 点我</a></li>"
            "</ul></div>\n";
        break;
    case SpecialForum::ManyAnchors: {
        // Built once: every request of this page would otherwise rebuild 1 MB.
        static const std::string filler = [] {
            std::string s;
            // The longest entry, for 40000, takes 28 bytes, so 32 bytes for each leave room and
            // the string never has to grow while it is filled.
            s.reserve(size_t{40000} * 32);
            for (int i = 1; i <= 40000; ++i)
                s += "<a href=\"#n" + std::to_string(i) + "\">" + std::to_string(i) + "</a>\n";
            return s;
        }();
        // Placed after the list, so the topics come before the 40000 anchors in the document.
        // These point to fragments of the same page and never lead away from it.
        x.after = "<div class=\"filler\">" + filler + "</div>\n";
        break;
    }
    // One single link with an enormous text: 349000 characters of 3 bytes are 1047000 bytes. The
    // last words come only after all of it, so code that cuts off the text early does not see
    // them.
    case SpecialForum::HugeText: {
        static const std::string filler = [] {
            std::string s;
            for (int i = 0; i < 349000; ++i)
                s += "好"; // ~1 MB of UTF-8
            return s;
        }();
        // Without a spam topic the link falls back to topic 1, so the address stays well formed.
        x.before = "<div class=\"huge\"><a href=\"" + TopicPath(spamId ? spamId : 1) + "\">" + filler
                   + "加微信</a></div>\n";
        break;
    }
    // Wraps the banner and the topic list in 5000 nested elements. before opens them and after
    // closes them, so both loops must use the same depth. Each opening tag has 15 bytes, within
    // the 20 reserved.
    case SpecialForum::Deep: {
        const int depth = 5000;
        x.before.reserve(size_t{depth} * 20);
        for (int i = 0; i < depth; ++i)
            x.before += "<div class=\"d\">";
        for (int i = 0; i < depth; ++i)
            x.after += "</div>";
        break;
    }
    case SpecialForum::Tamper: x.head = "<script>\n" + std::string(Asset("tamper.js")) + "</script>\n"; break;
    default: break;
    }
    return x;
}

} // namespace practice_forum
