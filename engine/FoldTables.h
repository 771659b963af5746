#pragma once

// The per-character tables of the fold: what NFKC, case folding, the Latin look-alikes and the
// last step make of each BMP unit, worked out once per process. The fold itself (TextFolder) reads
// them; OpenCC's step is ChineseStep's.

#include <QString>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sorvane {

// Fast table entries: what the whole fold makes of one BMP unit on its own, whether NFKC may join
// it to its neighbours, and what the marks between words need to know. SlowUnit: the unit needs
// the step-by-step fold.
constexpr std::uint32_t SlowUnit = 0xFFFFFFFFu;
constexpr std::uint32_t UnitMask = 0xFFFFu;              // the unit it becomes (0: none), or an index
constexpr std::uint32_t Multi = 1u << 16;                // it becomes FoldTables::extras[index]
constexpr std::uint32_t BoundaryBefore = 1u << 17;       // NFKC never joins it to what comes before
constexpr std::uint32_t BoundaryAfter = 1u << 18;        // NFKC never joins it to what follows
constexpr std::uint32_t Chinese = 1u << 19;              // the Chinese step may change it (per folder)
constexpr std::uint32_t ClauseEnd = 1u << 20;            // ，。！？；：、 and their other widths
constexpr std::uint32_t ClauseEndBeforeSpace = 1u << 21; // , . ! ? ; : end a clause when a space follows
constexpr std::uint32_t LatinOut = 1u << 22;             // the unit it becomes is a Latin letter
constexpr std::uint32_t IdeographOut = 1u << 23;         // the unit it becomes is an ideograph
// One unit for one, NFKC's boundary before it, no clause mark, nothing for the Chinese step: such a
// unit needs no mark before it as long as the one before was as Latin as it and no clause ended
// since, and is then only copied (set per folder, like Chinese).
constexpr std::uint32_t Plain = 1u << 24;
// No entry but SlowUnit has this one.
constexpr std::uint32_t SlowBit = 1u << 31;

// What the marks between words make of a folded character.
enum class FoldedClass : std::uint8_t { Other, Latin, Ideograph };

struct FoldTables
{
    const icu::Normalizer2 *nfkc = nullptr;
    // Per BMP code point of the folded, simplified text: 0 (dropped), 0xFFFF (a number of more
    // than one digit), or the unit it becomes.
    std::vector<char16_t> finalUnit;
    // Per BMP unit of a raw text. A text whose every pair of neighbours has a boundary between
    // them is folded unit by unit through this table; anything else goes step by step.
    std::vector<std::uint32_t> fast;
    std::vector<QString> extras; // results longer than one unit (㎏ gives kg)
    // Units that NFKC or case folding change, with what they become before the Chinese step.
    std::unordered_map<char16_t, icu::UnicodeString> changed;
    // Per BMP unit of a folded text.
    std::vector<FoldedClass> folded;

    static const FoldTables &Get();

    // The last step for one code point: appended as it is, as its Latin twin, as its number, or
    // not at all.
    void AppendFinal(QString &out, char32_t c) const;
    // NFKC, then case folding: the steps before the Chinese one.
    icu::UnicodeString Decompose(const icu::UnicodeString &text) const;
    FoldedClass ClassOf(char32_t c) const;
    // Whether the raw unit at p (before end) ends a clause: a clause mark, or ASCII , . ! ? ; :
    // with a space right after it.
    bool EndsClause(const char16_t *p, const char16_t *end) const;
};

void AppendCodePoint(QString &out, char32_t c);

} // namespace sorvane
