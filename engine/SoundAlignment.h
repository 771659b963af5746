#pragma once

// One keyword aligned unit by unit with a folded text around a character kept as itself, under the
// guard that spares innocent look-alikes.

#include "engine/SoundUnits.h"

#include <array>
#include <vector>

namespace sorvane::sound {

class Alignment
{
public:
    // keyword unit anchorUnit (a Chinese character) stands as itself at text unit anchorText.
    Alignment(const Keyword &keyword, const QString &text, const std::vector<Unit> &units, int anchorUnit,
              int anchorText);

    // A change: text units [0], [1) stand for keyword units [2], [3).
    using Change = std::array<int, 4>;

    // Whether the whole keyword is covered with the guard kept; with withChanges, Changes() then
    // says what stood for what.
    bool Run(bool withChanges);

    // The text units matched, [First(), Last()], once Run() found them.
    int First() const { return m_first; }
    int Last() const { return m_last; }
    // The changes of the alignment found, in text order.
    std::vector<Change> Changes() const;

private:
    enum class Cover { No, Same, Changed, Replaced };

    int Size() const { return int(m_keyword.units.size()); }
    bool TooManyReplaced() const { return 2 * m_replaced >= Size(); }
    void Push(int t0, int t1, int k0, int k1);
    void Pop();
    // Whether text unit t can stand for keyword units [k0, k1); a change if so and not literal.
    Cover Covers(int t, int k0, int k1) const;
    // Keyword units [0, k] against text units up to t, right to left.
    bool Left(int k, int t);
    // Keyword units [k, end) against text units from t, left to right.
    bool Right(int k, int t);
    template <typename Next> bool Step(int t, int k0, int k1, Next next);

    const Keyword &m_keyword;
    const QString &m_text;
    const std::vector<Unit> &m_units;
    int m_anchorUnit;
    int m_anchorText;
    int m_replaced = 0; // Chinese characters replaced by other Chinese characters
    int m_changed = 0;  // units not as in the keyword
    int m_first = 0;
    int m_last = 0;
    bool m_withChanges = false;
    std::vector<Change> m_trail; // the changes so far, when asked for
    std::vector<Change> m_found; // the trail of the alignment found
};

} // namespace sorvane::sound
