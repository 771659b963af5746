// The sound-alike comparison: the keywords' units indexed by their Chinese characters, and each
// candidate aligned unit by unit around a character the text shares with it.
#include "engine/SoundMatcher.h"

#include "engine/FoldTables.h"
#include "engine/SoundReadings.h"
#include "engine/TextFolder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

namespace sorvane {

namespace {

enum class UnitKind : std::uint8_t { Han, Word, Other, Break };

struct Unit
{
    UnitKind kind = UnitKind::Other;
    char32_t c = 0;      // Han and Other: the character
    qsizetype begin = 0; // where the unit stands in its string
    qsizetype end = 0;
    Readings readings; // Han only
};

// A Latin word of the text read as initials is at most this long: «vx», «zfb», not «java».
constexpr qsizetype InitialsMaxLength = 4;

// The letters read as a whole syllable rather than as an initial, and that syllable: V for 微.
// Ours, not the Unicode data's.
constexpr struct
{
    char16_t letter;
    const char *syllable;
} LetterSyllables[] = {{u'v', "wei"}};

char32_t CodePointAt(const QString &text, qsizetype &i)
{
    const char16_t unit = text.at(i).unicode();
    ++i;
    if (QChar::isHighSurrogate(unit) && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text.at(i++).unicode());
    return unit;
}

// A folded text or keyword as units; with breaks, a keyword's clause breaks are dropped.
void SplitUnits(const QString &folded, std::vector<Unit> &units, bool breaks)
{
    const FoldTables &base = FoldTables::Get();
    const SoundReadings &readings = SoundReadings::Get();
    units.clear();
    for (qsizetype i = 0; i < folded.size();) {
        const qsizetype begin = i;
        const char32_t c = CodePointAt(folded, i);
        if (c == TextFolder::WordEdge)
            continue;
        if (c == TextFolder::ClauseBreak) {
            if (breaks)
                units.push_back({UnitKind::Break, c, begin, i, {}});
            continue;
        }
        switch (base.ClassOf(c)) {
        case FoldedClass::Latin: {
            // Up to the word edge that closes it.
            while (i < folded.size() && folded.at(i) != QChar(TextFolder::WordEdge))
                ++i;
            units.push_back({UnitKind::Word, 0, begin, i, {}});
            break;
        }
        case FoldedClass::Ideograph: units.push_back({UnitKind::Han, c, begin, i, readings.Of(c)}); break;
        case FoldedClass::Other: units.push_back({UnitKind::Other, c, begin, i, {}}); break;
        }
    }
}

bool StartsWith(QStringView word, qsizetype at, std::string_view syllable)
{
    if (word.size() - at < qsizetype(syllable.size()))
        return false;
    for (std::size_t i = 0; i < syllable.size(); ++i) {
        if (word.at(at + qsizetype(i)).unicode() != char16_t(static_cast<unsigned char>(syllable[i])))
            return false;
    }
    return true;
}

struct Keyword
{
    QString folded;
    std::vector<Unit> units;
};

// Whether the letters of word from `at` spell one reading of each unit of [u, end) in turn.
bool SpellsReadings(QStringView word, qsizetype at, const Unit *u, const Unit *end)
{
    const SoundReadings &table = SoundReadings::Get();
    if (u == end)
        return at == word.size();
    for (const unsigned short *r = u->readings.begin; r != u->readings.end; ++r) {
        const std::string_view syllable = table.Syllable(*r);
        if (table.Spellable(*r) && StartsWith(word, at, syllable)
            && SpellsReadings(word, at + qsizetype(syllable.size()), u + 1, end))
            return true;
    }
    return false;
}

// Whether each letter of word is the initial of a reading of the unit it stands for, or a letter
// read as a syllable that is one of them.
bool SpellsInitials(QStringView word, const Unit *u)
{
    const SoundReadings &table = SoundReadings::Get();
    for (qsizetype i = 0; i < word.size(); ++i, ++u) {
        const char16_t letter = word.at(i).unicode();
        bool found = false;
        for (const auto &special : LetterSyllables) {
            if (special.letter == letter) {
                const int syllable = table.SyllableIndex(special.syllable);
                found = syllable >= 0 && u->readings.Contains((unsigned short)(syllable));
            }
        }
        for (const unsigned short *r = u->readings.begin; !found && r != u->readings.end; ++r)
            found = char16_t(static_cast<unsigned char>(table.Syllable(*r).front())) == letter;
        if (!found)
            return false;
    }
    return true;
}

} // namespace

struct SoundMatcher::Tables
{
    std::vector<Keyword> keywords;
    // (character, keyword, unit) for every Chinese character of a keyword that takes part, by
    // character then keyword; for a BMP character, where its entries start (bmpStart[c] to
    // bmpStart[c + 1]).
    struct Anchor
    {
        char32_t c;
        int keyword;
        int unit;
    };
    std::vector<Anchor> anchors;
    std::vector<std::uint32_t> bmpStart;
};

namespace {

// One alignment of a keyword around a character it shares with the text.
struct Alignment
{
    Alignment(const Keyword &k, const QString &t, const std::vector<Unit> &u, int unit, int at)
        : keyword(k)
        , text(t)
        , units(u)
        , anchorUnit(unit)
        , anchorText(at)
    {}

    const Keyword &keyword;
    const QString &text;
    const std::vector<Unit> &units;
    int anchorUnit;   // in the keyword
    int anchorText;   // in the text
    int replaced = 0; // Chinese characters replaced by other Chinese characters
    int changed = 0;  // units not as in the keyword
    int first = 0;    // the text units matched, when found
    int last = 0;
    // The changes so far as (text units [from, to), keyword units [from, to)), when asked for.
    std::vector<std::array<int, 4>> *trail = nullptr;
    std::vector<std::array<int, 4>> found; // the trail of the alignment found

    int Size() const { return int(keyword.units.size()); }
    bool TooManyReplaced() const { return 2 * replaced >= Size(); }

    void Push(int t0, int t1, int k0, int k1)
    {
        ++changed;
        if (trail)
            trail->push_back({t0, t1, k0, k1});
    }
    void Pop()
    {
        --changed;
        if (trail)
            trail->pop_back();
    }

    // Whether text unit t can stand for keyword units [k0, k1); a change if so and not literal.
    enum class Cover { No, Same, Changed, Replaced };
    Cover Covers(int t, int k0, int k1) const
    {
        const Unit &tu = units[std::size_t(t)];
        const Unit *ku = keyword.units.data() + k0;
        switch (tu.kind) {
        case UnitKind::Break: return Cover::No;
        case UnitKind::Other:
            return k1 - k0 == 1 && ku->kind == UnitKind::Other && ku->c == tu.c ? Cover::Same : Cover::No;
        case UnitKind::Han:
            if (k1 - k0 != 1 || ku->kind != UnitKind::Han)
                return Cover::No;
            if (ku->c == tu.c)
                return Cover::Same;
            return ku->readings.Shares(tu.readings) ? Cover::Replaced : Cover::No;
        case UnitKind::Word: break;
        }
        const QStringView word = QStringView(text).mid(tu.begin, tu.end - tu.begin);
        if (k1 - k0 == 1 && ku->kind == UnitKind::Word)
            return QStringView(keyword.folded).mid(ku->begin, ku->end - ku->begin) == word ? Cover::Same
                                                                                           : Cover::No;
        for (const Unit *u = ku; u != ku + (k1 - k0); ++u) {
            if (u->kind != UnitKind::Han)
                return Cover::No;
        }
        if (word.size() == k1 - k0 && word.size() <= InitialsMaxLength && SpellsInitials(word, ku))
            return Cover::Changed;
        return SpellsReadings(word, 0, ku, ku + (k1 - k0)) ? Cover::Changed : Cover::No;
    }

    // Keyword units [0, k] against text units up to t, right to left.
    bool Left(int k, int t)
    {
        if (k < 0) {
            first = t + 1;
            return Right(anchorUnit + 1, anchorText + 1);
        }
        if (t < 0)
            return false;
        const bool word = units[std::size_t(t)].kind == UnitKind::Word;
        const int longest = word ? int(units[std::size_t(t)].end - units[std::size_t(t)].begin) : 1;
        for (int k0 = k; k0 >= 0 && k0 > k - longest; --k0) {
            if (Step(t, k0, k + 1, [this, k0, t] { return Left(k0 - 1, t - 1); }))
                return true;
        }
        return false;
    }

    // Keyword units [k, end) against text units from t, left to right.
    bool Right(int k, int t)
    {
        if (k == Size()) {
            last = t - 1;
            if (changed == 0)
                return false;
            if (trail)
                found = *trail;
            return true;
        }
        if (t >= int(units.size()))
            return false;
        const bool word = units[std::size_t(t)].kind == UnitKind::Word;
        const int longest = word ? int(units[std::size_t(t)].end - units[std::size_t(t)].begin) : 1;
        for (int k1 = k + 1; k1 <= Size() && k1 <= k + longest; ++k1) {
            if (Step(t, k, k1, [this, k1, t] { return Right(k1, t + 1); }))
                return true;
        }
        return false;
    }

    template <typename Next> bool Step(int t, int k0, int k1, Next next)
    {
        switch (Covers(t, k0, k1)) {
        case Cover::No: return false;
        case Cover::Same: return next();
        case Cover::Replaced: {
            ++replaced;
            Push(t, t + 1, k0, k1);
            const bool found = !TooManyReplaced() && next();
            Pop();
            --replaced;
            return found;
        }
        case Cover::Changed: {
            Push(t, t + 1, k0, k1);
            const bool found = next();
            Pop();
            return found;
        }
        }
        return false;
    }

    bool Run() { return Left(anchorUnit - 1, anchorText - 1); }
};

std::vector<Unit> &UnitScratch()
{
    thread_local std::vector<Unit> scratch;
    return scratch;
}

} // namespace

SoundMatcher::SoundMatcher()
    : SoundMatcher(QStringList{})
{}

SoundMatcher::SoundMatcher(const QStringList &foldedKeywords)
{
    auto tables = std::make_shared<Tables>();
    tables->keywords.resize(std::size_t(foldedKeywords.size()));
    for (int k = 0; k < int(foldedKeywords.size()); ++k) {
        if (!TakesPart(foldedKeywords[k]))
            continue;
        Keyword &keyword = tables->keywords[std::size_t(k)];
        keyword.folded = foldedKeywords[k];
        SplitUnits(keyword.folded, keyword.units, false);
        for (int u = 0; u < int(keyword.units.size()); ++u) {
            if (keyword.units[std::size_t(u)].kind == UnitKind::Han)
                tables->anchors.push_back({keyword.units[std::size_t(u)].c, k, u});
        }
    }
    std::sort(
        tables->anchors.begin(), tables->anchors.end(), [](const Tables::Anchor &a, const Tables::Anchor &b) {
            return a.c != b.c ? a.c < b.c : a.keyword != b.keyword ? a.keyword < b.keyword : a.unit < b.unit;
        });
    tables->bmpStart.assign(0x10001, 0);
    std::size_t i = 0;
    for (char32_t c = 0; c <= 0x10000; ++c) {
        while (i < tables->anchors.size() && tables->anchors[i].c < c)
            ++i;
        tables->bmpStart[c] = std::uint32_t(i);
    }
    m_tables = std::move(tables);
}

bool SoundMatcher::TakesPart(const QString &foldedKeyword)
{
    const FoldTables &base = FoldTables::Get();
    int ideographs = 0;
    for (qsizetype i = 0; i < foldedKeyword.size();) {
        if (base.ClassOf(CodePointAt(foldedKeyword, i)) == FoldedClass::Ideograph)
            ++ideographs;
    }
    return ideographs >= 2;
}

namespace {

// The first keyword by sound, filling in how when match is given.
int Find(const SoundMatcher::Tables &tables, const QString &folded, SoundMatch *match)
{
    // Nearly every text shares no character with a keyword: found without splitting it.
    bool shares = false;
    for (qsizetype i = 0; i < folded.size() && !shares; ++i) {
        const char16_t unit = folded.at(i).unicode();
        shares = QChar::isSurrogate(unit) || tables.bmpStart[unit] != tables.bmpStart[unit + 1u];
    }
    if (!shares)
        return -1;
    std::vector<Unit> &units = UnitScratch();
    SplitUnits(folded, units, true);
    std::vector<std::array<int, 4>> trail;
    int best = -1;
    for (int t = 0; t < int(units.size()); ++t) {
        if (units[std::size_t(t)].kind != UnitKind::Han)
            continue;
        const char32_t c = units[std::size_t(t)].c;
        auto first = tables.anchors.begin();
        auto last = first;
        if (c < 0x10000) {
            first += tables.bmpStart[c];
            last += tables.bmpStart[c + 1];
        } else {
            const auto range = std::equal_range(
                tables.anchors.begin(), tables.anchors.end(), c, [](const auto &a, const auto &b) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, char32_t>)
                        return a < b.c;
                    else
                        return a.c < b;
                });
            first = range.first;
            last = range.second;
        }
        for (auto anchor = first; anchor != last; ++anchor) {
            if (best >= 0 && anchor->keyword >= best)
                break;
            Alignment alignment(tables.keywords[std::size_t(anchor->keyword)], folded, units, anchor->unit,
                                t);
            alignment.trail = match ? &trail : nullptr;
            if (!alignment.Run())
                continue;
            best = anchor->keyword;
            if (match) {
                match->keyword = best;
                const Keyword &keyword = tables.keywords[std::size_t(best)];
                const auto piece = [](const QString &s, const std::vector<Unit> &u, int from, int to) {
                    const qsizetype begin = u[std::size_t(from)].begin;
                    return TextFolder::WithoutMarks(s.mid(begin, u[std::size_t(to - 1)].end - begin));
                };
                match->matched = piece(folded, units, alignment.first, alignment.last + 1);
                match->changes.clear();
                std::vector<std::array<int, 4>> steps = alignment.found;
                std::sort(steps.begin(), steps.end());
                for (const auto &step : steps) {
                    match->changes.push_back({piece(folded, units, step[0], step[1]),
                                              piece(keyword.folded, keyword.units, step[2], step[3])});
                }
            }
            break;
        }
    }
    return best;
}

} // namespace

int SoundMatcher::FirstMatch(const QString &foldedText) const
{
    return Find(*m_tables, foldedText, nullptr);
}

SoundMatch SoundMatcher::Explain(const QString &foldedText) const
{
    SoundMatch match;
    Find(*m_tables, foldedText, &match);
    return match;
}

} // namespace sorvane
