#pragma once

// How the sound-alike comparison reads a folded text or keyword: as units (a Chinese character
// with its readings, a Latin word, any other letter or digit, a clause break), and whether a Latin
// word spells, or gives the initials of, the readings of characters in a row.

#include "engine/SoundReadings.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <utility>
#include <vector>

namespace sorvane::sound {

enum class UnitKind : std::uint8_t { Han, Word, Other, Break };

struct Unit
{
    UnitKind kind = UnitKind::Other;
    char32_t c = 0;      // Han and Other: the character
    qsizetype begin = 0; // where the unit stands in its string
    qsizetype end = 0;
    Readings readings; // Han only
};

// A keyword as the comparison holds it: folded, and as units; no units when it takes no part.
struct Keyword
{
    QString folded;
    std::vector<Unit> units;
};

// A Latin word of the text read as initials is at most this long: «vx», «zfb», not «java».
constexpr qsizetype InitialsMaxLength = 4;

// The letters read as a whole syllable rather than as an initial, and that syllable: V for 微.
// Ours, not the Unicode data's.
struct LetterSyllable
{
    char16_t letter;
    const char *syllable;
};
inline constexpr LetterSyllable LetterSyllables[] = {{u'v', "wei"}};
// The letters of LetterSyllables whose syllable the readings know, with the syllable's index.
const std::vector<std::pair<char, unsigned short>> &SyllableLetters();

// A folded text or keyword as units; with breaks, a keyword's clause breaks are dropped.
void SplitUnits(const QString &folded, std::vector<Unit> &units, bool breaks);
// A folded text as units with its clause breaks, the Chinese characters' readings left out: the
// sound-alike gate asks for them only here and there (ReadingsOf), and turns away most texts.
// FillReadings adds them.
void SplitWithoutReadings(const QString &folded, std::vector<Unit> &units);
void FillReadings(std::vector<Unit> &units);

// A Chinese character's readings, as SplitUnits gives them.
Readings ReadingsOf(char32_t c);

// The letters of a unit of text.
inline QStringView TextOf(const QString &text, const Unit &unit)
{
    return QStringView(text).mid(unit.begin, unit.end - unit.begin);
}

// Whether the letters of word from `at` spell one reading of each unit of [u, end) in turn.
bool SpellsReadings(QStringView word, qsizetype at, const Unit *u, const Unit *end);

// Whether each letter of word is the initial of a reading of the unit it stands for, or a letter
// read as a syllable that is one of them.
bool SpellsInitials(QStringView word, const Unit *u);

// The letters a Latin word of the text may show for a character next to the one kept: the first
// letter of each of its readings, the letter read as one of them, and (before the kept one, where
// the word ends with it) the last letter of each reading it may be spelled with.
void LettersFor(const Unit &unit, bool after, std::vector<char16_t> &letters);

} // namespace sorvane::sound
