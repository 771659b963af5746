// The pairs of a keyword the sound-alike gate holds, chosen once per shape of keyword.
#include "engine/SoundPairCovers.h"

#include <algorithm>

namespace sorvane::sound {

const std::vector<PairChoice> &PairCovers::For(const std::vector<Unit> &units)
{
    const int size = int(units.size());
    // With two units, 2 |R| < 2 leaves no room for even one replaced character.
    if (size < 3)
        return m_none;
    if (size > CoverMaxUnits) {
        // One list serves all long keywords, so this overwrites what the previous one was given.
        m_all.clear();
        for (int a = 0; a + 1 < size; ++a) {
            m_all.push_back({a, 1, true});
            if (a + 2 < size)
                m_all.push_back({a, 2, false});
        }
        return m_all;
    }
    std::uint32_t han = 0;
    for (int u = 0; u < size; ++u) {
        if (units[std::size_t(u)].kind == UnitKind::Han)
            han |= std::uint32_t(1) << u;
    }
    // Length above, character mask below: three Han units give (3 << 32) | 7. The length is needed
    // because trailing units of other kinds set no bit in the mask.
    const std::uint64_t shape = (std::uint64_t(size) << 32) | han;
    const auto found = m_chosen.find(shape);
    if (found != m_chosen.end())
        return found->second;
    return m_chosen.emplace(shape, Choose(size, han)).first->second;
}

std::vector<PairChoice> PairCovers::Choose(int size, std::uint32_t han)
{
    // Every set of replaced characters a match may have.
    std::vector<std::uint32_t> left;
    // At most 1023 sets, as size is at most CoverMaxUnits here. For five units, R holds one or two
    // characters.
    for (std::uint32_t r = 1; r < (std::uint32_t(1) << size); ++r) {
        if ((r & ~han) == 0 && 2 * __builtin_popcount(r) < size)
            left.push_back(r);
    }
    std::vector<PairChoice> candidates;
    for (int a = 0; a + 1 < size; ++a) {
        candidates.push_back({a, 1, false});
        if (a + 2 < size)
            candidates.push_back({a, 2, false});
    }
    const auto mask = [](const PairChoice &c) {
        return (std::uint32_t(1) << c.first) | (std::uint32_t(1) << (c.first + c.apart));
    };
    std::vector<PairChoice> chosen;
    // If only the first of three units is Han, left is {1}: the pair of units 1 and 2 avoids it
    // and is enough alone. If all three are Han, left is {1, 2, 4}, each pair avoids just one set,
    // and all three pairs are chosen.
    while (!left.empty()) {
        std::size_t best = 0;
        std::size_t bestCount = 0;
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            std::size_t n = 0;
            for (const std::uint32_t r : left)
                n += (r & mask(candidates[c])) == 0;
            // Strict, so the earlier candidate wins a tie.
            if (n > bestCount) {
                best = c;
                bestCount = n;
            }
        }
        if (bestCount == 0)
            break; // cannot happen: every pair of the keyword leaves each such R one
        const std::uint32_t m = mask(candidates[best]);
        left.erase(std::remove_if(left.begin(), left.end(), [m](std::uint32_t r) { return (r & m) == 0; }),
                   left.end());
        chosen.push_back(candidates[best]);
    }
    if (!left.empty()) {
        // Falls back to the same list For() gives keywords above CoverMaxUnits.
        chosen.clear();
        for (PairChoice c : candidates) {
            c.bothThirds = c.apart == 1;
            chosen.push_back(c);
        }
    }
    return chosen;
}

} // namespace sorvane::sound
