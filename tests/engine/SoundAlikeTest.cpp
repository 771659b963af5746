#include "SoundAlikeTable.h"
#include "engine/RuleMatcher.h"
#include "engine/TextMatch.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace sorvane {
namespace {

const MatchSettings SoundDeleted{DisguisedAction::Delete, false, DisguisedAction::Delete};

MatchVerdict Verdict(const RuleMatcher &rules, const QString &text)
{
    return rules.Classify(text, NormaliseLinkText(text));
}

QString Why(const SoundMatch &match)
{
    QStringList changes;
    for (const SoundChange &change : match.changes)
        changes.append(change.text + QStringLiteral("→") + change.keyword);
    return match.matched + QStringLiteral("：") + changes.join(QStringLiteral("、"));
}

// One row per disguise (SoundAlikeTable.h): missed by the exact and the folded comparisons, caught
// by sound, with the piece matched and what stands for what.
TEST(SoundAlike, EveryDisguiseBySoundIsCaught)
{
    for (const testsupport::SoundAlike &c : testsupport::SoundAlikes()) {
        SCOPED_TRACE(c.linkText.toStdString());
        const RuleMatcher rules({QStringLiteral("广告"), c.keyword}, {}, SoundDeleted);
        const MatchExplanation e = rules.Explain(c.linkText);
        EXPECT_EQ(e.exactKeyword, -1);
        EXPECT_EQ(e.disguisedKeyword, -1);
        EXPECT_EQ(e.verdict.keyword, 1);
        EXPECT_EQ(e.verdict.rule, MatchRule::SoundAlike);
        EXPECT_EQ(e.verdict.action, MatchAction::Send);
        EXPECT_EQ(e.sound.keyword, 1);
        EXPECT_EQ(Why(e.sound), c.why);
    }
}

// Titles that sound like a spam word in part, and stay untouched even with sound-alikes deleted.
TEST(SoundAlike, InnocentLookAlikesAreSpared)
{
    for (const testsupport::SoundInnocent &c : testsupport::SoundInnocents()) {
        SCOPED_TRACE(c.linkText.toStdString() + " (" + c.why + ")");
        const RuleMatcher rules({c.keyword}, {}, SoundDeleted);
        EXPECT_EQ(Verdict(rules, c.linkText), MatchVerdict{});
        EXPECT_EQ(rules.FirstSoundMatch(rules.Folder().Fold(c.linkText)), -1);
    }
}

// The guard's edges, each on one keyword: what is one change too many, and what is too short.
TEST(SoundAlike, GuardCountsKeptAndReplacedCharacters)
{
    struct Case
    {
        const char *keyword;
        const char *text;
        bool caught;
    };
    const Case cases[] = {
        {"加微信", "加薇信", true},                           // one of three replaced
        {"加微信", "加薇新", false},                          // two of three
        {"加微信", "jia薇xin", false},                        // only a replaced one left as a character
        {"加微信", "jiaweixin", false},                       // nothing kept
        {"加微信", "加vx", true},                             // initials are not replacements
        {"代开发票", "岱开发漂", false},                      // two of four
        {"代开发票", "岱开fp", true},                         // one of four replaced
        {"赌博", "读博", false},                              // one of two
        {"赌博", "du博", true},          {"微", "薇", false}, // one character: never by sound
        {"qq群", "qq裙", false},                              // one character and a Latin word
        {"vip会员", "vip惠员", true},                         // the Latin word counts as a unit kept
        {"vip会员", "vib会员", false},                        // a Latin word of the keyword only as itself
        {"加微信", "加薇，信", false},                        // a clause break inside
        {"加微信", "加vxq", false},                           // a Latin word used whole or not at all
        {"加微信", "xyz加vx", true},                          // the word before is no part of it
        {"加微信", "加微心", true},                           // another tone
        {"加微信", "加微信", false},                          // the exact comparison's, not the sound's
        {"加微信", "加微伸", false}, // 信 is xìn today; shēn only in the classical dictionary
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " / " + c.text);
        const RuleMatcher rules({QString::fromUtf8(c.keyword)}, {}, SoundDeleted);
        const QString folded = rules.Folder().Fold(QString::fromUtf8(c.text));
        EXPECT_EQ(rules.FirstSoundMatch(folded), c.caught ? 0 : -1);
    }
}

// The setting decides what a match by sound does; exceptions and watch-only apply as to the
// other comparisons, and the disguised setting has no say over it.
TEST(SoundAlike, SettingsExceptionsAndWatchOnlyApply)
{
    const QStringList keywords = {QStringLiteral("加微信")};
    const QString text = QStringLiteral("加薇信领红包");
    struct Case
    {
        MatchSettings settings;
        QStringList exceptions;
        MatchAction action;
        int keyword;
    };
    const Case cases[] = {
        {MatchSettings{}, {}, MatchAction::RecordSuspect, 0},
        {{DisguisedAction::Ignore, false, DisguisedAction::Record}, {}, MatchAction::RecordSuspect, 0},
        {{DisguisedAction::Record, false, DisguisedAction::Delete}, {}, MatchAction::Send, 0},
        {{DisguisedAction::Ignore, false, DisguisedAction::Delete}, {}, MatchAction::Send, 0},
        {{DisguisedAction::Delete, true, DisguisedAction::Delete}, {}, MatchAction::RecordMatched, 0},
        {{DisguisedAction::Delete, false, DisguisedAction::Ignore}, {}, MatchAction::None, -1},
        {SoundDeleted, {QStringLiteral("薇信")}, MatchAction::None, 0},
        {{DisguisedAction::Ignore, false, DisguisedAction::Delete},
         {QStringLiteral("薇信")},
         MatchAction::None,
         0},
    };
    for (const Case &c : cases) {
        const RuleMatcher rules(keywords, c.exceptions, c.settings);
        const MatchVerdict verdict = Verdict(rules, text);
        SCOPED_TRACE(int(c.action));
        EXPECT_EQ(verdict.action, c.action);
        EXPECT_EQ(verdict.keyword, c.keyword);
        if (c.keyword >= 0) {
            EXPECT_EQ(verdict.rule, MatchRule::SoundAlike);
        }
        EXPECT_EQ(verdict.exception, c.exceptions.isEmpty() ? -1 : 0);
    }
}

// An exact or folded match of a later keyword comes before a match by sound of an earlier one;
// among matches by sound, the list's order decides.
TEST(SoundAlike, OtherComparisonsComeFirstThenListOrder)
{
    const RuleMatcher rules({QStringLiteral("加微信"), QStringLiteral("代开发票"), QStringLiteral("红包")},
                            {}, SoundDeleted);
    const MatchVerdict exact = Verdict(rules, QStringLiteral("加薇信领红包"));
    EXPECT_EQ(exact.keyword, 2);
    EXPECT_EQ(exact.rule, MatchRule::Exact);
    const MatchVerdict first = Verdict(rules, QStringLiteral("代开fp加vx"));
    EXPECT_EQ(first.keyword, 0);
    EXPECT_EQ(first.rule, MatchRule::SoundAlike);
}

} // namespace
} // namespace sorvane
