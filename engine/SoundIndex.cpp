// The sound-alike index: the keys a keyword character is found by, the keys a text offers around
// each of its Chinese characters, and the table that joins them.
#include "engine/SoundIndex.h"

#include <QHash>

#include <algorithm>

namespace sorvane::sound {

namespace {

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
        keys.push_back(Key(c, after, KeyKind::Word, WordHash(TextOf(keyword.folded, next))));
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
    case UnitKind::Word: bits |= Bit(KeyKind::Word, WordHash(TextOf(keyword.folded, unit))); break;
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
    const QStringView word = TextOf(text, unit);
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
        const QStringView word = TextOf(text, unit);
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
            const QStringView word = TextOf(text, next);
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

SoundIndex::SoundIndex(const std::vector<Keyword> &keywords)
{
    m_bmpHeld.assign(0x10000 / 64, 0);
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
    for (int k = 0; k < int(keywords.size()); ++k) {
        const Keyword &keyword = keywords[std::size_t(k)];
        for (int u = 0; u < int(keyword.units.size()); ++u) {
            const Unit &unit = keyword.units[std::size_t(u)];
            if (unit.kind != UnitKind::Han)
                continue;
            if (unit.c < 0x10000)
                m_bmpHeld[unit.c / 64] |= std::uint64_t(1) << (unit.c % 64);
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
    m_shift = 64 - bits;
    m_buckets.assign(std::size_t(1) << bits, {});
    m_postings.reserve(entries.size());
    // A word of filter per two keys: a larger filter was no faster (its own cache misses), a
    // smaller one slower (it lets too many keys through).
    int words = 6;
    while ((std::size_t(2) << words) < distinct)
        ++words;
    m_filterShift = 64 - words;
    m_filter.assign(std::size_t(1) << words, 0);
    for (std::size_t i = 0; i < entries.size();) {
        const std::uint64_t key = entries[i].key;
        Slot slot{key, std::uint32_t(i), 0};
        for (; i < entries.size() && entries[i].key == key; ++i) {
            m_postings.push_back({entries[i].keyword, entries[i].unit, entries[i].far});
            FilterAdd(key, entries[i].far);
        }
        slot.end = std::uint32_t(i);
        std::size_t at = SlotOf(key);
        while (m_buckets[at].begin != m_buckets[at].end)
            at = (at + 1) & (m_buckets.size() - 1);
        m_buckets[at] = slot;
    }
}

bool SoundIndex::MayShare(const QString &folded) const
{
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const char16_t unit = folded.at(i).unicode();
        if (QChar::isSurrogate(unit) || (m_bmpHeld[unit / 64] >> (unit % 64) & 1) != 0)
            return true;
    }
    return false;
}

void SoundIndex::CandidatesAt(const QString &text, const std::vector<Unit> &units, int t, int below,
                              std::vector<std::pair<int, int>> &candidates) const
{
    thread_local std::vector<std::uint64_t> keys;
    KeysAt(text, units, t, keys);
    const std::uint64_t far[2] = {FarAt(text, units, t, false), FarAt(text, units, t, true)};
    const std::uint64_t second[2] = {SecondLettersAt(text, units, t, false),
                                     SecondLettersAt(text, units, t, true)};
    candidates.clear();
    for (const std::uint64_t key : keys) {
        const bool letter = KeyKind((key >> 32) & 3) == KeyKind::Letter;
        const std::uint64_t shows = (letter ? second : far)[(key >> 34) & 1];
        if (!MayHold(key, shows))
            continue;
        const Slot *slot = Find(key);
        if (!slot)
            continue;
        for (std::uint32_t i = slot->begin; i != slot->end; ++i) {
            const Posting &posting = m_postings[i];
            if (below >= 0 && posting.keyword >= below)
                break;
            if (posting.far == 0 || (posting.far & shows) != 0)
                candidates.emplace_back(posting.keyword, posting.unit);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
}

std::uint64_t SoundIndex::FilterHash(std::uint64_t key)
{
    // Every bit of the key reaches every bit of the hash.
    std::uint64_t hash = key;
    hash = (hash ^ (hash >> 33)) * 0xFF51AFD7ED558CCDu;
    hash = (hash ^ (hash >> 33)) * 0xC4CEB9FE1A85EC53u;
    return hash ^ (hash >> 33);
}

// The two bits (of 64) that stand for one bit of a far mask in the key's word, from the key's
// hash mixed with that bit.
std::uint64_t SoundIndex::FilterBits(std::uint64_t hash, int farBit)
{
    const std::uint64_t mixed = (hash + std::uint64_t(farBit) * 0x9E3779B97F4A7C15u) * 0xD6E8FEB86659FD93u;
    return (std::uint64_t(1) << (mixed >> 58)) | (std::uint64_t(1) << ((mixed >> 52) & 63));
}

void SoundIndex::FilterAdd(std::uint64_t key, std::uint64_t far)
{
    const std::uint64_t hash = FilterHash(key);
    std::uint64_t &word = m_filter[std::size_t(hash >> m_filterShift)];
    if (far == 0)
        word |= FilterBits(hash, AnyFar);
    for (; far != 0; far &= far - 1)
        word |= FilterBits(hash, __builtin_ctzll(far));
}

// Whether some posting of key takes anything beyond, or one of the things shows offers: one word
// read whatever shows holds.
bool SoundIndex::MayHold(std::uint64_t key, std::uint64_t shows) const
{
    const std::uint64_t hash = FilterHash(key);
    const std::uint64_t word = m_filter[std::size_t(hash >> m_filterShift)];
    const auto holds = [word](std::uint64_t bits) { return (word & bits) == bits; };
    if (holds(FilterBits(hash, AnyFar)))
        return true;
    for (; shows != 0; shows &= shows - 1) {
        if (holds(FilterBits(hash, __builtin_ctzll(shows))))
            return true;
    }
    return false;
}

std::size_t SoundIndex::SlotOf(std::uint64_t key) const
{
    return std::size_t((key * 0x9E3779B97F4A7C15u) >> m_shift);
}

const SoundIndex::Slot *SoundIndex::Find(std::uint64_t key) const
{
    for (std::size_t i = SlotOf(key);; i = (i + 1) & (m_buckets.size() - 1)) {
        const Slot &slot = m_buckets[i];
        if (slot.begin == slot.end)
            return nullptr;
        if (slot.key == key)
            return &slot;
    }
}

} // namespace sorvane::sound
