#pragma once

// Reading the keywords' week from the history: every file of it, through HistoryReader (regular
// files only, never waiting on a FIFO), for the rules window's figures.

#include "history/HistoryLog.h"
#include "history/KeywordStats.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace sorvane {

// The topic events a count needs (sent, gone, suspect, matched) since a time, from the oldest rotated
// file to path. Lines that are not ours are skipped, and so are rotated files with nothing since
// then; what could not be read (a rotated file missing or unreadable, a path that is no regular
// file) is added to notices, and only means less is counted.
std::vector<HistoryEntry> ReadKeywordHistory(const QString &path, const QDateTime &since,
                                             QStringList *notices = nullptr);

// The figures of the last KeywordStatsDays for the list's keywords: the history at historyPath read
// and counted, with its notices. An empty path counts nothing.
KeywordStats ReadKeywordStats(const QString &historyPath, const QStringList &keywords, const QDateTime &now);

} // namespace sorvane
