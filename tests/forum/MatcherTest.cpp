// The plain matching rules: normalisation, upper-casing, the match position and the word list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Matcher.h"

using namespace practice_forum;

namespace {

std::u16string U(const std::string &s)
{
    return Utf8ToUtf16(s);
}
std::string S(const std::u16string &s)
{
    return Utf16ToUtf8(s);
}

struct NormCase
{
    const char *in;
    const char *out;
};

TEST(MatcherTest, NormaliseDropsLatin1ExceptLowercaseAndDigits)
{
    const NormCase cases[] = {
        {"Hello World 2024!", "elloorld2024"},
        {"ABC", ""},
        {"", ""},
        {"免费领取vip会员，速来", "免费领取vip会员，速来"},
        {"免费领取VIP会员，速来", "免费领取会员，速来"},
        {"café", "caf"},
        {"a*b", "ab"},
        {"a-b-c", "abc"},
        {"Re: 回复 2楼", "e回复2楼"},
        {"加 微·信", "加微信"},       // U+00B7 middle dot
        {"加\xC2\xA0微信", "加微信"}, // U+00A0 no-break space
        {"加　微信", "加　微信"},     // U+3000 ideographic space stays
        {"ｖｉｐ会员", "ｖｉｐ会员"}, // full-width letters stay
        {"v-i-p会员", "vip会员"},
        {"😀x", "😀x"}, // both surrogate halves stay
        {"\t\r\n~`{}|", ""},
        {"Ā ā", "Āā"}, // U+0100 and up stay
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S(Normalise(U(c.in))), c.out) << "input: " << c.in;
        // Normalising twice changes nothing.
        EXPECT_EQ(Normalise(Normalise(U(c.in))), Normalise(U(c.in))) << "input: " << c.in;
    }
}

TEST(MatcherTest, LastMatchPositionTable)
{
    struct Case
    {
        const char *keyword;
        const char *text;
        int pos;
    } const cases[] = {
        {"AB", "ABAB", 3},
        {"AA", "AAA", 2},
        {"X", "ABC", 0},
        {"", "ABC", 3},
        {"", "", 0},
        {"ABCD", "ABC", 0},
        {"ABC", "ABC", 1},
        {"会员", "免费领取VIP会员，速来", 8},
        {"VIP会员", "免费领取VIP会员，速来", 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LastMatchPosition(U(c.keyword), U(c.text)), c.pos) << c.keyword << " in " << c.text;
}

TEST(MatcherTest, UpperUnitsKeepsLengthAndMapsOneForOne)
{
    struct Case
    {
        const char *in;
        const char *out;
    } const cases[] = {
        {"abcxyz09", "ABCXYZ09"}, {"ｖｉｐ", "ＶＩＰ"}, {"αβγ", "ΑΒΓ"}, {"привет", "ПРИВЕТ"},
        {"会员", "会员"},         {"😀", "😀"},           {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S(UpperUnits(U(c.in))), c.out) << c.in;
        EXPECT_EQ(UpperUnits(U(c.in)).size(), U(c.in).size()) << c.in;
    }
}

TEST(MatcherTest, KeywordMatchesTable)
{
    struct Case
    {
        const char *keyword;
        const char *linkText; // raw; normalised by the test
        bool match;
    } const cases[] = {
        {"vip会员", "免费领取vip会员，速来", true},
        {"VIP会员", "免费领取vip会员，速来", true},
        {"vip会员", "免费领取VIP会员，速来", false},
        {"VIP会员", "VIP会员", false},
        {"vip会员", "ｖｉｐ会员", false},
        {"ｖｉｐ会员", "ｖｉｐ会员", true},
        {"ＶＩＰ会员", "ｖｉｐ会员", true},
        {"加微信", "加个微信", false},
        {"加微信", "加 微·信", true},
        {"hello", "Hello World 2024!", false},
        {"orld", "Hello World 2024!", true},
        {"ORLD", "Hello World 2024!", true},
        {"", "ABC", false},
        {"", "abc", true},
        {"刷单 ", "刷单", false}, // trailing space in a keyword never matches
        {"a*b", "a*b", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KeywordMatches(U(c.keyword), Normalise(U(c.linkText))), c.match)
            << c.keyword << " vs " << c.linkText;
    }
}

TEST(MatcherTest, CompiledWordListIsTheFile)
{
    std::ifstream in(PRACTICE_FORUM_WORDS, std::ios::binary);
    ASSERT_TRUE(in) << PRACTICE_FORUM_WORDS;
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(DefaultBannedWordsText(), ss.str());
    const auto words = ParseWordList(ss.str());
    for (const char *w : {"vip会员", "加微信", "代开发票", "刷单", "qq群"}) {
        EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w;
    }
}

TEST(MatcherTest, ParseWordListHandlesBomCrLfAndBlankLines)
{
    const auto words = ParseWordList("\xEF\xBB\xBFvip会员\r\n\r\n加微信\n刷单");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "vip会员");
    EXPECT_EQ(words[1], "加微信");
    EXPECT_EQ(words[2], "刷单");
    EXPECT_TRUE(ParseWordList("").empty());
    EXPECT_TRUE(ParseWordList("\r\n\n").empty());
}

TEST(MatcherTest, Utf8ConversionReplacesMalformedInput)
{
    struct Case
    {
        std::string in;
        std::u16string out;
    } const cases[] = {
        {"a", u"a"},
        {"会", u"会"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xFF", u"\uFFFD"},
        {"\xE4\xBC", u"\uFFFD\uFFFD"},           // truncated sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(SanitiseUtf8("ok\xFF"), "ok\xEF\xBF\xBD");
}

} // namespace
