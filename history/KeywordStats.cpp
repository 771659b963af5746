// Counts each keyword's week from the history's topic events.
#include "history/KeywordStats.h"

#include <QHash>
#include <QSet>

namespace sorvane {

// Counts in two passes: the entries are first gathered into sets of topic addresses per keyword,
// then each keyword of the list takes its figures from the sizes of its sets. The sets make a
// topic with several lines count once. Notices stay empty here; ReadKeywordStats fills them in.
KeywordStats CountKeywordStats(const std::vector<HistoryEntry> &entries, const QStringList &keywords,
                               const QDateTime &now, int days)
{
    const QDateTime since = now.addDays(-days);
    QHash<QString, QSet<QString>> sent;     // keyword -> addresses
    QHash<QString, QSet<QString>> manual;   // keyword -> addresses the moderator sent
    QHash<QString, QSet<QString>> recorded; // keyword -> addresses
    QHash<QString, QSet<QString>> sound;    // keyword -> addresses caught by sound
    QSet<QString> gone;                     // addresses
    for (const HistoryEntry &entry : entries) {
        // The limit itself counts: with 7 days and now at noon on the 10th, an entry from noon on
        // the 3rd is kept.
        if (!entry.time.isValid() || entry.time < since)
            continue;
        // Kept apart from the chain below so that a topic caught by sound is also counted as sent
        // or recorded.
        if (entry.rule == QLatin1String(HistoryRule::SoundAlike))
            sound[entry.keyword].insert(entry.address);
        if (entry.event == QLatin1String(HistoryEvent::Sent)) {
            sent[entry.keyword].insert(entry.address);
            if (entry.rule == QLatin1String(HistoryRule::Manual))
                manual[entry.keyword].insert(entry.address);
        } else if (entry.event == QLatin1String(HistoryEvent::Suspect)
                   || entry.event == QLatin1String(HistoryEvent::Matched))
            recorded[entry.keyword].insert(entry.address);
        else if (entry.event == QLatin1String(HistoryEvent::Gone))
            gone.insert(entry.address);
    }

    KeywordStats stats;
    stats.keywords.reserve(std::size_t(keywords.size()));
    QSet<QString> idleSeen;
    for (const QString &keyword : keywords) {
        KeywordStat stat;
        stat.keyword = keyword;
        const auto topics = sent.constFind(keyword);
        if (topics != sent.cend()) {
            stat.sent = int(topics->size());
            // Gone lines are matched by address alone, whatever their keyword: with A, B and C
            // sent and B and D gone, this gives 1.
            for (const QString &address : *topics)
                stat.gone += gone.contains(address) ? 1 : 0;
        }
        stat.manual = int(manual.value(keyword).size());
        stat.recorded = int(recorded.value(keyword).size());
        stat.soundAlike = int(sound.value(keyword).size());
        // A keyword listed twice gets two stats but only one idle entry.
        if (stat.sent == 0 && stat.recorded == 0 && !idleSeen.contains(keyword)) {
            idleSeen.insert(keyword);
            stats.idle.append(keyword);
        }
        stats.keywords.push_back(std::move(stat));
    }
    return stats;
}

} // namespace sorvane
