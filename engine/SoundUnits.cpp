// Units of a folded text as the sound-alike comparison reads them, and Latin words read as the
// readings of Chinese characters.
#include "engine/SoundUnits.h"

#include "engine/FoldTables.h"
#include "engine/TextFolder.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace sorvane::sound {

namespace {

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

namespace {

// Per BMP code point, what splitting a text needs of it in one read: its class in the fold's last
// step (two top bits) and SoundReadings::BmpStart.
class UnitTable
{
public:
    static const UnitTable &Get()
    {
        static const auto *const table = new UnitTable;
        return *table;
    }

    FoldedClass ClassOf(char32_t c, std::uint32_t &readings) const
    {
        if (c < 0x10000) {
            const std::uint32_t entry = m_entries[c];
            readings = entry & ReadingsMask;
            return FoldedClass(entry >> ClassShift);
        }
        readings = 0;
        return FoldTables::Get().ClassOf(c);
    }

private:
    static constexpr int ClassShift = 30;
    static constexpr std::uint32_t ReadingsMask = (std::uint32_t(1) << ClassShift) - 1;

    UnitTable()
        : m_entries(0x10000)
    {
        const FoldTables &base = FoldTables::Get();
        const SoundReadings &readings = SoundReadings::Get();
        for (char32_t c = 0; c < 0x10000; ++c)
            m_entries[c] = (std::uint32_t(base.ClassOf(c)) << ClassShift) | readings.BmpStart(char16_t(c));
    }

    std::vector<std::uint32_t> m_entries;
};

} // namespace

namespace {

// A unit written field by field where it stands: built whole elsewhere and copied in, its parts
// were read back wider than they were written, which stalls on every unit.
Unit &Add(std::vector<Unit> &units, UnitKind kind, char32_t c, qsizetype begin, qsizetype end)
{
    Unit &unit = units.emplace_back();
    unit.kind = kind;
    unit.c = c;
    unit.begin = begin;
    unit.end = end;
    return unit;
}

} // namespace

void SplitUnits(const QString &folded, std::vector<Unit> &units, bool breaks)
{
    const UnitTable &table = UnitTable::Get();
    const SoundReadings &readings = SoundReadings::Get();
    units.clear();
    const char16_t *const data = reinterpret_cast<const char16_t *>(folded.constData());
    const qsizetype size = folded.size();
    for (qsizetype i = 0; i < size;) {
        const qsizetype begin = i;
        char32_t c = data[i++];
        if (QChar::isHighSurrogate(c) && i < size && QChar::isLowSurrogate(data[i]))
            c = QChar::surrogateToUcs4(char16_t(c), data[i++]);
        if (c == TextFolder::WordEdge)
            continue;
        if (c == TextFolder::ClauseBreak) {
            if (breaks)
                Add(units, UnitKind::Break, c, begin, i);
            continue;
        }
        std::uint32_t start = 0;
        switch (table.ClassOf(c, start)) {
        case FoldedClass::Latin: {
            // Up to the word edge that closes it.
            while (i < size && data[i] != TextFolder::WordEdge)
                ++i;
            Add(units, UnitKind::Word, 0, begin, i);
            break;
        }
        case FoldedClass::Ideograph: {
            Readings r;
            if (c >= 0x10000) {
                r = readings.Of(c);
            } else if (start != 0) {
                r = SoundReadings::ListAt(start - 1);
            }
            Add(units, UnitKind::Han, c, begin, i).readings = r;
            break;
        }
        case FoldedClass::Other: Add(units, UnitKind::Other, c, begin, i); break;
        }
    }
}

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

void LettersFor(const Unit &unit, bool after, std::vector<char16_t> &letters)
{
    const SoundReadings &table = SoundReadings::Get();
    letters.clear();
    for (const unsigned short *r = unit.readings.begin; r != unit.readings.end; ++r) {
        const std::string_view syllable = table.Syllable(*r);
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
