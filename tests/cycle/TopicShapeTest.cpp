// Only topics: the page around the list (header, footer, account, user and paging links) is never
// sent, recorded or counted, a topic's title never tells the login, and the tool's own load of the
// forum page sent to a login page tells it at once.
#include "CycleFixture.h"
#include "engine/ForumLinks.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// One row of the shape table. The strings are plain UTF-8 literals that the test converts, so a
// row can be written in place without building Qt strings.
struct ShapeCase
{
    const char *pattern;
    const char *address;
    // What Matches must answer for this address, false as much as true: the near misses guard
    // against topics being recognised too loosely.
    bool topic;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShapeCase. Without it, a failing row is shown as raw bytes.
void PrintTo(const ShapeCase &c, std::ostream *os)
{
    *os << c.pattern << " " << c.address;
}

class TopicShapes : public ::testing::TestWithParam<ShapeCase>
{};

TEST_P(TopicShapes, TellTopicsFromThePageAroundThem)
{
    const ShapeCase &c = GetParam();
    // Parse gives an empty optional for a pattern it refuses, so the assertion has to end the test
    // before the arrow below dereferences it.
    const std::optional<TopicPath> topics = TopicPath::Parse(QString::fromUtf8(c.pattern));
    ASSERT_TRUE(topics);
    EXPECT_EQ(topics->Matches(QString::fromUtf8(c.address), Host), c.topic);
}

// The # takes a whole run of digits and nothing else: 8812 passes, while an empty number, 12a and
// 12/delete fail. The rest of the path is literal, so thread-77-2-1 fails on its 2. A query or
// fragment the pattern doesn't mention is ignored. A key it does mention may stand anywhere in the
// query, as in page=2&tid=77, but must be there and numeric.
INSTANTIATE_TEST_SUITE_P(
    Cycle, TopicShapes,
    ::testing::Values(ShapeCase{"/p/#", "http://forum.test/p/8812", true},
                      ShapeCase{"/p/#", "https://forum.test/p/8812?fr=list#post-1", true},
                      ShapeCase{"/p/#", "http://forum.test/p/", false},
                      ShapeCase{"/p/#", "http://forum.test/p/12a", false},
                      ShapeCase{"/p/#", "http://forum.test/p/12/delete", false},
                      ShapeCase{"/p/#", "http://forum.test/x/p/12", false},
                      ShapeCase{"/p/#", "http://forum.test/home/main?un=ad88&id=12345", false},
                      ShapeCase{"/p/#", "http://forum.test/f?kw=x&pn=50", false},
                      ShapeCase{"/p/#", "http://other.invalid/p/12", false},
                      ShapeCase{"/p/#", "javascript:go('/p/12')", false},
                      ShapeCase{"/thread-#-1-1.html", "http://forum.test/thread-77-1-1.html", true},
                      ShapeCase{"/thread-#-1-1.html", "http://forum.test/thread-77-2-1.html", false},
                      ShapeCase{"/viewthread.php?tid=#", "http://forum.test/viewthread.php?page=2&tid=77",
                                true},
                      ShapeCase{"/viewthread.php?tid=#", "http://forum.test/viewthread.php?page=2", false},
                      ShapeCase{"/viewthread.php?tid=#", "http://forum.test/viewthread.php?tid=abc", false}));

TEST(TopicShapes, PatternsThatAreNoShapeAreRefused)
{
    // In turn: nothing at all, no leading slash, no #, a space, a query key without a value, a
    // number without a #, and a second question mark.
    for (const char *pattern : {"", "p/#", "/logout", "/p/ #", "/p/#?tid", "/view?tid=1", "/p/#?a=1?b=2"})
        EXPECT_FALSE(TopicPath::Parse(QString::fromUtf8(pattern))) << pattern;
    // A TopicPath made without a pattern is usable as it is and has this shape.
    EXPECT_EQ(TopicPath().Pattern(), QStringLiteral("/p/#"));
}

TEST(TopicShapes, AccountLinksAreNeverOpenedWhateverTheShape)
{
    // The address /7/1 fits this shape, as the rows that open show. Where a row with that path is
    // refused, the reason is therefore its text or its query.
    const TopicPath any = *TopicPath::Parse(QStringLiteral("/#/#"));
    // A text counts as an account link only when it is the whole title once trimmed: " 退出 " is
    // refused, but "退出!" and "注销 QQ" are topics. In the query, action=logout refuses the link
    // while fr=login does not.
    const struct
    {
        const char *text;
        const char *address;
        bool open;
    } cases[] = {
        {"注销", "http://forum.test/7/1", false},
        {" 退出 ", "http://forum.test/7/1", false},
        {"登录", "http://forum.test/7/1", false},
        {"广告合作", "http://forum.test/logout/1", false},
        {"广告合作", "http://forum.test/user_sign-out/1", false},
        {"广告合作", "http://forum.test/7/1?action=logout", false},
        {"注销 QQ", "http://forum.test/7/1", true},
        {"退出!", "http://forum.test/7/1", true},
        {"[注销] 怎么办", "http://forum.test/7/1?fr=login", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsTopicToOpen(Anchor(QString::fromUtf8(c.text), QString::fromUtf8(c.address)), any, Host),
                  c.open)
            << c.text << " " << c.address;
}

// The header, the footer and a user's link carry the banned words; so does spam further down.
std::vector<PageAnchor> PageAroundSpam()
{
    // Five of the seven links contain 广告 or 注销, but only Topic(1) and Topic(2) are also topics.
    // Matching on words alone would take the header, the user's link and the footer too.
    return {
        Anchor("注销", "http://forum.test/logout"),
        Anchor("广告主页", "http://forum.test/home/main?un=ad88&id=12345"),
        Anchor("正常的标题", Topic(5)),
        Anchor("广告位招租", Topic(1)),
        Anchor("专业注销网贷", Topic(2)),
        Anchor("下一页", "http://forum.test/f?kw=x&pn=50"),
        Anchor("广告合作", "http://forum.test/ads"),
    };
}

struct AroundCase
{
    const char *name;
    // Chooses what a match leads to: a navigation to the topic when false, only a Matched event
    // when true.
    bool watchOnly;
};

void PrintTo(const AroundCase &c, std::ostream *os)
{
    *os << c.name;
}

// Pacing is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PageAround : public Pacing, public ::testing::WithParamInterface<AroundCase>
{};

TEST_P(PageAround, IsNeverSentNorRecorded)
{
    MatchSettings settings;
    settings.watchOnly = GetParam().watchOnly;
    watcher.SetRules(RuleMatcher({QStringLiteral("广告"), QStringLiteral("注销")}, {}, settings));
    // The page goes on listing both topics, so the third read also shows that neither is sent or
    // recorded twice.
    for (int read = 0; read < 3; ++read) {
        forum.Show(PageAroundSpam(), forumPage);
        Scan();
        // Clicks only when this read has sent a topic. With one sending a read, the sizes 1 > 0
        // and 2 > 1 click, and 2 > 2 on the last read does not. In watch-only mode the list stays
        // empty and nothing is clicked.
        if (topic.navigations.size() > read)
            ClickDeleteLink();
        loop.Advance(ReloadSchedule::MinIntervalMs);
    }
    const QStringList spam{Topic(1), Topic(2)};
    // The two modes exclude each other: a topic is either navigated to or recorded as Matched, in
    // page order.
    EXPECT_EQ(topic.navigations, GetParam().watchOnly ? QStringList{} : spam);
    EXPECT_EQ(Events(TopicEvent::Kind::Matched), GetParam().watchOnly ? spam : QStringList{});
    EXPECT_TRUE(Events(TopicEvent::Kind::Suspect).isEmpty());
    EXPECT_TRUE(warnings.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cycle, PageAround,
                         ::testing::Values(AroundCase{"Deleting", false}, AroundCase{"WatchOnly", true}),
                         [](const ::testing::TestParamInfo<AroundCase> &info) {
                             // GoogleTest builds the test's name from this, so names must be
                             // unique and free of spaces and punctuation.
                             return std::string(info.param.name);
                         });

TEST_F(Pacing, AFooterLinkIsNeverGivenUpNorCountedTowardTheLoggedOutRule)
{
    watcher.SetKeywords({QStringLiteral("广告")});
    // One round more than the rule needs, so a footer link that did count would have raised the
    // warning by the end.
    for (int round = 0; round < LoggedOutDetector::LoggedOutAfterNoLinks + 1; ++round) {
        forum.Show({Anchor("正常的标题", Topic(5)), Anchor("广告合作", "http://forum.test/ads")}, forumPage);
        Scan();
        // Runs only if the footer was wrongly sent; it then plays the failed deletion through, so
        // that the checks below would see it. The test for empty also keeps last() valid.
        if (!topic.navigations.isEmpty())
            ShowNoDeleteLinkTwice(topic.navigations.last());
        // Long enough for a topic given up on to be tried again, so each round could add to the
        // count.
        loop.Advance(TopicDispatch::RetryGivenUpAfterMs);
    }
    EXPECT_TRUE(topic.navigations.isEmpty());
    EXPECT_TRUE(Events(TopicEvent::Kind::Undeletable).isEmpty());
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(Pacing, TheFirstReadListsTopicsOnlyWhenItLinksToATopic)
{
    // The page has links, and one even ends in a number, but none has a topic's address. It is
    // reported as NoTopics and not passed on as a read.
    forum.Show(
        {Anchor("系统繁忙，请稍后再试", "http://forum.test/"), Anchor("某用户", "http://forum.test/u/77")},
        forumPage);
    Scan();
    EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::NoTopics);
    EXPECT_TRUE(pageReads.isEmpty());
    ShowQuietForum();
    EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::Watching);
}

// The login, read from the header only: a topic titled like an account link says nothing of it.
class TitleLikeAnAccountLink : public Pacing, public ::testing::WithParamInterface<const char *>
{
protected:
    // The header link comes first and the title under test sits on a real topic, so the two differ
    // in address and place, not just in wording.
    void ShowForumWithHeader(const char *header, const QString &headerAddress, const QString &title)
    {
        forum.Show({Anchor(header, headerAddress), Anchor(title, Topic(7)), Anchor("正常的标题", Topic(5))},
                   forumPage);
        Scan();
    }
};

TEST_P(TitleLikeAnAccountLink, NeitherHidesNorEndsALostLogin)
{
    const QString title = QString::fromUtf8(GetParam());
    // The login has to be seen once before its loss can be told. From here warnings gains an entry
    // only on a change: true when the login goes, nothing on the repeat, false when it returns.
    ShowForumWithHeader("注销", QStringLiteral("http://forum.test/logout"), title);
    ASSERT_TRUE(warnings.isEmpty());
    ShowForumWithHeader("登录", QStringLiteral("http://forum.test/login"), title);
    EXPECT_EQ(warnings, QList<bool>{true}) << "the session ended";
    ShowForumWithHeader("登录", QStringLiteral("http://forum.test/login"), title);
    EXPECT_EQ(warnings, QList<bool>{true}) << "and the title does not end the warning";
    ShowForumWithHeader("注销", QStringLiteral("http://forum.test/logout"), title);
    EXPECT_EQ(warnings, (QList<bool>{true, false})) << "the header's logout link does";
}

INSTANTIATE_TEST_SUITE_P(Cycle, TitleLikeAnAccountLink,
                         ::testing::Values("退出!", "[注销] 怎么办", "注销 QQ"));

// Where the tool's own load of the forum page lands.
struct LandingCase
{
    const char *name;
    const char *url;
    bool ownLoad; // the tool asked for the forum page; otherwise the moderator went there
    bool loginForm;
    std::vector<PageAnchor> anchors;
    // Whether landing here must raise the logged-out warning.
    bool warned;
};

void PrintTo(const LandingCase &c, std::ostream *os)
{
    *os << c.name;
}

class Landing : public Pacing, public ::testing::WithParamInterface<LandingCase>
{
protected:
    void Land()
    {
        const LandingCase &c = GetParam();
        auto page = std::make_shared<PageDocument>();
        page->url = QString::fromUtf8(c.url);
        // An empty requested address marks a page the tool did not ask for.
        page->requested = c.ownLoad ? forumPage : QString();
        page->loginForm = c.loginForm;
        page->anchors = c.anchors;
        forum.document = page;
        Scan();
    }
};

TEST_P(Landing, OnALoginPageWarnsAtOnceAndOnce)
{
    // No login has been seen, so a warning after this can only come from the landing itself, not
    // from a logout link that disappeared.
    ShowQuietForum(); // a forum page that never showed a login
    Land();
    const QList<bool> expected = GetParam().warned ? QList<bool>{true} : QList<bool>{};
    EXPECT_EQ(warnings, expected);
    if (GetParam().warned) {
        EXPECT_EQ(LoggedOutReason(), LoggedOutSign::LoginPage);
    }
    // Holds for every row, even the one that lists topics, because none of the addresses is the
    // watched forum page.
    EXPECT_EQ(statuses.last().kind, ForumPageStatus::Kind::OffForum);
    const int loads = Loads();
    // Stops one millisecond short of the idle limit, so the tick must not load anything yet.
    loop.Advance(ForumReloader::ReturnAfterIdleMs - 1);
    Tick();
    EXPECT_EQ(Loads(), loads) << "the page is left to the moderator";
    loop.Advance(1);
    Tick();
    // Landing there again must not add a second warning.
    Land(); // still logged out
    EXPECT_EQ(warnings, expected);
}

// A login address, a passport host or a password field is enough alone. A login link counts only
// when no topic is listed, hence the row with Topic(5) that does not warn. The last row has both a
// login address and a password field, yet stays silent because the moderator opened it.
INSTANTIATE_TEST_SUITE_P(
    Cycle, Landing,
    ::testing::Values(
        LandingCase{"LoginAddress", "http://forum.test/login?expired=1", true, false, {}, true},
        LandingCase{"PassportHost", "https://passport.forum.invalid/v2/?u=x", true, false, {}, true},
        LandingCase{"PasswordField", "http://forum.test/verify", true, true, {}, true},
        LandingCase{"LoginLinkAndNoTopic",
                    "http://forum.test/",
                    true,
                    false,
                    {Anchor("登录", "http://forum.test/enter"), Anchor("首页", "http://forum.test/")},
                    true},
        LandingCase{"HomePageLoggedIn",
                    "http://forum.test/",
                    true,
                    false,
                    {Anchor("注销", "http://forum.test/logout"), Anchor("首页", "http://forum.test/")},
                    false},
        LandingCase{"APageListingTopics",
                    "http://forum.test/f?kw=other",
                    true,
                    false,
                    {Anchor("登录", "http://forum.test/enter"), Anchor("正常的标题", Topic(5))},
                    false},
        LandingCase{"OpenedByTheModerator", "http://forum.test/login?expired=1", false, true, {}, false}),
    [](const ::testing::TestParamInfo<LandingCase> &info) { return std::string(info.param.name); });

TEST_F(Pacing, TheLoginPageWarningEndsWhenTheForumPageShowsTheLoginAgain)
{
    auto page = std::make_shared<PageDocument>();
    page->url = QStringLiteral("http://forum.test/login?expired=1");
    // Makes this the tool's own load; without it the page would count as opened by the moderator
    // and raise no warning.
    page->requested = forumPage;
    forum.document = page;
    Scan();
    ASSERT_EQ(warnings, QList<bool>{true});
    // The logout link on the forum page is what withdraws the warning, though this test never
    // showed a login before it.
    forum.Show({Anchor("注销", "http://forum.test/logout"), Anchor("正常的标题", Topic(5))}, forumPage);
    Scan();
    EXPECT_EQ(warnings, (QList<bool>{true, false}));
}

} // namespace
