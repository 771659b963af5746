#pragma once

// What the tool did over time, for the history window's chart: topics sent, gone and queued per
// hour of the last day or per day of the last week.

#include "history/TopicHistory.h"

#include <QDateTime>

#include <cstdint>
#include <vector>

namespace sorvane {

enum class ActivitySpan : std::uint8_t {
    Hours, // the last 24 hours, an hour each
    Days,  // the last 7 days, a day each
};

inline constexpr int ActivityHours = 24;
inline constexpr int ActivityDays = 7;

// One bar group of the chart: [start, end) in the time zone of the `now` it was counted at.
struct ActivityBucket
{
    QDateTime start;
    QDateTime end;
    int sent = 0;   // distinct topics with a sent line in it
    int gone = 0;   // distinct topics with a gone line in it
    int queued = 0; // topics first recorded (suspect or matched) in it

    bool operator==(const ActivityBucket &other) const
    {
        return start == other.start && end == other.end && sent == other.sent && gone == other.gone
               && queued == other.queued;
    }
};

// The buckets of span, oldest first, the last one holding now: hours start on the hour, days at
// midnight, both in now's time zone (local time for QDateTime::currentDateTime()). A line outside
// them all (older, or later than the current hour or day) is left out.
std::vector<ActivityBucket> ActivityBuckets(const QDateTime &now, ActivitySpan span);

// The buckets of span counted from the history's stamps.
std::vector<ActivityBucket> CountTopicActivity(const std::vector<TopicStamp> &stamps, const QDateTime &now,
                                               ActivitySpan span);
inline std::vector<ActivityBucket> CountTopicActivity(const TopicHistory &history, const QDateTime &now,
                                                      ActivitySpan span)
{
    return CountTopicActivity(history.Stamps(), now, span);
}

} // namespace sorvane
