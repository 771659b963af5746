// The automaton behind KeywordMatcher: built once per change of the list, walked once per text.
#include "engine/KeywordMatcher.h"

#include "engine/TextMatch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// An Aho–Corasick automaton over the upper-cased entries. Each state knows the smallest list index
// among the entries that end there or at any state on its suffix chain, so one pass over the text
// finds the first entry in list order that occurs anywhere in it.
//
// FirstMatch agrees with the literal loop for every text, normalised or not. Second forms share
// the trie (list 1); their smallest indices are kept per state beside the entries' own, so runs
// for the entries read exactly what they would read without them. Entries holding a
// unit that no upper-cased normalised text can contain (a space, punctuation, Latin-1 letters...)
// live in a second automaton that only runs when the text itself holds such a unit, so for the
// link texts the watcher passes they cost nothing.

namespace sorvane {

namespace {

constexpr int NoEntry = INT_MAX;
constexpr int UnitCount = 0x10000;
// How far ahead one walk looks for the unit the other one reads when the two texts part (see
// WalkBoth): a Latin word that normalisation drops, with the marks around it, fits.
constexpr qsizetype ResyncReach = 8;

// Set in a unit's symbol when its upper-cased form never occurs in an upper-cased normalised text.
constexpr std::uint32_t ForeignBit = 0x80000000u;
constexpr std::uint32_t SymbolMask = ~ForeignBit;

// What the case mapping does to every code unit, worked out once: building a matcher then costs
// time in proportion to its entries, not to the size of the code-unit range.
struct CaseTables
{
    // Upper-cased units that an upper-cased normalised text can hold. Derived from the mapping
    // rather than listed, since it takes some units from U+0100 up into ASCII (dotless i gives I,
    // long s gives S), and which ones depends on the Unicode data Qt carries.
    std::vector<bool> possible;
    // Per text unit: ForeignBit when its upper-cased form is not possible, else 0.
    std::vector<std::uint32_t> foreignBits;
    // (unit, upper-cased unit) for every unit that upper-casing changes.
    std::vector<std::pair<char16_t, char16_t>> changed;
    std::vector<bool> unchanged;
};

const CaseTables &Case()
{
    static const CaseTables tables = [] {
        CaseTables t;
        t.possible.assign(UnitCount, false);
        t.unchanged.assign(UnitCount, false);
        for (int u = 0; u < UnitCount; ++u) {
            const char16_t upper = UpperCaseUnit(char16_t(u));
            if (IsKeptByNormalisation(char16_t(u)))
                t.possible[upper] = true;
            if (upper == u)
                t.unchanged[std::size_t(u)] = true;
            else
                t.changed.emplace_back(char16_t(u), upper);
        }
        t.foreignBits.resize(UnitCount);
        for (int u = 0; u < UnitCount; ++u)
            t.foreignBits[std::size_t(u)] = t.possible[UpperCaseUnit(char16_t(u))] ? 0u : ForeignBit;
        return t;
    }();
    return tables;
}

struct Key
{
    std::u16string_view units; // the upper-cased entry, held by the caller
    int index;
    int list;        // 0: an entry; 1: a second form
    bool alsoSecond; // an entry whose second form is the same key
};

} // namespace

struct KeywordMatcher::Tables
{
    // One automaton. States are numbered breadth first, 0 is the root; a state's edges lie
    // together, sorted by symbol, and everything a step reads about a state shares one cache line.
    struct Automaton
    {
        struct State
        {
            int firstEdge;
            int edgeCount;
            int fail;
            int firstEntry; // smallest index ending here or anywhere on the suffix chain
        };
        struct Edge
        {
            std::uint32_t symbol;
            int target;
        };

        std::vector<State> states;
        std::vector<Edge> edges;
        std::vector<int> fromRoot;               // per symbol: the root's transitions, dense
        std::vector<int> secondFirst;            // per state: firstEntry of the second list
        int lowestEntry[2] = {NoEntry, NoEntry}; // per list: smallest index anywhere in here

        template <int List> int FirstEntry(int state) const
        {
            if constexpr (List == 0)
                return states[std::size_t(state)].firstEntry;
            else
                return secondFirst[std::size_t(state)];
        }

        int Child(const State &state, std::uint32_t symbol) const
        {
            const Edge *first = edges.data() + state.firstEdge;
            const Edge *last = first + state.edgeCount;
            if (state.edgeCount > 8) {
                first = std::lower_bound(first, last, symbol,
                                         [](const Edge &e, std::uint32_t s) { return e.symbol < s; });
                return (first != last && first->symbol == symbol) ? first->target : -1;
            }
            for (; first != last; ++first) {
                if (first->symbol >= symbol)
                    return first->symbol == symbol ? first->target : -1;
            }
            return -1;
        }

        int Step(int state, std::uint32_t symbol) const
        {
            while (state != 0) {
                const State &s = states[std::size_t(state)];
                const int next = Child(s, symbol);
                if (next >= 0)
                    return next;
                state = s.fail;
            }
            return fromRoot[symbol];
        }

        void Build(std::vector<Key> &keys, const std::vector<std::uint32_t> &symbolOfUpper,
                   std::size_t symbolCount, bool twoLists);

        // One unit of a walk: moves state on by the unit's code and lowers best to the first entry
        // of the list found; false once nothing lower is left here.
        template <int List> bool Advance(int &state, std::uint32_t code, int &best) const
        {
            const std::uint32_t symbol = code & SymbolMask;
            // A unit that no entry holds sends every state back to the root.
            if (symbol == 0) {
                state = 0;
                return true;
            }
            state = Step(state, symbol);
            const int found = FirstEntry<List>(state);
            if (found < best) {
                best = found;
                if (best <= lowestEntry[List])
                    return false;
            }
            return true;
        }

        // Walks text and lowers best to the first entry of the list found; stops early, answering
        // false, once nothing lower is left here. foreignSeen collects the flag bits of the units
        // walked.
        template <int List>
        bool Run(const char16_t *text, qsizetype length, const std::uint32_t *symbolOfUnit, int &best,
                 std::uint32_t &foreignSeen) const;
    };

    // One text's search through both automata for one list.
    struct Search
    {
        const char16_t *units = nullptr;
        qsizetype length = 0;
        qsizetype next = 0;
        int state = 0;
        int best = NoEntry;
        std::uint32_t foreignSeen = 0;
        bool any = false;     // some entry may occur at all
        bool walking = false; // the walk through the common automaton is under way
        bool sawWholeText = false;

        // Where a walk, run on locals, stopped.
        void Keep(qsizetype at, int walkState, int walkBest, std::uint32_t seen, bool stillWalking)
        {
            next = at;
            state = walkState;
            best = walkBest;
            foreignSeen = seen;
            walking = stillWalking;
        }
    };
    template <int List> Search Begin(const QString &text) const;
    // Walks the rest of the text through the common automaton, if the walk is still under way.
    template <int List> void Continue(Search &search) const;
    template <int List> int Finish(Search &search) const;
    template <int List> int First(const QString &text) const;
    // Both searches side by side until one of them ends or the first one finds an entry (see
    // FirstMatches).
    void WalkBoth(Search &a, Search &b) const;

    int entryCount = 0;
    // Per list: the first entry that can match anything at all.
    int lowestEntry[2] = {NoEntry, NoEntry};
    std::vector<std::uint32_t> symbolOfUnit; // text unit -> symbol of its upper-cased form | foreign bit
    Automaton common;                        // entries that can match normalised texts
    Automaton foreign;                       // entries that can only match texts that were not normalised
};

void KeywordMatcher::Tables::Automaton::Build(std::vector<Key> &keys,
                                              const std::vector<std::uint32_t> &symbolOfUpper,
                                              std::size_t symbolCount, bool twoLists)
{
    // Sorted keys put every state's keys in one run, those ending at the state first, and the
    // lowest index first among equal keys of a list; the trie is then laid out breadth first in
    // one sweep.
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        const int order = a.units.compare(b.units);
        if (order != 0)
            return order < 0;
        return a.list != b.list ? a.list < b.list : a.index < b.index;
    });

    // Per state, the run of keys that share its prefix; the depth is the level of the sweep.
    struct Pending
    {
        std::uint32_t lo, hi;
    };
    std::size_t unitCount = 0;
    for (const Key &key : keys)
        unitCount += key.units.size();
    std::vector<Pending> pending;
    pending.reserve(unitCount + 1);
    states.reserve(unitCount + 1);
    edges.reserve(unitCount);
    pending.push_back({0, std::uint32_t(keys.size())});
    states.push_back({0, 0, 0, NoEntry});
    if (twoLists) {
        secondFirst.reserve(unitCount + 1);
        secondFirst.push_back(NoEntry);
    }
    std::size_t depth = 0;
    std::size_t levelEnd = 1;
    for (std::size_t state = 0; state < pending.size(); ++state) {
        if (state == levelEnd) {
            ++depth;
            levelEnd = pending.size();
        }
        std::size_t i = pending[state].lo;
        const std::size_t hi = pending[state].hi;
        for (; i < hi && keys[i].units.size() == depth; ++i) {
            const Key &key = keys[i];
            int &first = key.list == 0 ? states[state].firstEntry : secondFirst[state];
            first = std::min(first, key.index);
            lowestEntry[key.list] = std::min(lowestEntry[key.list], key.index);
            if (key.alsoSecond) {
                secondFirst[state] = std::min(secondFirst[state], key.index);
                lowestEntry[1] = std::min(lowestEntry[1], key.index);
            }
        }
        states[state].firstEdge = int(edges.size());
        while (i < hi) {
            const char16_t unit = keys[i].units[depth];
            std::size_t j = i + 1;
            while (j < hi && keys[j].units[depth] == unit)
                ++j;
            edges.push_back({symbolOfUpper[unit], int(states.size())});
            pending.push_back({std::uint32_t(i), std::uint32_t(j)});
            states.push_back({0, 0, 0, NoEntry});
            if (twoLists)
                secondFirst.push_back(NoEntry);
            i = j;
        }
        states[state].edgeCount = int(edges.size()) - states[state].firstEdge;
    }

    fromRoot.assign(symbolCount, 0);
    for (int e = 0; e < states[0].edgeCount; ++e)
        fromRoot[edges[std::size_t(e)].symbol] = edges[std::size_t(e)].target;

    // Breadth-first numbering means a state's suffix state, being shallower, is complete by the
    // time the state itself is reached.
    for (std::size_t state = 0; state < states.size(); ++state) {
        const State &s = states[state];
        for (int e = s.firstEdge; e < s.firstEdge + s.edgeCount; ++e) {
            const Edge &edge = edges[std::size_t(e)];
            State &target = states[std::size_t(edge.target)];
            target.fail = state == 0 ? 0 : Step(s.fail, edge.symbol);
            target.firstEntry = std::min(target.firstEntry, states[std::size_t(target.fail)].firstEntry);
            if (twoLists)
                secondFirst[std::size_t(edge.target)] =
                    std::min(secondFirst[std::size_t(edge.target)], secondFirst[std::size_t(target.fail)]);
        }
    }
}

template <int List>
bool KeywordMatcher::Tables::Automaton::Run(const char16_t *text, qsizetype length,
                                            const std::uint32_t *symbolOfUnit, int &best,
                                            std::uint32_t &foreignSeen) const
{
    int state = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const std::uint32_t code = symbolOfUnit[text[i]];
        foreignSeen |= code;
        if (!Advance<List>(state, code, best))
            return false;
    }
    return true;
}

KeywordMatcher::KeywordMatcher()
    : m_tables(std::make_shared<const Tables>())
{}

KeywordMatcher::KeywordMatcher(const QStringList &entries)
    : KeywordMatcher(entries, {})
{}

KeywordMatcher::KeywordMatcher(const QStringList &entries, const QStringList &secondForms,
                               const QStringList &moreSecondForms)
{
    auto tables = std::make_shared<Tables>();
    tables->entryCount = int(entries.size());
    const bool twoLists = !secondForms.isEmpty() || !moreSecondForms.isEmpty();

    const CaseTables &cases = Case();
    std::vector<QString> upperEntries;
    upperEntries.reserve(std::size_t(entries.size() + secondForms.size() + moreSecondForms.size()));
    std::vector<Key> commonKeys;
    std::vector<Key> foreignKeys;
    std::vector<char16_t> alphabet;
    std::vector<std::uint32_t> symbolOfUpper(UnitCount, 0);
    auto addKey = [&](const QString &upper, int index, int list, bool alsoSecond) {
        const Key key{std::u16string_view(reinterpret_cast<const char16_t *>(upper.constData()),
                                          std::size_t(upper.size())),
                      index, list, alsoSecond};
        bool isForeign = false;
        for (char16_t unit : key.units) {
            if (symbolOfUpper[unit] == 0) {
                symbolOfUpper[unit] = 1; // numbered below
                alphabet.push_back(unit);
            }
            isForeign = isForeign || !cases.possible[unit];
        }
        (isForeign ? foreignKeys : commonKeys).push_back(key);
    };
    for (int index = 0; index < int(entries.size()); ++index) {
        const QString &upper = upperEntries.emplace_back(UpperCaseUnits(entries[index]));
        static const QString none;
        const QString &second = index < secondForms.size() ? secondForms[index] : none;
        const bool sameSecond =
            !IsBlankKeyword(second) && second.size() == upper.size()
            && std::equal(second.begin(), second.end(), upper.begin(),
                          [](QChar s, QChar u) { return UpperCaseUnit(s.unicode()) == u.unicode(); });
        // A blank entry shows nothing: it would match any text, or any holding a space.
        if (!IsBlankKeyword(upper))
            addKey(upper, index, 0, sameSecond);
        if (!IsBlankKeyword(second) && !sameSecond)
            addKey(upperEntries.emplace_back(UpperCaseUnits(second)), index, 1, false);
        const QString &more = index < moreSecondForms.size() ? moreSecondForms[index] : none;
        if (!IsBlankKeyword(more) && more != second)
            addKey(upperEntries.emplace_back(UpperCaseUnits(more)), index, 1, false);
    }

    // Symbols follow code-unit order, so the sorted keys give each state's edges already sorted.
    // Symbol 0 stands for every unit that no entry holds.
    std::sort(alphabet.begin(), alphabet.end());
    const std::size_t symbolCount = alphabet.size() + 1;
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        symbolOfUpper[alphabet[i]] = std::uint32_t(i + 1);

    tables->symbolOfUnit = cases.foreignBits;
    for (char16_t unit : alphabet) {
        if (cases.unchanged[unit])
            tables->symbolOfUnit[unit] |= symbolOfUpper[unit];
    }
    for (const auto &[unit, upper] : cases.changed)
        tables->symbolOfUnit[unit] |= symbolOfUpper[upper];

    tables->common.Build(commonKeys, symbolOfUpper, symbolCount, twoLists);
    tables->foreign.Build(foreignKeys, symbolOfUpper, symbolCount, twoLists);
    for (int list = 0; list < 2; ++list)
        tables->lowestEntry[list] =
            std::min(tables->common.lowestEntry[list], tables->foreign.lowestEntry[list]);
    m_tables = std::move(tables);
}

template <int List> KeywordMatcher::Tables::Search KeywordMatcher::Tables::Begin(const QString &text) const
{
    Search search;
    // No entry occurs in the empty text.
    if (text.isEmpty())
        return search;
    search.units = reinterpret_cast<const char16_t *>(text.constData());
    search.length = text.size();
    search.any = lowestEntry[List] != NoEntry;
    search.walking = search.any && search.best > common.lowestEntry[List];
    return search;
}

template <int List> void KeywordMatcher::Tables::Continue(Search &search) const
{
    if (!search.walking)
        return;
    const std::uint32_t *const symbols = symbolOfUnit.data();
    int state = search.state;
    int best = search.best;
    std::uint32_t seen = search.foreignSeen;
    qsizetype next = search.next;
    bool walking = search.walking;
    while (walking && next < search.length) {
        const std::uint32_t code = symbols[search.units[next++]];
        seen |= code;
        walking = common.Advance<List>(state, code, best);
    }
    search.sawWholeText = walking;
    search.Keep(next, state, best, seen, false);
}

template <int List> int KeywordMatcher::Tables::Finish(Search &search) const
{
    Continue<List>(search);
    // A whole text without a foreign unit cannot hold a foreign entry: the usual case, since
    // normalised texts have none.
    const bool foreignPossible = !search.sawWholeText || (search.foreignSeen & ForeignBit) != 0;
    if (search.any && search.best > foreign.lowestEntry[List] && foreignPossible)
        foreign.Run<List>(search.units, search.length, symbolOfUnit.data(), search.best, search.foreignSeen);
    return search.best == NoEntry ? -1 : search.best;
}

template <int List> int KeywordMatcher::Tables::First(const QString &text) const
{
    Search search = Begin<List>(text);
    if (search.walking) {
        search.sawWholeText = common.Run<List>(search.units, search.length, symbolOfUnit.data(), search.best,
                                               search.foreignSeen);
        search.walking = false;
    }
    return Finish<List>(search);
}

int KeywordMatcher::FirstMatch(const QString &normalisedText) const
{
    return m_tables->First<0>(normalisedText);
}

int KeywordMatcher::FirstSecondFormMatch(const QString &text) const
{
    return m_tables->First<1>(text);
}

void KeywordMatcher::Tables::WalkBoth(Search &a, Search &b) const
{
    // Both walks run through the same automaton, so wherever they stand in the same state and read
    // the same symbol they go on to the same state: one step serves both, and only the smallest
    // index of each list is read apart. The second text is mostly the first one with a few units
    // put in, left out or changed (a folded text beside the normalised one), so the walks are kept
    // abreast: a unit that the other text does not have at this point is read by its walk alone.
    // Which units are read together never changes an answer, only how many steps are shared.
    const std::uint32_t *const symbols = symbolOfUnit.data();
    const char16_t *const unitsA = a.units;
    const char16_t *const unitsB = b.units;
    const qsizetype lengthA = a.length;
    const qsizetype lengthB = b.length;
    // Kept in locals: the compiler cannot tell that the searches' fields do not alias.
    qsizetype i = 0, j = 0;
    int stateA = 0, stateB = 0, bestA = a.best, bestB = b.best;
    std::uint32_t seenA = 0, seenB = 0;
    bool walkingA = true, walkingB = true;
    while (i < lengthA && j < lengthB && walkingA && walkingB && bestA == NoEntry) {
        const char16_t unitA = unitsA[i];
        const char16_t unitB = unitsB[j];
        const std::uint32_t codeA = symbols[unitA];
        const std::uint32_t codeB = unitA == unitB ? codeA : symbols[unitB];
        const std::uint32_t symbolA = codeA & SymbolMask;
        const std::uint32_t symbolB = codeB & SymbolMask;
        if (symbolA == symbolB) {
            seenA |= codeA;
            seenB |= codeB;
            ++i;
            ++j;
            if (stateA != stateB) {
                walkingA = common.Advance<0>(stateA, codeA, bestA);
                walkingB = common.Advance<1>(stateB, codeB, bestB);
                continue;
            }
            if (symbolA == 0) {
                stateA = stateB = 0;
                continue;
            }
            const int state = common.Step(stateA, symbolA);
            stateA = stateB = state;
            const int foundA = common.FirstEntry<0>(state);
            if (foundA < bestA) {
                bestA = foundA;
                walkingA = bestA > common.lowestEntry[0];
            }
            const int foundB = common.FirstEntry<1>(state);
            if (foundB < bestB) {
                bestB = foundB;
                walkingB = bestB > common.lowestEntry[1];
            }
            continue;
        }
        // Apart: a unit that no entry holds is read alone (it only sends its walk back to the
        // root), and so are the units of one text up to the unit the other one reads now, where
        // that comes within a few units; otherwise each walk reads its own unit.
        bool stepA = symbolB != 0;
        bool stepB = symbolA != 0;
        if (stepA && stepB) {
            for (qsizetype k = 1; k <= ResyncReach; ++k) {
                if (j + k < lengthB && unitsB[j + k] == unitA) {
                    stepA = false;
                    break;
                }
                if (i + k < lengthA && unitsA[i + k] == unitB) {
                    stepB = false;
                    break;
                }
            }
        }
        if (stepA) {
            seenA |= codeA;
            ++i;
            walkingA = common.Advance<0>(stateA, codeA, bestA);
        }
        if (stepB) {
            seenB |= codeB;
            ++j;
            walkingB = common.Advance<1>(stateB, codeB, bestB);
        }
    }
    a.Keep(i, stateA, bestA, seenA, walkingA);
    b.Keep(j, stateB, bestB, seenB, walkingB);
}

void KeywordMatcher::FirstMatches(const QString &normalisedText, const QString &secondText, int *first,
                                  int *second) const
{
    // Each step of a walk waits on the last one's tables; two walks taken in turn let the
    // processor wait for both at once, and where they share a step it is taken once.
    const Tables &t = *m_tables;
    Tables::Search a = t.Begin<0>(normalisedText);
    Tables::Search b = t.Begin<1>(secondText);
    if (a.walking && b.walking)
        t.WalkBoth(a, b);
    *first = t.Finish<0>(a);
    *second = *first >= 0 ? -1 : t.Finish<1>(b);
}

int KeywordMatcher::Size() const
{
    return m_tables->entryCount;
}

} // namespace sorvane
