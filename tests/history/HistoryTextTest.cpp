// OneLine, which keeps titles and addresses from web pages on one line in the status line and in
// the history window.
#include "history/HistoryText.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

struct OneLineCase
{
    const char *name;
    QString text;
    QString expected;
};

class OneLineTest : public ::testing::TestWithParam<OneLineCase>
{};

std::string CaseName(const ::testing::TestParamInfo<OneLineCase> &info)
{
    return info.param.name;
}

TEST_P(OneLineTest, BreaksBecomeSpacesAndNothingElseChanges)
{
    const OneLineCase &c = GetParam();
    EXPECT_EQ(OneLine(c.text), c.expected);
}

// Every character that starts a new line somewhere (a label, a table cell, a tool tip).
INSTANTIATE_TEST_SUITE_P(
    Breaks, OneLineTest,
    ::testing::Values(OneLineCase{"Lf", QStringLiteral("免费\n领取"), QStringLiteral("免费 领取")},
                      OneLineCase{"CrLf", QStringLiteral("a\r\nb"), QStringLiteral("a  b")},
                      OneLineCase{"Tab", QStringLiteral("a\tb"), QStringLiteral("a b")},
                      OneLineCase{"VerticalTab", QStringLiteral("a\vb"), QStringLiteral("a b")},
                      OneLineCase{"FormFeed", QStringLiteral("a\fb"), QStringLiteral("a b")},
                      OneLineCase{"NextLine", QStringLiteral("a\u0085b"), QStringLiteral("a b")},
                      OneLineCase{"LineSeparator", QStringLiteral("a\u2028b"), QStringLiteral("a b")},
                      OneLineCase{"ParagraphSeparator", QStringLiteral("a\u2029b"), QStringLiteral("a b")},
                      OneLineCase{"OnlyBreaks", QStringLiteral("\n\n"), QStringLiteral("  ")}),
    CaseName);

// What must stay as it is: text that looks like spacing but does not break a line.
INSTANTIATE_TEST_SUITE_P(
    Kept, OneLineTest,
    ::testing::Values(
        OneLineCase{"Empty", QString(), QString()},
        OneLineCase{"Plain", QStringLiteral("免费领取vip会员"), QStringLiteral("免费领取vip会员")},
        OneLineCase{"Spaces", QStringLiteral(" a\u00A0b\u3000c "), QStringLiteral(" a\u00A0b\u3000c ")},
        OneLineCase{"ZeroWidth", QStringLiteral("v\u200Bi\u200Dp"), QStringLiteral("v\u200Bi\u200Dp")},
        OneLineCase{"Emoji", QStringLiteral("a\U0001F600b"), QStringLiteral("a\U0001F600b")},
        OneLineCase{"Markup", QStringLiteral("<br>&#10;"), QStringLiteral("<br>&#10;")}),
    CaseName);

} // namespace
