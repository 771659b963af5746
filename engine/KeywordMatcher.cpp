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
// FirstMatch agrees with the literal loop for every text, normalised or not. Entries holding a
// unit that no upper-cased normalised text can contain (a space, punctuation, Latin-1 letters...)
// live in a second automaton that only runs when the text itself holds such a unit, so for the
// link texts the watcher passes they cost nothing.

namespace sorvane {

namespace {

constexpr int kNoEntry = INT_MAX;
constexpr int kUnitCount = 0x10000;

// Set in a unit's symbol when its upper-cased form never occurs in an upper-cased normalised text.
constexpr std::uint32_t kForeignBit = 0x80000000u;
constexpr std::uint32_t kSymbolMask = ~kForeignBit;

// What the case mapping does to every code unit, worked out once: building a matcher then costs
// time in proportion to its entries, not to the size of the code-unit range.
struct CaseTables
{
    // Upper-cased units that an upper-cased normalised text can hold. Derived from the mapping
    // rather than listed, since it takes some units from U+0100 up into ASCII (dotless i gives I,
    // long s gives S), and which ones depends on the Unicode data Qt carries.
    std::vector<bool> possible;
    // Per text unit: kForeignBit when its upper-cased form is not possible, else 0.
    std::vector<std::uint32_t> foreignBits;
    // (unit, upper-cased unit) for every unit that upper-casing changes.
    std::vector<std::pair<char16_t, char16_t>> changed;
    std::vector<bool> unchanged;
};

const CaseTables &Case()
{
    static const CaseTables tables = [] {
        CaseTables t;
        t.possible.assign(kUnitCount, false);
        t.unchanged.assign(kUnitCount, false);
        for (int u = 0; u < kUnitCount; ++u) {
            const char16_t upper = UpperCaseUnit(char16_t(u));
            if (IsKeptByNormalisation(char16_t(u)))
                t.possible[upper] = true;
            if (upper == u)
                t.unchanged[std::size_t(u)] = true;
            else
                t.changed.emplace_back(char16_t(u), upper);
        }
        t.foreignBits.resize(kUnitCount);
        for (int u = 0; u < kUnitCount; ++u)
            t.foreignBits[std::size_t(u)] = t.possible[UpperCaseUnit(char16_t(u))] ? 0u : kForeignBit;
        return t;
    }();
    return tables;
}

struct Key
{
    std::u16string_view units; // the upper-cased entry, held by the caller
    int index;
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
        std::vector<int> fromRoot;  // per symbol: the root's transitions, dense
        int lowestEntry = kNoEntry; // smallest index anywhere in this automaton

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
                   std::size_t symbolCount);

        // Walks text and lowers best to the first entry found; stops early, answering false, once
        // nothing lower is left here. foreignSeen collects the flag bits of the units walked.
        bool Run(const char16_t *text, qsizetype length, const std::uint32_t *symbolOfUnit, int &best,
                 std::uint32_t &foreignSeen) const;
    };

    int entryCount = 0;
    int emptyEntry = kNoEntry;               // the first empty entry, which matches every non-empty text
    int lowestEntry = kNoEntry;              // the first entry that can match anything at all
    std::vector<std::uint32_t> symbolOfUnit; // text unit -> symbol of its upper-cased form | foreign bit
    Automaton common;                        // entries that can match normalised texts
    Automaton foreign;                       // entries that can only match texts that were not normalised
};

void KeywordMatcher::Tables::Automaton::Build(std::vector<Key> &keys,
                                              const std::vector<std::uint32_t> &symbolOfUpper,
                                              std::size_t symbolCount)
{
    // Sorted keys put every state's keys in one run, those ending at the state first, and the
    // lowest index first among equal keys; the trie is then laid out breadth first in one sweep.
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        const int order = a.units.compare(b.units);
        return order != 0 ? order < 0 : a.index < b.index;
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
    states.push_back({0, 0, 0, kNoEntry});
    std::size_t depth = 0;
    std::size_t levelEnd = 1;
    for (std::size_t state = 0; state < pending.size(); ++state) {
        if (state == levelEnd) {
            ++depth;
            levelEnd = pending.size();
        }
        std::size_t i = pending[state].lo;
        const std::size_t hi = pending[state].hi;
        if (i < hi && keys[i].units.size() == depth) {
            states[state].firstEntry = keys[i].index;
            lowestEntry = std::min(lowestEntry, keys[i].index);
        }
        while (i < hi && keys[i].units.size() == depth)
            ++i;
        states[state].firstEdge = int(edges.size());
        while (i < hi) {
            const char16_t unit = keys[i].units[depth];
            std::size_t j = i + 1;
            while (j < hi && keys[j].units[depth] == unit)
                ++j;
            edges.push_back({symbolOfUpper[unit], int(states.size())});
            pending.push_back({std::uint32_t(i), std::uint32_t(j)});
            states.push_back({0, 0, 0, kNoEntry});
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
        }
    }
}

bool KeywordMatcher::Tables::Automaton::Run(const char16_t *text, qsizetype length,
                                            const std::uint32_t *symbolOfUnit, int &best,
                                            std::uint32_t &foreignSeen) const
{
    int state = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const std::uint32_t code = symbolOfUnit[text[i]];
        foreignSeen |= code;
        const std::uint32_t symbol = code & kSymbolMask;
        // A unit that no entry holds sends every state back to the root.
        if (symbol == 0) {
            state = 0;
            continue;
        }
        state = Step(state, symbol);
        const int found = states[std::size_t(state)].firstEntry;
        if (found < best) {
            best = found;
            if (best <= lowestEntry)
                return false;
        }
    }
    return true;
}

KeywordMatcher::KeywordMatcher()
    : m_tables(std::make_shared<const Tables>())
{}

KeywordMatcher::KeywordMatcher(const QStringList &entries)
{
    auto tables = std::make_shared<Tables>();
    tables->entryCount = int(entries.size());

    const CaseTables &cases = Case();
    std::vector<QString> upperEntries;
    upperEntries.reserve(std::size_t(entries.size()));
    std::vector<Key> commonKeys;
    std::vector<Key> foreignKeys;
    std::vector<char16_t> alphabet;
    std::vector<std::uint32_t> symbolOfUpper(kUnitCount, 0);
    for (int index = 0; index < int(entries.size()); ++index) {
        const QString &upper = upperEntries.emplace_back(UpperCaseUnits(entries[index]));
        if (upper.isEmpty()) {
            tables->emptyEntry = std::min(tables->emptyEntry, index);
            continue;
        }
        const Key key{std::u16string_view(reinterpret_cast<const char16_t *>(upper.constData()),
                                          std::size_t(upper.size())),
                      index};
        bool isForeign = false;
        for (char16_t unit : key.units) {
            if (symbolOfUpper[unit] == 0) {
                symbolOfUpper[unit] = 1; // numbered below
                alphabet.push_back(unit);
            }
            isForeign = isForeign || !cases.possible[unit];
        }
        (isForeign ? foreignKeys : commonKeys).push_back(key);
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

    tables->common.Build(commonKeys, symbolOfUpper, symbolCount);
    tables->foreign.Build(foreignKeys, symbolOfUpper, symbolCount);
    tables->lowestEntry =
        std::min({tables->emptyEntry, tables->common.lowestEntry, tables->foreign.lowestEntry});
    m_tables = std::move(tables);
}

int KeywordMatcher::FirstMatch(const QString &normalisedText) const
{
    const Tables &t = *m_tables;
    // No entry, not even the empty one, occurs in the empty text.
    if (normalisedText.isEmpty())
        return -1;

    int best = t.emptyEntry;
    if (best > t.lowestEntry) {
        const auto *text = reinterpret_cast<const char16_t *>(normalisedText.constData());
        std::uint32_t foreignSeen = 0;
        bool sawWholeText = false;
        if (best > t.common.lowestEntry)
            sawWholeText =
                t.common.Run(text, normalisedText.size(), t.symbolOfUnit.data(), best, foreignSeen);
        // A whole text without a foreign unit cannot hold a foreign entry: the usual case, since
        // normalised texts have none.
        const bool foreignPossible = !sawWholeText || (foreignSeen & kForeignBit) != 0;
        if (best > t.foreign.lowestEntry && foreignPossible)
            t.foreign.Run(text, normalisedText.size(), t.symbolOfUnit.data(), best, foreignSeen);
    }
    return best == kNoEntry ? -1 : best;
}

int KeywordMatcher::size() const
{
    return m_tables->entryCount;
}

} // namespace sorvane
