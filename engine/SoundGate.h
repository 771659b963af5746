#pragma once

// A quick test in front of the sound-alike index: whether a text, split into units, can hold any
// keyword by sound at all. It never says no to a text that holds one, and says no to most other
// titles, reading one cache line of a filter per pair of units some keyword holds or Latin word
// looked up (the pairs' filter at most 1 MB, the Latin words' two at most 2 and 4 MB) instead of
// the index's tables; whether a pair is held at all is asked first of a small table of its own.
//
// Why it is complete. Take any match (SoundMatcher's guard: some keyword character kept, fewer
// than half of the keyword's units replaced by other Chinese characters, something changed).
// - If a Latin word of the text stands for keyword characters [k0, k1) (their initials, at most
//   four, or their readings spelled), it has a unit of the match next to it (the match keeps a
//   character besides), which stands for keyword unit k1 (after the word) or k0 - 1 (before it)
//   as itself or, a character, as one read alike. The gate holds the word's letters with what that
//   neighbouring unit may be, for every run of at most four characters of a keyword read by
//   initials and every run of one or two spelled; a word of the text that may spell three readings
//   or more is let through to the index as it is. A word of one or two letters is looked up once
//   more with the unit beyond its neighbour: where the keyword goes on past the neighbour, that
//   unit is in the match too (or is a Latin word, let through); where it ends at the neighbour,
//   the neighbour is kept, or else (a character read alike there) the kept one is on the word's
//   other side, and so is a neighbour of the word looked up the same way. With the neighbour
//   kept there, the word is looked up with it and the unit on the word's own other side, which
//   stands for the keyword's unit before the word's run, unless the keyword starts with that run
//   (held, and looked up, apart).
// - Otherwise every text unit of the match stands for one keyword unit, either as itself or (a
//   Chinese character) replaced by one read alike, and at least one is replaced. So the keyword
//   has at least three units, and the set R of its characters replaced has 1 <= |R| and
//   2 |R| < n. Two units kept side by side have a third unit of the match before or after them;
//   two units apart, the one between. For each shape of keyword (its length, which units are
//   characters) the gate holds pairs (the two units as themselves, next to each other or one
//   apart) chosen so that every such R leaves both units of one of them kept, each with what one
//   third unit may read as or be; and looks up every pair of the text, with both thirds, the same
//   way. Keywords of more than ten units hold every pair with both thirds: two kept units are at
//   most two apart (units of n kept three or more apart number at most n / 3 rounded up, never
//   more than half from three on).

#include "engine/SoundUnits.h"
#include "engine/SoundWordReader.h"

#include <cstdint>
#include <vector>

namespace sorvane::sound {

class SoundGate
{
public:
    explicit SoundGate(const std::vector<Keyword> &keywords);

    // Whether the units of a folded text (SplitUnits with breaks) may hold a keyword by sound.
    bool MayMatch(const QString &text, const std::vector<Unit> &units) const;

private:
    // One line of the filter: a pair's key picks the line, and each thing its third unit may be
    // sets a few bits in it, so a pair of the text costs one line read whatever it is tested for.
    struct alignas(64) Line
    {
        std::uint64_t words[8] = {};
    };
    // Lines picked by a key, a few bits set in the line for each thing held under that key.
    class Filter
    {
    public:
        // (key, thing) pairs; at most maxBytes of lines.
        void Build(const std::vector<std::pair<std::uint64_t, std::uint64_t>> &entries, std::size_t maxBytes);
        const Line &LineOf(std::uint64_t key) const
        {
            return m_lines[m_shift == 64 ? 0 : std::size_t(key >> m_shift)];
        }
        static bool Holds(const Line &line, std::uint64_t key, std::uint64_t thing);

    private:
        std::vector<Line> m_lines = std::vector<Line>(1);
        int m_shift = 64;
    };
    enum Slot : std::uint64_t { Before = 1, After = 2, Between = 3 };

    // Whether the text unit next to a pair may be what some keyword holds there.
    static bool ThirdMayBe(const Line &line, std::uint64_t pairKey, Slot slot, const QString &text,
                           const Unit &unit);

    // For a short word found with its neighbour (text unit near, key nearKey): whether the unit
    // beyond the neighbour, or the keyword ending there, agrees too.
    bool BeyondMayBe(std::uint64_t nearKey, std::uint64_t letters, bool after, const QString &text,
                     const std::vector<Unit> &units, int near) const;

    // Whether some keyword holds a pair at all, asked before its line is read: a few bits per pair
    // in a table small enough to stay in the caches beside the automaton's, where the lines do not.
    class PairSet
    {
    public:
        void Build(const std::vector<std::pair<std::uint64_t, std::uint64_t>> &entries);
        bool MayHold(std::uint64_t key) const
        {
            const std::uint64_t word = m_words[std::size_t(key & m_mask)];
            const std::uint64_t bits = BitsOf(key);
            return (word & bits) == bits;
        }

    private:
        static std::uint64_t BitsOf(std::uint64_t key)
        {
            return (std::uint64_t(1) << ((key >> 40) & 63)) | (std::uint64_t(1) << ((key >> 46) & 63));
        }
        std::vector<std::uint64_t> m_words = std::vector<std::uint64_t>(1);
        std::uint64_t m_mask = 0;
    };

    // The pairs: a line per pair, the third unit's things in it.
    Filter m_pairs;
    PairSet m_pairsHeld;
    // The Latin words: a line per word (its letters' hash), side and thing its neighbour may be.
    Filter m_words;
    // A word of one or two letters (nearly any run of one or two characters has some) once more
    // with the thing the unit beyond its neighbour may be, or with the neighbour itself where the
    // keyword ends there.
    Filter m_beyond;
    // Whether some keyword taking part holds a unit that is not a Chinese character (a digit,
    // another letter, a Latin word): without one, pairs of the text with such a unit are not
    // looked up, and a Latin word next to one is not let through for it.
    bool m_holdsNonHan = false;
    // Whether some keyword holds a digit or other letter (UnitKind::Other): a text's digit stands
    // only for itself, so without one it is in no pair, next to no Latin word of a match and
    // beyond none (a list with Latin words but no digits, say, and titles full of numbers).
    bool m_holdsOthers = false;
    // How the text's Latin words may be read.
    WordReader m_reader;
};

} // namespace sorvane::sound
