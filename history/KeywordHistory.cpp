// Reads the topic events of the keywords' week from every file of the history.
#include "history/KeywordHistory.h"
#include "history/HistoryReader.h"

#include <string_view>

namespace sorvane {

namespace {

bool Counted(const QString &event)
{
    return event == QLatin1String(HistoryEvent::Sent) || event == QLatin1String(HistoryEvent::Gone)
           || event == QLatin1String(HistoryEvent::Suspect) || event == QLatin1String(HistoryEvent::Matched);
}

// Whether a line may hold one of the counted events, judged on its bytes: most lines of a long
// history are then never parsed.
bool MayCount(std::string_view line)
{
    for (std::string_view event : {"\"sent\"", "\"gone\"", "\"suspect\"", "\"matched\""}) {
        if (line.find(event) != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace

std::vector<HistoryEntry> ReadKeywordHistory(const QString &path, const QDateTime &since,
                                             QStringList *notices)
{
    HistoryReader reader(path);
    reader.SetSince(since);
    reader.Reload();
    if (notices) {
        *notices << reader.Notices();
        if (!reader.Problem().isEmpty())
            *notices << reader.Problem();
    }
    std::vector<HistoryEntry> entries;
    reader.ForEachLine(0, [&entries, &since](qsizetype, QByteArrayView line) {
        if (!MayCount(std::string_view(line.data(), std::size_t(line.size()))))
            return;
        std::optional<HistoryEntry> entry = ParseHistoryLine(line);
        if (entry && Counted(entry->event) && entry->time >= since)
            entries.push_back(std::move(*entry));
    });
    return entries;
}

KeywordStats ReadKeywordStats(const QString &historyPath, const QStringList &keywords, const QDateTime &now)
{
    QStringList notices;
    const std::vector<HistoryEntry> entries =
        historyPath.isEmpty() ? std::vector<HistoryEntry>()
                              : ReadKeywordHistory(historyPath, now.addDays(-KeywordStatsDays), &notices);
    KeywordStats stats = CountKeywordStats(entries, keywords, now);
    stats.notices = notices;
    return stats;
}

} // namespace sorvane
