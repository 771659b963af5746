#pragma once

// How the sound-alike gate reads a Latin word of a text: as the initials of characters in a row
// (each letter one that begins a reading, or a letter read as a whole syllable: v for wei), or as
// readings spelled one after another; and whether it may spell three readings or more, which the
// gate lets through to the index as it is.

#include "engine/SoundUnits.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace sorvane::sound {

class WordReader
{
public:
    WordReader();

    struct Reading
    {
        bool stands = false;            // it may stand for readings at all
        bool spellsThreeOrMore = false; // it may spell three readings or more
    };
    Reading Read(QStringView word) const;

private:
    // The syllables that can be spelled: each at one of its two places in a small table (8 KB), so
    // that asking costs two reads and no branch on the answer, where a search through sorted lists
    // branched on every step, for every piece of every word.
    class SyllableSet
    {
    public:
        // Letters a to z, at most six: five bits each.
        static constexpr int MostLetters = 6;
        static std::uint32_t Letter(char16_t c) { return std::uint32_t(c - u'a' + 1); }
        void Build(const std::vector<std::uint32_t> &syllables);
        bool Contains(std::uint32_t packed) const
        {
            return (int(m_slots[SlotOf(packed, 0)] == packed) | int(m_slots[SlotOf(packed, 1)] == packed))
                   != 0;
        }

    private:
        std::size_t SlotOf(std::uint32_t packed, int choice) const
        {
            return std::size_t((std::uint64_t(packed) * m_factors[choice]) >> m_shift);
        }
        bool TryBuild(const std::vector<std::uint32_t> &syllables);
        std::vector<std::uint32_t> m_slots = std::vector<std::uint32_t>(1); // 0: none
        std::uint64_t m_factors[2] = {};
        int m_shift = 64;
    };

    // Letters that begin some reading, as bits from 'a'.
    std::uint32_t m_initials = 0;
    SyllableSet m_syllables;
};

// In the header: the gate asks it for every Latin word of every title, and a call to it from
// another file made the rules with sound-alikes 8% slower.
inline WordReader::Reading WordReader::Read(QStringView word) const
{
    Reading reading;
    bool initials = !word.isEmpty() && word.size() <= InitialsMaxLength;
    for (const QChar letter : word) {
        const char16_t c = letter.unicode();
        if (c < u'a' || c > u'z')
            return reading;
        initials = initials && (m_initials >> (c - u'a') & 1) != 0;
    }
    // Readings one after another: the most readings each prefix of the word can be spelled as
    // (0: none), counted up to three.
    constexpr qsizetype Longest = 64;
    std::array<std::uint8_t, Longest + 1> most{};
    most[0] = 1; // one more than the readings spelled
    const qsizetype size = std::min(word.size(), Longest);
    for (qsizetype at = 0; at < size; ++at) {
        if (most[std::size_t(at)] == 0)
            continue;
        std::uint32_t packed = 0;
        const std::uint8_t reached = std::min<std::uint8_t>(4, most[std::size_t(at)] + 1);
        for (qsizetype length = 1; length <= SyllableSet::MostLetters && at + length <= size; ++length) {
            packed = (packed << 5) | SyllableSet::Letter(word.at(at + length - 1).unicode());
            auto &next = most[std::size_t(at + length)];
            next = std::max<std::uint8_t>(next, m_syllables.Contains(packed) ? reached : 0);
        }
    }
    // A word longer than that is spelled as three readings or more, if at all: let it through.
    const bool spelled = word.size() > Longest || most[std::size_t(size)] != 0;
    reading.stands = initials || spelled;
    reading.spellsThreeOrMore = word.size() > Longest || most[std::size_t(size)] >= 4;
    return reading;
}

} // namespace sorvane::sound
