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

// Per BMP code point, what splitting a text needs of it in one read: its class in the fold's last
// step (two top bits), how many readings it has and where their list starts
// (SoundReadings::BmpStart), so that the list itself is not read to find its end.
class UnitTable
{
public:
    static const UnitTable &Get()
    {
        static const auto *const table = new UnitTable;
        return *table;
    }

    FoldedClass ClassOf(char32_t c, Readings &readings) const
    {
        if (c < 0x10000) {
            const std::uint32_t entry = m_entries[c];
            const std::uint32_t start = entry & StartMask;
            const std::uint32_t count = (entry >> CountShift) & CountMask;
            if (count != 0) {
                readings.begin = soundreadings::Lists + start;
                readings.end = readings.begin + count;
            } else if (start != 0) {
                readings = SoundReadings::ListAt(start - 1); // too long a list to hold here
            }
            return FoldedClass(entry >> ClassShift);
        }
        readings = SoundReadings::Get().Of(c);
        return FoldTables::Get().ClassOf(c);
    }

    // The class alone, from two bits a character: a text's units are split before anything asks
    // for their readings, and for most texts nothing does.
    FoldedClass ClassOf(char32_t c) const
    {
        if (c < 0x10000)
            return FoldedClass((m_classes[c / 32] >> (c % 32 * 2)) & 3);
        return FoldTables::Get().ClassOf(c);
    }

    Readings ReadingsOf(char32_t c) const
    {
        Readings readings;
        ClassOf(c, readings);
        return readings;
    }

private:
    static constexpr int ClassShift = 30;
    static constexpr int CountShift = 22;
    static constexpr std::uint32_t CountMask = (std::uint32_t(1) << (ClassShift - CountShift)) - 1;
    static constexpr std::uint32_t StartMask = (std::uint32_t(1) << CountShift) - 1;

    UnitTable()
        : m_entries(0x10000)
        , m_classes(0x10000 / 32)
    {
        const FoldTables &base = FoldTables::Get();
        const SoundReadings &readings = SoundReadings::Get();
        for (char32_t c = 0; c < 0x10000; ++c) {
            // With a count, the start of the readings themselves (one past the list's length);
            // without one, BmpStart as it is.
            std::uint32_t start = readings.BmpStart(char16_t(c));
            std::uint32_t count = 0;
            if (start != 0) {
                const std::uint32_t length = soundreadings::Lists[start - 1];
                if (length <= CountMask && start <= StartMask)
                    count = length;
            }
            const auto cls = std::uint32_t(base.ClassOf(c));
            m_entries[c] = (cls << ClassShift) | (count << CountShift) | start;
            m_classes[c / 32] |= std::uint64_t(cls) << (c % 32 * 2);
        }
    }

    std::vector<std::uint32_t> m_entries;
    std::vector<std::uint64_t> m_classes;
};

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

template <bool WithReadings> void Split(const QString &folded, std::vector<Unit> &units, bool breaks)
{
    const UnitTable &table = UnitTable::Get();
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
        Readings r;
        switch (WithReadings ? table.ClassOf(c, r) : table.ClassOf(c)) {
        case FoldedClass::Latin: {
            // Up to the word edge that closes it.
            while (i < size && data[i] != TextFolder::WordEdge)
                ++i;
            Add(units, UnitKind::Word, 0, begin, i);
            break;
        }
        case FoldedClass::Ideograph: Add(units, UnitKind::Han, c, begin, i).readings = r; break;
        case FoldedClass::Other: Add(units, UnitKind::Other, c, begin, i); break;
        }
    }
}

} // namespace

void SplitUnits(const QString &folded, std::vector<Unit> &units, bool breaks)
{
    Split<true>(folded, units, breaks);
}

void SplitWithoutReadings(const QString &folded, std::vector<Unit> &units)
{
    Split<false>(folded, units, true);
}

void FillReadings(std::vector<Unit> &units)
{
    const UnitTable &table = UnitTable::Get();
    for (Unit &unit : units) {
        if (unit.kind == UnitKind::Han)
            unit.readings = table.ReadingsOf(unit.c);
    }
}

Readings ReadingsOf(char32_t c)
{
    return UnitTable::Get().ReadingsOf(c);
}

const std::vector<std::pair<char, unsigned short>> &SyllableLetters()
{
    static const auto *const letters = [] {
        auto *found = new std::vector<std::pair<char, unsigned short>>;
        for (const LetterSyllable &special : LetterSyllables) {
            const int syllable = SoundReadings::Get().SyllableIndex(special.syllable);
            if (syllable >= 0)
                found->emplace_back(char(special.letter), (unsigned short)(syllable));
        }
        return found;
    }();
    return *letters;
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

bool SpellsInitials(QStringView word, const Unit *u)
{
    const SoundReadings &table = SoundReadings::Get();
    for (qsizetype i = 0; i < word.size(); ++i, ++u) {
        const char16_t letter = word.at(i).unicode();
        bool found = false;
        for (const auto &[special, syllable] : SyllableLetters())
            found = found || (char16_t(special) == letter && u->readings.Contains(syllable));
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
    for (const auto &[special, syllable] : SyllableLetters()) {
        if (unit.readings.Contains(syllable))
            letters.push_back(char16_t(special));
    }
}

} // namespace sorvane::sound
