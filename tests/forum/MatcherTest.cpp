// The plain matching rules: normalisation, upper-casing, the match position and the word list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "BuildPaths.h"
#include "Matcher.h"
#include "MatchingCases.h"

using namespace practice_forum;

namespace {

std::u16string U(const std::string &s)
{
    return Utf8ToUtf16(s);
}
// A lone surrogate comes back as U+FFFD, so a comparison made through S can't tell the two apart.
std::string S(const std::u16string &s)
{
    return Utf16ToUtf8(s);
}

// The examples the program's matching is held to hold here too, but for blank keywords, which
// the practice forum matches as the plain rules say.
TEST(MatcherTest, NormaliseDropsLatin1ExceptLowercaseAndDigits)
{
    for (const auto &row : sorvane::testing::NormaliseRows) {
        EXPECT_EQ(S(Normalise(U(row.text))), row.normalised) << row.what;
        // Normalising twice changes nothing.
        EXPECT_EQ(Normalise(Normalise(U(row.text))), Normalise(U(row.text))) << row.what;
    }
}

TEST(MatcherTest, LastMatchPositionTable)
{
    // Keyword and text go in as written, neither normalised nor upper-cased, so the rows test the
    // bare search.
    for (const auto &row : sorvane::testing::SearchRows)
        EXPECT_EQ(LastMatchPosition(U(row.keyword), U(row.text)), row.position)
            << row.keyword << " in " << row.text;
}

TEST(MatcherTest, UpperUnitsKeepsLengthAndMapsOneForOne)
{
    for (const auto &row : sorvane::testing::UpperRows) {
        EXPECT_EQ(S(UpperUnits(U(row.text))), row.upper) << row.text;
        // Sizes are in UTF-16 units. Full upper-casing would turn ß into SS and shift every
        // position after it.
        EXPECT_EQ(UpperUnits(U(row.text)).size(), U(row.text).size()) << row.text;
    }
}

TEST(MatcherTest, KeywordMatchesTable)
{
    for (const auto &row : sorvane::testing::KeywordRows) {
        // Only the link text is normalised by the caller; the keyword is passed as it stands.
        EXPECT_EQ(KeywordMatches(U(row.keyword), Normalise(U(row.linkText))), row.forumMatches) << row.what;
    }
}

TEST(MatcherTest, CompiledWordListIsTheFile)
{
    // Binary mode keeps line ends untranslated, since the compiled text is compared with the file
    // byte for byte.
    std::ifstream in(sorvane::testing::build::PracticeForumWords, std::ios::binary);
    ASSERT_TRUE(in) << sorvane::testing::build::PracticeForumWords;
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
    // The byte order mark must go, or the first word would carry it and equal nothing. The blank
    // line gives no word, and the last word counts without a line end. The escape \xBF ends at v
    // only because v is no hex digit; a word starting with a to f or a digit would be read into
    // it.
    const auto words = ParseWordList("\xEF\xBB\xBFvip会员\r\n\r\n加微信\n刷单");
    // Stops the test on a wrong size, because the lines below index the list.
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "vip会员");
    EXPECT_EQ(words[1], "加微信");
    EXPECT_EQ(words[2], "刷单");
    EXPECT_TRUE(ParseWordList("").empty());
    EXPECT_TRUE(ParseWordList("\r\n\n").empty());
}

TEST(MatcherTest, Utf8ConversionReplacesMalformedInput)
{
    // Malformed input gives one U+FFFD per byte here, not one per broken sequence: E4 BC lacks its
    // third byte and gives two, and ED A0 80 gives three.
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
    // The other direction follows the same rule: a lone surrogate becomes EF BF BD, which is
    // U+FFFD in UTF-8.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(SanitiseUtf8("ok\xFF"), "ok\xEF\xBF\xBD");
}

} // namespace
