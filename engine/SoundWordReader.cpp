// The Latin words of a text as the sound-alike gate reads them: initials, or readings spelled.
#include "engine/SoundWordReader.h"

#include "engine/SoundReadings.h"
#include "engine/SoundUnits.h"

#include <algorithm>
#include <random>
#include <string_view>
#include <utility>

namespace sorvane::sound {

WordReader::WordReader()
{
    const SoundReadings &table = SoundReadings::Get();
    std::vector<std::uint32_t> spelled;
    for (int s = 0; s < soundreadings::SyllableCount; ++s) {
        const std::string_view syllable = table.Syllable((unsigned short)(s));
        const unsigned char front = static_cast<unsigned char>(syllable.front());
        if (front >= 'a' && front <= 'z')
            m_initials |= std::uint32_t(1) << (front - 'a');
        if (!table.Spellable((unsigned short)(s)) || syllable.size() > SyllableSet::MostLetters)
            continue;
        std::uint32_t packed = 0;
        bool letters = true;
        for (const char c : syllable) {
            letters = letters && c >= 'a' && c <= 'z';
            packed = (packed << 5) | SyllableSet::Letter(char16_t(c));
        }
        if (letters)
            spelled.push_back(packed);
    }
    m_syllables.Build(spelled);
    for (const auto &special : SyllableLetters())
        m_initials |= std::uint32_t(1) << (special.first - 'a');
}

void WordReader::SyllableSet::Build(const std::vector<std::uint32_t> &syllables)
{
    // Two places for each of a few hundred syllables in four times as many slots: nearly always
    // placed at the first factors; others are tried, then a larger table.
    std::size_t count = 64;
    while (count < syllables.size() * 4)
        count *= 2;
    std::mt19937_64 random(0x51AB1E5);
    for (;; count *= 2) {
        m_slots.assign(count, 0);
        m_shift = 64;
        for (std::size_t s = count; s > 1; s /= 2)
            --m_shift;
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_factors[0] = random() | 1;
            m_factors[1] = random() | 1;
            if (TryBuild(syllables))
                return;
        }
    }
}

bool WordReader::SyllableSet::TryBuild(const std::vector<std::uint32_t> &syllables)
{
    std::fill(m_slots.begin(), m_slots.end(), 0);
    for (std::uint32_t moving : syllables) {
        std::size_t at = SlotOf(moving, 0);
        for (int kick = 0; moving != 0; ++kick) {
            if (kick == 64)
                return false;
            // Whatever stood there moves to its other place.
            std::swap(m_slots[at], moving);
            at = SlotOf(moving, 0) == at ? SlotOf(moving, 1) : SlotOf(moving, 0);
        }
    }
    return true;
}

} // namespace sorvane::sound
