#pragma once

// What each keyword did over the last week of the history: topics sent, of those the ones the
// moderator sent by hand, of those gone, recorded, and the keywords that caught nothing. Counting only:
// KeywordHistory.h reads the history for it.

#include "history/HistoryLog.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace sorvane {

// What one keyword of the list did over the last days of the history.
struct KeywordStat
{
    QString keyword;
    int sent = 0;     // topics sent to the deleting browser for it (each topic once), by the tool or by hand
    int gone = 0;     // of the sent, the topics that then left the forum
    int recorded = 0; // topics recorded for it: suspect, or matched while only watching (sent later or not)
    // Of the sent, the topics the moderator sent from the review queue (rule manual), each once:
    // counted in sent as well, so that sent minus manual is what the rules sent on their own.
    int manual = 0;
    // Topics only the sound-alike comparison caught for it, sent or recorded, each once: counted in
    // sent or recorded as well.
    int soundAlike = 0;

    bool operator==(const KeywordStat &other) const
    {
        return keyword == other.keyword && sent == other.sent && gone == other.gone
               && recorded == other.recorded && manual == other.manual && soundAlike == other.soundAlike;
    }
};

struct KeywordStats
{
    std::vector<KeywordStat> keywords; // one per entry of the list, in list order
    QStringList idle;                  // the list's keywords that caught nothing at all, once each
    QStringList notices;               // what of the history could not be read (ReadKeywordStats)
};

inline constexpr int KeywordStatsDays = 7;

// Counts over the entries whose time lies within days before now (lines from the future, as after
// a clock change, count too). Keywords are compared as the list holds them.
KeywordStats CountKeywordStats(const std::vector<HistoryEntry> &entries, const QStringList &keywords,
                               const QDateTime &now, int days = KeywordStatsDays);

} // namespace sorvane
