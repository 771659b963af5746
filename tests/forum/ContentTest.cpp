// The seeded content and the tables of variants: what the demo and the end-to-end tests find in the
// forum before anyone posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Content.h"
#include "Matcher.h"
#include "Variants.h"

using namespace practice_forum;

namespace {

// Each pool promises a kind of title, but spam is decided by the rules. If a title sat in the
// wrong pool, tests that count by pool and tests that count spam flags would disagree.
TEST(ContentTest, SeedPoolsAgreeWithTheRules)
{
    const Matcher m(ParseWordList(DefaultBannedWordsText()));
    for (const auto &t : SpamTitles())
        EXPECT_TRUE(m.IsSpam(t)) << t;
    for (const auto &t : NearMissTitles())
        EXPECT_FALSE(m.IsSpam(t)) << t;
    for (const auto &t : NormalTitles())
        EXPECT_FALSE(m.IsSpam(t)) << t;
    // Names are checked too, so that a match in the seeded content can come only from a title.
    for (const auto &a : Authors())
        EXPECT_FALSE(m.IsSpam(a)) << a;
}

// Each disguised title hides a default word that the plain rules would catch once undisguised, and
// the look-alikes hold none even undisguised.
TEST(ContentTest, DisguisedTitlesHideABannedWordThatThePlainRulesMiss)
{
    const Matcher m(ParseWordList(DefaultBannedWordsText()));
    struct Case
    {
        const char *title;
        const char *undisguised; // as a folding matcher would see it
    } const cases[] = {
        {"ＶＩＰ会员限时免费领", "vip会员限时免费领"},
        {"VIP会员免费送，私聊", "vip会员免费送私聊"},
        {"加★微★信领红包", "加微信领红包"},
        {"加\u200b微\u200b信，日赚三百", "加微信日赚三百"},
        {"vip會員免費領取", "vip会员免费领取"},
        {"v\u0456\u0440会员低价", "vip会员低价"},
    };
    // Together with the search in the loop, the equal size means that the table covers the whole
    // pool. A title added to the pool needs a row here.
    ASSERT_EQ(DisguisedSpamTitles().size(), std::size(cases));
    for (const auto &c : cases) {
        EXPECT_NE(std::find(DisguisedSpamTitles().begin(), DisguisedSpamTitles().end(), c.title),
                  DisguisedSpamTitles().end())
            << c.title;
        // The pair belongs together: the first check shows that the disguise works, the second
        // that a default word really lies beneath it.
        EXPECT_FALSE(m.IsSpam(c.title)) << c.title;
        EXPECT_TRUE(m.IsSpam(c.undisguised)) << c.undisguised;
    }
    for (const auto &t : LookAlikeTitles())
        EXPECT_FALSE(m.IsSpam(t)) << t;
}

// Two lists from seed 7 have to be equal, while one from seed 8 has to differ.
TEST(ContentTest, MainSeedIsDeterministicAndMixed)
{
    const auto a = MainForumSeed(7, 50), b = MainForumSeed(7, 50), c = MainForumSeed(8, 50);
    ASSERT_EQ(a.size(), 50u);
    bool same = true, differs = false;
    int spam = 0, near = 0, pinned = 0, prot = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        same = same && a[i].title == b[i].title && a[i].author == b[i].author && a[i].replies == b[i].replies;
        // One title in another place is enough, since different seeds draw on the same pools and
        // may agree here and there.
        differs = differs || a[i].title != c[i].title;
        spam += a[i].kind == TitleKind::Spam;
        near += a[i].kind == TitleKind::NearMiss;
        pinned += a[i].pinned;
        prot += a[i].isProtected;
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(differs);
    EXPECT_EQ(pinned, 2);
    // A loose lower bound. The exact shares, 9 spam topics and 8 near misses for 50 topics, follow
    // from the formulas in the next test.
    EXPECT_GE(spam, 5);
    EXPECT_GE(near, 5);
    EXPECT_EQ(prot, 2);
    EXPECT_TRUE(MainForumSeed(1, 0).empty());
    // With hardly any room the seed still has exactly the size asked for.
    EXPECT_EQ(MainForumSeed(1, 3).size(), 3u);
}

// The eight extra topics are missing at 25 and present at 26, and their number does not grow after
// that, not even with 1000 topics.
TEST(ContentTest, DisguisesTakeThePlaceOfEverydayTopicsOnceThereIsRoom)
{
    struct Case
    {
        int topics;
        int disguised;
        int lookAlike;
    } const cases[] = {
        {7, 0, 0}, {25, 0, 0}, {26, 6, 2}, {30, 6, 2}, {50, 6, 2}, {1000, 6, 2},
    };
    for (const auto &c : cases) {
        const auto seed = MainForumSeed(3, c.topics);
        ASSERT_EQ(seed.size(), static_cast<size_t>(c.topics)) << c.topics;
        // Leaves out the two pinned topics. For 26 topics rest is 24, which gives 24 / 5 = 4 spam
        // topics and 24 / 6 = 4 near misses. The disguises take 8 of the other 16 places.
        const int rest = c.topics - 2;
        int spam = 0, near = 0, disguised = 0, lookAlike = 0, protectedNormal = 0;
        std::set<std::string> disguisedTitles;
        for (const auto &t : seed) {
            spam += t.kind == TitleKind::Spam;
            near += t.kind == TitleKind::NearMiss;
            lookAlike += t.kind == TitleKind::LookAlike;
            protectedNormal += t.kind == TitleKind::Normal && t.isProtected;
            if (t.kind == TitleKind::Disguised) {
                ++disguised;
                disguisedTitles.insert(t.title);
                // A disguised topic has to be deletable, and a pin or protection would prevent
                // that.
                EXPECT_FALSE(t.pinned || t.isProtected) << t.title;
            }
        }
        EXPECT_EQ(spam, rest / 5) << c.topics;
        EXPECT_EQ(near, rest / 6) << c.topics;
        EXPECT_EQ(disguised, c.disguised) << c.topics;
        // As many different titles as disguised topics, so none of them is used twice.
        EXPECT_EQ(static_cast<int>(disguisedTitles.size()), c.disguised) << c.topics;
        EXPECT_EQ(lookAlike, c.lookAlike) << c.topics;
        // The oldest unpinned topic is the protected spam topic; one everyday topic is protected too.
        EXPECT_EQ(seed[2].kind, TitleKind::Spam) << c.topics;
        // Index 2 comes right after the two pinned topics. With 7 topics rest is 5, and 5 / 5
        // gives a single spam topic, which has to be this one.
        EXPECT_TRUE(seed[2].isProtected) << c.topics;
        // 7 topics leave rest at 5, too few for a protected everyday topic. 25 topics leave 23,
        // and there is one.
        EXPECT_EQ(protectedNormal, rest >= 10 ? 1 : 0) << c.topics;
    }
}

TEST(ContentTest, VariantNamesRoundTripThroughTheirTables)
{
    // Shared by both tables, so a topic variant and a special forum may not have the same name
    // either.
    std::set<std::string> names;
    for (const auto &row : TopicVariantTable()) {
        EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
        EXPECT_EQ(TopicVariantNamed(row.name), row.value) << row.name;
        EXPECT_EQ(NameOf(row.value), row.name);
        EXPECT_STRNE(row.description, "") << row.name;
    }
    for (const auto &row : SpecialForumTable()) {
        EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
        EXPECT_EQ(SpecialForumNamed(row.name), row.value) << row.name;
        EXPECT_EQ(NameOf(row.value), row.name);
        EXPECT_STRNE(row.description, "") << row.name;
    }
    // An empty name is a valid variant, the plain one, but it names no special forum.
    EXPECT_EQ(TopicVariantNamed(""), TopicVariant::Plain);
    // The lookup is exact: a capital letter or a trailing space makes a name unknown.
    for (const char *unknown : {"Moved", "moved ", "no-such-variant"})
        EXPECT_FALSE(TopicVariantNamed(unknown).has_value()) << unknown;
    EXPECT_FALSE(SpecialForumNamed("").has_value());
    // The special forums with topics of their own have a spam topic among them.
    for (const auto &row : SpecialForumTable()) {
        const auto seed = VariantForumSeed(row.value, 1);
        const bool spam = std::any_of(seed.begin(), seed.end(),
                                      [](const SeedTopic &t) { return t.kind == TitleKind::Spam; });
        // A forum without topics passes with no spam, while one that has topics must include a
        // spam topic.
        EXPECT_EQ(spam, !seed.empty()) << row.name;
    }
}

} // namespace
