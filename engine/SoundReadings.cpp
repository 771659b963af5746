// Looking up the generated reading tables.
#include "engine/SoundReadings.h"

#include <algorithm>
#include <cstring>

namespace sorvane {

bool Readings::Contains(unsigned short syllable) const
{
    return std::find(begin, end, syllable) != end;
}

// Walks both lists in step, advancing past the smaller index, so both must be ascending: {3, 8}
// and {5, 8} pass 3, then 5, and meet at 8. An empty list shares nothing.
bool Readings::Shares(const Readings &other) const
{
    const unsigned short *a = begin;
    const unsigned short *b = other.begin;
    while (a != end && b != other.end) {
        if (*a == *b)
            return true;
        if (*a < *b)
            ++a;
        else
            ++b;
    }
    return false;
}

const SoundReadings &SoundReadings::Get()
{
    // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
    static const auto *const readings = new SoundReadings;
    return *readings;
}

SoundReadings::SoundReadings()
{
    for (int i = 0; i < soundreadings::CharacterCount; ++i) {
        const unsigned codePoint = soundreadings::Characters[i][0];
        // Stored plus one because 0, the array's initial value, means no readings; Of takes the
        // one off again.
        if (codePoint < 0x10000)
            m_bmp[codePoint] = soundreadings::Characters[i][1] + 1;
    }
}

Readings SoundReadings::Of(char32_t c) const
{
    unsigned start = 0;
    if (c < 0x10000) {
        start = m_bmp[c];
        if (start == 0)
            return {};
        --start;
    } else {
        const auto *const first = soundreadings::Characters;
        const auto *const last = first + soundreadings::CharacterCount;
        const auto *found = std::lower_bound(
            first, last, unsigned(c), [](const unsigned(&entry)[2], unsigned cp) { return entry[0] < cp; });
        // The search gives the first entry not below c, which may be a later character, so
        // equality is checked too.
        if (found == last || (*found)[0] != c)
            return {};
        start = (*found)[1];
    }
    return ListAt(start);
}

int SoundReadings::SyllableIndex(std::string_view syllable) const
{
    const auto *const first = soundreadings::Syllables;
    const auto *const last = first + soundreadings::SyllableCount;
    const auto *found = std::lower_bound(first, last, syllable, [](const char *entry, std::string_view s) {
        return std::string_view(entry) < s;
    });
    // The end test must come first, as last cannot be dereferenced; == compares text, not
    // pointers.
    return found != last && *found == syllable ? int(found - first) : -1;
}

bool SoundReadings::Spellable(unsigned short index) const
{
    // v counts as a vowel because it stands for ü.
    return std::strpbrk(soundreadings::Syllables[index], "aeiouv") != nullptr;
}

} // namespace sorvane
