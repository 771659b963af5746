/*
 * Holds json::Quote and json::Parse to fixed tables of input and result. Quote's output is also
 * fed back into Parse, so the two must agree on every sample. Valid input is checked through the
 * parsed tree, and invalid input must be refused with an error text.
 */
#include <gtest/gtest.h>

#include "Json.h"

using namespace practice_forum;

namespace {

TEST(JsonTest, QuoteEscapesWhatItMust)
{
    // Control characters without a short escape take the four-digit form, 0x7f included, while
    // UTF-8 text and slashes pass through unchanged.
    struct Case
    {
        std::string in;
        std::string out;
    } const cases[] = {
        {"", "\"\""},
        {"abc", "\"abc\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"line\nnext\r\t", "\"line\\nnext\\r\\t\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"删除主题", "\"删除主题\""},
        {"</script>", "\"</script>\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json::Quote(c.in), c.out);
}

TEST(JsonTest, QuoteParsesBack)
{
    // The explicit length is needed because the sample begins with a NUL, which would otherwise
    // end the string.
    const std::string samples[] = {"", "plain", "引号\"和\\反斜杠", std::string("\x00\x01\n", 3), "😀 emoji"};
    for (const auto &s : samples) {
        json::Value v;
        ASSERT_TRUE(json::Parse(json::Quote(s), v)) << s;
        ASSERT_TRUE(v.isString());
        EXPECT_EQ(v.string, s);
    }
}

TEST(JsonTest, ParsesValidDocuments)
{
    json::Value v;
    ASSERT_TRUE(
        json::Parse(R"( {"a":1,"b":[true,false,null],"c":{"d":"\u4e2d\ud83d\ude00"},"e":-2.5e2} )", v));
    ASSERT_TRUE(v.isObject());
    ASSERT_NE(v.find("a"), nullptr);
    EXPECT_EQ(v.find("a")->number, 1);
    ASSERT_TRUE(v.find("b")->isArray());
    ASSERT_EQ(v.find("b")->array.size(), 3u);
    EXPECT_TRUE(v.find("b")->array[0].boolean);
    EXPECT_TRUE(v.find("b")->array[2].isNull());
    EXPECT_EQ(v.find("c")->find("d")->string, "中😀");
    EXPECT_EQ(v.find("e")->number, -250);
    EXPECT_EQ(v.find("zzz"), nullptr);
}

TEST(JsonTest, RejectsInvalidDocuments)
{
    const char *bad[] = {
        "",
        "{",
        "}",
        "[1,]",
        "{\"a\":}",
        "{\"a\" 1}",
        "{a:1}",
        "\"unterminated",
        "\"bad \\x escape\"",
        "01",
        "1.",
        "-",
        "tru",
        "[1] 2",
        "\"raw\ncontrol\"",
        "{\"a\":1,}",
        "\"\\u12\"",
    };
    for (const char *b : bad) {
        json::Value v;
        std::string err;
        EXPECT_FALSE(json::Parse(b, v, &err)) << b;
        // A refusal must also explain itself, whatever the kind of mistake.
        EXPECT_FALSE(err.empty()) << b;
    }
}

} // namespace
