// Counting the history's stamps into hours or days.
#include "history/TopicActivity.h"

#include <QTimeZone>

#include <algorithm>
#include <unordered_set>

namespace sorvane {

namespace {

// Midnight of date in the zone now is given in; a day that starts later (a clock change at
// midnight) starts when it does.
QDateTime StartOfDay(const QDate &date, const QDateTime &now)
{
    switch (now.timeSpec()) {
    case Qt::TimeZone: return date.startOfDay(now.timeZone());
    case Qt::OffsetFromUTC: return date.startOfDay(Qt::OffsetFromUTC, now.offsetFromUtc());
    case Qt::UTC: return date.startOfDay(Qt::UTC);
    case Qt::LocalTime: break;
    }
    return date.startOfDay(Qt::LocalTime);
}

} // namespace

std::vector<ActivityBucket> ActivityBuckets(const QDateTime &now, ActivitySpan span)
{
    std::vector<ActivityBucket> buckets;
    if (span == ActivitySpan::Hours) {
        QDateTime hour = now;
        hour.setTime(QTime(now.time().hour(), 0));
        // Hours are counted on the epoch's clock, so a clock change still gives 24 one-hour bars.
        for (int back = ActivityHours - 1; back >= 0; --back) {
            const QDateTime start = hour.addSecs(-qint64(back) * 3600);
            buckets.push_back({start, start.addSecs(3600)});
        }
    } else {
        const QDate today = now.date();
        for (int back = ActivityDays - 1; back >= 0; --back)
            buckets.push_back(
                {StartOfDay(today.addDays(-back), now), StartOfDay(today.addDays(1 - back), now)});
    }
    return buckets;
}

std::vector<ActivityBucket> CountTopicActivity(const std::vector<TopicStamp> &stamps, const QDateTime &now,
                                               ActivitySpan span)
{
    std::vector<ActivityBucket> buckets = ActivityBuckets(now, span);
    std::vector<qint64> starts;
    starts.reserve(buckets.size());
    for (const ActivityBucket &bucket : buckets)
        starts.push_back(bucket.start.toMSecsSinceEpoch());
    const qint64 end = buckets.back().end.toMSecsSinceEpoch();

    // A topic counts once per bucket and kind however many lines it has there: a topic sent twice
    // in an hour is one topic sent.
    std::vector<std::unordered_set<int>> seen(buckets.size() * 3);
    for (const TopicStamp &stamp : stamps) {
        if (stamp.msecs < starts.front() || stamp.msecs >= end)
            continue;
        const auto at = std::upper_bound(starts.begin(), starts.end(), stamp.msecs) - starts.begin() - 1;
        const std::size_t kind = std::size_t(stamp.kind);
        if (!seen[std::size_t(at) * 3 + kind].insert(stamp.topic).second)
            continue;
        ActivityBucket &bucket = buckets[std::size_t(at)];
        switch (stamp.kind) {
        case TopicStamp::Kind::Sent: ++bucket.sent; break;
        case TopicStamp::Kind::Gone: ++bucket.gone; break;
        case TopicStamp::Kind::FirstRecorded: ++bucket.queued; break;
        }
    }
    return buckets;
}

} // namespace sorvane
