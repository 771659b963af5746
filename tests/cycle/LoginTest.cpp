// The forum page telling that nobody is logged in any more: the logged-out warning comes on at
// the read that shows it, never from a page that showed no login or from another page, and goes
// off when the login or a delete link shows again.
#include "CycleFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

const QString HomePage = QStringLiteral("http://forum.test/");

// The header of the forum page, as the practice forum draws it.
enum class Header { LoggedIn, LoggedOut, Silent, Both, ForeignLogin };

std::vector<PageAnchor> ForumPageWith(Header header, const QString &title = QStringLiteral("正常的标题"),
                                      int id = 5)
{
    std::vector<PageAnchor> anchors;
    switch (header) {
    case Header::LoggedIn:
        anchors = {Anchor("设置", "http://forum.test/settings"), Anchor("退出", "http://forum.test/logout")};
        break;
    case Header::LoggedOut:
        anchors = {Anchor(" 登录 ", "http://forum.test/login"), Anchor("注册", "http://forum.test/register")};
        break;
    case Header::Silent: break;
    case Header::Both:
        anchors = {Anchor("登录", "http://forum.test/login"), Anchor("退出", "http://forum.test/logout")};
        break;
    case Header::ForeignLogin: anchors = {Anchor("登录", "http://passport.example/login")}; break;
    }
    anchors.push_back(Anchor(title, Topic(id)));
    return anchors;
}

struct LoginRead
{
    Header header;
    bool forumPage; // read at the forum page's address, or at another page of the forum
};

struct LoginCase
{
    const char *name;
    std::vector<LoginRead> reads;
    int warnedAtRead; // the read after which the warning is on; -1: never
};

void PrintTo(const LoginCase &c, std::ostream *os)
{
    *os << c.name;
}

class LoginLost : public Pacing, public ::testing::WithParamInterface<LoginCase>
{};

TEST_P(LoginLost, SwitchesTheWarningOnAtThatRead)
{
    const LoginCase &c = GetParam();
    for (int i = 0; i < int(c.reads.size()); ++i) {
        const LoginRead &read = c.reads[std::size_t(i)];
        forum.Show(ForumPageWith(read.header), read.forumPage ? forumPage : HomePage);
        Scan();
        const bool on = c.warnedAtRead >= 0 && i >= c.warnedAtRead;
        EXPECT_EQ(warnings, on ? QList<bool>{true} : QList<bool>{}) << "after read " << i;
    }
    if (c.warnedAtRead >= 0) {
        EXPECT_EQ(LoggedOutReason(), LoggedOutSign::ForumPageLoggedOut);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, LoginLost,
    ::testing::Values(
        LoginCase{"LogoutLinkGoneLoginLinkShown", {{Header::LoggedIn, true}, {Header::LoggedOut, true}}, 1},
        LoginCase{"OnceIsEnoughAndOnlyOnce",
                  {{Header::LoggedIn, true}, {Header::LoggedOut, true}, {Header::LoggedOut, true}},
                  1},
        // A read that says nothing of the login keeps what the last one that did said.
        LoginCase{"ASilentReadBetween",
                  {{Header::LoggedIn, true}, {Header::Silent, true}, {Header::LoggedOut, true}},
                  2},
        LoginCase{"NeverShowedALogin", {{Header::LoggedOut, true}, {Header::LoggedOut, true}}, -1},
        LoginCase{"NeverSaidAnything", {{Header::Silent, true}, {Header::LoggedOut, true}}, -1},
        LoginCase{"LogoutLinkStillThere", {{Header::LoggedIn, true}, {Header::Both, true}}, -1},
        LoginCase{"LogoutLinkGoneNoLoginLink", {{Header::LoggedIn, true}, {Header::Silent, true}}, -1},
        LoginCase{"LoginLinkOffTheForum", {{Header::LoggedIn, true}, {Header::ForeignLogin, true}}, -1},
        // Only the forum page counts; its next read still tells.
        LoginCase{"AnotherPageOfTheForum",
                  {{Header::LoggedIn, true}, {Header::LoggedOut, false}, {Header::LoggedOut, true}},
                  2}),
    [](const ::testing::TestParamInfo<LoginCase> &info) { return std::string(info.param.name); });

// What one read of a page says of the login: only the page's own account links count (on the
// forum's host, or a script link of the page itself), compared as normalised texts; a topic's
// title never does.
struct LoginReadingCase
{
    const char *name;
    std::vector<PageAnchor> anchors;
    ForumLogin expected;
};

void PrintTo(const LoginReadingCase &c, std::ostream *os)
{
    *os << c.name;
}

class LoginReading : public ::testing::TestWithParam<LoginReadingCase>
{};

TEST_P(LoginReading, ReadsOnlyThePagesOwnAccountLinks)
{
    PageDocument page;
    page.url = QStringLiteral("http://forum.test/f?kw=test");
    page.anchors = GetParam().anchors;
    EXPECT_EQ(ForumWatcher::LoginShown(page, QStringLiteral("forum.test"), TopicPath()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, LoginReading,
    ::testing::Values(
        LoginReadingCase{
            "LogoutWordTuiChuDengLu",
            {Anchor("登录", "http://forum.test/login"), Anchor("退出登录", "http://forum.test/exit")},
            ForumLogin::LoggedIn},
        LoginReadingCase{
            "LogoutWordZhuXiao", {Anchor(" 注销 ", "http://forum.test/account/off")}, ForumLogin::LoggedIn},
        LoginReadingCase{
            "LogoutWordDengChu", {Anchor("登出", "http://forum.test/bye")}, ForumLogin::LoggedIn},
        LoginReadingCase{
            "LogoutThroughAScript", {Anchor("退出", "javascript:logout()")}, ForumLogin::LoggedIn},
        LoginReadingCase{
            "LoginThroughAScript", {Anchor("登录", "JavaScript:void(0)")}, ForumLogin::LoggedOut},
        LoginReadingCase{"LoginOnly", {Anchor("登录", "http://forum.test/login")}, ForumLogin::LoggedOut},
        LoginReadingCase{
            "AccountLinksOfAnotherSite",
            {Anchor("退出", "http://passport.example/logout"), Anchor("登录", "https://other.test/login")},
            ForumLogin::Unknown},
        LoginReadingCase{
            "TopicTitledLikeALogout",
            {Anchor("注销", "http://forum.test/p/12"), Anchor("登录", "http://forum.test/login")},
            ForumLogin::LoggedOut},
        LoginReadingCase{"LongerTextsAreNoAccountLinks",
                         {Anchor("注销账号教程", "http://forum.test/help"),
                          Anchor("登录遇到问题", "http://forum.test/faq")},
                         ForumLogin::Unknown},
        LoginReadingCase{"NoLinks", {}, ForumLogin::Unknown}),
    [](const ::testing::TestParamInfo<LoginReadingCase> &info) { return std::string(info.param.name); });

TEST_F(Pacing, AForumPageListingNoTopicTellsNothingOfTheLogin)
{
    ShowForum(ForumPageWith(Header::LoggedIn, QStringLiteral("vip会员"), 1));
    Scan();
    ClickDeleteLink(); // a topic's shape is known: a page without one lists no topic
    forum.Show({Anchor("登录", "http://forum.test/login")}, forumPage);
    Scan();
    EXPECT_TRUE(warnings.isEmpty());
}

// How the warning came on, what shows next, and whether that switches it off.
struct WarningOffCase
{
    const char *name;
    LoggedOutSign sign;  // the forum page lost its login, or topics in a row showed no delete link
    Header topicsUnder;  // the header of the forum page that lists those topics
    bool deleteLinkNext; // a delete link shows next; else a read of the forum page showing the login
    bool off;
};

void PrintTo(const WarningOffCase &c, std::ostream *os)
{
    *os << c.name;
}

class WarningOff : public Pacing, public ::testing::WithParamInterface<WarningOffCase>
{};

TEST_P(WarningOff, GoesOffWhenTheLoginShowsAgain)
{
    const WarningOffCase &c = GetParam();
    if (c.sign == LoggedOutSign::ForumPageLoggedOut) {
        ShowForum(ForumPageWith(Header::LoggedIn));
        Scan();
        if (c.deleteLinkNext) {
            ShowForum(ForumPageWith(Header::LoggedOut, QStringLiteral("vip会员"), 1));
            Scan();
            ASSERT_EQ(topic.navigations, QStringList{Topic(1)}) << "topics are still sent while logged out";
        } else {
            ShowForum(ForumPageWith(Header::LoggedOut));
            Scan();
        }
    } else {
        // Logged out through the forum while the page was elsewhere, or logged in but not as the
        // forum's owner (the forum page keeps its logout link): the topics tell.
        ShowForum(ForumPageWith(c.topicsUnder));
        Scan();
        for (int id = 1; id <= LoggedOutDetector::LoggedOutAfterNoLinks; ++id) {
            ShowForum(ForumPageWith(c.topicsUnder, QStringLiteral("vip会员"), id));
            Scan();
            ShowNoDeleteLinkTwice(Topic(id));
        }
    }
    ASSERT_EQ(warnings, QList<bool>{true});
    EXPECT_EQ(LoggedOutReason(), c.sign);

    if (c.deleteLinkNext) {
        ClickDeleteLink();
    } else {
        ShowForum(ForumPageWith(Header::LoggedIn));
        Scan();
    }
    EXPECT_EQ(warnings, c.off ? (QList<bool>{true, false}) : QList<bool>{true});
    EXPECT_EQ(LoggedOut(), !c.off);
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, WarningOff,
    ::testing::Values(WarningOffCase{"ForumPageShowsTheLoginAgain", LoggedOutSign::ForumPageLoggedOut,
                                     Header::LoggedIn, false, true},
                      WarningOffCase{"DeleteLinkShowsAgain", LoggedOutSign::ForumPageLoggedOut,
                                     Header::LoggedIn, true, true},
                      WarningOffCase{"LoginShownAgainEndsTheWarningOfTopicsWithoutDeleteLink",
                                     LoggedOutSign::NoDeleteLinks, Header::LoggedOut, false, true},
                      WarningOffCase{"AlwaysLoggedInLeavesTheWarningOfTopicsWithoutDeleteLinkOn",
                                     LoggedOutSign::NoDeleteLinks, Header::LoggedIn, false, false}),
    [](const ::testing::TestParamInfo<WarningOffCase> &info) { return std::string(info.param.name); });

} // namespace
