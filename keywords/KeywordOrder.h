#pragma once

// The sorted order of the banned-word list (List1).

#include <QString>
#include <QStringList>

namespace sorvane {

// The order of the banned-word list: Chinese collation (pinyin for Han characters, as a Chinese
// reader expects), with ties the collation leaves (case, width, ignorable marks) broken by code
// units, so the order never depends on the order words were added in.
bool KeywordLess(const QString &a, const QString &b);

// Where a new entry goes: after every entry that does not sort after it.
int SortedInsertIndex(const QStringList &sortedEntries, const QString &entry);

void SortKeywords(QStringList &entries);

} // namespace sorvane
