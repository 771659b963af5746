/*
 * Holds a matcher built from a whole keyword list to the answers of a plain loop that tries one
 * entry after another. An answer is an index into the list, the lowest that matches, or -1. Fixed
 * examples check the loop against a written answer first and the matcher second; the random cases
 * have no written answers and take the loop's word. The later cases add lists of second forms,
 * which share the entries' indexes and are read from a text of their own, and check that a joint
 * reading of two texts answers like separate ones.
 */
#include "engine/KeywordMatcher.h"
#include "RandomText.h"
#include "engine/TextMatch.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace sorvane {
namespace {

// What the watcher does without the matcher: try each entry in list order.
int FirstMatchByLoop(const QStringList &entries, const QString &text)
{
    // Position in the list decides, not position in the text. With 广告, 速来, 免费 against 免费领取vip会员，速来
    // the answer is 1, although 免费 stands earlier in the text. The random cases rest on this loop,
    // so it must stay independent of the matcher.
    for (int j = 0; j < entries.size(); ++j) {
        if (KeywordMatches(entries[j], text))
            return j;
    }
    return -1;
}

// One list, one text and the index expected, with -1 for no match. Examples normalises linkText
// before use; TextsThatWereNotNormalised passes it as it stands.
struct ListCase
{
    const char *what;
    QStringList entries;
    QString linkText;
    int expected;
};

TEST(KeywordMatcher, Examples)
{
    const QString vip = QStringLiteral("免费领取vip会员，速来");
    // Several rows rule out stopping at the first hit. In x, 领取vip会员, P, the P is complete in the
    // text before 领取vip会员 is, yet the answer is 1. In abcd, bcx against abcbcx, the walk reads
    // abc, fails on the next b, and must still use that b as the start of bcx, giving 1.
    const ListCase cases[] = {
        {"no entries", {}, vip, -1},
        {"first of several matching entries",
         {QStringLiteral("速来"), QStringLiteral("VIP会员"), QStringLiteral("vip")},
         vip,
         0},
        {"list order, not text order",
         {QStringLiteral("广告"), QStringLiteral("速来"), QStringLiteral("免费")},
         vip,
         1},
        {"entry inside another entry", {QStringLiteral("领取vip会员"), QStringLiteral("vip")}, vip, 0},
        {"shorter entry later in the list",
         {QStringLiteral("x"), QStringLiteral("领取vip会员"), QStringLiteral("P")},
         vip,
         1},
        {"beginning of a longer entry that fails",
         {QStringLiteral("领取vip会员x"), QStringLiteral("领取vip会")},
         vip,
         1},
        {"none matches", {QStringLiteral("广告"), QStringLiteral("VIP会员 ")}, vip, -1},
        {"empty entry never matches, a later one still does",
         {QStringLiteral("广告"), QString(), QStringLiteral("vip")},
         vip,
         2},
        {"blank entries never match",
         {QStringLiteral("\u3000"), QStringLiteral(" \t"), QStringLiteral("\u200B\u3164"),
          QStringLiteral("速来")},
         QStringLiteral("免费\u3000领取\u200B\u3164速来"),
         3},
        {"empty entry and the empty text", {QString()}, QString(), -1},
        {"capitals-only link text", {QString(), QStringLiteral("ABC")}, QStringLiteral("ABC"), -1},
        {"duplicates keep the first index",
         {QStringLiteral("广告"), QStringLiteral("会员"), QStringLiteral("会员")},
         vip,
         1},
        {"different case, same entry",
         {QStringLiteral("广告"), QStringLiteral("VIP"), QStringLiteral("vip")},
         vip,
         1},
        {"dotless i", {QStringLiteral("q"), QString(QChar(0x0131)) + QStringLiteral("p")}, vip, 1},
        {"micro sign against Greek mu", {QString(QChar(0x00B5))}, QString(QChar(0x03BC)), 0},
        {"overlapping occurrences", {QStringLiteral("aba")}, QStringLiteral("ababa"), 0},
        {"a failed long entry still finds a later short one",
         {QStringLiteral("abcd"), QStringLiteral("bcx")},
         QStringLiteral("abcbcx"),
         1},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = NormaliseLinkText(c.linkText);
        // ASSERT ends the test here, because a wrong loop would make the comparison below
        // worthless. The matcher's own checks use EXPECT, so one failing row does not hide the
        // others.
        ASSERT_EQ(FirstMatchByLoop(c.entries, text), c.expected);
        const KeywordMatcher matcher(c.entries);
        EXPECT_EQ(matcher.FirstMatch(text), c.expected);
        // Size counts blank and repeated entries too: 广告, 会员, 会员 gives 3. Dropping them from the
        // count would no longer fit the indexes, which refer to the original list.
        EXPECT_EQ(matcher.Size(), c.entries.size());
    }
}

TEST(KeywordMatcher, DefaultMatchesNothing)
{
    const KeywordMatcher matcher;
    EXPECT_EQ(matcher.Size(), 0);
    EXPECT_EQ(matcher.FirstMatch(QStringLiteral("vip")), -1);
    EXPECT_EQ(matcher.FirstMatch(QString()), -1);
}

TEST(KeywordMatcher, CopiesAnswerAlike)
{
    const QStringList entries = {QStringLiteral("广告"), QStringLiteral("vip")};
    KeywordMatcher copy;
    {
        // The original is destroyed at the closing brace, so the copy must own or share all it
        // needs and not point into it.
        const KeywordMatcher original(entries);
        copy = original;
    }
    EXPECT_EQ(copy.Size(), 2);
    EXPECT_EQ(copy.FirstMatch(QStringLiteral("免费vip")), 1);
}

// Entries that no normalised text can hold must still be found in texts that were not normalised,
// the same as the loop finds them there.
TEST(KeywordMatcher, TextsThatWereNotNormalised)
{
    const QStringList entries = {QStringLiteral("会员"), QStringLiteral("v p"), QStringLiteral("VIP"),
                                 QStringLiteral("é"),    QStringLiteral("*"),   QString()};
    // Here é has the lowest index and so beats 会员 on either side of it. Finding 会员 first in 会员café
    // must not end the search; only when é is absent, as in 会员cafe, is the answer 1.
    const QStringList foreignFirst = {QStringLiteral("é"), QStringLiteral("会员")};
    const ListCase cases[] = {
        {"ordinary entry first", entries, QStringLiteral("免费v p会员"), 0},
        {"entry with a space", entries, QStringLiteral("免费v p"), 1},
        {"entry with a space, earlier in the text", entries, QStringLiteral("v p VIP"), 1},
        {"entry with a space, later in the text", entries, QStringLiteral("VIP v p"), 1},
        {"capitals", entries, QStringLiteral("vip"), 2},
        {"Latin-1 letter", entries, QStringLiteral("café"), 3},
        {"Latin-1 capital", entries, QStringLiteral("CAFÉ"), 3},
        {"asterisk", entries, QStringLiteral("a*b"), 4},
        {"only the empty entry", entries, QStringLiteral("ab"), -1},
        {"empty text", entries, QString(), -1},
        {"foreign entry first, its unit after the other entry", foreignFirst, QStringLiteral("会员café"), 0},
        {"foreign entry first, its unit before the other entry", foreignFirst, QStringLiteral("é会员"), 0},
        {"foreign entry first, absent", foreignFirst, QStringLiteral("会员cafe"), 1},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(FirstMatchByLoop(c.entries, c.linkText), c.expected);
        EXPECT_EQ(KeywordMatcher(c.entries).FirstMatch(c.linkText), c.expected);
    }
}

// Sizes for one round of random draws. maxEntries is inclusive: 12 allows lists of 0 to 12
// entries, so the empty list is drawn as well.
struct DrawShape
{
    const char *what;
    int draws;
    std::size_t maxEntries;
    std::size_t maxTextPieces;
    int textsPerList;
};

// Random lists against random texts, raw and normalised, on every draw the same answer as the loop.
// Entries are often cut out of the texts or out of each other, so that hits, near misses and
// entries nested in other entries are common.
TEST(KeywordMatcher, AgreesWithTheLoop)
{
    const DrawShape shapes[] = {
        {"short lists", 3000, 12, 16, 3},
        {"long lists", 60, 600, 40, 40},
    };
    // One generator runs through both shapes, so changing how much the first takes from it also
    // changes the lists the second gets.
    testsupport::RandomText random(31337);
    for (const DrawShape &shape : shapes) {
        SCOPED_TRACE(shape.what);
        for (int draw = 0; draw < shape.draws; ++draw) {
            QStringList texts;
            for (int t = 0; t < shape.textsPerList; ++t)
                texts << random.Text(shape.maxTextPieces);

            QStringList entries;
            const std::size_t entryCount = random.Below(shape.maxEntries + 1);
            for (std::size_t e = 0; e < entryCount; ++e) {
                // Out of ten: 0 gives an empty entry, 1 to 4 a slice of a normalised text, 5 and 6
                // a slice of an earlier entry, 7 a slice of a raw text, 8 and 9 fresh text. While
                // the list is still empty, 5 and 6 fall through to the raw slice.
                const std::size_t kind = random.Below(10);
                if (kind == 0)
                    entries << QString();
                else if (kind < 5 && !texts.isEmpty())
                    entries << random.Slice(
                        NormaliseLinkText(texts[qsizetype(random.Below(std::size_t(texts.size())))]), 5);
                else if (kind < 7 && !entries.isEmpty())
                    entries << random.Slice(entries[qsizetype(random.Below(std::size_t(entries.size())))], 4);
                else if (kind < 8 && !texts.isEmpty())
                    entries << random.Slice(texts[qsizetype(random.Below(std::size_t(texts.size())))], 5);
                else
                    entries << random.Text(4);
            }

            const KeywordMatcher matcher(entries);
            for (const QString &raw : texts) {
                const QString normalised = NormaliseLinkText(raw);
                ASSERT_EQ(matcher.FirstMatch(normalised), FirstMatchByLoop(entries, normalised))
                    << "normalised " << normalised.toStdString() << " draw " << draw;
                ASSERT_EQ(matcher.FirstMatch(raw), FirstMatchByLoop(entries, raw))
                    << "raw " << raw.toStdString() << " draw " << draw;
            }
        }
    }
}

// The second forms share the automaton: the entries' answers must not change, and the second
// forms' answers are those of the loop over them, an empty one matching nothing.
TEST(KeywordMatcher, SecondFormsLeaveTheEntriesAlone)
{
    testsupport::RandomText random(8128);
    for (int draw = 0; draw < 1500; ++draw) {
        QStringList texts;
        for (int t = 0; t < 4; ++t)
            texts << random.Text(16);
        QStringList entries;
        QStringList seconds;
        // Each pass adds one item to both lists, so index j means the same keyword in each. There
        // are 0 to 13 of them.
        for (std::size_t n = random.Below(14); n > 0; --n) {
            const QString &source = texts[qsizetype(random.Below(std::size_t(texts.size())))];
            entries << (random.Chance(0.6) ? random.Slice(NormaliseLinkText(source), 4) : random.Text(3));
            // Four equal chances: no second form, one identical to the entry, the entry through
            // UpperCaseUnits, or an unrelated slice. The identical one checks that a string
            // present in both lists is still reported for each separately.
            const std::size_t kind = random.Below(4);
            seconds << (kind == 0   ? QString()
                        : kind == 1 ? entries.back()
                        : kind == 2 ? UpperCaseUnits(entries.back())
                                    : random.Slice(source, 4));
        }
        // The loop's view of the second forms: a blank one matches nothing.
        const QStringList &nonEmpty = seconds;

        const KeywordMatcher alone(entries);
        const KeywordMatcher both(entries, seconds);
        for (const QString &a : texts) {
            const QString normalised = NormaliseLinkText(a);
            const int expected = FirstMatchByLoop(entries, normalised);
            ASSERT_EQ(alone.FirstMatch(normalised), expected);
            ASSERT_EQ(both.FirstMatch(normalised), expected) << "draw " << draw;
            for (const QString &b : texts) {
                const int expectedSecond = FirstMatchByLoop(nonEmpty, b);
                ASSERT_EQ(both.FirstSecondFormMatch(b), expectedSecond) << "draw " << draw;
                // The loop never returns -2, so an output that FirstMatches leaves unwritten fails
                // the comparison.
                int first = -2;
                int second = -2;
                both.FirstMatches(normalised, b, &first, &second);
                ASSERT_EQ(first, expected) << "draw " << draw;
                // A match among the entries silences the second answer: with 3 and 0 expected
                // separately, the pair is 3 and -1; with -1 and 0, it is -1 and 0.
                ASSERT_EQ(second, expected >= 0 ? -1 : expectedSecond) << "draw " << draw;
            }
        }
    }
}

// The second text as the rules pass it: mostly the first one, with units left out, put in or
// changed here and there (as folding leaves out punctuation, puts marks around Latin words and
// lower-cases letters), so that the two walks read long stretches in step and part now and then.
// Each answer must be the one the walk over its text alone gives, whatever is read together.
QString Perturbed(const QString &text, testsupport::RandomText &random, double rate)
{
    // Works on single UTF-16 units, so a surrogate pair can be split. Before each unit something
    // may be put in, then the unit itself may be dropped, replaced or kept.
    QString result;
    for (const QChar unit : text) {
        if (random.Chance(rate))
            result += random.Chance(0.5) ? QString(QChar(0x3000)) : random.Piece(); // put in
        if (random.Chance(rate))
            continue; // left out
        result += random.Chance(rate) ? random.Piece() : QString(unit);
    }
    // The loop puts things in only before a unit, so an addition at the very end needs its own
    // step.
    if (random.Chance(rate))
        result += QChar(0x3000);
    return result;
}

// The first entry whose second form, or other second form, the text holds: what the second walk
// answers.
int FirstOfEither(const QStringList &seconds, const QStringList &more, const QString &text)
{
    const int second = FirstMatchByLoop(seconds, text);
    const int other = FirstMatchByLoop(more, text);
    // With a -1 among the two, the larger is the real match, or -1 if both failed: -1 and 4 give
    // 4. A plain minimum would lose that match; it is right only when both are found, as 2 and 4
    // give 2.
    if (second < 0 || other < 0)
        return std::max(second, other);
    return std::min(second, other);
}

TEST(KeywordMatcher, BothWalksReadingMuchTheSameText)
{
    testsupport::RandomText random(4096);
    const double rates[] = {0.0, 0.05, 0.2, 0.5};
    for (int draw = 0; draw < 1500; ++draw) {
        QStringList texts;
        for (int t = 0; t < 3; ++t)
            texts << random.Text(24);
        QStringList entries;
        QStringList seconds;
        QStringList more;
        for (std::size_t n = random.Below(14); n > 0; --n) {
            const QString &source = texts[qsizetype(random.Below(std::size_t(texts.size())))];
            entries << (random.Chance(0.7) ? random.Slice(NormaliseLinkText(source), 5) : random.Text(3));
            const std::size_t kind = random.Below(4);
            seconds << (kind == 0   ? QString()
                        : kind == 1 ? entries.back()
                        : kind == 2 ? Perturbed(entries.back(), random, 0.2)
                                    : random.Slice(source, 5));
            // Every entry gets an item here, usually an empty one, to keep the three lists aligned
            // by index.
            more << (random.Chance(0.3) ? Perturbed(seconds.back(), random, 0.3) : QString());
        }
        const KeywordMatcher matcher(entries, seconds, more);
        for (const QString &text : texts) {
            const QString normalised = NormaliseLinkText(text);
            for (const double rate : rates) {
                // The raw text serves as first text too, so the joint walk also meets units that
                // normalising would have removed or changed.
                for (const QString &first : {normalised, text}) {
                    const QString second = Perturbed(first, random, rate);
                    int a = -2;
                    int b = -2;
                    matcher.FirstMatches(first, second, &a, &b);
                    ASSERT_EQ(a, FirstMatchByLoop(entries, first)) << "draw " << draw << " rate " << rate;
                    const int expectedB = FirstOfEither(seconds, more, second);
                    ASSERT_EQ(matcher.FirstSecondFormMatch(second), expectedB) << "draw " << draw;
                    // The joint call must give the answer FirstSecondFormMatch just gave for the
                    // same text, or -1 when an entry matched. A difference would mean that reading
                    // the first text had disturbed the second walk.
                    ASSERT_EQ(b, a >= 0 ? -1 : expectedB)
                        << "draw " << draw << " rate " << rate << " second " << second.toStdString();
                }
            }
        }
    }
}

} // namespace
} // namespace sorvane
