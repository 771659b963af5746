#pragma once

// The Mandarin readings of Chinese characters, without tones, as the sound-alike comparison reads
// them. The tables are generated at build time from the Unicode Han database (Unihan_Readings.txt,
// Debian's unicode-data) by tools/MakeSoundReadings.cpp.

#include <string_view>

namespace sorvane {

namespace soundreadings {
// Generated: the toneless syllables in ASCII order (ü written v).
extern const char *const Syllables[];
extern const int SyllableCount;
// Per list of readings: its length, then that many indices into Syllables, in ascending order.
extern const unsigned short Lists[];
// Per character with readings, by code point: {code point, start of its list in Lists}.
extern const unsigned Characters[][2];
extern const int CharacterCount;
} // namespace soundreadings

// A character's readings: the indices of its syllables, ascending; empty for a character without.
struct Readings
{
    const unsigned short *begin = nullptr;
    const unsigned short *end = nullptr;

    bool Empty() const { return begin == end; }
    bool Contains(unsigned short syllable) const;
    bool Shares(const Readings &other) const;
};

class SoundReadings
{
public:
    static const SoundReadings &Get();

    Readings Of(char32_t c) const;
    // Where a BMP character's list starts in Lists, plus one (0: no readings), for tables that
    // keep it beside something else of the character.
    unsigned BmpStart(char16_t c) const { return m_bmp[c]; }
    // The readings of the list that starts at Lists[start].
    static Readings ListAt(unsigned start)
    {
        const unsigned short *list = soundreadings::Lists + start;
        return {list + 1, list + 1 + *list};
    }
    // The syllable's index, or -1 when it is none.
    int SyllableIndex(std::string_view syllable) const;
    std::string_view Syllable(unsigned short index) const { return soundreadings::Syllables[index]; }
    // Whether the syllable has a vowel: «m», «ng», «hm» (interjections) are never read from letters.
    bool Spellable(unsigned short index) const;

private:
    SoundReadings();
    // Per BMP code point, where its list starts in Lists plus one (0: no readings).
    unsigned m_bmp[0x10000] = {};
};

} // namespace sorvane
