#pragma once

// One pass over a link text finds the first banned word of the list that it holds, whatever the
// number of words: the list's own rules and, beside them, the words' folded forms.

#include <QString>
#include <QStringList>

#include <memory>

namespace sorvane {

// Answers, for one link text, which banned word the literal loop
//   for j in 0..n-1: if KeywordMatches(entries[j], text) return j
// would stop at, without walking the list: one pass over the text, whatever the number of words.
// A blank entry (IsBlankKeyword) matches nothing, as in KeywordMatches.
// Built once per change of the list; cheap to copy (shares its tables).
//
// Each entry may have a second form (its folded spelling) in the same automaton: second forms
// mostly spell the same upper-cased keys as their entries and then share them, so both together
// take little more time and memory than the entries alone, and a text tested against the second
// forms right after another text against the entries finds the tables still in the cache.
class KeywordMatcher
{
public:
    KeywordMatcher();
    explicit KeywordMatcher(const QStringList &entries);
    // secondForms[j] is the second form of entries[j]; a blank or missing one matches nothing.
    // moreSecondForms[j], where there is one, is another second form of entries[j]: a text holding
    // either is matched by the entry's second forms.
    KeywordMatcher(const QStringList &entries, const QStringList &secondForms,
                   const QStringList &moreSecondForms = {});

    // Index of the first entry in list order that matches normalisedText, or -1. A text that was
    // not normalised gets the loop's answer too.
    int FirstMatch(const QString &normalisedText) const;
    // Index of the first entry in list order whose second form matches text, or -1.
    int FirstSecondFormMatch(const QString &text) const;
    // Both at once: *first = FirstMatch(normalisedText), and where that is -1,
    // *second = FirstSecondFormMatch(secondText); otherwise *second is -1, the second text given up
    // as soon as an entry turned up in the first (the rules ask the second forms only then).
    void FirstMatches(const QString &normalisedText, const QString &secondText, int *first,
                      int *second) const;

    int Size() const;

private:
    struct Tables;
    std::shared_ptr<const Tables> m_tables;
};

} // namespace sorvane
