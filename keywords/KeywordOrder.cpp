// The banned-word list's order: Chinese collation, ties broken by code units.
#include "keywords/KeywordOrder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace sorvane {

namespace {
const QCollator &Collator()
{
    // Set up on the first call and then shared by later comparisons, so a sort does not build a
    // collator for each pair.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseSensitive);
        // Digits compare one by one, so "10" sorts before "9".
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}
} // namespace

bool KeywordLess(const QString &a, const QString &b)
{
    const int order = Collator().compare(a, b);
    if (order != 0)
        return order < 0;
    return a < b;
}

int SortedInsertIndex(const QStringList &sortedEntries, const QString &entry)
{
    // The binary search needs sortedEntries already in KeywordLess order; an equal entry goes
    // after those present.
    const auto at = std::upper_bound(sortedEntries.begin(), sortedEntries.end(), entry, KeywordLess);
    return int(at - sortedEntries.begin());
}

void SortKeywords(QStringList &entries)
{
    std::stable_sort(entries.begin(), entries.end(), KeywordLess);
}

} // namespace sorvane
