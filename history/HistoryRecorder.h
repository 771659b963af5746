#pragma once

// The one way the window writes to the history: each topic event and warning becomes a stamped
// line, and a failed append is remembered until one succeeds.

#include "engine/TopicEvent.h"
#include "history/HistoryLog.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace sorvane {

// Stamps each entry with the time and the forum Start used, appends it to the history, and keeps
// whether the latest append failed and why; the status line is told, and only displays.
class HistoryRecorder
{
public:
    using ForumName = std::function<QString()>;
    using Clock = std::function<QDateTime()>;

    // forum gives the forum name at the time of each line; clock the time (the local clock when
    // left empty).
    HistoryRecorder(QString path, ForumName forum, Clock clock = {},
                    qint64 rotateAtBytes = HistoryLog::DefaultRotateAtBytes);

    // The line for a topic event, without time and forum: its event, the reason of a topic given up
    // on and the rule that caught a sent one.
    static HistoryEntry EntryFor(const TopicEvent &event);

    // Appends the entry, stamped, and returns it as stamped (whether or not it was written).
    HistoryEntry Record(const HistoryEntry &entry);
    HistoryEntry Record(const TopicEvent &event) { return Record(EntryFor(event)); }

    // Whether the latest append failed; Problem says why. Both clear at the next append that works.
    bool Failing() const { return !m_problem.isEmpty(); }
    const QString &Problem() const { return m_problem; }
    const QString &Path() const { return m_log.Path(); }

private:
    HistoryLog m_log;
    ForumName m_forum;
    Clock m_clock;
    QString m_problem;
};

} // namespace sorvane
