// The logged-out warning on its own: which runs of what the topic pages and the forum page show
// switch it on and off, and what it says switched it on.
#include "engine/LoggedOutDetector.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace sorvane;

namespace {

using Warning = std::pair<bool, LoggedOutSign>;

constexpr LoggedOutSign NoLinks = LoggedOutSign::NoDeleteLinks;
constexpr LoggedOutSign ForumPage = LoggedOutSign::ForumPageLoggedOut;
constexpr LoggedOutSign LoginPage = LoggedOutSign::LoginPage;

// What is noted, one letter each: n a match's page without a delete link, c a delete link clicked;
// the forum page showing i someone logged in, o nobody, u neither; p a load landing on a login page.
struct WarningCase
{
    const char *name;
    const char *notes;
    std::vector<Warning> warnings;
};

void PrintTo(const WarningCase &c, std::ostream *os)
{
    *os << c.name;
}

class Warnings : public ::testing::TestWithParam<WarningCase>
{};

TEST_P(Warnings, FollowWhatThePagesShow)
{
    std::vector<Warning> said;
    LoggedOutDetector detector([&](bool on, LoggedOutSign sign) { said.emplace_back(on, sign); });
    for (const char *note = GetParam().notes; *note; ++note) {
        switch (*note) {
        case 'n': detector.NoteNoDeleteLink(); break;
        case 'c': detector.NoteClicked(); break;
        case 'i': detector.NoteForumLogin(ForumLogin::LoggedIn); break;
        case 'o': detector.NoteForumLogin(ForumLogin::LoggedOut); break;
        case 'u': detector.NoteForumLogin(ForumLogin::Unknown); break;
        case 'p': detector.NoteLoginPage(); break;
        default: FAIL() << "unknown note " << *note;
        }
    }
    EXPECT_EQ(said, GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(
    LoggedOutDetector, Warnings,
    ::testing::Values(
        WarningCase{"ThreePagesWithoutDeleteLink", "nnn", {{true, NoLinks}}},
        WarningCase{"MorePagesSayNothingMore", "nnnnn", {{true, NoLinks}}},
        WarningCase{"AClickStartsTheRunAfresh", "nncnn", {}},
        WarningCase{"AClickEndsTheWarning", "nnnc", {{true, NoLinks}, {false, NoLinks}}},
        WarningCase{"TheForumPageLosingItsLogin", "io", {{true, ForumPage}}},
        WarningCase{"ItsLoginShownAgain", "ioi", {{true, ForumPage}, {false, ForumPage}}},
        WarningCase{"APageSayingNeitherChangesNothing", "iuoui", {{true, ForumPage}, {false, ForumPage}}},
        WarningCase{"NeverShownOrAlwaysShownTellsNothing", "ooo", {}},
        // A login that is not the forum owner's: the page shows it all along.
        WarningCase{"AlwaysShownDoesNotEndTheNoLinkWarning", "innni", {{true, NoLinks}}},
        WarningCase{"TheLoginBackStartsTheRunAfresh", "ionnin", {{true, ForumPage}, {false, ForumPage}}},
        WarningCase{"ALoginPage", "p", {{true, LoginPage}}},
        WarningCase{"ALoginPageEndsWhenTheLoginShows", "pi", {{true, LoginPage}, {false, LoginPage}}},
        WarningCase{"ALoginPageWhileOnKeepsTheFirstSign", "iopi", {{true, ForumPage}, {false, ForumPage}}}),
    [](const ::testing::TestParamInfo<WarningCase> &info) { return std::string(info.param.name); });

} // namespace
