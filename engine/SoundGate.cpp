// The sound-alike gate: pairs of keyword units that stand as themselves with what the unit next to
// them may be, and the Latin words a run of keyword characters may be written as with what may
// stand next to them, each in a filter of cache lines.
#include "engine/SoundGate.h"

#include "engine/SoundPairCovers.h"
#include "engine/SoundWordReader.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace sorvane::sound {

namespace {

// What a unit is as itself, unique among units: a character by its code point, a digit or other
// letter apart from it, a Latin word by its letters' hash.
std::uint64_t IdOf(const QString &text, const Unit &unit)
{
    switch (unit.kind) {
    case UnitKind::Han: return unit.c;
    case UnitKind::Other: return (std::uint64_t(1) << 40) | unit.c;
    case UnitKind::Word: return (std::uint64_t(2) << 40) | std::uint32_t(qHash(TextOf(text, unit)));
    case UnitKind::Break: break;
    }
    return 0;
}

std::uint64_t ReadingToken(unsigned short reading)
{
    return (std::uint64_t(3) << 40) | reading;
}

// Every bit of the value reaches every bit of the hash.
std::uint64_t Mix(std::uint64_t value)
{
    value = (value ^ (value >> 33)) * 0xFF51AFD7ED558CCDu;
    value = (value ^ (value >> 33)) * 0xC4CEB9FE1A85EC53u;
    return value ^ (value >> 33);
}

// One mix of the two ids each spread by a multiply of its own: a unit's part as the first of its
// two pairs is the same multiply.
std::uint64_t PairKey(std::uint64_t first, std::uint64_t second, int apart)
{
    return Mix((first * 0x9E3779B97F4A7C15u)
               ^ ((second + std::uint64_t(apart) * 0x2545F4914F6CDD1Du) * 0xD6E8FEB86659FD93u));
}

// A Latin word by its letters (ASCII), the same for a keyword's run read out and a text's word.
class LetterHash
{
public:
    void Add(char letter) { m_hash = Mix(m_hash ^ static_cast<unsigned char>(letter)) + 0x9E3779B97F4A7C15u; }
    std::uint64_t Value() const { return m_hash; }

private:
    std::uint64_t m_hash = 0x51AB5EED;
};

std::uint64_t WordKey(std::uint64_t letters, bool after, std::uint64_t thing)
{
    return Mix(letters ^ Mix(thing * 2 + std::uint64_t(after)));
}

// In place of a unit's id: a unit that takes part in no pair (a clause break, or a kind no keyword
// holds). IdOf never gives it.
constexpr std::uint64_t NotHeld = ~std::uint64_t(0);

// A short word with its neighbour and the unit beyond that (or the keyword's end there).
constexpr std::uint64_t KeywordEnds = std::uint64_t(4) << 40;
constexpr qsizetype ShortWordMaxLength = 2;

constexpr std::uint64_t BeyondSalt = 0x9E3779B97F4A7C15u;

std::uint64_t BeyondKey(std::uint64_t letters, bool after, std::uint64_t near, std::uint64_t beyond)
{
    return Mix(WordKey(letters, after, near) ^ Mix(beyond + BeyondSalt));
}

// Where the keyword ends at the neighbour: the word's key there with what stands on the word's
// other side, the keyword's unit before the run the word stands for (or KeywordEnds where the
// keyword starts with that run too).
constexpr std::uint64_t OtherSideSalt = 0xC2B2AE3D27D4EB4Fu;

std::uint64_t EndsKey(std::uint64_t endsHere, std::uint64_t otherSide)
{
    return Mix(endsHere ^ Mix(otherSide + OtherSideSalt));
}

// The things a unit may be for a keyword unit next to a pair or a Latin word: for a Chinese
// character with readings, each reading (the character itself kept reads the same); otherwise the
// unit itself. The same for a keyword's unit and a text's.
// A text's units come without their readings (SplitWithoutReadings): they are looked up here.
template <typename Each> void ThingsOf(const QString &text, const Unit &unit, Each each)
{
    if (unit.kind == UnitKind::Han) {
        const Readings readings = ReadingsOf(unit.c);
        if (!readings.Empty()) {
            for (const unsigned short *r = readings.begin; r != readings.end; ++r)
                each(ReadingToken(*r));
            return;
        }
    }
    each(IdOf(text, unit));
}

// Bits set per thing in a line, and things per line: a line of 512 bits holding 24 things lets
// about one thing in 4,000 it does not hold pass, as long as the filter gets its lines.
constexpr int BitsPerThing = 6;
constexpr std::size_t ThingsPerLine = 24;
// At most 1 MB of pairs (82,000 things for 32,767 words of two to six characters since the pairs
// are chosen per shape, 256 KB; 209,000 when every pair was held): with every pair held, 512 KB
// made the rules 5% slower, 256 KB and 128 KB far slower, each title let through by mistake
// costing the index's look-ups.
constexpr std::size_t PairBytes = std::size_t(1024) << 10;
constexpr std::size_t WordBytes = std::size_t(2) << 20;
constexpr std::size_t BeyondBytes = std::size_t(4) << 20;

// The pairs' first table: a word of 64 bits per eight of the pairs' things (71,500 pairs of 82,000
// things for 32,767 words: 128 KB), two bits set per pair: about one pair in 60 it does not hold
// passes. Four things a word (twice the size) or three bits a pair were no faster.
constexpr std::size_t PairSetPairsPerWord = 8;

// Runs of keyword characters read as spelled words: one or two readings.
constexpr int SpelledMaxLength = 2;

// The letters a Latin word of the text may have for keyword units [from, to): each unit's
// initial (or a letter read as one of its readings: v for wei), to at most four; and each unit's
// reading spelled, to at most two.
template <typename Each> void WordsFor(const Unit *from, const Unit *to, Each each)
{
    const SoundReadings &table = SoundReadings::Get();
    const int length = int(to - from);
    std::string word;
    // Initials: one letter a unit.
    const auto initials = [&](const auto &self, const Unit *u) -> void {
        if (u == to) {
            each(word);
            return;
        }
        std::array<bool, 26> seen{};
        const auto letter = [&](char c) {
            if (c < 'a' || c > 'z' || seen[std::size_t(c - 'a')])
                return;
            seen[std::size_t(c - 'a')] = true;
            word.push_back(c);
            self(self, u + 1);
            word.pop_back();
        };
        for (const unsigned short *r = u->readings.begin; r != u->readings.end; ++r)
            letter(table.Syllable(*r).front());
        for (const auto &[special, syllable] : SyllableLetters()) {
            if (u->readings.Contains(syllable))
                letter(special);
        }
    };
    if (length <= InitialsMaxLength)
        initials(initials, from);
    const auto spelled = [&](const auto &self, const Unit *u) -> void {
        if (u == to) {
            each(word);
            return;
        }
        for (const unsigned short *r = u->readings.begin; r != u->readings.end; ++r) {
            if (!table.Spellable(*r))
                continue;
            const std::string_view syllable = table.Syllable(*r);
            word.append(syllable);
            self(self, u + 1);
            word.resize(word.size() - syllable.size());
        }
    };
    if (length <= SpelledMaxLength)
        spelled(spelled, from);
}

} // namespace

void SoundGate::Filter::Build(const std::vector<std::pair<std::uint64_t, std::uint64_t>> &entries,
                              std::size_t maxBytes)
{
    std::size_t lines = 1;
    while (lines * sizeof(Line) < maxBytes && lines * ThingsPerLine < entries.size())
        lines *= 2;
    m_lines.assign(lines, Line{});
    m_shift = 64;
    for (std::size_t l = lines; l > 1; l /= 2)
        --m_shift;
    for (const auto &[key, thing] : entries) {
        Line &line = m_lines[m_shift == 64 ? 0 : std::size_t(key >> m_shift)];
        std::uint64_t hash = Mix(key ^ Mix(thing));
        for (int i = 0; i < BitsPerThing; ++i, hash >>= 9)
            line.words[(hash & 511) / 64] |= std::uint64_t(1) << (hash & 63);
    }
}

void SoundGate::PairSet::Build(const std::vector<std::pair<std::uint64_t, std::uint64_t>> &entries)
{
    std::size_t words = 1;
    while (words * PairSetPairsPerWord < entries.size())
        words *= 2;
    m_words.assign(words, 0);
    m_mask = words - 1;
    for (const auto &entry : entries)
        m_words[std::size_t(entry.first & m_mask)] |= BitsOf(entry.first);
}

bool SoundGate::Filter::Holds(const Line &line, std::uint64_t key, std::uint64_t thing)
{
    // Every bit read, without a branch on each: whether a thing is held is as good as random.
    std::uint64_t hash = Mix(key ^ Mix(thing));
    std::uint64_t all = 1;
    for (int i = 0; i < BitsPerThing; ++i, hash >>= 9)
        all &= line.words[(hash & 511) / 64] >> (hash & 63);
    return (all & 1) != 0;
}

SoundGate::SoundGate(const std::vector<Keyword> &keywords)
{
    PairCovers covers;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> words;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> beyond;
    for (const Keyword &keyword : keywords) {
        const std::vector<Unit> &units = keyword.units;
        const int size = int(units.size());
        for (const Unit &unit : units) {
            m_holdsNonHan = m_holdsNonHan || unit.kind != UnitKind::Han;
            m_holdsOthers = m_holdsOthers || unit.kind == UnitKind::Other;
        }
        const auto id = [&](int u) { return IdOf(keyword.folded, units[std::size_t(u)]); };
        const auto count = [&](int u) {
            const Unit &unit = units[std::size_t(u)];
            return unit.kind == UnitKind::Han && !unit.readings.Empty()
                       ? unit.readings.end - unit.readings.begin
                       : 1;
        };
        // A match without Latin words for characters replaces one unit at least and keeps more
        // than half: three units or more.
        for (const PairChoice &choice : covers.For(units)) {
            const int a = choice.first;
            if (choice.apart == 2) {
                const std::uint64_t apart = PairKey(id(a), id(a + 2), 2);
                ThingsOf(keyword.folded, units[std::size_t(a) + 1],
                         [&](std::uint64_t thing) { pairs.emplace_back(apart, thing * 4 + Between); });
                continue;
            }
            const std::uint64_t side = PairKey(id(a), id(a + 1), 1);
            const bool before = a > 0;
            const bool after = a + 2 < size;
            // Either third covers the pair; with a choice, the one with fewer things. All of the
            // pairs (no choice made): both.
            const bool both = choice.bothThirds;
            const bool useAfter = after && (both || !before || count(a + 2) <= count(a - 1));
            const bool useBefore = before && (both || !useAfter);
            if (useBefore) {
                ThingsOf(keyword.folded, units[std::size_t(a - 1)],
                         [&](std::uint64_t thing) { pairs.emplace_back(side, thing * 4 + Before); });
            }
            if (useAfter) {
                ThingsOf(keyword.folded, units[std::size_t(a) + 2],
                         [&](std::uint64_t thing) { pairs.emplace_back(side, thing * 4 + After); });
            }
        }
        // Runs of characters a Latin word may stand for, short of the whole keyword (a character
        // is kept besides), with the unit after and before the run.
        for (int from = 0; from < size; ++from) {
            for (int to = from + 1;
                 to <= size && to - from < size && units[std::size_t(to - 1)].kind == UnitKind::Han
                 && to - from <= std::max(InitialsMaxLength, qsizetype(SpelledMaxLength));
                 ++to) {
                WordsFor(units.data() + from, units.data() + to, [&](const std::string &word) {
                    LetterHash hash;
                    for (const char c : word)
                        hash.Add(c);
                    const bool isShort = qsizetype(word.size()) <= ShortWordMaxLength;
                    for (const bool after : {true, false}) {
                        const int near = after ? to : from - 1;
                        if (near < 0 || near >= size)
                            continue;
                        const Unit &nearUnit = units[std::size_t(near)];
                        ThingsOf(keyword.folded, nearUnit, [&](std::uint64_t thing) {
                            words.emplace_back(WordKey(hash.Value(), after, thing), 0);
                        });
                        if (!isShort)
                            continue;
                        const int far = after ? near + 1 : near - 1;
                        if (far < 0 || far >= size) {
                            const std::uint64_t ends =
                                BeyondKey(hash.Value(), after, IdOf(keyword.folded, nearUnit), KeywordEnds);
                            const int other = after ? from - 1 : to;
                            if (other < 0 || other >= size) {
                                beyond.emplace_back(EndsKey(ends, KeywordEnds), 0);
                                continue;
                            }
                            ThingsOf(keyword.folded, units[std::size_t(other)], [&](std::uint64_t thing) {
                                beyond.emplace_back(EndsKey(ends, thing), 0);
                            });
                            continue;
                        }
                        ThingsOf(keyword.folded, nearUnit, [&](std::uint64_t thing) {
                            ThingsOf(keyword.folded, units[std::size_t(far)], [&](std::uint64_t farThing) {
                                beyond.emplace_back(BeyondKey(hash.Value(), after, thing, farThing), 0);
                            });
                        });
                    }
                });
            }
        }
    }
    m_pairs.Build(pairs, PairBytes);
    m_pairsHeld.Build(pairs);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    m_words.Build(words, WordBytes);
    std::sort(beyond.begin(), beyond.end());
    beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
    m_beyond.Build(beyond, BeyondBytes);
}

bool SoundGate::ThirdMayBe(const Line &line, std::uint64_t pairKey, Slot slot, const QString &text,
                           const Unit &unit)
{
    if (unit.kind == UnitKind::Break)
        return false;
    bool found = false;
    ThingsOf(text, unit,
             [&](std::uint64_t thing) { found = Filter::Holds(line, pairKey, thing * 4 + slot) || found; });
    return found;
}

bool SoundGate::BeyondMayBe(std::uint64_t nearKey, std::uint64_t letters, bool after, const QString &text,
                            const std::vector<Unit> &units, int near) const
{
    const auto holds = [this](std::uint64_t key) { return Filter::Holds(m_beyond.LineOf(key), key, 0); };
    // The keyword ends with the unit next to the word, which is then kept (the match keeps a
    // character, and one read alike there leaves it on the word's other side, whose own
    // neighbour is looked up). The unit on the word's other side then stands for the keyword's
    // unit before the word's run, or the keyword starts with that run.
    const std::uint64_t ends = BeyondKey(letters, after, IdOf(text, units[std::size_t(near)]), KeywordEnds);
    if (holds(EndsKey(ends, KeywordEnds)))
        return true;
    const int other = after ? near - 2 : near + 2;
    if (other >= 0 && other < int(units.size())) {
        const Unit &unit = units[std::size_t(other)];
        if (unit.kind == UnitKind::Word)
            return true; // a Latin word for the characters before: not looked up
        if (unit.kind == UnitKind::Han || (unit.kind == UnitKind::Other && m_holdsOthers)) {
            bool found = false;
            ThingsOf(text, unit, [&](std::uint64_t thing) { found = found || holds(EndsKey(ends, thing)); });
            if (found)
                return true;
        }
    }
    const int far = after ? near + 1 : near - 1;
    if (far < 0 || far >= int(units.size()))
        return false;
    const Unit &unit = units[std::size_t(far)];
    if (unit.kind == UnitKind::Word)
        return true; // a Latin word for the next characters: not looked up
    if (unit.kind == UnitKind::Break || (unit.kind == UnitKind::Other && !m_holdsOthers))
        return false;
    bool found = false;
    ThingsOf(text, unit,
             [&](std::uint64_t thing) { found = found || holds(Mix(nearKey ^ Mix(thing + BeyondSalt))); });
    return found;
}

bool SoundGate::MayMatch(const QString &text, const std::vector<Unit> &units) const
{
    // The lines the text needs are asked for a batch at a time and read after: they come in
    // together instead of one after the other.
    struct Probe
    {
        std::uint64_t key;
        std::uint64_t letters; // a Latin word's
        int at;                // the pair's first unit, or the Latin word's neighbour
        int apart;             // 1, 2: a pair side by side or one apart; 0: a Latin word's neighbour
        bool after;            // the Latin word's neighbour after it
        bool isShort;          // a Latin word short enough to be looked up with the unit beyond
    };
    constexpr int Batch = 32;
    Probe probes[Batch];
    int count = 0;
    const int size = int(units.size());
    const auto holds = [&](const Probe &probe) {
        const int a = probe.at;
        switch (probe.apart) {
        case 0:
            return Filter::Holds(m_words.LineOf(probe.key), probe.key, 0)
                   && (!probe.isShort || BeyondMayBe(probe.key, probe.letters, probe.after, text, units, a));
        case 1: {
            const Line &line = m_pairs.LineOf(probe.key);
            return (a > 0 && ThirdMayBe(line, probe.key, Before, text, units[std::size_t(a - 1)]))
                   || (a + 2 < size && ThirdMayBe(line, probe.key, After, text, units[std::size_t(a) + 2]));
        }
        default:
            return ThirdMayBe(m_pairs.LineOf(probe.key), probe.key, Between, text, units[std::size_t(a) + 1]);
        }
    };
    bool found = false;
    const auto flush = [&] {
        for (int i = 0; i < count && !found; ++i)
            found = holds(probes[i]);
        count = 0;
        return found;
    };
    const auto ask = [&](const Line &line, const Probe &probe) {
        __builtin_prefetch(&line);
        probes[count++] = probe;
        return count == Batch && flush();
    };
    const auto usable = [&](int t) {
        if (t < 0 || t >= size)
            return false;
        const UnitKind kind = units[std::size_t(t)].kind;
        return kind == UnitKind::Han || (kind == UnitKind::Word && m_holdsNonHan)
               || (kind == UnitKind::Other && m_holdsOthers);
    };
    for (int t = 0; t < size; ++t) {
        if (units[std::size_t(t)].kind != UnitKind::Word || (!usable(t - 1) && !usable(t + 1)))
            continue;
        const QStringView word = TextOf(text, units[std::size_t(t)]);
        const WordReader::Reading reading = m_reader.Read(word);
        if (!reading.stands)
            continue;
        if (reading.spellsThreeOrMore)
            return true;
        LetterHash hash;
        for (const QChar letter : word)
            hash.Add(char(letter.unicode()));
        for (const bool after : {true, false}) {
            const int n = after ? t + 1 : t - 1;
            if (!usable(n))
                continue;
            // Two Latin words side by side are not looked up.
            if (units[std::size_t(n)].kind == UnitKind::Word)
                return true;
            bool hit = false;
            ThingsOf(text, units[std::size_t(n)], [&](std::uint64_t thing) {
                const std::uint64_t key = WordKey(hash.Value(), after, thing);
                hit = hit
                      || ask(m_words.LineOf(key),
                             {key, hash.Value(), n, 0, after, word.size() <= ShortWordMaxLength});
            });
            if (hit)
                return true;
        }
    }
    // Each unit's id taken once, as the first, second or third of the pairs around it.
    std::uint64_t previous = usable(0) ? IdOf(text, units[0]) : NotHeld;
    std::uint64_t current = size > 1 && usable(1) ? IdOf(text, units[1]) : NotHeld;
    for (int a = 0; a + 1 < size; ++a) {
        const std::uint64_t next =
            a + 2 < size && usable(a + 2) ? IdOf(text, units[std::size_t(a) + 2]) : NotHeld;
        if (previous != NotHeld && current != NotHeld) {
            const std::uint64_t side = PairKey(previous, current, 1);
            if (m_pairsHeld.MayHold(side) && ask(m_pairs.LineOf(side), {side, 0, a, 1, false, false}))
                return true;
        }
        if (previous != NotHeld && next != NotHeld) {
            const std::uint64_t apart = PairKey(previous, next, 2);
            if (m_pairsHeld.MayHold(apart) && ask(m_pairs.LineOf(apart), {apart, 0, a, 2, false, false}))
                return true;
        }
        previous = current;
        current = next;
    }
    return flush();
}

} // namespace sorvane::sound
