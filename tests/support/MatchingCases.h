#pragma once

// The plain matching rules' examples, shared by the tests of the program's TextMatch and of the
// practice forum's Matcher, which must agree on them: normalisation, the last match position,
// upper-casing one unit for one, and whether a keyword matches a link text. Texts are UTF-8.
// Where the case mapping of a letter beyond a to z is each one's own choice (the long s), the
// rows stay with the program's tests.

namespace sorvane::testing {

struct NormaliseRow
{
    const char *what;
    const char *text;
    const char *normalised;
};

inline const NormaliseRow NormaliseRows[] = {
    {"capitals, spaces and punctuation go", "Hello World 2024!", "elloorld2024"},
    {"only capitals leave nothing", "ABC", ""},
    {"empty", "", ""},
    {"Chinese and full-width punctuation stay", "免费领取vip会员，速来", "免费领取vip会员，速来"},
    {"capital VIP goes", "免费领取VIP会员，速来", "免费领取会员，速来"},
    {"Latin-1 letters go", "café", "caf"},
    {"asterisks go", "a*b", "ab"},
    {"only asterisks", "***", ""},
    {"repeated character goes everywhere", "a-b-c", "abc"},
    {"reply title", "Re: 回复 2楼", "e回复2楼"},
    {"middle dot goes", "加 微·信", "加微信"},
    {"no-break space goes", "加\u00A0微信", "加微信"},
    {"ideographic space stays", "加\u3000微信", "加\u3000微信"},
    {"full-width letters stay", "ｖｉｐ会员", "ｖｉｐ会员"},
    {"full-width capitals and digits stay", "ＡＢｃ１", "ＡＢｃ１"},
    {"hyphens go", "v-i-p会员", "vip会员"},
    {"emoji pair stays", "😀x!", "😀x"},
    {"Korean stays", "한국어 글", "한국어글"},
    {"tab, line ends and ASCII punctuation go", "\t\r\n~`{}|", ""},
    {"U+00FF goes, U+0100 stays", "ÿĀ ā", "Āā"},
    {"units from U+8000 up stay", "\u8000\uFFFF", "\u8000\uFFFF"},
};

struct SearchRow
{
    const char *keyword;
    const char *text;
    int position; // 1-based start of the last match, 0 when none
};

inline const SearchRow SearchRows[] = {
    {"AB", "ABAB", 3},
    {"AA", "AAA", 2},
    {"X", "ABC", 0},
    {"", "ABC", 3},
    {"", "", 0},
    {"ABCD", "ABC", 0},
    {"ABC", "ABC", 1},
    {"C", "ABC", 3},
    {"A", "", 0},
    {"a", "A", 0},
    {"会员", "免费领取VIP会员，速来", 8},
    {"VIP会员", "免费领取VIP会员，速来", 5},
    {"😀", "x😀", 2}, // positions count UTF-16 units
};

struct UpperRow
{
    const char *text;
    const char *upper;
};

inline const UpperRow UpperRows[] = {
    {"abcxyz09", "ABCXYZ09"},
    {"ABC*- !", "ABC*- !"},
    {"免费vip会员", "免费VIP会员"},
    {"ｃａｔｖｉｐ", "ＣＡＴＶＩＰ"},
    {"é", "É"},
    {"ß", "ß"}, // not SS
    {"ı", "I"}, // dotless i
    {"µ", "Μ"}, // micro sign -> capital mu
    {"ÿ", "Ÿ"},
    {"αβγ", "ΑΒΓ"},
    {"привет", "ПРИВЕТ"},
    {"会员", "会员"},
    {"😀", "😀"},
    {"𐐨", "𐐨"}, // a pair stays, though cased
    {"", ""},
};

struct KeywordRow
{
    const char *what;
    const char *keyword;
    const char *linkText; // as shown; normalised by the test
    bool matches;         // in the program, which refuses blank keywords
    bool forumMatches;    // in the practice forum, which does not
};

inline const KeywordRow KeywordRows[] = {
    {"capital H is gone", "hello", "Hello World 2024!", false, false},
    {"lowercase keyword", "orld", "Hello World 2024!", true, true},
    {"uppercase keyword", "ORLD", "Hello World 2024!", true, true},
    {"digits", "2024", "Hello World 2024!", true, true},
    {"capitals-only text, empty keyword", "", "ABC", false, false},
    {"capitals-only text", "A", "ABC", false, false},
    {"lowercase vip, lowercase text", "vip会员", "免费领取vip会员，速来", true, true},
    {"uppercase VIP, lowercase text", "VIP会员", "免费领取vip会员，速来", true, true},
    {"lowercase vip, uppercase text", "vip会员", "免费领取VIP会员，速来", false, false},
    {"uppercase VIP, uppercase text", "VIP会员", "免费领取VIP会员，速来", false, false},
    {"uppercase VIP alone", "VIP会员", "VIP会员", false, false},
    {"Chinese only", "会员", "免费领取VIP会员，速来", true, true},
    {"full-width keyword, full-width text", "ｖｉｐ", "ＶＩＰ会员", true, true},
    {"full-width keyword, same text", "ｖｉｐ会员", "ｖｉｐ会员", true, true},
    {"full-width capitals, full-width text", "ＶＩＰ会员", "ｖｉｐ会员", true, true},
    {"ASCII keyword, full-width text", "vip", "ｖｉｐ会员", false, false},
    {"ASCII keyword, full-width text with more", "vip会员", "ｖｉｐ会员", false, false},
    {"a word split by another", "加微信", "加个微信", false, false},
    {"a word split by what normalisation drops", "加微信", "加 微·信", true, true},
    {"trailing space", "vip ", "vip 会员", false, false},
    {"trailing space, Chinese", "刷单 ", "刷单", false, false},
    {"asterisk", "v*p", "v*p", false, false},
    {"asterisk between letters", "a*b", "a*b", false, false},
    {"Latin-1 letter", "café", "café", false, false},
    {"without the Latin-1 letter", "caf", "café", true, true},
    {"middle dot", "免费·会员", "免费·会员", false, false},
    {"empty keyword, non-empty text", "", "x", false, true},
    {"blank keyword, a text holding the same blanks", "\u3000", "今天\u3000天气", false, true},
    {"zero-width keyword, a text holding it", "\u200B", "a\u200Bb", false, true},
    {"invisible filler keyword, a text holding it", "\u3164", "加\u3164微", false, true},
    {"empty keyword, empty text", "", "", false, false},
    {"dotless i meets i", "ı", "vip", true, true},
    {"sharp s is gone from the text", "ß", "ß", false, false},
    {"micro sign meets Greek mu", "µ", "μ", true, true},
    {"y diaeresis meets capital Y diaeresis", "ÿ", "Ÿ", true, true},
    {"emoji", "😀", "看😀", true, true},
    {"keyword longer than text", "vip会员", "vip", false, false},
};

} // namespace sorvane::testing
