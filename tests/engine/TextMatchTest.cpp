/*
 * Tests the plain text comparison: normalising link text, finding a keyword's last position,
 * upper-casing and the keyword match built for normalised text. Tables of examples give the
 * expected results, and for normalising and searching two slow walks are held to the same tables,
 * then used as the reference on random texts.
 */
#include "engine/TextMatch.h"
#include "MatchingCases.h"
#include "RandomText.h"

#include <gtest/gtest.h>

#include <QString>

#include <utility>
#include <vector>

namespace sorvane {
namespace {

// The normalising walk as first written: blank out each unwanted character everywhere at its
// first sighting, then drop the blanks. Quadratic, and kept here only to check the fast version.
QString NormaliseByWalk(QString text)
{
    // A * already in the text counts as a blank and goes with the others at the end.
    const QChar placeholder = u'*';
    // Each replacement is one unit for one, so the length and k stay valid throughout: a-b-
    // becomes a*b* and then ab.
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        const qint16 code = qint16(c.unicode());
        // Units from 0x8000 up are negative as qint16 (U+FF0C gives -244) and pass here, as do
        // 0x100 to 0x7FFF. Only 0 to 255 can be blanked out.
        if (code < 0 || code > 255)
            continue;
        // Capitals are not in the list, so they are dropped and not lowered.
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
    // Positions count from 1, which leaves 0 for no match: ab in abab gives 3. An empty keyword
    // fits everywhere and so gives the text's length. Near the end mid returns a shorter piece,
    // which cannot equal the keyword.
    int result = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.mid(i, keyword.size()) == keyword)
            result = int(i + 1);
    }
    return result;
}

QString Q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(NormaliseLinkText, Examples)
{
    for (const testing::NormaliseRow &row : testing::NormaliseRows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(NormaliseLinkText(Q(row.text)), Q(row.normalised));
        EXPECT_EQ(NormaliseByWalk(Q(row.text)), Q(row.normalised));
    }
    // A NUL among the control characters, which the shared table's C strings cannot hold.
    const QString controls = QStringLiteral("a\tb\r\n") + QChar(0) + QStringLiteral("c");
    EXPECT_EQ(NormaliseLinkText(controls), QStringLiteral("abc"));
    EXPECT_EQ(NormaliseByWalk(controls), QStringLiteral("abc"));
}

// Two further rules hold for any text: normalising twice changes nothing more, and each unit left
// is one that IsKeptByNormalisation accepts.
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
    // The neighbours just outside a to z and 0 to 9, then both sides of 0xFF and of 0x8000, where
    // a signed 16-bit value turns negative.
    const std::pair<char16_t, bool> cases[] = {
        {u'a', true},  {u'z', true},  {u'0', true},  {u'9', true},   {u'A', false},  {u'Z', false},
        {u'*', false}, {u' ', false}, {u'`', false}, {u'{', false},  {u'/', false},  {u':', false},
        {0x00, false}, {0xFF, false}, {0x100, true}, {0x7FFF, true}, {0x8000, true}, {0xFFFF, true},
    };
    for (const auto &[unit, kept] : cases)
        EXPECT_EQ(IsKeptByNormalisation(unit), kept) << unsigned(unit);
}

TEST(LastMatchPosition, Examples)
{
    for (const testing::SearchRow &row : testing::SearchRows) {
        EXPECT_EQ(LastMatchPosition(Q(row.keyword), Q(row.text)), row.position)
            << row.keyword << " in " << row.text;
        EXPECT_EQ(LastMatchByWalk(Q(row.keyword), Q(row.text)), row.position);
    }
}

TEST(LastMatchPosition, AgreesWithTheWalk)
{
    testsupport::RandomText random(7);
    for (int draw = 0; draw < 3000; ++draw) {
        const QString text = random.Text(12);
        // Keywords cut from the text itself make hits common; freely drawn ones mostly cover the
        // misses.
        const QString keyword = random.Chance(0.7) ? random.Slice(text, 4) : random.Text(3);
        EXPECT_EQ(LastMatchPosition(keyword, text), LastMatchByWalk(keyword, text))
            << keyword.toStdString() << " in " << text.toStdString();
    }
}

// Lengths must not change, so that a position in the upper-cased text is the same position in the
// original. QString::toUpper does not promise that: it turns ß into SS.
TEST(UpperCaseUnits, OneUnitForOne)
{
    std::vector<std::pair<QString, QString>> cases;
    for (const testing::UpperRow &row : testing::UpperRows)
        cases.emplace_back(Q(row.text), Q(row.upper));
    cases.emplace_back(QString(QChar(0xD801)), QString(QChar(0xD801))); // a lone surrogate, not UTF-8
    cases.emplace_back(QString(QChar(0x017F)), QStringLiteral("S"));    // long s: the program's own mapping
    for (const auto &[text, expected] : cases) {
        const QString upper = UpperCaseUnits(text);
        EXPECT_EQ(upper, expected) << text.toStdString();
        EXPECT_EQ(upper.size(), text.size());
        // The function for a single unit must agree with the one for whole strings at each
        // position.
        for (qsizetype i = 0; i < text.size(); ++i)
            EXPECT_EQ(UpperCaseUnit(text[i].unicode()), upper[i].unicode());
    }
}

TEST(KeywordMatches, Examples)
{
    for (const testing::KeywordRow &row : testing::KeywordRows) {
        SCOPED_TRACE(row.what);
        // The keyword goes in as written, while the link text is normalised first, as the
        // function's callers here must do.
        EXPECT_EQ(KeywordMatches(Q(row.keyword), NormaliseLinkText(Q(row.linkText))), row.matches);
    }
    EXPECT_TRUE(KeywordMatches(QString(QChar(0x017F)), QStringLiteral("qs"))) << "long s meets s";
}

} // namespace
} // namespace sorvane
