// The sound-alike comparison: the keywords as units, the index that finds the few a text may hold
// around each of its Chinese characters, and each of those aligned around that character; the
// first in list order wins.
#include "engine/SoundMatcher.h"

#include "engine/FoldTables.h"
#include "engine/SoundAlignment.h"
#include "engine/SoundGate.h"
#include "engine/SoundIndex.h"
#include "engine/TextFolder.h"
#include "engine/TextMatch.h"

#include <optional>

namespace sorvane {

using sound::Alignment;
using sound::Keyword;
using sound::SoundGate;
using sound::SoundIndex;
using sound::Unit;
using sound::UnitKind;

// Built once by the constructor and only read afterwards, so copies of a matcher share one
// instance. The optionals let the gate and the index be constructed after the keywords are split.
struct SoundMatcher::Tables
{
    std::vector<Keyword> keywords;
    std::optional<SoundGate> gate;
    std::optional<SoundIndex> index;
};

SoundMatcher::SoundMatcher()
    : SoundMatcher(QStringList{})
{}

SoundMatcher::SoundMatcher(const QStringList &foldedKeywords)
{
    auto tables = std::make_shared<Tables>();
    // One entry per listed keyword, even for those that take no part: theirs stays without units,
    // so SoundIndex makes no postings for it, and k remains the list position that FirstMatch()
    // returns.
    tables->keywords.resize(std::size_t(foldedKeywords.size()));
    for (int k = 0; k < int(foldedKeywords.size()); ++k) {
        if (!TakesPart(foldedKeywords[k]))
            continue;
        Keyword &keyword = tables->keywords[std::size_t(k)];
        keyword.folded = foldedKeywords[k];
        sound::SplitUnits(keyword.folded, keyword.units, false);
    }
    tables->gate.emplace(tables->keywords);
    tables->index.emplace(tables->keywords);
    m_tables = std::move(tables);
}

bool SoundMatcher::TakesPart(const QString &foldedKeyword)
{
    const FoldTables &base = FoldTables::Get();
    int ideographs = 0;
    for (qsizetype i = 0; i < foldedKeyword.size();) {
        if (base.ClassOf(NextCodePoint(foldedKeyword, i)) == FoldedClass::Ideograph)
            ++ideographs;
    }
    return ideographs >= 2;
}

namespace {

// The first keyword by sound, filling in how when match is given.
int Find(const SoundMatcher::Tables &tables, const QString &folded, SoundMatch *match)
{
    if (!tables.index->MayShare(folded))
        return -1;
    // Kept per thread, so their capacity is reused from text to text and concurrent calls on one
    // matcher do not share them.
    thread_local std::vector<Unit> units;
    thread_local std::vector<std::pair<int, int>> candidates; // (keyword, unit)
    sound::SplitWithoutReadings(folded, units);
    // Nearly every title is turned away here, before any of the index's large tables is read.
    if (!tables.gate->MayMatch(folded, units))
        return -1;
    // Must come before CandidatesAt(), which builds its keys and far masks from the readings of
    // the neighbouring units.
    sound::FillReadings(units);
    int best = -1;
    for (int t = 0; t < int(units.size()); ++t) {
        if (units[std::size_t(t)].kind != UnitKind::Han)
            continue;
        // best doubles as the exclusive upper bound: -1 admits every keyword, and once keyword 5
        // has aligned, later positions offer only 0 to 4. The result is thus the lowest index over
        // the whole text, not the leftmost match.
        tables.index->CandidatesAt(folded, units, t, best, candidates);
        for (const auto &[keywordIndex, keywordUnit] : candidates) {
            const Keyword &keyword = tables.keywords[std::size_t(keywordIndex)];
            Alignment alignment(keyword, folded, units, keywordUnit, t);
            if (!alignment.Run(match != nullptr))
                continue;
            best = keywordIndex;
            if (match) {
                match->keyword = best;
                // Takes units from `from` up to but not including `to`; the range must hold at
                // least one unit, as its end is read from to - 1. Last() is inclusive, hence the +
                // 1 below.
                const auto piece = [](const QString &s, const std::vector<Unit> &u, int from, int to) {
                    const qsizetype begin = u[std::size_t(from)].begin;
                    return TextFolder::WithoutMarks(s.mid(begin, u[std::size_t(to - 1)].end - begin));
                };
                match->matched = piece(folded, units, alignment.First(), alignment.Last() + 1);
                // An earlier position may have filled these for a keyword further down the list.
                match->changes.clear();
                for (const Alignment::Change &step : alignment.Changes()) {
                    match->changes.push_back({piece(folded, units, step[0], step[1]),
                                              piece(keyword.folded, keyword.units, step[2], step[3])});
                }
            }
            // Candidates come sorted, so the first that aligns is the lowest at this position.
            break;
        }
    }
    return best;
}

} // namespace

int SoundMatcher::FirstMatch(const QString &foldedText) const
{
    return Find(*m_tables, foldedText, nullptr);
}

SoundMatch SoundMatcher::Explain(const QString &foldedText) const
{
    SoundMatch match;
    Find(*m_tables, foldedText, &match);
    return match;
}

} // namespace sorvane
