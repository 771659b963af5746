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

// What the status line and the history window say of a line: the review queue's decisions read
// apart from what the tool did on its own.
TEST(EventSummary, NamesTheEventWithWhatItCarries)
{
    const auto entry = [](const char *event, const char *rule = "", const char *reason = "") {
        HistoryEntry e;
        e.event = QString::fromLatin1(event);
        e.rule = QString::fromLatin1(rule);
        e.reason = QString::fromLatin1(reason);
        return e;
    };
    const struct
    {
        HistoryEntry entry;
        QString summary;
    } cases[] = {
        {entry(HistoryEvent::Sent, HistoryRule::Exact), QStringLiteral("已发送删除")},
        {entry(HistoryEvent::Sent, HistoryRule::Manual), QStringLiteral("已发送删除（手动）")},
        {entry(HistoryEvent::Suspect, HistoryRule::Disguised), QStringLiteral("疑似变形写法")},
        {entry(HistoryEvent::Suspect, HistoryRule::SoundAlike), QStringLiteral("疑似读音相近")},
        {entry(HistoryEvent::Dismissed), QStringLiteral("不是垃圾")},
        {entry(HistoryEvent::Restored), QStringLiteral("放回待审")},
        {entry(HistoryEvent::Undeletable, "", HistoryReason::Moved),
         QStringLiteral("无法删除（主题页变成了另一个主题）")},
        {entry("later-event"), QStringLiteral("later-event")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EventSummary(c.entry), c.summary) << c.entry.event.toStdString();
}

} // namespace
