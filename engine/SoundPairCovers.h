#pragma once

// Which pairs of a keyword's units the sound-alike gate holds (SoundGate): few enough that its
// filter stays small, and so chosen that every match keeps one of them.

#include "engine/SoundUnits.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sorvane::sound {

// A pair of keyword units a match may keep as themselves, with the unit between or beside them.
struct PairChoice
{
    int first;       // the pair's first unit
    int apart;       // 1: side by side, its third before or after it; 2: one apart, the third between
    bool bothThirds; // a pair side by side held with the unit before it and the one after it
};

// Units of a keyword up to which the pairs held are chosen (a cover per shape, memoised); longer
// keywords hold all of their pairs.
constexpr int CoverMaxUnits = 10;

// Which pairs of a keyword the gate holds. A match without Latin words for characters lines the
// keyword's units up one to one with the text's and replaces a set R of its Chinese characters,
// with 1 <= |R| and 2 |R| < n (more than half kept); a pair held is found by the text when neither
// of its units is in R. So for each shape of keyword (its length, which units are characters)
// pairs are chosen, the one that leaves the most sets R without a pair first, until every such R
// leaves one; side by side, either unit beside the pair does as its third. Every pair side by
// side and one apart, with both thirds, also does (two units kept at most two apart: kept units
// three or more apart number at most n / 3 rounded up, never more than half from three units on),
// and is what keywords too long to choose for hold.
class PairCovers
{
public:
    // The pairs to hold for a keyword split into units; valid until the next call.
    const std::vector<PairChoice> &For(const std::vector<Unit> &units);

private:
    static std::vector<PairChoice> Choose(int size, std::uint32_t han);

    std::unordered_map<std::uint64_t, std::vector<PairChoice>> m_chosen;
    std::vector<PairChoice> m_all;
    std::vector<PairChoice> m_none; // no pairs: a keyword of two units
};

} // namespace sorvane::sound
