// Turning topic events and warnings into stamped history lines, counting repeated warnings, and
// keeping a failed append's reason.
#include "history/HistoryRecorder.h"

#include <QCoreApplication>

#include <algorithm>

namespace sorvane {

namespace {

// Turns topic events and warnings into stamped entries for the history log. EntryFor translates
// the enums into the strings the file uses; Record stamps the entry, closes runs that are over,
// then either counts a repeated warning in its open run or appends a line. The open runs in m_runs
// are shared by Record, the timer's CloseEndedRuns and the destructor, and a run is opened only
// once its first line was written. Every write goes through Append, which also refreshes
// m_problem.
const char *EventOf(TopicEvent::Kind kind)
{
    switch (kind) {
    case TopicEvent::Kind::Sent: return HistoryEvent::Sent;
    case TopicEvent::Kind::Clicked: return HistoryEvent::Clicked;
    case TopicEvent::Kind::Gone: return HistoryEvent::Gone;
    case TopicEvent::Kind::Undeletable: return HistoryEvent::Undeletable;
    case TopicEvent::Kind::Suspect: return HistoryEvent::Suspect;
    case TopicEvent::Kind::Matched: return HistoryEvent::Matched;
    }
    // A kind not listed above is recorded as a warning, so Record would also merge its repeats
    // into a run.
    return HistoryEvent::Warning;
}

const char *ReasonOf(GiveUpReason reason)
{
    switch (reason) {
    case GiveUpReason::NoDeleteLink: return HistoryReason::NoDeleteLink;
    case GiveUpReason::StillListed: return HistoryReason::StillListed;
    case GiveUpReason::LeftForum: return HistoryReason::LeftForum;
    case GiveUpReason::NeverLoaded: return HistoryReason::NeverLoaded;
    case GiveUpReason::Moved: return HistoryReason::Moved;
    case GiveUpReason::RulesChanged: return HistoryReason::RulesChanged;
    }
    return "";
}

const char *RuleOf(MatchRule rule)
{
    switch (rule) {
    case MatchRule::Exact: return HistoryRule::Exact;
    case MatchRule::Disguised: return HistoryRule::Disguised;
    case MatchRule::SoundAlike: return HistoryRule::SoundAlike;
    case MatchRule::Manual: return HistoryRule::Manual;
    }
    return "";
}

// The same warning: every key but the time (and the count, which only a count line has).
bool SameWarning(const HistoryEntry &a, const HistoryEntry &b)
{
    // Record passes stamped entries, so forum is the name at the time of each warning: after a
    // change of forum the same message starts its own run.
    return a.event == b.event && a.message == b.message && a.forum == b.forum && a.address == b.address
           && a.text == b.text && a.keyword == b.keyword;
}

} // namespace

// An empty clock is replaced here so that m_clock can be called unchecked; an empty forum is kept
// as it is, and Record tests for it.
HistoryRecorder::HistoryRecorder(QString path, ForumName forum, Clock clock, qint64 rotateAtBytes)
    : m_log(std::move(path), rotateAtBytes)
    , m_forum(std::move(forum))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    m_runCheck.setInterval(RepeatCheckMs);
    QObject::connect(&m_runCheck, &QTimer::timeout, &m_runCheck, [this] { CloseEndedRuns(); });
}

HistoryRecorder::~HistoryRecorder()
{
    // Closes every run, over or not, because their counts live only in memory.
    for (const Run &run : m_runs)
        Close(run);
    m_log.EndDroppedRun();
}

HistoryEntry HistoryRecorder::EntryFor(const TopicEvent &event)
{
    HistoryEntry entry;
    entry.event = QString::fromLatin1(EventOf(event.kind));
    // Other kinds keep an empty reason, which matters because EventSummary shows a reason in
    // preference to a message.
    if (event.kind == TopicEvent::Kind::Undeletable)
        entry.reason = QString::fromLatin1(ReasonOf(event.reason));
    if (event.kind == TopicEvent::Kind::Sent || event.kind == TopicEvent::Kind::Suspect
        || event.kind == TopicEvent::Kind::Matched)
        entry.rule = QString::fromLatin1(RuleOf(event.rule));
    entry.address = event.address;
    entry.text = event.text;
    entry.keyword = event.keyword;
    return entry;
}

HistoryEntry HistoryRecorder::Record(const HistoryEntry &entry)
{
    HistoryEntry stamped = entry;
    stamped.time = m_clock();
    stamped.forum = m_forum ? m_forum() : QString();
    stamped.count = 1;
    // Must come before the search below: a warning arriving after its run ended would otherwise be
    // counted in the old run, and the old count line would not precede the new first line.
    CloseRunsEndedBy(stamped.time);
    const bool warning = stamped.event == QLatin1String(HistoryEvent::Warning);
    if (warning) {
        const auto run = std::find_if(m_runs.begin(), m_runs.end(),
                                      [&stamped](const Run &r) { return SameWarning(r.first, stamped); });
        if (run != m_runs.end()) {
            run->last = stamped.time;
            // Nothing is written here: the third arrival returns with count 3, while the file
            // still holds only the first line.
            stamped.count = ++run->count;
            return stamped;
        }
    }
    // A warning not written is not counted: the next one tries to write it again.
    if (Append(stamped) && warning) {
        m_runs.push_back({stamped, stamped.time, 1});
        // Only a thread with an event loop has timers; elsewhere the next Record closes runs.
        if (!m_runCheck.isActive() && QCoreApplication::instance())
            m_runCheck.start();
    }
    return stamped;
}

void HistoryRecorder::CloseEndedRuns()
{
    CloseRunsEndedBy(m_clock());
}

// Either limit ends a run, the exact second included. A warning first seen at 10:00:00 and
// repeated every five minutes ends at 11:00:00; one that last came at 10:05:00 ends at 10:15:00.
void HistoryRecorder::CloseRunsEndedBy(const QDateTime &now)
{
    const auto ended = [&now](const Run &run) {
        return now >= run.first.time.addSecs(RepeatWindowSecs) || now >= run.last.addSecs(RepeatQuietSecs);
    };
    for (const Run &run : m_runs) {
        if (ended(run))
            Close(run);
    }
    // Erased only after the loop has written the count lines, with the same test and the same now,
    // so exactly the runs just closed go.
    m_runs.erase(std::remove_if(m_runs.begin(), m_runs.end(), ended), m_runs.end());
    if (m_runs.empty())
        m_runCheck.stop();
}

void HistoryRecorder::Close(const Run &run)
{
    if (run.count <= 1)
        return;
    HistoryEntry line = run.first;
    // For arrivals at 10:00, 10:02 and 10:05 the line carries 10:05 and count 3.
    line.time = run.last;
    line.count = run.count;
    Append(line);
}

// Each call replaces m_problem, count lines included. The result ignores a refused rotation, so
// Record still opens a run for a line that went in.
bool HistoryRecorder::Append(const HistoryEntry &entry)
{
    const bool written = m_log.Append(entry);
    // A rotation refused is a problem of the file like any other, though the line went in.
    m_problem = written ? m_log.RotationError() : m_log.LastError();
    return written;
}

} // namespace sorvane
