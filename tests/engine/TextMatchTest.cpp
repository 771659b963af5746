#include "engine/TextMatch.h"
#include "RandomText.h"

#include <gtest/gtest.h>

#include <QString>

namespace sorvane {
namespace {

QString U(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

// The normalising walk as first written: blank out each unwanted character everywhere at its
// first sighting, then drop the blanks. Quadratic, and kept here only to check the fast version.
QString NormaliseByWalk(QString text)
{
    const QChar placeholder = u'*';
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        const qint16 code = qint16(c.unicode());
        if (code < 0 || code > 255)
            continue;
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == placeholder;
        if (!kept)
            text.replace(c, placeholder, Qt::CaseSensitive);
    }
    text.remove(placeholder, Qt::CaseSensitive);
    return text;
}

// The search as first written: try every start position, keep the last that fits.
int LastMatchByWalk(const QString &keyword, const QString &text)
{
    int result = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.mid(i, keyword.size()) == keyword)
            result = int(i + 1);
    }
    return result;
}

struct NormaliseCase
{
    const char *what;
    QString text;
    QString expected;
};

TEST(NormaliseLinkText, Examples)
{
    const NormaliseCase cases[] = {
        {"capitals, spaces and punctuation go", QStringLiteral("Hello World 2024!"),
         QStringLiteral("elloorld2024")},
        {"only capitals leave nothing", QStringLiteral("ABC"), QString()},
        {"Chinese and full-width punctuation stay", QStringLiteral("免费领取vip会员，速来"),
         QStringLiteral("免费领取vip会员，速来")},
        {"capital VIP goes", QStringLiteral("免费领取VIP会员，速来"), QStringLiteral("免费领取会员，速来")},
        {"Latin-1 letters go", QStringLiteral("café"), QStringLiteral("caf")},
        {"middle dot goes", QStringLiteral("免费") + QChar(0x00B7) + QStringLiteral("会员"),
         QStringLiteral("免费会员")},
        {"no-break space goes", QStringLiteral("a") + QChar(0x00A0) + QStringLiteral("b"),
         QStringLiteral("ab")},
        {"Korean stays", QStringLiteral("한국어 글"), QStringLiteral("한국어글")},
        {"emoji pair stays", QStringLiteral("x") + U(0x1F600) + QStringLiteral("!"),
         QStringLiteral("x") + U(0x1F600)},
        {"full-width letters stay", QStringLiteral("ＡＢｃ１"), QStringLiteral("ＡＢｃ１")},
        {"asterisks go", QStringLiteral("a*b"), QStringLiteral("ab")},
        {"only asterisks", QStringLiteral("***"), QString()},
        {"repeated character goes everywhere", QStringLiteral("a-b-c"), QStringLiteral("abc")},
        {"reply title", QStringLiteral("Re: 回复 2楼"), QStringLiteral("e回复2楼")},
        {"control characters go", QStringLiteral("a\tb\r\n") + QChar(0) + QStringLiteral("c"),
         QStringLiteral("abc")},
        {"U+00FF goes, U+0100 stays", QString(QChar(0x00FF)) + QChar(0x0100), QString(QChar(0x0100))},
        {"units from U+8000 up stay", QString(QChar(0x8000)) + QChar(0xFFFF),
         QString(QChar(0x8000)) + QChar(0xFFFF)},
        {"empty", QString(), QString()},
    };
    for (const NormaliseCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NormaliseLinkText(c.text), c.expected);
        EXPECT_EQ(NormaliseByWalk(c.text), c.expected);
    }
}

TEST(NormaliseLinkText, AgreesWithTheWalkAndIsIdempotent)
{
    testsupport::RandomText random(20240611);
    for (int draw = 0; draw < 3000; ++draw) {
        const QString text = random.Text(24);
        SCOPED_TRACE(text.toStdString());
        const QString normalised = NormaliseLinkText(text);
        EXPECT_EQ(normalised, NormaliseByWalk(text));
        EXPECT_EQ(NormaliseLinkText(normalised), normalised);
        for (QChar c : normalised)
            EXPECT_TRUE(IsKeptByNormalisation(c.unicode())) << c.unicode();
    }
}

TEST(IsKeptByNormalisation, Boundaries)
{
    const std::pair<char16_t, bool> cases[] = {
        {u'a', true},  {u'z', true},  {u'0', true},  {u'9', true},   {u'A', false},  {u'Z', false},
        {u'*', false}, {u' ', false}, {u'`', false}, {u'{', false},  {u'/', false},  {u':', false},
        {0x00, false}, {0xFF, false}, {0x100, true}, {0x7FFF, true}, {0x8000, true}, {0xFFFF, true},
    };
    for (const auto &[unit, kept] : cases)
        EXPECT_EQ(IsKeptByNormalisation(unit), kept) << unsigned(unit);
}

struct SearchCase
{
    QString keyword;
    QString text;
    int expected;
};

TEST(LastMatchPosition, Examples)
{
    const SearchCase cases[] = {
        {QStringLiteral("AB"), QStringLiteral("ABAB"), 3},
        {QStringLiteral("AA"), QStringLiteral("AAA"), 2},
        {QStringLiteral("X"), QStringLiteral("ABC"), 0},
        {QString(), QStringLiteral("ABC"), 3},
        {QString(), QString(), 0},
        {QStringLiteral("ABCD"), QStringLiteral("ABC"), 0},
        {QStringLiteral("ABC"), QStringLiteral("ABC"), 1},
        {QStringLiteral("C"), QStringLiteral("ABC"), 3},
        {QStringLiteral("A"), QString(), 0},
        {QStringLiteral("VIP会员"), QStringLiteral("免费领取VIP会员，速来"), 5},
        {QStringLiteral("a"), QStringLiteral("A"), 0},
        {U(0x1F600), QStringLiteral("x") + U(0x1F600), 2},
    };
    for (const SearchCase &c : cases) {
        EXPECT_EQ(LastMatchPosition(c.keyword, c.text), c.expected)
            << c.keyword.toStdString() << " in " << c.text.toStdString();
        EXPECT_EQ(LastMatchByWalk(c.keyword, c.text), c.expected);
    }
}

TEST(LastMatchPosition, AgreesWithTheWalk)
{
    testsupport::RandomText random(7);
    for (int draw = 0; draw < 3000; ++draw) {
        const QString text = random.Text(12);
        const QString keyword = random.Chance(0.7) ? random.Slice(text, 4) : random.Text(3);
        EXPECT_EQ(LastMatchPosition(keyword, text), LastMatchByWalk(keyword, text))
            << keyword.toStdString() << " in " << text.toStdString();
    }
}

TEST(UpperCaseUnits, OneUnitForOne)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("abcxyz09"), QStringLiteral("ABCXYZ09")},
        {QStringLiteral("ABC*- !"), QStringLiteral("ABC*- !")},
        {QStringLiteral("免费vip会员"), QStringLiteral("免费VIP会员")},
        {QStringLiteral("ｃａｔ"), QStringLiteral("ＣＡＴ")},
        {QStringLiteral("é"), QStringLiteral("É")},
        {QStringLiteral("ß"), QStringLiteral("ß")},       // not SS
        {QString(QChar(0x0131)), QStringLiteral("I")},    // dotless i
        {QString(QChar(0x017F)), QStringLiteral("S")},    // long s
        {QString(QChar(0x00B5)), QString(QChar(0x039C))}, // micro sign -> capital mu
        {QString(QChar(0x00FF)), QString(QChar(0x0178))}, // ÿ -> Ÿ
        {QStringLiteral("αβγ"), QStringLiteral("ΑΒΓ")},
        {QStringLiteral("жук"), QStringLiteral("ЖУК")},
        {U(0x10428), U(0x10428)}, // a pair stays, though cased
        {QString(QChar(0xD801)), QString(QChar(0xD801))},
        {QString(), QString()},
    };
    for (const auto &[text, expected] : cases) {
        const QString upper = UpperCaseUnits(text);
        EXPECT_EQ(upper, expected) << text.toStdString();
        EXPECT_EQ(upper.size(), text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            EXPECT_EQ(UpperCaseUnit(text[i].unicode()), upper[i].unicode());
    }
}

struct MatchCase
{
    const char *what;
    QString keyword;
    QString linkText;
    bool expected;
};

TEST(KeywordMatches, Examples)
{
    const QString hello = QStringLiteral("Hello World 2024!");
    const QString vipLower = QStringLiteral("免费领取vip会员，速来");
    const QString vipUpper = QStringLiteral("免费领取VIP会员，速来");
    const MatchCase cases[] = {
        {"capital H is gone", QStringLiteral("hello"), hello, false},
        {"lowercase keyword", QStringLiteral("orld"), hello, true},
        {"uppercase keyword", QStringLiteral("ORLD"), hello, true},
        {"digits", QStringLiteral("2024"), hello, true},
        {"capitals-only text, empty keyword", QString(), QStringLiteral("ABC"), false},
        {"capitals-only text", QStringLiteral("A"), QStringLiteral("ABC"), false},
        {"lowercase vip, lowercase text", QStringLiteral("vip会员"), vipLower, true},
        {"uppercase VIP, lowercase text", QStringLiteral("VIP会员"), vipLower, true},
        {"lowercase vip, uppercase text", QStringLiteral("vip会员"), vipUpper, false},
        {"uppercase VIP, uppercase text", QStringLiteral("VIP会员"), vipUpper, false},
        {"Chinese only", QStringLiteral("会员"), vipUpper, true},
        {"full-width keyword, full-width text", QStringLiteral("ｖｉｐ"), QStringLiteral("ＶＩＰ会员"), true},
        {"ASCII keyword, full-width text", QStringLiteral("vip"), QStringLiteral("ｖｉｐ会员"), false},
        {"trailing space", QStringLiteral("vip "), QStringLiteral("vip 会员"), false},
        {"asterisk", QStringLiteral("v*p"), QStringLiteral("v*p"), false},
        {"Latin-1 letter", QStringLiteral("café"), QStringLiteral("café"), false},
        {"without the Latin-1 letter", QStringLiteral("caf"), QStringLiteral("café"), true},
        {"middle dot", QStringLiteral("免费") + QChar(0x00B7) + QStringLiteral("会员"),
         QStringLiteral("免费") + QChar(0x00B7) + QStringLiteral("会员"), false},
        {"empty keyword, non-empty text", QString(), QStringLiteral("x"), false},
        {"blank keyword, a text holding the same blanks", QStringLiteral("\u3000"),
         QStringLiteral("今天\u3000天气"), false},
        {"zero-width keyword, a text holding it", QStringLiteral("\u200B"), QStringLiteral("a\u200Bb"),
         false},
        {"invisible filler keyword, a text holding it", QStringLiteral("\u3164"),
         QStringLiteral("加\u3164微"), false},
        {"empty keyword, empty text", QString(), QString(), false},
        {"dotless i meets i", QString(QChar(0x0131)), QStringLiteral("vip"), true},
        {"long s meets s", QString(QChar(0x017F)), QStringLiteral("qs"), true},
        {"sharp s is gone from the text", QStringLiteral("ß"), QStringLiteral("ß"), false},
        {"micro sign meets Greek mu", QString(QChar(0x00B5)), QString(QChar(0x03BC)), true},
        {"y diaeresis meets capital Y diaeresis", QString(QChar(0x00FF)), QString(QChar(0x0178)), true},
        {"emoji", U(0x1F600), QStringLiteral("看") + U(0x1F600), true},
        {"keyword longer than text", QStringLiteral("vip会员"), QStringLiteral("vip"), false},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeywordMatches(c.keyword, NormaliseLinkText(c.linkText)), c.expected);
    }
}

} // namespace
} // namespace sorvane
