/*
 * Holds the engine's indexed search by sound to a plain search that tries everything. Random
 * keywords and titles disguised from them go through the text folder, and both searches get the
 * same folded strings and must name the same keyword index. The plain search cuts each string into
 * units, then covers the keyword's units one after another from a fixed place in the title,
 * backtracking where a Latin word can be read in several ways. It takes character classes and
 * readings from the engine's own tables, so the test is about the search and not about what the
 * tables hold.
 */
#include "engine/SoundMatcher.h"
#include "engine/FoldTables.h"
#include "engine/SoundReadings.h"
#include "engine/TextFolder.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <random>
#include <string_view>
#include <vector>

namespace sorvane {
namespace {

// The comparison by sound written out the slow way: every keyword tried from every unit of the
// text, every way of covering it, the guard checked at the end.
struct Unit
{
    enum Kind { Han, Word, Other, Break } kind;
    // Stays 0 for a Latin word, which is compared through its letters instead.
    char32_t c = 0;
    QString word;
    // Filled for ideographs only; the other kinds leave it empty.
    Readings readings;
};

// Needs folded text, where a word edge stands on both sides of a Latin word. A title folded from
// 加qq加 gives three units: an ideograph, the word qq, an ideograph.
std::vector<Unit> Units(const QString &folded)
{
    std::vector<Unit> units;
    const auto codePoints = folded.toUcs4();
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t c = codePoints[i];
        if (c == TextFolder::WordEdge)
            continue;
        if (c == TextFolder::ClauseBreak) {
            units.push_back({Unit::Break, c, {}, {}});
            continue;
        }
        switch (FoldTables::Get().ClassOf(c)) {
        case FoldedClass::Ideograph: units.push_back({Unit::Han, c, {}, SoundReadings::Get().Of(c)}); break;
        case FoldedClass::Other: units.push_back({Unit::Other, c, {}, {}}); break;
        case FoldedClass::Latin: {
            QString word;
            // Stops on the closing edge, and the outer loop's own step then moves past it. The
            // opening edge was skipped before, so a word leaves no trace of its edges.
            for (; i < codePoints.size() && codePoints[i] != TextFolder::WordEdge; ++i)
                word.append(QStringView(QChar::fromUcs4(char32_t(codePoints[i]))));
            units.push_back({Unit::Word, 0, word, {}});
            break;
        }
        }
    }
    return units;
}

bool ReadsAs(const Unit &u, std::string_view syllable)
{
    const int index = SoundReadings::Get().SyllableIndex(syllable);
    // The sign is tested before the cast, since a negative index would turn into a large, wrong
    // syllable number.
    return index >= 0 && u.readings.Contains((unsigned short)(index));
}

// Whether word spells one reading of each of units[from, to) in turn.
bool Spells(QStringView word, const std::vector<Unit> &units, std::size_t from, std::size_t to)
{
    // With no units left, the word must be used up as well. For jiawei over 加微, jia is cut off,
    // then wei, and the empty rest makes it true.
    if (from == to)
        return word.isEmpty();
    const SoundReadings &table = SoundReadings::Get();
    for (const unsigned short *r = units[from].readings.begin; r != units[from].readings.end; ++r) {
        const QString syllable =
            QString::fromLatin1(table.Syllable(*r).data(), qsizetype(table.Syllable(*r).size()));
        // A reading that fits as a prefix may still leave a rest that the later units cannot
        // spell, so a failure further on goes back to the next reading here.
        if (table.Spellable(*r) && word.startsWith(syllable)
            && Spells(word.mid(syllable.size()), units, from + 1, to))
            return true;
    }
    return false;
}

// Whether word gives, letter by letter, the initial of a reading of each of units[from, to) (v for wei).
bool Initials(const QString &word, const std::vector<Unit> &units, std::size_t from, std::size_t to)
{
    // One letter for each character, and at most four. So vx can stand for 微信 but not for 微 alone.
    if (word.size() != qsizetype(to - from) || word.size() > 4)
        return false;
    const SoundReadings &table = SoundReadings::Get();
    for (std::size_t k = from; k < to; ++k) {
        const QChar letter = word[qsizetype(k - from)];
        bool found = letter == u'v' && ReadsAs(units[k], "wei");
        // One fitting reading is enough, so a character read in two ways accepts either initial.
        for (const unsigned short *r = units[k].readings.begin; r != units[k].readings.end; ++r)
            found = found || QLatin1Char(table.Syllable(*r).front()) == letter;
        if (!found)
            return false;
    }
    return true;
}

// Keeps references only, so both unit lists must outlive it.
struct Search
{
    const std::vector<Unit> &keyword;
    const std::vector<Unit> &text;

    // k and t are the next units to compare. kept counts ideographs left as they are, replaced
    // those swapped for another of like sound, and changed the swaps and Latin spellings together.
    bool From(std::size_t k, std::size_t t, int kept, int replaced, int changed) const
    {
        // Tested before the end of the title, or a match that closes the title would be lost. Of
        // three units one may be replaced (2 < 3) but not two (4 < 3). Without a change the match
        // is no match by sound.
        if (k == keyword.size())
            return kept > 0 && 2 * replaced < int(keyword.size()) && changed > 0;
        if (t == text.size())
            return false;
        const Unit &tu = text[t];
        const Unit &ku = keyword[k];
        switch (tu.kind) {
        case Unit::Break: return false;
        case Unit::Other:
            return ku.kind == Unit::Other && ku.c == tu.c && From(k + 1, t + 1, kept, replaced, changed);
        case Unit::Han:
            if (ku.kind != Unit::Han)
                return false;
            if (ku.c == tu.c)
                return From(k + 1, t + 1, kept + 1, replaced, changed);
            return ku.readings.Shares(tu.readings) && From(k + 1, t + 1, kept, replaced + 1, changed + 1);
        case Unit::Word: break;
        }
        // Raises no count, yet the word is part of keyword.size() and so widens the room for
        // replacements.
        if (ku.kind == Unit::Word)
            return ku.word == tu.word && From(k + 1, t + 1, kept, replaced, changed);
        // A Latin word may cover several ideographs in a row, so each end is tried, the shortest
        // first. In 加vx against 加微信, vx fails for 微 alone and fits 微信. However many it covers, it
        // adds one change and no replacement.
        for (std::size_t end = k + 1; end <= keyword.size() && keyword[end - 1].kind == Unit::Han; ++end) {
            if ((Initials(tu.word, keyword, k, end) || Spells(tu.word, keyword, k, end))
                && From(end, t + 1, kept, replaced, changed + 1))
                return true;
        }
        return false;
    }
};

int FirstBySound(const QStringList &foldedKeywords, const QString &foldedText)
{
    const std::vector<Unit> text = Units(foldedText);
    // Keywords are the outer loop, so the earliest in the list wins even if a later one matches
    // nearer the title's start.
    for (int i = 0; i < int(foldedKeywords.size()); ++i) {
        const std::vector<Unit> keyword = Units(foldedKeywords[i]);
        int han = 0;
        for (const Unit &u : keyword)
            han += u.kind == Unit::Han;
        // Fewer than two ideographs never match by sound, whatever else the keyword holds.
        if (han < 2)
            continue;
        const Search search{keyword, text};
        for (std::size_t t = 0; t < text.size(); ++t) {
            if (search.From(0, t, 0, 0, 0))
                return i;
        }
    }
    return -1;
}

// Keywords and titles from a few characters that share readings, their pinyin and initials
// (v for wei), digits and clause marks: the index must find what trying every keyword from every
// unit of the title finds, and the first in list order.
TEST(SoundMatcher, AgreesWithTryingEveryKeywordEverywhere)
{
    // Each group: characters read alike, then what a Latin word may write for them.
    const std::vector<QStringList> groups = {
        {QStringLiteral("微薇威伟维"), QStringLiteral("wei v w")},
        {QStringLiteral("信新心欣"), QStringLiteral("xin x")},
        {QStringLiteral("加家佳嘉"), QStringLiteral("jia j")},
        {QStringLiteral("发法"), QStringLiteral("fa f")},
        {QStringLiteral("票漂"), QStringLiteral("piao p")},
        {QStringLiteral("读赌"), QStringLiteral("du d")},
        {QStringLiteral("长常场"), QStringLiteral("chang zhang c z")},
        {QStringLiteral("行星"), QStringLiteral("xing hang x h")},
    };
    const QStringList others = {QStringLiteral("8"), QStringLiteral(" qq "), QStringLiteral("，"),
                                QStringLiteral("-"), QStringLiteral("好")};
    // The standard fixes this generator's sequence, so the seed gives the same numbers in each
    // run.
    std::mt19937 random(2841);
    const auto below = [&random](std::size_t n) { return std::size_t(random() % n); };
    const auto pick = [&below](const QStringList &from) {
        return from[qsizetype(below(std::size_t(from.size())))];
    };
    struct Piece
    {
        QString han;   // one character
        QString latin; // or a Latin word or other unit
    };
    // One piece in six comes from the others and sits in latin with han empty, which tells the
    // disguise to copy it unchanged.
    const auto piece = [&]() -> Piece {
        if (below(6) == 0)
            return {QString(), pick(others)};
        const QStringList &group = groups[below(groups.size())];
        return {QString(group[0][qsizetype(below(std::size_t(group[0].size())))]), QString()};
    };
    // A title that disguises keyword pieces: each character kept, swapped for one read alike, or
    // written in Latin letters (with a neighbour's letters at times); something before and after.
    const auto disguise = [&](const std::vector<Piece> &keyword) {
        QString title;
        for (std::size_t n = below(3); n > 0; --n)
            title += piece().han + piece().latin;
        for (std::size_t k = 0; k < keyword.size(); ++k) {
            const Piece &p = keyword[k];
            // 0 to 4 keep the character, 5 and 6 swap it, 7 to 9 write it in Latin letters.
            const std::size_t how = below(10);
            if (p.han.isEmpty() || how < 5) {
                title += p.han + p.latin;
                continue;
            }
            // Always found: a piece with han set was drawn from one of these groups, and no
            // character is in two.
            const QStringList *group = nullptr;
            for (const QStringList &g : groups)
                group = g[0].contains(p.han) ? &g : group;
            if (how < 7) {
                // May draw the same character again, which leaves it undisguised.
                title += (*group)[0][qsizetype(below(std::size_t((*group)[0].size())))];
                continue;
            }
            const QStringList latin = (*group)[1].split(u' ');
            title += QLatin1Char(' ') + pick(latin);
            // Two characters in one word at times.
            if (how == 9 && k + 1 < keyword.size() && !keyword[k + 1].han.isEmpty()) {
                // The two spellings are drawn apart, so 微信 can become vx or weixin but also weix,
                // which fits neither way of reading a word and must be turned down by both
                // searches.
                for (const QStringList &g : groups) {
                    if (g[0].contains(keyword[k + 1].han))
                        title += pick(g[1].split(u' '));
                }
                ++k;
            }
            title += QLatin1Char(' ');
        }
        for (std::size_t n = below(3); n > 0; --n)
            title += piece().han + piece().latin;
        return title;
    };

    const TextFolder &folder = *TextFolder::Shared();
    // 300 draws of 10 titles make 3000 comparisons; each outcome must take more than a fifth of
    // them.
    int matched = 0;
    int unmatched = 0;
    for (int draw = 0; draw < 300; ++draw) {
        std::vector<std::vector<Piece>> pieces(below(10) + 1);
        QStringList keywords;
        for (auto &keyword : pieces) {
            QString raw;
            for (std::size_t n = below(5) + 2; n > 0; --n) {
                keyword.push_back(piece());
                raw += keyword.back().han + keyword.back().latin;
            }
            // Clause breaks are taken out, since one in a title ends any match. A keyword that
            // folds to nothing keeps its place in the list, so the indexes still line up.
            keywords << folder.Fold(raw).remove(QChar(TextFolder::ClauseBreak));
        }
        const SoundMatcher matcher(keywords);
        for (int t = 0; t < 10; ++t) {
            const QString title = disguise(pieces[below(pieces.size())]);
            const QString folded = folder.Fold(title);
            SCOPED_TRACE(testing::Message() << "draw " << draw << " title " << title.toStdString()
                                            << " keywords " << keywords.join(u'|').toStdString());
            const int expected = FirstBySound(keywords, folded);
            ASSERT_EQ(matcher.FirstMatch(folded), expected);
            ASSERT_EQ(matcher.Explain(folded).keyword, expected);
            ++(expected >= 0 ? matched : unmatched);
        }
    }
    // Both outcomes drawn often enough for the comparison to mean something.
    EXPECT_GT(matched, 600);
    EXPECT_GT(unmatched, 600);
}

} // namespace
} // namespace sorvane
