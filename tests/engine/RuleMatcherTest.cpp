/*
 * Builds rule matchers from keywords, exceptions and settings and checks the verdict each gives on
 * a link text. Most tests go through Verdict, which normalises the text and hands Classify both
 * the raw and the normalised form. The exact comparison reads the normalised form and has the
 * first say, the disguised comparison reads a folded form and counts when the exact one is silent,
 * and sound comes last. An exception found in the text then takes away the action but leaves the
 * keyword in the verdict. The table rows are run under SCOPED_TRACE so that a failure tells which
 * row it came from, and the last random test holds the matcher against plain loops.
 */
#include "engine/RuleMatcher.h"
#include "DisguiseTable.h"
#include "RandomText.h"
#include "engine/KeywordMatcher.h"
#include "engine/TextMatch.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <iterator>

namespace sorvane {
namespace {

// With watch-only off, an exact match and a disguised one both end in MatchAction::Send unless an
// exception spares them, so tests with these settings can tell a match from a miss by the action.
// The soundAlike member is not given here and keeps its default.
const MatchSettings Delete{DisguisedAction::Delete, false};

// A folded text written with an ASCII space for each word edge.
QString Marked(const char *folded)
{
    // Each space in the literal becomes a mark, so a folded text that had to hold a real space
    // could not be written with this helper.
    return QString::fromUtf8(folded).replace(u' ', QChar(TextFolder::WordEdge));
}

// Classify needs the raw text as well as the normalised one, because normalising loses what
// folding can still read: «VIP会员续费» normalises to «会员续费», while its folded form keeps vip.
MatchVerdict Verdict(const RuleMatcher &rules, const QString &text)
{
    return rules.Classify(text, NormaliseLinkText(text));
}

// One keyword with a text that must not match it; kind serves as the label of the row in a failure
// message.
struct DisguiseCase
{
    const char *kind;
    QString keyword;
    QString linkText;
};

// One row per kind of disguise (DisguiseTable.h). Each is missed by the exact comparison and caught
// by the folded one, with the keyword that was disguised.
TEST(RuleMatcher, EveryKindOfDisguiseIsCaught)
{
    for (const testsupport::Disguise &c : testsupport::Disguises()) {
        SCOPED_TRACE(c.kind);
        // 广告 takes index 0, so the right answer is 1. A matcher that answered with a fixed 0, or
        // lost its place in the list, would fail here.
        const RuleMatcher rules({QStringLiteral("广告"), c.keyword}, {}, Delete);
        // If the exact comparison already found the keyword, the checks below would say nothing
        // about folding, so the test stops at such a row.
        ASSERT_EQ(rules.ExactMatcher().FirstMatch(NormaliseLinkText(c.linkText)), -1);
        const MatchVerdict verdict = Verdict(rules, c.linkText);
        EXPECT_EQ(verdict.keyword, 1);
        EXPECT_EQ(verdict.rule, MatchRule::Disguised);
        EXPECT_EQ(verdict.action, MatchAction::Send);
    }
}

// Texts that look alike or share characters, and must stay untouched.
TEST(RuleMatcher, InnocentLookAlikesAreLeftAlone)
{
    // Each row guards one limit of the folding. In the first, 加 comes after 微信, so the three
    // characters are there but not as one run. In the last, ★★ folds to an empty string, which a
    // plain search would find in every text.
    const DisguiseCase cases[] = {
        {"same characters, other order", QStringLiteral("加微信"), QStringLiteral("微信支付怎么加银行卡")},
        {"part of the keyword", QStringLiteral("vip会员"), QStringLiteral("会员积分怎么用")},
        {"kana that looks like CJK", QStringLiteral("ロエ"), QStringLiteral("入口工作")},
        {"CJK that looks like kana", QStringLiteral("一工"), QStringLiteral("ーエ")},
        {"digit one is no letter", QStringLiteral("vip会员"), QStringLiteral("v1p会员")},
        {"Cyrillic letter with no Latin twin", QStringLiteral("vip"), QStringLiteral("vиp")},
        {"keyword that folds to nothing", QStringLiteral("★★"), QStringLiteral("☆☆ 星星")},
    };
    for (const DisguiseCase &c : cases) {
        SCOPED_TRACE(c.kind);
        const RuleMatcher rules({c.keyword}, {}, Delete);
        const MatchVerdict verdict = Verdict(rules, c.linkText);
        // -1 is the index for no match, and it has to come with no action.
        EXPECT_EQ(verdict.keyword, -1);
        EXPECT_EQ(verdict.action, MatchAction::None);
    }
}

// The row states what the folded comparison answers when asked alone. The verdict may differ:
// «加vxy» is false here, though it holds «加vx» letter for letter and the exact comparison can find
// it.
struct BoundaryCase
{
    const char *what;
    QString keyword;
    QString linkText;
    bool caught; // by the disguised comparison
};

// Where the folded comparison draws the line between a disguise and an innocent look-alike: Latin
// words, clause endings between ideographs, invisible letters.
TEST(RuleMatcher, DisguisesAreCaughtAsWholeWords)
{
    // Folding puts a word edge on both sides of a run of Latin letters. The keyword av becomes
    // edge-av-edge, and JAVA becomes edge-java-edge, which has no edge next to its inner av, so it
    // is not caught. Clause marks leave breaks instead: «加，微，信» has one in both gaps and is caught
    // as a spelling with breaks, while «先加，微信再说» has one in a single gap and fits neither form of
    // the keyword. An ASCII comma makes a break when a space follows it; otherwise it is dropped
    // as noise.
    const BoundaryCase cases[] = {
        {"Latin letter after", QStringLiteral("av"), QStringLiteral("JAVA教程"), false},
        {"Latin letters both sides", QStringLiteral("av"), QStringLiteral("Travel日记"), false},
        {"words run together once spaces go", QStringLiteral("av"), QStringLiteral("A VERY good day"), false},
        {"Latin letter before only", QStringLiteral("av"), QStringLiteral("今天Jav"), false},
        {"the word alone", QStringLiteral("av"), QStringLiteral("免费ＡＶ在线"), true},
        {"the word spelt with dots", QStringLiteral("av"), QStringLiteral("a.v.在线看"), true},
        {"full-width capitals before ideographs", QStringLiteral("vip"), QStringLiteral("ＶＩＰ会员"), true},
        {"dotted before ideographs", QStringLiteral("vip"), QStringLiteral("v.i.p会员"), true},
        {"digits are no letters", QStringLiteral("qq"), QStringLiteral("加QQ123456"), true},
        {"digits before", QStringLiteral("qq"), QStringLiteral("123qq群"), true},
        {"keyword ending in a letter, letter after", QStringLiteral("加vx"), QStringLiteral("加vxy"), false},
        {"keyword ending in a letter, ideograph after", QStringLiteral("加vx"),
         QStringLiteral("加Ｖ＊Ｘ详聊"), true},
        {"clause mark in every gap", QStringLiteral("加微信"), QStringLiteral("加，微，信"), true},
        {"clause marks of every kind", QStringLiteral("加微信"), QStringLiteral("加。微！信"), true},
        {"ASCII clause marks with spaces", QStringLiteral("加微信"), QStringLiteral("加, 微. 信"), true},
        {"clause mark in one gap of three", QStringLiteral("加微信"), QStringLiteral("先加，微信再说"),
         false},
        {"clause end between the two halves", QStringLiteral("发票"), QStringLiteral("他说要出发，票还没买"),
         false},
        {"clause end between the two halves, again", QStringLiteral("成人"),
         QStringLiteral("事情办成，人也累了"), false},
        {"ASCII comma and a space", QStringLiteral("成人"), QStringLiteral("事情办成, 人也累了"), false},
        {"ASCII comma without a space is noise", QStringLiteral("成人"), QStringLiteral("成,人用品"), true},
        {"other symbols are noise", QStringLiteral("发票"), QStringLiteral("代开发★票"), true},
        {"Hangul fillers between", QStringLiteral("加微信"), QStringLiteral("加\u3164微\u115F信"), true},
        {"more fillers and the braille blank", QStringLiteral("vip会员"),
         QStringLiteral("v\u1160i\uFFA0p\u2800会员"), true},
    };
    for (const BoundaryCase &c : cases) {
        SCOPED_TRACE(c.what);
        const RuleMatcher rules({QStringLiteral("广告"), c.keyword}, {}, Delete);
        // The text is folded with the matcher's own folder, so that keyword and text went through
        // the same folding. This check stands before the skip below and so runs for every row.
        EXPECT_EQ(rules.FirstDisguisedMatch(rules.Folder().Fold(c.linkText)), c.caught ? 1 : -1);
        // «Travel» keeps «ravel» for the exact comparison, which finds «av» there as it always did.
        if (rules.ExactMatcher().FirstMatch(NormaliseLinkText(c.linkText)) >= 0)
            continue;
        // With no exact match in the way, the verdict has to follow the folded comparison.
        const MatchVerdict verdict = Verdict(rules, c.linkText);
        EXPECT_EQ(verdict.keyword, c.caught ? 1 : -1);
        EXPECT_EQ(verdict.action, c.caught ? MatchAction::Send : MatchAction::None);
    }
}

// A blank keyword matches nothing by either comparison, and the list keeps it where it was.
TEST(RuleMatcher, BlankKeywordMatchesNothing)
{
    // Four ways of being blank: a null string, ASCII spaces, an ideographic space, and a
    // zero-width space with a Hangul filler. The real keyword comes last, so its index of 4 shows
    // that the blank ones still hold their places.
    const QStringList keywords = {QString(), QStringLiteral("  "), QStringLiteral("\u3000"),
                                  QStringLiteral("\u200B\u3164"), QStringLiteral("vip")};
    const QStringList texts = {QStringLiteral("新人报到"), QStringLiteral("首页"),
                               QStringLiteral("今天\u3000天气"), QStringLiteral("a\u200Bb\u3164c"),
                               QStringLiteral(" ")};
    for (const DisguisedAction action :
         {DisguisedAction::Ignore, DisguisedAction::Record, DisguisedAction::Delete}) {
        const RuleMatcher rules(keywords, {}, MatchSettings{action, false});
        // QString counts a null string and an empty one as equal, so this checks contents and
        // order but not whether the first entry is still null.
        EXPECT_EQ(rules.Keywords(), keywords);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rules.KeywordFoldProblem(i), FoldProblem::Blank);
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString());
            // Comparing with a default verdict checks all that equality covers at once, not just
            // the keyword.
            EXPECT_EQ(Verdict(rules, text), MatchVerdict{});
        }
        // The exact comparison's other answers are as before.
        const MatchVerdict vip = Verdict(rules, QStringLiteral("免费vip"));
        EXPECT_EQ(vip.keyword, 4);
        EXPECT_EQ(vip.rule, MatchRule::Exact);
    }
}

// A keyword that folds to one character is left to the exact comparison: folded, it would catch
// nearly every title holding that character.
TEST(RuleMatcher, OneCharacterFoldIsLeftToTheExactComparison)
{
    // ① folds to the digit 1, which «2021年1月新人报到» holds, so a search for the folded form would hit
    // an innocent title. «加群①» holds the sign itself and is found by the exact comparison.
    const struct
    {
        QString keyword;
        QString innocent; // holds the one character the keyword folds to
        QString literal;  // holds the keyword as it is
    } cases[] = {
        {QStringLiteral("🈶"), QStringLiteral("有人知道怎么报名吗"), QStringLiteral("🈶福利")},
        {QStringLiteral("①"), QStringLiteral("2021年1月新人报到"), QStringLiteral("加群①")},
        {QStringLiteral("Ⅴ"), QStringLiteral("今晚TV直播"), QStringLiteral("Ⅴ字仇杀队")},
        {QStringLiteral("μ"), QStringLiteral("M3芯片评测"), QStringLiteral("μ盘出售")},
        {QStringLiteral("乾"), QStringLiteral("干部选举通知"), QStringLiteral("乾隆通宝收购")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        const RuleMatcher rules({QStringLiteral("广告"), c.keyword}, {}, Delete);
        EXPECT_EQ(rules.KeywordFoldProblem(1), FoldProblem::TooShort);
        // A fold that is too short is still kept and can be read back. That is what sets TooShort
        // apart from FoldsToNothing, where the folded form is empty.
        EXPECT_EQ(rules.FoldedKeyword(1).isEmpty(), false);
        EXPECT_EQ(Verdict(rules, c.innocent), MatchVerdict{});
        const MatchVerdict literal = Verdict(rules, c.literal);
        EXPECT_EQ(literal.keyword, 1);
        EXPECT_EQ(literal.rule, MatchRule::Exact);
        EXPECT_EQ(literal.action, MatchAction::Send);
    }
}

// An exception that folds to less than two characters spares nothing; the marks of the text do
// not keep an exception from sparing.
TEST(RuleMatcher, FlaggedExceptionsSpareNothing)
{
    // 乾 folds to 干, which «干洗店发票» holds, so this exception would spare that text if its one
    // character were used. The flagged entries keep their places, which is why java is reported as
    // 4.
    const QStringList exceptions = {QStringLiteral("🎉"), QStringLiteral("★★"), QStringLiteral("乾"),
                                    QString(), QStringLiteral("java")};
    const RuleMatcher rules({QStringLiteral("发票")}, exceptions, Delete);
    EXPECT_EQ(rules.ExceptionFoldProblem(0), FoldProblem::FoldsToNothing);
    EXPECT_EQ(rules.ExceptionFoldProblem(1), FoldProblem::FoldsToNothing);
    EXPECT_EQ(rules.ExceptionFoldProblem(2), FoldProblem::TooShort);
    EXPECT_EQ(rules.ExceptionFoldProblem(3), FoldProblem::Blank);
    EXPECT_EQ(rules.ExceptionFoldProblem(4), FoldProblem::None);
    const struct
    {
        // «JavaScript» is one word, so java with its word edges would not be found in it. It
        // spares the text because exceptions are compared with the marks taken out on both sides.
        QString linkText;
        int exception;
    } cases[] = {
        {QStringLiteral("🎉代开发票🎉"), -1},
        {QStringLiteral("★★代开发票"), -1},
        {QStringLiteral("干洗店发票"), -1},
        {QStringLiteral("JavaScript报销发票"), 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.linkText.toStdString());
        const MatchVerdict verdict = Verdict(rules, c.linkText);
        // The keyword is reported for spared texts too; an exception changes the action, not what
        // was matched.
        EXPECT_EQ(verdict.keyword, 0);
        EXPECT_EQ(verdict.exception, c.exception);
        EXPECT_EQ(verdict.action, c.exception < 0 ? MatchAction::Send : MatchAction::None);
    }
}

// An empty string is contained in every text, so searching for the folded ★★★ would answer 0 for
// both texts below. It has to be stepped over: «VIP» then reaches the second keyword and gives 1,
// and «ABC» gives -1.
TEST(RuleMatcher, EmptyFoldedKeywordIsSkippedNotMatched)
{
    const RuleMatcher rules({QStringLiteral("★★★"), QStringLiteral("vip")}, {}, Delete);
    EXPECT_TRUE(rules.FoldedKeyword(0).isEmpty());
    EXPECT_EQ(Verdict(rules, QStringLiteral("VIP")).keyword, 1);
    EXPECT_EQ(Verdict(rules, QStringLiteral("ABC")).keyword, -1);
}

// Why a keyword or an exception is left out of the disguised comparison, the same whether it is
// asked of the built rules or of the phrase alone.
TEST(RuleMatcher, FoldProblemsSayWhy)
{
    // The length is counted without marks: ★a★ loses its stars and keeps one letter, so it is too
    // short whatever word edges surround it. ⑳ is one sign but folds to two digits and passes.
    const struct
    {
        QString phrase;
        FoldProblem problem;
    } cases[] = {
        {QString(), FoldProblem::Blank},
        {QStringLiteral("   "), FoldProblem::Blank},
        {QStringLiteral("\u3000\t"), FoldProblem::Blank},
        {QStringLiteral("\u200B\u3164"), FoldProblem::Blank},
        {QStringLiteral("🎉"), FoldProblem::FoldsToNothing},
        {QStringLiteral("★★"), FoldProblem::FoldsToNothing},
        {QStringLiteral("🈶"), FoldProblem::TooShort},
        {QStringLiteral("①"), FoldProblem::TooShort},
        {QStringLiteral("Ⅴ"), FoldProblem::TooShort},
        {QStringLiteral("µ"), FoldProblem::TooShort},
        {QStringLiteral("乾"), FoldProblem::TooShort},
        {QStringLiteral("★a★"), FoldProblem::TooShort},
        {QStringLiteral("qq"), FoldProblem::None},
        {QStringLiteral("⑳"), FoldProblem::None},
        {QStringLiteral("发票"), FoldProblem::None},
    };
    QStringList phrases;
    for (const auto &c : cases)
        phrases.append(c.phrase);
    // The same phrases serve as keywords and as exceptions, so one index checks both lists. This
    // relies on the matcher leaving no phrase out, not even the blank ones at the front.
    const RuleMatcher rules(phrases, phrases, Delete);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(phrases[i].toStdString());
        EXPECT_EQ(RuleMatcher::PhraseFoldProblem(phrases[i], rules.Folder()), cases[i].problem);
        EXPECT_EQ(rules.KeywordFoldProblem(i), cases[i].problem);
        EXPECT_EQ(rules.ExceptionFoldProblem(i), cases[i].problem);
        // The explanation is empty for None and must not be empty for a real problem.
        EXPECT_EQ(FoldProblemText(cases[i].problem).isEmpty(), cases[i].problem == FoldProblem::None);
    }
    // An index outside the list, below or above, is answered with None instead of being used to
    // read the list.
    EXPECT_EQ(rules.KeywordFoldProblem(-1), FoldProblem::None);
    EXPECT_EQ(rules.ExceptionFoldProblem(int(std::size(cases))), FoldProblem::None);
}

// One combination of settings and spelling with the answer it must give; keyword is -1 where the
// settings keep the match from being reported.
struct SettingsCase
{
    DisguisedAction disguised;
    bool watchOnly;
    bool exactText; // else the disguised spelling
    int keyword;
    MatchAction action;
};

TEST(RuleMatcher, SettingsDecideTheAction)
{
    const QString exact = QStringLiteral("免费领取vip会员");
    // Full-width capitals survive normalising, so the exact comparison does not find vip会员 here;
    // folding has to bring the two spellings together.
    const QString disguised = QStringLiteral("免费领取ＶＩＰ会员");
    using A = MatchAction;
    using D = DisguisedAction;
    // All twelve combinations of three disguised actions, watch-only on or off, and two spellings.
    // Watch-only turns what would be Send into RecordMatched. A disguised match under Record is
    // RecordSuspect with either value of watchOnly, and under Ignore it is not reported at all, so
    // its keyword is -1. The exact spelling does not depend on the disguised action.
    const SettingsCase cases[] = {
        {D::Record, false, true, 0, A::Send},           {D::Record, true, true, 0, A::RecordMatched},
        {D::Record, false, false, 0, A::RecordSuspect}, {D::Record, true, false, 0, A::RecordSuspect},
        {D::Delete, false, true, 0, A::Send},           {D::Delete, true, true, 0, A::RecordMatched},
        {D::Delete, false, false, 0, A::Send},          {D::Delete, true, false, 0, A::RecordMatched},
        {D::Ignore, false, true, 0, A::Send},           {D::Ignore, true, true, 0, A::RecordMatched},
        {D::Ignore, false, false, -1, A::None},         {D::Ignore, true, false, -1, A::None},
    };
    // Starts from default settings, so a setting that WithSettings failed to carry over would show
    // as a difference between the two matchers in the loop.
    const RuleMatcher base({QStringLiteral("vip会员")}, {}, MatchSettings{});
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "disguised " << int(c.disguised) << " watchOnly " << c.watchOnly
                                        << (c.exactText ? " exact" : " disguised"));
        const MatchSettings settings{c.disguised, c.watchOnly};
        // Built afresh and derived from another matcher alike.
        for (const RuleMatcher &rules :
             {RuleMatcher({QStringLiteral("vip会员")}, {}, settings), base.WithSettings(settings)}) {
            const MatchVerdict verdict = Verdict(rules, c.exactText ? exact : disguised);
            EXPECT_EQ(verdict.keyword, c.keyword);
            EXPECT_EQ(verdict.action, c.action);
            // Without a match the rule has nothing to tell, so the Ignore rows that expect -1
            // leave it unchecked.
            if (c.keyword >= 0) {
                EXPECT_EQ(verdict.rule, c.exactText ? MatchRule::Exact : MatchRule::Disguised);
            }
        }
    }
}

// Settings never chosen: the keyword's own spelling is sent, a disguised one only recorded.
TEST(RuleMatcher, DefaultsRecordDisguisedAndSendExact)
{
    const RuleMatcher rules({QStringLiteral("vip会员")}, {}, MatchSettings{});
    const MatchVerdict exact = Verdict(rules, QStringLiteral("免费领取vip会员"));
    EXPECT_EQ(exact.action, MatchAction::Send);
    EXPECT_EQ(exact.rule, MatchRule::Exact);
    const MatchVerdict disguised = Verdict(rules, QStringLiteral("免费领取ＶＩＰ会员"));
    EXPECT_EQ(disguised.keyword, 0);
    EXPECT_EQ(disguised.action, MatchAction::RecordSuspect);
}

// The rows run under two settings that answer a match differently, so Send in the action column
// means no more than that some action is taken.
struct ExceptionCase
{
    const char *what;
    QString linkText;
    int keyword;
    int exception;
    MatchAction action;
};

TEST(RuleMatcher, ExceptionsSpareWhicheverComparisonMatched)
{
    const QStringList keywords = {QStringLiteral("会员"), QStringLiteral("加微信")};
    const QStringList exceptions = {QStringLiteral("★"), QStringLiteral("会员续费"),
                                    QStringLiteral("微信客服")};
    using A = MatchAction;
    // An exception is looked for in the folded text even when the keyword matched exactly: in «会员
    // 续-费问题» 会员 is found as written, while 会员续费 appears once the space and the dash are gone.
    const ExceptionCase cases[] = {
        {"exact match spared", QStringLiteral("会员续费问题"), 0, 1, A::None},
        {"disguised match spared", QStringLiteral("會員續費問題"), 0, 1, A::None},
        {"exception written apart", QStringLiteral("会员 续-费问题"), 0, 1, A::None},
        {"second keyword, its own exception", QStringLiteral("加微信客服"), 1, 2, A::None},
        {"no exception in the text", QStringLiteral("免费会员"), 0, -1, A::Send},
        {"an exception that folds to nothing spares nothing", QStringLiteral("★会员★"), 0, -1, A::Send},
        {"an exception alone is no match", QStringLiteral("微信客服"), -1, -1, A::None},
    };
    // A match that is not spared gives Send under the first settings and is recorded under the
    // second; a spared one must give None under both.
    for (const MatchSettings settings :
         {MatchSettings{DisguisedAction::Delete, false}, MatchSettings{DisguisedAction::Record, true}}) {
        const RuleMatcher rules(keywords, exceptions, settings);
        for (const ExceptionCase &c : cases) {
            SCOPED_TRACE(c.what);
            const MatchVerdict verdict = Verdict(rules, c.linkText);
            EXPECT_EQ(verdict.keyword, c.keyword);
            EXPECT_EQ(verdict.exception, c.exception);
            if (c.action == A::None) {
                EXPECT_EQ(verdict.action, A::None);
            } else {
                EXPECT_NE(verdict.action, A::None);
            }
        }
    }

    const RuleMatcher without(keywords, {}, Delete);
    // WithExceptions returns a new matcher. The first one is asked again afterwards to show that
    // it still has no exceptions.
    const RuleMatcher with = without.WithExceptions(exceptions);
    EXPECT_EQ(Verdict(without, QStringLiteral("会员续费问题")).action, A::Send);
    EXPECT_EQ(Verdict(with, QStringLiteral("会员续费问题")).action, A::None);
    EXPECT_EQ(with.Exceptions(), exceptions);
}

struct ExplainCase
{
    QString linkText;
    QString normalised;
    QString folded;
    int exactKeyword;
    int disguisedKeyword;
    int exception;
    MatchAction action;
};

TEST(RuleMatcher, ExplainShowsBothComparisons)
{
    // VIP at index 2 folds like the vip in the texts, so «VIP会员续费» holds both index 1 and index 2
    // in folded form. The answer is 1 because the earlier keyword in the list wins.
    const RuleMatcher rules({QStringLiteral("广告"), QStringLiteral("vip会员"), QStringLiteral("VIP")},
                            {QStringLiteral("会员续费")}, MatchSettings{});
    using A = MatchAction;
    const ExplainCase cases[] = {
        {QStringLiteral("Hello 免费vip会员！"), QStringLiteral("ello免费vip会员！"),
         Marked(" hello 免费 vip 会员"), 1, 1, -1, A::Send},
        {QStringLiteral("免费ＶＩＰ會員"), QStringLiteral("免费ＶＩＰ會員"), Marked("免费 vip 会员"), -1, 1,
         -1, A::RecordSuspect},
        {QStringLiteral("VIP会员续费"), QStringLiteral("会员续费"), Marked(" vip 会员续费"), -1, 1, 0,
         A::None},
        {QStringLiteral("今天天气"), QStringLiteral("今天天气"), QStringLiteral("今天天气"), -1, -1, -1,
         A::None},
    };
    for (const ExplainCase &c : cases) {
        SCOPED_TRACE(c.linkText.toStdString());
        const MatchExplanation e = rules.Explain(c.linkText);
        EXPECT_EQ(e.normalised, c.normalised);
        EXPECT_EQ(e.folded, c.folded);
        EXPECT_EQ(e.exactKeyword, c.exactKeyword);
        EXPECT_EQ(e.disguisedKeyword, c.disguisedKeyword);
        EXPECT_EQ(e.exception, c.exception);
        EXPECT_EQ(e.verdict.action, c.action);
        // Explain works from the raw text alone and normalises it itself; its verdict must equal
        // what Classify gives, or the explanation would describe another decision.
        EXPECT_EQ(e.verdict, rules.Classify(c.linkText, e.normalised));
    }
}

// What the comparisons answer, worked out the slow way: each keyword in list order. A keyword's
// folded form is looked for as it is and, when it is three characters or more, with a clause break
// in every gap between ideographs; an exception's without marks in the text without marks.
int FirstByLoop(const QStringList &phrases, const QString &text, const TextFolder *folder,
                bool exceptions = false)
{
    for (int j = 0; j < phrases.size(); ++j) {
        // A null folder selects the exact comparison, and text must then be normalised. With a
        // folder, text must already be folded by that same folder, since only the phrases are
        // folded here.
        if (!folder) {
            if (KeywordMatches(phrases[j], text))
                return j;
            continue;
        }
        // Skipped before any search, as an empty or one-character form would be found in far too
        // many texts.
        if (RuleMatcher::PhraseFoldProblem(phrases[j], *folder) != FoldProblem::None)
            continue;
        const QString folded = folder->Fold(phrases[j]);
        if (exceptions) {
            if (KeywordMatches(TextFolder::WithoutMarks(folded), TextFolder::WithoutMarks(text)))
                return j;
            continue;
        }
        // Clause breaks in the keyword's own spelling are dropped, so a keyword written «加，微信» is
        // also looked for as 加微信.
        const QString form = QString(folded).remove(QChar(TextFolder::ClauseBreak));
        if (KeywordMatches(form, text))
            return j;
        // Counted in code points, so a character outside the BMP, two units in a QString, counts
        // once. 加微信 counts 3 and is also tried with breaks; 发票 counts 2 and is not, which leaves
        // «出发，票还没买» alone. Both forms of a phrase are tried before the next phrase, so list order
        // still decides.
        if (TextFolder::WithoutMarks(form).toUcs4().size() >= 3
            && KeywordMatches(TextFolder::WithClauseBreaks(form), text))
            return j;
    }
    return -1;
}

// On random lists and texts: the exact result is always the list's own (KeywordMatcher), and the
// rest follows the slow loops over the folded forms.
TEST(RuleMatcher, AgreesWithTheLoops)
{
    testsupport::RandomText random(4242);
    const QStringList disguises = {QStringLiteral("ｖ"), QStringLiteral("Ｉ"),   QStringLiteral("會"),
                                   QStringLiteral("р"),  QString(QChar(0x200B)), QStringLiteral("★"),
                                   QStringLiteral("①"),  QString(QChar(0x0336))};
    // Joins between none and the given number of pieces, about one in four of them a disguise, so
    // empty texts occur as well.
    auto text = [&](std::size_t pieces) {
        QString t;
        for (std::size_t n = random.Below(pieces + 1); n > 0; --n)
            t += random.Chance(0.25) ? disguises[qsizetype(random.Below(std::size_t(disguises.size())))]
                                     : random.Piece();
        return t;
    };
    const DisguisedAction actions[] = {DisguisedAction::Ignore, DisguisedAction::Record,
                                       DisguisedAction::Delete};
    // One folder serves the matcher and the loops, so a difference between them cannot come from
    // folding differently.
    const auto folder = TextFolder::Shared();
    for (int draw = 0; draw < 400; ++draw) {
        QStringList texts;
        for (int t = 0; t < 8; ++t)
            texts << text(14);
        QStringList keywords;
        for (std::size_t n = random.Below(12); n > 0; --n) {
            const QString &source = texts[qsizetype(random.Below(std::size_t(texts.size())))];
            // About half the keywords are cut from this draw's own texts, or matches would be
            // rare. The others are made of up to three pieces and can be empty or repeat one
            // another.
            keywords << (random.Chance(0.5) ? random.Slice(source, 4) : text(3));
        }
        QStringList exceptions;
        for (std::size_t n = random.Below(3); n > 0; --n)
            exceptions << random.Slice(texts[qsizetype(random.Below(std::size_t(texts.size())))], 5);
        // The values in a braced list are evaluated from left to right, so the random draws are
        // made in a fixed order: disguised, watch-only, sound.
        const MatchSettings settings{actions[random.Below(3)], random.Chance(0.5), actions[random.Below(3)]};

        const RuleMatcher rules(keywords, exceptions, settings, folder);
        const KeywordMatcher exactOnly(keywords);
        for (const QString &raw : texts) {
            SCOPED_TRACE(testing::Message() << "draw " << draw << " text " << raw.toStdString());
            const QString normalised = NormaliseLinkText(raw);
            const QString folded = folder->Fold(raw);
            const int exact = exactOnly.FirstMatch(normalised);
            // The list's own matcher is the yardstick for the exact answer below, so it is held
            // against the loop first.
            ASSERT_EQ(exact, FirstByLoop(keywords, normalised, nullptr));
            const int disguised = FirstByLoop(keywords, folded, folder.get());
            const int spared = FirstByLoop(exceptions, folded, folder.get(), true);

            const MatchVerdict verdict = rules.Classify(raw, normalised);
            // An exact match wins even over a disguised one earlier in the list. With keywords
            // vip会员 and 广告, the text «ＶＩＰ会员 广告» gives disguised 0 and exact 1, and the verdict
            // must say 1.
            if (exact >= 0) {
                ASSERT_EQ(verdict.keyword, exact);
                ASSERT_EQ(verdict.rule, MatchRule::Exact);
            } else if (settings.disguised != DisguisedAction::Ignore && disguised >= 0) {
                ASSERT_EQ(verdict.keyword, disguised);
                ASSERT_EQ(verdict.rule, MatchRule::Disguised);
            } else if (settings.soundAlike != DisguisedAction::Ignore && rules.FirstSoundMatch(folded) >= 0) {
                // Sound has no slow loop to be compared with. What is checked is its turn, after
                // the other two, and that Classify reports the keyword FirstSoundMatch finds.
                ASSERT_EQ(verdict.keyword, rules.FirstSoundMatch(folded));
                ASSERT_EQ(verdict.rule, MatchRule::SoundAlike);
            } else {
                ASSERT_EQ(verdict.keyword, -1);
                ASSERT_EQ(verdict.action, MatchAction::None);
                // An exception may be present in a text that matches no keyword, so spared is not
                // compared here.
                continue;
            }
            ASSERT_EQ(verdict.exception, spared);
            ASSERT_EQ(verdict.action, ActionFor(verdict.rule, spared >= 0, settings));
            // Asked directly, the folded comparison answers the same under every setting, Ignore
            // included, and also behind an exact match. The settings come in when Classify
            // decides.
            ASSERT_EQ(rules.FirstDisguisedMatch(folded), disguised);
        }
    }
}

} // namespace
} // namespace sorvane
