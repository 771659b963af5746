#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace sorvane {

// Answers, for one link text, which banned word the literal loop
//   for j in 0..n-1: if KeywordMatches(entries[j], text) return j
// would stop at, without walking the list: one pass over the text, whatever the number of words.
// Built once per change of the list; cheap to copy (shares its tables).
class KeywordMatcher
{
public:
    KeywordMatcher();
    explicit KeywordMatcher(const QStringList &entries);

    // Index of the first entry in list order that matches normalisedText, or -1. A text that was
    // not normalised gets the loop's answer too.
    int FirstMatch(const QString &normalisedText) const;

    int size() const;

private:
    struct Tables;
    std::shared_ptr<const Tables> m_tables;
};

} // namespace sorvane
