#pragma once

// Which keywords a text may hold by sound around one of its Chinese characters. Every match keeps
// one of the keyword's Chinese characters as itself, and the text unit next to it covers the
// keyword's neighbouring unit. So each Chinese character of a keyword is indexed by the character
// together with what that neighbour is (one of its readings, itself, the letter a Latin word would
// begin or end with there), with a 64-bit mask of what the unit beyond the neighbour (or a Latin
// word's second letter) may be. A text looks the same keys up from its own neighbours.

#include "engine/SoundUnits.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace sorvane::sound {

class SoundIndex
{
public:
    explicit SoundIndex(const std::vector<Keyword> &keywords);

    // Whether the folded text holds a character some keyword holds; nearly every text does not.
    bool MayShare(const QString &folded) const;

    // The (keyword, unit) pairs that may stand as themselves at text unit t (a Chinese character),
    // with keyword below `below` (any when negative), sorted and without repeats.
    void CandidatesAt(const QString &text, const std::vector<Unit> &units, int t, int below,
                      std::vector<std::pair<int, int>> &candidates) const;

private:
    struct Posting
    {
        int keyword;
        int unit;
        // For a character or reading key: what the unit after the next one (before the previous
        // one) may show, as bits; 0 when anything may follow.
        std::uint64_t far;
    };
    struct Slot
    {
        std::uint64_t key = 0;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    // Before the large tables are read, a filter says whether a key has a posting whose far mask
    // the text unit beyond could meet: in the key's word (a word per two keys), two bits for each
    // bit of its postings' far masks, or two for a posting that takes anything beyond. Most keys a
    // text offers are held by some keyword (common characters next to common readings), far fewer
    // with what stands beyond them.
    static constexpr int AnyFar = 64;
    static std::uint64_t FilterHash(std::uint64_t key);
    static std::uint64_t FilterBits(std::uint64_t hash, int farBit);
    void FilterAdd(std::uint64_t key, std::uint64_t far);
    bool MayHold(std::uint64_t key, std::uint64_t shows) const;
    std::size_t SlotOf(std::uint64_t key) const;
    const Slot *Find(std::uint64_t key) const;

    // (keyword, unit) for every Chinese character of a keyword that takes part, by key then keyword
    // then unit; a key's run is found through an open-addressing table of keys (empty buckets have
    // begin == end).
    std::vector<Posting> m_postings;
    std::vector<Slot> m_buckets;
    int m_shift = 64;
    // The BMP characters some keyword holds, one bit each.
    std::vector<std::uint64_t> m_bmpHeld;
    std::vector<std::uint64_t> m_filter;
    int m_filterShift = 64;
};

} // namespace sorvane::sound
