// Units of a folded text as the sound-alike comparison reads them, and Latin words read as the
// readings of Chinese characters.
#include "engine/SoundUnits.h"

#include "engine/FoldTables.h"
#include "engine/TextFolder.h"
#include "engine/TextMatch.h"

#include <string_view>

namespace sorvane::sound {

namespace {

// The letters read as a whole syllable rather than as an initial, and that syllable: V for 微.
// Ours, not the Unicode data's.
constexpr struct
{
    char16_t letter;
    const char *syllable;
} LetterSyllables[] = {{u'v', "wei"}};

// The length check comes first because at may already be the end of the word, where no syllable
// fits.
bool StartsWith(QStringView word, qsizetype at, std::string_view syllable)
{
    if (word.size() - at < qsizetype(syllable.size()))
        return false;
    for (std::size_t i = 0; i < syllable.size(); ++i) {
        if (word.at(at + qsizetype(i)).unicode() != char16_t(static_cast<unsigned char>(syllable[i])))
            return false;
    }
    return true;
}

} // namespace

// Offsets are UTF-16 positions in folded, end exclusive, so the units are of use only together
// with that same string. Word edges yield no unit, which makes a Latin word and the character
// beside it direct neighbours.
void SplitUnits(const QString &folded, std::vector<Unit> &units, bool breaks)
{
    const FoldTables &base = FoldTables::Get();
    const SoundReadings &readings = SoundReadings::Get();
    units.clear();
    for (qsizetype i = 0; i < folded.size();) {
        const qsizetype begin = i;
        const char32_t c = NextCodePoint(folded, i);
        if (c == TextFolder::WordEdge)
            continue;
        if (c == TextFolder::ClauseBreak) {
            if (breaks)
                units.push_back({UnitKind::Break, c, begin, i, {}});
            continue;
        }
        switch (base.ClassOf(c)) {
        case FoldedClass::Latin: {
            // Up to the word edge that closes it.
            while (i < folded.size() && folded.at(i) != QChar(TextFolder::WordEdge))
                ++i;
            units.push_back({UnitKind::Word, 0, begin, i, {}});
            break;
        }
        case FoldedClass::Ideograph: units.push_back({UnitKind::Han, c, begin, i, readings.Of(c)}); break;
        case FoldedClass::Other: units.push_back({UnitKind::Other, c, begin, i, {}}); break;
        }
    }
}

// Tries each reading of the unit at this place and recurses for the rest, so a reading that fits
// but leaves an unspellable remainder is given up for the next one. For «xian» over units read xi
// and an, xi takes 0 to 2, an takes 2 to 4, and the end of both is reached together. A unit
// without readings fails.
bool SpellsReadings(QStringView word, qsizetype at, const Unit *u, const Unit *end)
{
    const SoundReadings &table = SoundReadings::Get();
    if (u == end)
        return at == word.size();
    for (const unsigned short *r = u->readings.begin; r != u->readings.end; ++r) {
        const std::string_view syllable = table.Syllable(*r);
        if (table.Spellable(*r) && StartsWith(word, at, syllable)
            && SpellsReadings(word, at + qsizetype(syllable.size()), u + 1, end))
            return true;
    }
    return false;
}

// The caller must supply at least as many units from u as the word has letters, since no end is
// checked here. For «vx» over units read wei and xin, v passes through LetterSyllables and x as
// the initial of xin.
bool SpellsInitials(QStringView word, const Unit *u)
{
    const SoundReadings &table = SoundReadings::Get();
    for (qsizetype i = 0; i < word.size(); ++i, ++u) {
        const char16_t letter = word.at(i).unicode();
        bool found = false;
        for (const auto &special : LetterSyllables) {
            if (special.letter == letter) {
                const int syllable = table.SyllableIndex(special.syllable);
                found = syllable >= 0 && u->readings.Contains((unsigned short)(syllable));
            }
        }
        for (const unsigned short *r = u->readings.begin; !found && r != u->readings.end; ++r)
            found = char16_t(static_cast<unsigned char>(table.Syllable(*r).front())) == letter;
        if (!found)
            return false;
    }
    return true;
}

// Gives the letters a word covering this unit can show on the side facing the kept character. For
// wei that is w and v when the word comes after, and w, i and v when it comes before. Repeats are
// possible; SoundIndex drops them or merges them as bits.
void LettersFor(const Unit &unit, bool after, std::vector<char16_t> &letters)
{
    const SoundReadings &table = SoundReadings::Get();
    letters.clear();
    for (const unsigned short *r = unit.readings.begin; r != unit.readings.end; ++r) {
        const std::string_view syllable = table.Syllable(*r);
        // The initial counts on both sides, because a word of initials also ends with one. It
        // needs no Spellable() check, as SpellsInitials() makes none, while the last letter
        // matters only to SpellsReadings(), which does.
        letters.push_back(char16_t(static_cast<unsigned char>(syllable.front())));
        if (!after && table.Spellable(*r))
            letters.push_back(char16_t(static_cast<unsigned char>(syllable.back())));
    }
    for (const auto &special : LetterSyllables) {
        const int syllable = table.SyllableIndex(special.syllable);
        if (syllable >= 0 && unit.readings.Contains((unsigned short)(syllable)))
            letters.push_back(special.letter);
    }
}

} // namespace sorvane::sound
