// Counts each keyword's week from the history lines (the rotated file first).
#include "history/KeywordStats.h"

#include <QFile>
#include <QHash>
#include <QSet>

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

KeywordStats CountKeywordStats(const std::vector<HistoryEntry> &entries, const QStringList &keywords,
                               const QDateTime &now, int days)
{
    const QDateTime since = now.addDays(-days);
    QHash<QString, QSet<QString>> sent;     // keyword -> addresses
    QHash<QString, QSet<QString>> recorded; // keyword -> addresses
    QSet<QString> gone;                     // addresses
    for (const HistoryEntry &entry : entries) {
        if (!entry.time.isValid() || entry.time < since)
            continue;
        if (entry.event == QLatin1String(HistoryEvent::Sent))
            sent[entry.keyword].insert(entry.address);
        else if (entry.event == QLatin1String(HistoryEvent::Suspect)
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
            for (const QString &address : *topics)
                stat.gone += gone.contains(address) ? 1 : 0;
        }
        stat.recorded = int(recorded.value(keyword).size());
        if (stat.sent == 0 && stat.recorded == 0 && !idleSeen.contains(keyword)) {
            idleSeen.insert(keyword);
            stats.idle.append(keyword);
        }
        stats.keywords.push_back(std::move(stat));
    }
    return stats;
}

std::vector<HistoryEntry> ReadKeywordHistory(const QString &path, const QDateTime &since)
{
    std::vector<HistoryEntry> entries;
    for (const QString &file : {RotatedHistoryPath(path), path}) {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = input.readAll();
        const std::string_view all(bytes.constData(), std::size_t(bytes.size()));
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string_view::npos)
                end = all.size();
            const std::string_view line = all.substr(start, end - start);
            start = end + 1;
            if (!MayCount(line))
                continue;
            std::optional<HistoryEntry> entry =
                ParseHistoryLine(QByteArrayView(line.data(), qsizetype(line.size())));
            if (entry && Counted(entry->event) && entry->time >= since)
                entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

} // namespace sorvane
