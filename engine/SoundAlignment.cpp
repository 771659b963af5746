// A keyword aligned with a text by sound: left of the kept character, then right of it, each text
// unit standing for one keyword unit or (a Latin word) for several in a row.
#include "engine/SoundAlignment.h"

#include <algorithm>

namespace sorvane::sound {

// Keeps references to the keyword, text and units, so all three must outlive the object. The
// anchor pair is taken as given: Run starts beside it and does not compare it.
Alignment::Alignment(const Keyword &keyword, const QString &text, const std::vector<Unit> &units,
                     int anchorUnit, int anchorText)
    : m_keyword(keyword)
    , m_text(text)
    , m_units(units)
    , m_anchorUnit(anchorUnit)
    , m_anchorText(anchorText)
{}

bool Alignment::Run(bool withChanges)
{
    // The counters need no reset, because Step undoes its own counts on the way out, after success
    // too.
    m_withChanges = withChanges;
    m_trail.clear();
    return Left(m_anchorUnit - 1, m_anchorText - 1);
}

std::vector<Alignment::Change> Alignment::Changes() const
{
    std::vector<Change> changes = m_found;
    // The trail holds the left side from right to left, then the right side; sorting by text unit,
    // the first element, restores text order.
    std::sort(changes.begin(), changes.end());
    return changes;
}

void Alignment::Push(int t0, int t1, int k0, int k1)
{
    ++m_changed;
    if (m_withChanges)
        m_trail.push_back({t0, t1, k0, k1});
}

void Alignment::Pop()
{
    --m_changed;
    if (m_withChanges)
        m_trail.pop_back();
}

Alignment::Cover Alignment::Covers(int t, int k0, int k1) const
{
    const Unit &tu = m_units[std::size_t(t)];
    const Unit *ku = m_keyword.units.data() + k0;
    switch (tu.kind) {
    case UnitKind::Break: return Cover::No;
    case UnitKind::Other:
        return k1 - k0 == 1 && ku->kind == UnitKind::Other && ku->c == tu.c ? Cover::Same : Cover::No;
    case UnitKind::Han:
        if (k1 - k0 != 1 || ku->kind != UnitKind::Han)
            return Cover::No;
        if (ku->c == tu.c)
            return Cover::Same;
        // Another character with a shared reading is Replaced, which counts towards the guard's
        // limit; a Latin spelling is only Changed and does not.
        return ku->readings.Shares(tu.readings) ? Cover::Replaced : Cover::No;
    case UnitKind::Word: break;
    }
    const QStringView word = TextOf(m_text, tu);
    if (k1 - k0 == 1 && ku->kind == UnitKind::Word)
        return TextOf(m_keyword.folded, *ku) == word ? Cover::Same : Cover::No;
    for (const Unit *u = ku; u != ku + (k1 - k0); ++u) {
        if (u->kind != UnitKind::Han)
            return Cover::No;
    }
    // Initials need exactly one letter per character, so three letters can only stand for three
    // characters this way.
    if (word.size() == k1 - k0 && word.size() <= InitialsMaxLength && SpellsInitials(word, ku))
        return Cover::Changed;
    return SpellsReadings(word, 0, ku, ku + (k1 - k0)) ? Cover::Changed : Cover::No;
}

bool Alignment::Left(int k, int t)
{
    if (k < 0) {
        m_first = t + 1;
        // Right runs inside this recursion, so a failure there returns here and other splits of
        // the left side are tried.
        return Right(m_anchorUnit + 1, m_anchorText + 1);
    }
    if (t < 0)
        return false;
    const Unit &unit = m_units[std::size_t(t)];
    const int longest = unit.kind == UnitKind::Word ? int(unit.end - unit.begin) : 1;
    // With k at 5 and a word of four letters, k0 runs 5, 4, 3, 2: the shortest stretch first, one
    // to four units.
    for (int k0 = k; k0 >= 0 && k0 > k - longest; --k0) {
        if (Step(t, k0, k + 1, [this, k0, t] { return Left(k0 - 1, t - 1); }))
            return true;
    }
    return false;
}

bool Alignment::Right(int k, int t)
{
    if (k == Size()) {
        m_last = t - 1;
        // Text identical to the keyword is no find here; the search backtracks for an alignment
        // with a change.
        if (m_changed == 0)
            return false;
        // Copied now, since the Pop calls empty the trail as the recursion unwinds.
        if (m_withChanges)
            m_found = m_trail;
        return true;
    }
    if (t >= int(m_units.size()))
        return false;
    const Unit &unit = m_units[std::size_t(t)];
    const int longest = unit.kind == UnitKind::Word ? int(unit.end - unit.begin) : 1;
    for (int k1 = k + 1; k1 <= Size() && k1 <= k + longest; ++k1) {
        if (Step(t, k, k1, [this, k1, t] { return Right(k1, t + 1); }))
            return true;
    }
    return false;
}

template <typename Next> bool Alignment::Step(int t, int k0, int k1, Next next)
{
    switch (Covers(t, k0, k1)) {
    case Cover::No: return false;
    case Cover::Same: return next();
    case Cover::Replaced: {
        ++m_replaced;
        Push(t, t + 1, k0, k1);
        // Checked before going on, to cut the branch early. A keyword of four units allows one
        // replaced character, since 2 * 2 >= 4 refuses the second; one of two units allows none.
        const bool found = !TooManyReplaced() && next();
        Pop();
        --m_replaced;
        return found;
    }
    case Cover::Changed: {
        Push(t, t + 1, k0, k1);
        const bool found = next();
        Pop();
        return found;
    }
    }
    return false;
}

} // namespace sorvane::sound
