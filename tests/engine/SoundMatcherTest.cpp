#include "engine/SoundMatcher.h"
#include "engine/FoldTables.h"
#include "engine/SoundGate.h"
#include "engine/SoundReadings.h"
#include "engine/SoundUnits.h"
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

// The keywords as the gate holds them (folded, clause breaks removed, as units).
std::vector<sound::Keyword> GateKeywords(const QStringList &raw)
{
    std::vector<sound::Keyword> keywords(std::size_t(raw.size()));
    for (int i = 0; i < int(raw.size()); ++i) {
        sound::Keyword &keyword = keywords[std::size_t(i)];
        const QString folded = TextFolder::Shared()->Fold(raw[i]).remove(QChar(TextFolder::ClauseBreak));
        if (!SoundMatcher::TakesPart(folded))
            continue;
        keyword.folded = folded;
        sound::SplitUnits(keyword.folded, keyword.units, false);
    }
    return keywords;
}

bool GatePasses(const sound::SoundGate &gate, const QString &title)
{
    const QString folded = TextFolder::Shared()->Fold(title);
    std::vector<sound::Unit> units;
    sound::SplitWithoutReadings(folded, units);
    return gate.MayMatch(folded, units);
}

// Each way a match can stand, on one keyword: the gate lets it through, and it is a match. Next to
// each, a title that shares pieces with the keyword and holds no match, which the gate turns away.
TEST(SoundGate, LetsThroughEachKindOfMatch)
{
    struct Case
    {
        const char16_t *keyword;
        const char16_t *title;
        bool matches;
        const char *why;
    };
    const Case cases[] = {
        {u"加微信", u"快来加微心吧", true, "two kept side by side, the one after replaced"},
        {u"加微信", u"快来佳微信吧", true, "two kept side by side, the one before replaced"},
        {u"加微信", u"快来加薇信吧", true, "two kept one apart, the one between replaced"},
        {u"加微信号码", u"加伟信嚎码", true, "two kept side by side at the end, two replaced"},
        {u"加微信号码", u"嘉微芯号码", true, "two kept side by side, two replaced before"},
        {u"加微信", u"快来加vx吧", true, "initials after the kept character"},
        {u"加微信", u"快来jia微信吧", true, "a reading spelled before two kept"},
        {u"加微信", u"快来j微信吧", true, "an initial before two kept"},
        {u"加微信号码", u"jia薇xin嚎码", true, "Latin words beside replaced characters only"},
        {u"加微信号码", u"jwxh码", true, "four initials"},
        {u"加微信号码", u"jiaweixin号码", true, "three readings spelled in one word"},
        {u"加微信群聊", u"加微信qunliao", true, "two readings spelled at the end"},
        {u"加微信", u"快来jw信", true, "initials the keyword starts with, the last character kept"},
        {u"加微信", u"快来佳w信", true, "an initial between one read alike and the last kept"},
        {u"加微信", u"今天的天气很好", false, "nothing in common"},
        {u"加微信", u"快来加油微信", false, "a pair kept, nothing read alike beside it"},
        {u"加微信", u"微信", false, "the pair alone, nothing changed"},
        {u"加微信", u"快来加vip微信", false, "a word that stands for no reading"},
        {u"加微信", u"快来加qq", false, "a word whose initials are not the characters'"},
        {u"加微信", u"快来w信", false, "an initial before the last kept, the first character missing"},
        {u"加微信号码", u"加魏芯好吗", false, "one kept, no pair"},
    };
    for (const Case &c : cases) {
        const QString keyword = QString::fromUtf16(c.keyword);
        const QString title = QString::fromUtf16(c.title);
        SCOPED_TRACE(title.toStdString() + " (" + c.why + ")");
        const sound::SoundGate gate(GateKeywords({keyword}));
        const SoundMatcher matcher({TextFolder::Shared()->Fold(keyword)});
        EXPECT_EQ(matcher.FirstMatch(TextFolder::Shared()->Fold(title)) == 0, c.matches);
        EXPECT_EQ(GatePasses(gate, title), c.matches);
    }
}

// Every syllable a word may spell, spelled before two kept characters for a character read so (one
// the fold leaves as it is): the gate reads each (the syllables as one table) and lets each through.
TEST(SoundGate, LetsThroughEverySyllableSpelled)
{
    const SoundReadings &table = SoundReadings::Get();
    std::vector<char32_t> readAs(std::size_t(soundreadings::SyllableCount), 0);
    for (int i = 0; i < soundreadings::CharacterCount; ++i) {
        const char32_t c = soundreadings::Characters[i][0];
        const Readings readings = table.Of(c);
        for (const unsigned short *r = readings.begin; r != readings.end; ++r) {
            if (readAs[*r] == 0 && c >= 0x4E00 && c <= 0x9FFF
                && TextFolder::Shared()->Fold(QString::fromUcs4(&c, 1)) == QString::fromUcs4(&c, 1))
                readAs[*r] = c;
        }
    }
    int spelled = 0;
    for (int s = 0; s < soundreadings::SyllableCount; ++s) {
        const auto syllable = (unsigned short)(s);
        if (!table.Spellable(syllable) || readAs[std::size_t(s)] == 0)
            continue;
        const QString keyword = QString::fromUcs4(&readAs[std::size_t(s)], 1) + QStringLiteral("微信");
        const QString title = QStringLiteral("快来") + QString::fromLatin1(table.Syllable(syllable).data())
                              + QStringLiteral("微信吧");
        SCOPED_TRACE(title.toStdString());
        const SoundMatcher matcher({TextFolder::Shared()->Fold(keyword)});
        EXPECT_EQ(matcher.FirstMatch(TextFolder::Shared()->Fold(title)), 0);
        EXPECT_TRUE(GatePasses(sound::SoundGate(GateKeywords({keyword})), title));
        ++spelled;
    }
    EXPECT_GT(spelled, 380);
}

// Keywords of every length from three units to past the ones whose pairs the gate chooses, some with
// a digit among them, each title one of them with a set of its characters replaced by ones read
// alike: every set a match may replace (one at least, fewer than half of the units). Each is a
// match, and the gate lets each through, whichever pairs it holds for that keyword.
TEST(SoundGate, LetsThroughEverySetOfCharactersReplaced)
{
    // Characters with one read alike, the readings all different.
    const QString kept = QStringLiteral("微信加号码群天东山流花风");
    const QString alike = QStringLiteral("薇芯佳浩马裙添咚杉留华峰");
    ASSERT_EQ(kept.size(), alike.size());
    int titles = 0;
    for (int size = 3; size <= 12; ++size) {
        for (int digitAt = -1; digitAt < (size <= 8 ? 2 : 0); ++digitAt) {
            QString keyword;
            for (int u = 0; u < size; ++u)
                keyword += u == digitAt ? QChar(u'8') : kept[u];
            const sound::SoundGate gate(GateKeywords({keyword}));
            const SoundMatcher matcher({TextFolder::Shared()->Fold(keyword)});
            for (std::uint32_t replaced = 1; replaced < (std::uint32_t(1) << size); ++replaced) {
                if ((digitAt >= 0 && (replaced >> digitAt & 1) != 0)
                    || 2 * __builtin_popcount(replaced) >= size)
                    continue;
                QString title = QStringLiteral("今日");
                for (int u = 0; u < size; ++u)
                    title += (replaced >> u & 1) != 0 ? alike[u] : keyword[u];
                title += QStringLiteral("了");
                SCOPED_TRACE(title.toStdString() + " for " + keyword.toStdString());
                ASSERT_EQ(matcher.FirstMatch(TextFolder::Shared()->Fold(title)), 0);
                ASSERT_TRUE(GatePasses(gate, title));
                ++titles;
            }
        }
    }
    EXPECT_GT(titles, 3000);
}

// The gate against trying every keyword everywhere, on keywords and titles built to reach every
// way of matching: long keywords, runs of characters read alike, Latin words of one to four
// initials or one to three readings, digits and Latin words as keyword units. It must let every
// title that holds a keyword through.
TEST(SoundGate, NeverTurnsAwayATitleThatMatches)
{
    const std::vector<QStringList> groups = {
        {QStringLiteral("微薇威伟维"), QStringLiteral("wei v w")},
        {QStringLiteral("信新心欣"), QStringLiteral("xin x")},
        {QStringLiteral("加家佳嘉"), QStringLiteral("jia j")},
        {QStringLiteral("号好浩"), QStringLiteral("hao h")},
        {QStringLiteral("码马吗"), QStringLiteral("ma m")},
        {QStringLiteral("群裙"), QStringLiteral("qun q")},
        {QStringLiteral("长常场"), QStringLiteral("chang zhang c z")},
    };
    const QStringList others = {QStringLiteral("8"), QStringLiteral(" vip "), QStringLiteral("-"),
                                QStringLiteral("好"), QStringLiteral("的")};
    std::mt19937 random(977);
    const auto below = [&random](std::size_t n) { return std::size_t(random() % n); };
    const auto groupOf = [&](QChar c) -> const QStringList & {
        for (const QStringList &g : groups) {
            if (g[0].contains(c))
                return g;
        }
        return groups[0];
    };
    const auto character = [&] {
        const QString &chars = groups[below(groups.size())][0];
        return QString(chars[qsizetype(below(std::size_t(chars.size())))]);
    };
    int matched = 0;
    int turnedAway = 0;
    int unmatched = 0;
    for (int draw = 0; draw < 400; ++draw) {
        // Keywords of two to eight units, now and then a digit or a Latin word among them.
        QStringList keywords;
        for (std::size_t k = below(6) + 1; k > 0; --k) {
            QString keyword;
            for (std::size_t n = below(7) + 2; n > 0; --n)
                keyword += below(8) == 0 ? others[qsizetype(below(3))] : character();
            keywords << keyword;
        }
        const sound::SoundGate gate(GateKeywords(keywords));
        QStringList folded;
        for (const QString &keyword : keywords)
            folded << TextFolder::Shared()->Fold(keyword).remove(QChar(TextFolder::ClauseBreak));
        for (int t = 0; t < 12; ++t) {
            // A keyword disguised: characters kept, read alike, or runs of them written in Latin
            // letters (initials or readings), with something around it.
            const QString &keyword = keywords[qsizetype(below(std::size_t(keywords.size())))];
            QString title = below(2) == 0 ? others[qsizetype(below(std::size_t(others.size())))] : QString();
            for (qsizetype k = 0; k < keyword.size();) {
                const QChar c = keyword[k];
                const std::size_t how = below(10);
                if (!groups[0][0].contains(c) && groupOf(c)[0].indexOf(c) < 0) {
                    title += c;
                    ++k;
                } else if (how < 4) {
                    title += c;
                    ++k;
                } else if (how < 7) {
                    const QString &chars = groupOf(c)[0];
                    title += chars[qsizetype(below(std::size_t(chars.size())))];
                    ++k;
                } else {
                    // One to three characters in one Latin word, all initials or all readings.
                    const bool initials = below(2) == 0;
                    QString word;
                    std::size_t run = below(3) + 1;
                    for (; run > 0 && k < keyword.size() && groupOf(keyword[k])[0].contains(keyword[k]);
                         --run, ++k) {
                        const QStringList latin = groupOf(keyword[k])[1].split(u' ');
                        const QString &spelled = latin[qsizetype(below(std::size_t(latin.size())))];
                        word += initials ? spelled.left(1) : spelled;
                    }
                    if (word.isEmpty()) {
                        title += c;
                        ++k;
                    } else {
                        title += QLatin1Char(' ') + word + QLatin1Char(' ');
                    }
                }
            }
            if (below(2) == 0)
                title += character();
            const QString foldedTitle = TextFolder::Shared()->Fold(title);
            SCOPED_TRACE(testing::Message() << "draw " << draw << " title " << title.toStdString()
                                            << " keywords " << keywords.join(u'|').toStdString());
            const bool holds = FirstBySound(folded, foldedTitle) >= 0;
            const bool passes = GatePasses(gate, title);
            if (holds) {
                ASSERT_TRUE(passes);
            }
            ++(holds ? matched : unmatched);
            turnedAway += !passes;
        }
    }
    // Both outcomes drawn often enough, and the gate not letting everything through.
    EXPECT_GT(matched, 1000);
    EXPECT_GT(unmatched, 1000);
    EXPECT_GT(turnedAway, unmatched / 4);
}

// Many keywords of common characters, each with one that titles do not use, and titles of the
// common characters: the gate turns away nearly every title that holds none of them.
TEST(SoundGate, TurnsAwayNearlyEveryTitleWithoutAMatch)
{
    const QString common =
        QStringLiteral("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主"
                       "发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力");
    const QString rare = QStringLiteral("龘靐齉爩鱻麤龗灪龖厵滟爨癵籱饢驫鸜麷");
    std::mt19937 random(31);
    const auto pick = [&random](const QString &from) {
        return from[qsizetype(random() % std::uint32_t(from.size()))];
    };
    QStringList keywords;
    for (int i = 0; i < 2000; ++i) {
        QString keyword;
        const int length = 2 + int(random() % 5);
        const int rareAt = int(random() % std::uint32_t(length));
        for (int k = 0; k < length; ++k)
            keyword += k == rareAt ? pick(rare) : pick(common);
        keywords << keyword;
    }
    const sound::SoundGate gate(GateKeywords(keywords));
    const SoundMatcher matcher([&] {
        QStringList folded;
        for (const QString &keyword : keywords)
            folded << TextFolder::Shared()->Fold(keyword);
        return folded;
    }());
    int without = 0;
    int passed = 0;
    for (int t = 0; t < 500; ++t) {
        QString title;
        for (int n = 8 + int(random() % 20); n > 0; --n)
            title += random() % 8 == 0 ? QStringLiteral("，") : QString(pick(common));
        if (matcher.FirstMatch(TextFolder::Shared()->Fold(title)) >= 0)
            continue;
        ++without;
        passed += GatePasses(gate, title);
    }
    EXPECT_GT(without, 400);
    EXPECT_LT(passed, without / 10) << passed << " of " << without << " let through";
}

} // namespace
} // namespace sorvane
