// The sound-alike comparison. Every match keeps one of the keyword's Chinese characters as itself,
// and the text unit next to it covers the keyword's neighbouring unit. So each Chinese character of
// a keyword is indexed by the character together with what that neighbour is (one of its
// readings, itself, the letter a Latin word would begin or end with there), with a 64-bit mask
// of what the unit beyond the neighbour (or a Latin word's second letter) may be. A text looks the
// same keys up for each of its Chinese characters from its own neighbours, and only the keywords
// found there are aligned unit by unit around that character; the first in list order wins.
#include "engine/SoundMatcher.h"

#include "engine/FoldTables.h"
#include "engine/SoundReadings.h"
#include "engine/TextFolder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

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

// What the index is keyed by: a Chinese character of a keyword together with what stands next to
// it. Any match keeps one of the keyword's characters as itself; the text unit after it (or, for
// the keyword's last unit, the one before it) covers the keyword's next (previous) unit, so that
// unit's reading, character, word or the letter a Latin word begins (ends) with must agree.
enum class KeyKind : std::uint64_t {
    Reading, // a Chinese character next to it, by one of its readings
    Char,    // a Chinese character without readings, or any other letter or digit, as itself
    Word,    // a Latin word of the keyword as itself (its hash)
    Letter,  // a Latin word of the text by its first (after) or last (before) letter
};

std::uint64_t Key(char32_t c, bool after, KeyKind kind, std::uint32_t value)
{
    return (std::uint64_t(c) << 35) | (std::uint64_t(after) << 34) | (std::uint64_t(kind) << 32) | value;
}

std::uint32_t WordHash(QStringView word)
{
    return std::uint32_t(qHash(word));
}

// A key's kind and value without the character, as one bit of 64.
std::uint64_t Bit(KeyKind kind, std::uint32_t value)
{
    return std::uint64_t(1) << ((((std::uint64_t(kind) << 32) | value) * 0x9E3779B97F4A7C15u) >> 58);
}

} // namespace

struct SoundMatcher::Tables
{
    std::vector<Keyword> keywords;
    // (keyword, unit) for every Chinese character of a keyword that takes part, by key then keyword
    // then unit; a key's run is found through an open-addressing table of keys (empty buckets have
    // begin == end).
    struct Posting
    {
        int keyword;
        int unit;
        // For a character or reading key: what the unit after the next one (before the previous
        // one) may show, as Bit()s; 0 when anything may follow.
        std::uint64_t far;
    };
    std::vector<Posting> postings;
    struct Slot
    {
        std::uint64_t key = 0;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    std::vector<Slot> buckets;
    int shift = 64;
    // The BMP characters some keyword holds, one bit each.
    std::vector<std::uint64_t> bmpHeld;
    // One bit per key, hashed: most keys a text offers are none, and this small table says so
    // before the large one is read.
    static constexpr int FilterBits = 21;
    std::vector<std::uint64_t> filter;

    static std::size_t FilterBit(std::uint64_t key)
    {
        return std::size_t((key * 0xC2B2AE3D27D4EB4Fu) >> (64 - FilterBits));
    }
    bool MayHold(std::uint64_t key) const
    {
        const std::size_t bit = FilterBit(key);
        return (filter[bit / 64] >> (bit % 64) & 1) != 0;
    }

    std::size_t SlotOf(std::uint64_t key) const { return std::size_t((key * 0x9E3779B97F4A7C15u) >> shift); }
    const Slot *Find(std::uint64_t key) const
    {
        for (std::size_t i = SlotOf(key);; i = (i + 1) & (buckets.size() - 1)) {
            const Slot &slot = buckets[i];
            if (slot.begin == slot.end)
                return nullptr;
            if (slot.key == key)
                return &slot;
        }
    }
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

namespace {

// The letters a Latin word of the text may show for a character next to the one kept: the first
// letter of each of its readings, the letter read as one of them, and (before the kept one, where
// the word ends with it) the last letter of each reading it may be spelled with.
void LettersFor(const Unit &unit, bool after, std::vector<char16_t> &letters)
{
    const SoundReadings &table = SoundReadings::Get();
    letters.clear();
    for (const unsigned short *r = unit.readings.begin; r != unit.readings.end; ++r) {
        const std::string_view syllable = table.Syllable(*r);
        letters.push_back(char16_t(static_cast<unsigned char>(syllable.front())));
        if (!after && table.Spellable(*r))
            letters.push_back(char16_t(static_cast<unsigned char>(syllable.back())));
    }
    for (const auto &special : LetterSyllables) {
        const int syllable = table.SyllableIndex(special.syllable);
        if (syllable >= 0 && unit.readings.Contains((unsigned short)(syllable)))
            letters.push_back(special.letter);
    }
}

// The keys one Chinese character of a keyword is found by.
void KeysOf(const Keyword &keyword, int u, std::vector<std::uint64_t> &keys)
{
    keys.clear();
    const int size = int(keyword.units.size());
    const char32_t c = keyword.units[std::size_t(u)].c;
    // An inner unit has both neighbours covered: the side with a unit beyond the neighbour, which
    // FarOf() then checks too.
    const bool after = u + 1 < size && (u + 2 < size || u < 2);
    const Unit &next = keyword.units[std::size_t(after ? u + 1 : u - 1)];
    switch (next.kind) {
    case UnitKind::Han: {
        // In a keyword of two characters, the other one kept leaves nothing changed and the other
        // one replaced is half of it: only a Latin word can stand for it.
        if (size > 2) {
            if (next.readings.Empty())
                keys.push_back(Key(c, after, KeyKind::Char, next.c));
            for (const unsigned short *r = next.readings.begin; r != next.readings.end; ++r)
                keys.push_back(Key(c, after, KeyKind::Reading, *r));
        }
        std::vector<char16_t> letters;
        LettersFor(next, after, letters);
        for (const char16_t letter : letters)
            keys.push_back(Key(c, after, KeyKind::Letter, letter));
        break;
    }
    case UnitKind::Word:
        keys.push_back(Key(c, after, KeyKind::Word,
                           WordHash(QStringView(keyword.folded).mid(next.begin, next.end - next.begin))));
        break;
    case UnitKind::Other: keys.push_back(Key(c, after, KeyKind::Char, next.c)); break;
    case UnitKind::Break: break;
    }
}

// When the keyword's next (previous) unit is covered by one text unit, the one after it (before
// it) covers the unit after (before) that one: what it may show, or 0 when the keyword ends there.
std::uint64_t FarOf(const Keyword &keyword, int u, bool after)
{
    const int far = after ? u + 2 : u - 2;
    if (far < 0 || far >= int(keyword.units.size()))
        return 0;
    const Unit &unit = keyword.units[std::size_t(far)];
    std::uint64_t bits = 0;
    switch (unit.kind) {
    case UnitKind::Han: {
        if (unit.readings.Empty())
            bits |= Bit(KeyKind::Char, unit.c);
        for (const unsigned short *r = unit.readings.begin; r != unit.readings.end; ++r)
            bits |= Bit(KeyKind::Reading, *r);
        std::vector<char16_t> letters;
        LettersFor(unit, after, letters);
        for (const char16_t letter : letters)
            bits |= Bit(KeyKind::Letter, letter);
        break;
    }
    case UnitKind::Word:
        bits |=
            Bit(KeyKind::Word, WordHash(QStringView(keyword.folded).mid(unit.begin, unit.end - unit.begin)));
        break;
    case UnitKind::Other: bits |= Bit(KeyKind::Char, unit.c); break;
    case UnitKind::Break: break;
    }
    return bits;
}

// The second letter (after) or the last but one of a Latin word of the text, as a Bit(); a word of
// one letter has a bit of its own.
std::uint64_t SecondLetterBit(std::uint32_t letter)
{
    return Bit(KeyKind::Letter, 0x10000u | letter);
}
const std::uint64_t OneLetterBit = Bit(KeyKind::Letter, 0x20000u);

// For a Latin word of the text next to the kept unit u: the letters it may show second (after) or
// last but one, from spelling the next unit's reading, or from the initials of the unit beyond
// it, or spelling on into that unit.
std::uint64_t SecondLettersOf(const Keyword &keyword, int u, bool after)
{
    const SoundReadings &table = SoundReadings::Get();
    const Unit &near = keyword.units[std::size_t(after ? u + 1 : u - 1)];
    std::uint64_t bits = OneLetterBit;
    for (const unsigned short *r = near.readings.begin; r != near.readings.end; ++r) {
        const std::string_view syllable = table.Syllable(*r);
        if (table.Spellable(*r) && syllable.size() >= 2)
            bits |= SecondLetterBit(
                static_cast<unsigned char>(after ? syllable[1] : syllable[syllable.size() - 2]));
    }
    const int beyond = after ? u + 2 : u - 2;
    if (beyond >= 0 && beyond < int(keyword.units.size())
        && keyword.units[std::size_t(beyond)].kind == UnitKind::Han) {
        std::vector<char16_t> letters;
        LettersFor(keyword.units[std::size_t(beyond)], after, letters);
        for (const char16_t letter : letters)
            bits |= SecondLetterBit(letter);
    }
    return bits;
}

// What the Latin word at text unit t + 1 (after) or t - 1 shows, as SecondLettersOf() takes it;
// 0 when there is none.
std::uint64_t SecondLettersAt(const QString &text, const std::vector<Unit> &units, int t, bool after)
{
    const int near = after ? t + 1 : t - 1;
    if (near < 0 || near >= int(units.size()) || units[std::size_t(near)].kind != UnitKind::Word)
        return 0;
    const Unit &unit = units[std::size_t(near)];
    const QStringView word = QStringView(text).mid(unit.begin, unit.end - unit.begin);
    if (word.size() == 1)
        return OneLetterBit;
    return SecondLetterBit(word.at(after ? 1 : word.size() - 2).unicode());
}

// What text unit t + 2 (after) or t - 2 shows, as FarOf() would take it.
std::uint64_t FarAt(const QString &text, const std::vector<Unit> &units, int t, bool after)
{
    const int far = after ? t + 2 : t - 2;
    if (far < 0 || far >= int(units.size()))
        return 0;
    const Unit &unit = units[std::size_t(far)];
    std::uint64_t bits = 0;
    switch (unit.kind) {
    case UnitKind::Han:
        if (unit.readings.Empty())
            bits |= Bit(KeyKind::Char, unit.c);
        for (const unsigned short *r = unit.readings.begin; r != unit.readings.end; ++r)
            bits |= Bit(KeyKind::Reading, *r);
        break;
    case UnitKind::Word: {
        const QStringView word = QStringView(text).mid(unit.begin, unit.end - unit.begin);
        bits |= Bit(KeyKind::Word, WordHash(word))
                | Bit(KeyKind::Letter, (after ? word.front() : word.back()).unicode());
        break;
    }
    case UnitKind::Other: bits |= Bit(KeyKind::Char, unit.c); break;
    case UnitKind::Break: break;
    }
    return bits;
}

// The keys text unit t offers for a keyword character kept as itself there.
void KeysAt(const QString &text, const std::vector<Unit> &units, int t, std::vector<std::uint64_t> &keys)
{
    keys.clear();
    const char32_t c = units[std::size_t(t)].c;
    for (const bool after : {true, false}) {
        const int n = after ? t + 1 : t - 1;
        if (n < 0 || n >= int(units.size()))
            continue;
        const Unit &next = units[std::size_t(n)];
        switch (next.kind) {
        case UnitKind::Han:
            if (next.readings.Empty())
                keys.push_back(Key(c, after, KeyKind::Char, next.c));
            for (const unsigned short *r = next.readings.begin; r != next.readings.end; ++r)
                keys.push_back(Key(c, after, KeyKind::Reading, *r));
            break;
        case UnitKind::Word: {
            const QStringView word = QStringView(text).mid(next.begin, next.end - next.begin);
            keys.push_back(Key(c, after, KeyKind::Word, WordHash(word)));
            keys.push_back(Key(c, after, KeyKind::Letter, (after ? word.front() : word.back()).unicode()));
            break;
        }
        case UnitKind::Other: keys.push_back(Key(c, after, KeyKind::Char, next.c)); break;
        case UnitKind::Break: break;
        }
    }
}

} // namespace

SoundMatcher::SoundMatcher(const QStringList &foldedKeywords)
{
    auto tables = std::make_shared<Tables>();
    tables->keywords.resize(std::size_t(foldedKeywords.size()));
    tables->bmpHeld.assign(0x10000 / 64, 0);
    struct Entry
    {
        std::uint64_t key;
        int keyword;
        int unit;
        std::uint64_t far;
        bool operator<(const Entry &other) const
        {
            return key != other.key           ? key < other.key
                   : keyword != other.keyword ? keyword < other.keyword
                                              : unit < other.unit;
        }
        bool operator==(const Entry &other) const
        {
            return key == other.key && keyword == other.keyword && unit == other.unit;
        }
    };
    std::vector<Entry> entries;
    std::vector<std::uint64_t> keys;
    for (int k = 0; k < int(foldedKeywords.size()); ++k) {
        if (!TakesPart(foldedKeywords[k]))
            continue;
        Keyword &keyword = tables->keywords[std::size_t(k)];
        keyword.folded = foldedKeywords[k];
        SplitUnits(keyword.folded, keyword.units, false);
        for (int u = 0; u < int(keyword.units.size()); ++u) {
            const Unit &unit = keyword.units[std::size_t(u)];
            if (unit.kind != UnitKind::Han)
                continue;
            if (unit.c < 0x10000)
                tables->bmpHeld[unit.c / 64] |= std::uint64_t(1) << (unit.c % 64);
            KeysOf(keyword, u, keys);
            for (const std::uint64_t key : keys) {
                const auto kind = KeyKind((key >> 32) & 3);
                const bool after = (key >> 34) & 1;
                const bool single = kind == KeyKind::Reading || kind == KeyKind::Char;
                entries.push_back({key, k, u,
                                   single                    ? FarOf(keyword, u, after)
                                   : kind == KeyKind::Letter ? SecondLettersOf(keyword, u, after)
                                                             : 0});
            }
        }
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        distinct += i == 0 || entries[i].key != entries[i - 1].key;
    // At most half full.
    int bits = 4;
    while ((std::size_t(1) << bits) < 2 * distinct)
        ++bits;
    tables->shift = 64 - bits;
    tables->buckets.assign(std::size_t(1) << bits, {});
    tables->postings.reserve(entries.size());
    tables->filter.assign((std::size_t(1) << Tables::FilterBits) / 64, 0);
    for (std::size_t i = 0; i < entries.size();) {
        const std::uint64_t key = entries[i].key;
        Tables::Slot slot{key, std::uint32_t(i), 0};
        for (; i < entries.size() && entries[i].key == key; ++i)
            tables->postings.push_back({entries[i].keyword, entries[i].unit, entries[i].far});
        slot.end = std::uint32_t(i);
        const std::size_t bit = Tables::FilterBit(key);
        tables->filter[bit / 64] |= std::uint64_t(1) << (bit % 64);
        std::size_t at = tables->SlotOf(key);
        while (tables->buckets[at].begin != tables->buckets[at].end)
            at = (at + 1) & (tables->buckets.size() - 1);
        tables->buckets[at] = slot;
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
        shares = QChar::isSurrogate(unit) || (tables.bmpHeld[unit / 64] >> (unit % 64) & 1) != 0;
    }
    if (!shares)
        return -1;
    std::vector<Unit> &units = UnitScratch();
    SplitUnits(folded, units, true);
    std::vector<std::array<int, 4>> trail;
    thread_local std::vector<std::uint64_t> keys;
    thread_local std::vector<std::pair<int, int>> candidates; // (keyword, unit)
    int best = -1;
    for (int t = 0; t < int(units.size()); ++t) {
        if (units[std::size_t(t)].kind != UnitKind::Han)
            continue;
        KeysAt(folded, units, t, keys);
        const std::uint64_t far[2] = {FarAt(folded, units, t, false), FarAt(folded, units, t, true)};
        const std::uint64_t second[2] = {SecondLettersAt(folded, units, t, false),
                                         SecondLettersAt(folded, units, t, true)};
        candidates.clear();
        for (const std::uint64_t key : keys) {
            const bool letter = KeyKind((key >> 32) & 3) == KeyKind::Letter;
            const std::uint64_t shows = (letter ? second : far)[(key >> 34) & 1];
            if (!tables.MayHold(key))
                continue;
            const SoundMatcher::Tables::Slot *slot = tables.Find(key);
            if (!slot)
                continue;
            for (std::uint32_t i = slot->begin; i != slot->end; ++i) {
                const auto &posting = tables.postings[i];
                if (best >= 0 && posting.keyword >= best)
                    break;
                if (posting.far == 0 || (posting.far & shows) != 0)
                    candidates.emplace_back(posting.keyword, posting.unit);
            }
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (const auto &[keywordIndex, keywordUnit] : candidates) {
            Alignment alignment(tables.keywords[std::size_t(keywordIndex)], folded, units, keywordUnit, t);
            alignment.trail = match ? &trail : nullptr;
            if (!alignment.Run())
                continue;
            best = keywordIndex;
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
