// Turning topic events and warnings into stamped history lines, and keeping a failed append's
// reason.
#include "history/HistoryRecorder.h"

namespace sorvane {

namespace {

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

} // namespace

HistoryRecorder::HistoryRecorder(QString path, ForumName forum, Clock clock, qint64 rotateAtBytes)
    : m_log(std::move(path), rotateAtBytes)
    , m_forum(std::move(forum))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{}

HistoryEntry HistoryRecorder::EntryFor(const TopicEvent &event)
{
    HistoryEntry entry;
    entry.event = QString::fromLatin1(EventOf(event.kind));
    if (event.kind == TopicEvent::Kind::Undeletable)
        entry.reason = QString::fromLatin1(ReasonOf(event.reason));
    if (event.kind == TopicEvent::Kind::Sent)
        entry.rule =
            QString::fromLatin1(event.rule == MatchRule::Exact ? HistoryRule::Exact : HistoryRule::Disguised);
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
    if (m_log.Append(stamped))
        m_problem.clear();
    else
        m_problem = m_log.LastError();
    return stamped;
}

} // namespace sorvane
