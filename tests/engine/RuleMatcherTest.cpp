#include "engine/RuleMatcher.h"
#include "RandomText.h"
#include "engine/KeywordMatcher.h"
#include "engine/TextMatch.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <iterator>

namespace sorvane {
namespace {

const MatchSettings Delete{DisguisedAction::Delete, false};

MatchVerdict Verdict(const RuleMatcher &rules, const QString &text)
{
    return rules.Classify(text, NormaliseLinkText(text));
}

struct DisguiseCase
{
    const char *kind;
    QString keyword;
    QString linkText;
};

// One row per kind of disguise. Each is missed by the exact comparison and caught by the folded
// one, with the keyword that was disguised.
TEST(RuleMatcher, EveryKindOfDisguiseIsCaught)
{
    const DisguiseCase cases[] = {
        {"full-width letters", QStringLiteral("vip会员"), QStringLiteral("免费领取ｖｉｐ会员")},
        {"capitals", QStringLiteral("vip会员"), QStringLiteral("免费领取VIP会员")},
        {"zero-width characters", QStringLiteral("vip会员"),
         QStringLiteral("v\u200Bi\u200Dp会\u2060员\uFEFF")},
        {"symbols between", QStringLiteral("加微信"), QStringLiteral("速来加★微★信")},
        {"full-width punctuation between", QStringLiteral("加微信"), QStringLiteral("加，微。信")},
        {"emoji between", QStringLiteral("加微信"), QStringLiteral("加🔥微🔥信")},
        {"traditional characters", QStringLiteral("会员"), QStringLiteral("免費領取會員")},
        {"Cyrillic look-alikes", QStringLiteral("vip会员"), QStringLiteral("vір会员")},
        {"Cyrillic capitals", QStringLiteral("bot"), QStringLiteral("ВОТ出售")},
        {"Greek look-alikes", QStringLiteral("vip会员"), QStringLiteral("νιρ会员")},
        {"combining marks", QStringLiteral("vip会员"), QStringLiteral("v̶i̶p̶会员")},
        {"circled digits", QStringLiteral("qq12345"), QStringLiteral("加qq①②③④⑤")},
        {"dingbat digits", QStringLiteral("qq12345"), QStringLiteral("加qq❶❷❸❹❺")},
        {"mathematical letters", QStringLiteral("vip会员"), QStringLiteral("𝐯𝐢𝐩会员")},
        {"all at once", QStringLiteral("vip会员"), QStringLiteral("Ｖ\u200BＩ★р會員")},
        {"keyword written disguised", QStringLiteral("ＶＩＰ 會員"), QStringLiteral("免费vip会员")},
    };
    for (const DisguiseCase &c : cases) {
        SCOPED_TRACE(c.kind);
        const RuleMatcher rules({QStringLiteral("广告"), c.keyword}, {}, Delete);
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
        EXPECT_EQ(verdict.keyword, -1);
        EXPECT_EQ(verdict.action, MatchAction::None);
    }
}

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
    const RuleMatcher rules(phrases, phrases, Delete);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(phrases[i].toStdString());
        EXPECT_EQ(RuleMatcher::PhraseFoldProblem(phrases[i], rules.Folder()), cases[i].problem);
        EXPECT_EQ(rules.KeywordFoldProblem(i), cases[i].problem);
        EXPECT_EQ(rules.ExceptionFoldProblem(i), cases[i].problem);
        EXPECT_EQ(FoldProblemText(cases[i].problem).isEmpty(), cases[i].problem == FoldProblem::None);
    }
    EXPECT_EQ(rules.KeywordFoldProblem(-1), FoldProblem::None);
    EXPECT_EQ(rules.ExceptionFoldProblem(int(std::size(cases))), FoldProblem::None);
}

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
    const QString disguised = QStringLiteral("免费领取ＶＩＰ会员");
    using A = MatchAction;
    using D = DisguisedAction;
    const SettingsCase cases[] = {
        {D::Record, false, true, 0, A::Send},           {D::Record, true, true, 0, A::RecordMatched},
        {D::Record, false, false, 0, A::RecordSuspect}, {D::Record, true, false, 0, A::RecordSuspect},
        {D::Delete, false, true, 0, A::Send},           {D::Delete, true, true, 0, A::RecordMatched},
        {D::Delete, false, false, 0, A::Send},          {D::Delete, true, false, 0, A::RecordMatched},
        {D::Ignore, false, true, 0, A::Send},           {D::Ignore, true, true, 0, A::RecordMatched},
        {D::Ignore, false, false, -1, A::None},         {D::Ignore, true, false, -1, A::None},
    };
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
            if (c.keyword >= 0) {
                EXPECT_EQ(verdict.rule, c.exactText ? MatchRule::Exact : MatchRule::Disguised);
            }
        }
    }
}

TEST(RuleMatcher, DefaultsRecordDisguisedAndSendExact)
{
    const MatchSettings defaults;
    EXPECT_EQ(defaults.disguised, DisguisedAction::Record);
    EXPECT_FALSE(defaults.watchOnly);
}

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
    const ExceptionCase cases[] = {
        {"exact match spared", QStringLiteral("会员续费问题"), 0, 1, A::None},
        {"disguised match spared", QStringLiteral("會員續費問題"), 0, 1, A::None},
        {"exception written apart", QStringLiteral("会员 续-费问题"), 0, 1, A::None},
        {"second keyword, its own exception", QStringLiteral("加微信客服"), 1, 2, A::None},
        {"no exception in the text", QStringLiteral("免费会员"), 0, -1, A::Send},
        {"an exception that folds to nothing spares nothing", QStringLiteral("★会员★"), 0, -1, A::Send},
        {"an exception alone is no match", QStringLiteral("微信客服"), -1, -1, A::None},
    };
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
    const RuleMatcher rules({QStringLiteral("广告"), QStringLiteral("vip会员"), QStringLiteral("VIP")},
                            {QStringLiteral("会员续费")}, MatchSettings{});
    using A = MatchAction;
    const ExplainCase cases[] = {
        {QStringLiteral("Hello 免费vip会员！"), QStringLiteral("ello免费vip会员！"),
         QStringLiteral("hello免费vip会员"), 1, 1, -1, A::Send},
        {QStringLiteral("免费ＶＩＰ會員"), QStringLiteral("免费ＶＩＰ會員"), QStringLiteral("免费vip会员"),
         -1, 1, -1, A::RecordSuspect},
        {QStringLiteral("VIP会员续费"), QStringLiteral("会员续费"), QStringLiteral("vip会员续费"), -1, 1, 0,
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
        EXPECT_EQ(e.verdict, rules.Classify(c.linkText, e.normalised));
    }
}

// What the comparisons answer, worked out the slow way: each keyword in list order.
int FirstByLoop(const QStringList &phrases, const QString &text, const TextFolder *folder)
{
    for (int j = 0; j < phrases.size(); ++j) {
        if (!folder) {
            if (KeywordMatches(phrases[j], text))
                return j;
            continue;
        }
        const QString folded = folder->Fold(phrases[j]);
        if (!folded.isEmpty() && KeywordMatches(folded, text))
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
    auto text = [&](std::size_t pieces) {
        QString t;
        for (std::size_t n = random.Below(pieces + 1); n > 0; --n)
            t += random.Chance(0.25) ? disguises[qsizetype(random.Below(std::size_t(disguises.size())))]
                                     : random.Piece();
        return t;
    };
    const DisguisedAction actions[] = {DisguisedAction::Ignore, DisguisedAction::Record,
                                       DisguisedAction::Delete};
    const auto folder = TextFolder::Shared();
    for (int draw = 0; draw < 400; ++draw) {
        QStringList texts;
        for (int t = 0; t < 8; ++t)
            texts << text(14);
        QStringList keywords;
        for (std::size_t n = random.Below(12); n > 0; --n) {
            const QString &source = texts[qsizetype(random.Below(std::size_t(texts.size())))];
            keywords << (random.Chance(0.5) ? random.Slice(source, 4) : text(3));
        }
        QStringList exceptions;
        for (std::size_t n = random.Below(3); n > 0; --n)
            exceptions << random.Slice(texts[qsizetype(random.Below(std::size_t(texts.size())))], 5);
        const MatchSettings settings{actions[random.Below(3)], random.Chance(0.5)};

        const RuleMatcher rules(keywords, exceptions, settings, folder);
        const KeywordMatcher exactOnly(keywords);
        for (const QString &raw : texts) {
            SCOPED_TRACE(testing::Message() << "draw " << draw << " text " << raw.toStdString());
            const QString normalised = NormaliseLinkText(raw);
            const QString folded = folder->Fold(raw);
            const int exact = exactOnly.FirstMatch(normalised);
            ASSERT_EQ(exact, FirstByLoop(keywords, normalised, nullptr));
            const int disguised = FirstByLoop(keywords, folded, folder.get());
            const int spared = FirstByLoop(exceptions, folded, folder.get());

            const MatchVerdict verdict = rules.Classify(raw, normalised);
            if (exact >= 0) {
                ASSERT_EQ(verdict.keyword, exact);
                ASSERT_EQ(verdict.rule, MatchRule::Exact);
            } else if (settings.disguised != DisguisedAction::Ignore && disguised >= 0) {
                ASSERT_EQ(verdict.keyword, disguised);
                ASSERT_EQ(verdict.rule, MatchRule::Disguised);
            } else {
                ASSERT_EQ(verdict.keyword, -1);
                ASSERT_EQ(verdict.action, MatchAction::None);
                continue;
            }
            ASSERT_EQ(verdict.exception, spared);
            ASSERT_EQ(verdict.action, ActionFor(verdict.rule, spared >= 0, settings));
            ASSERT_EQ(rules.FirstDisguisedMatch(folded), disguised);
        }
    }
}

} // namespace
} // namespace sorvane
