#pragma once

// The one way the window writes to the history: each topic event and warning becomes a stamped
// line, a warning that repeats is written once with its count, and a failed append is remembered
// until one succeeds.

#include "engine/TopicEvent.h"
#include "history/HistoryLog.h"

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

namespace sorvane {

// Stamps each entry with the time and the forum Start used, appends it to the history, and keeps
// whether the latest append failed and why; the status line is told, and only displays.
//
// Repeated warnings: a warning that comes again (same message, forum and page, that is every key but
// the time) within RepeatWindowSecs of its first line is counted instead of written. The run ends an
// hour after that first line, after RepeatQuietSecs without the warning, or when the recorder goes;
// then, if it came more than once, one more line is written: the warning as first written, with the
// time it last came and "count", how many times it came in the run (the first included). The warning
// coming after that starts a run of its own. Topic events are always written, each one.
class HistoryRecorder
{
public:
    using ForumName = std::function<QString()>;
    using Clock = std::function<QDateTime()>;

    static constexpr int RepeatWindowSecs = 3600;
    static constexpr int RepeatQuietSecs = 600;
    // How often an open run is looked at, while one is open (never otherwise).
    static constexpr int RepeatCheckMs = 60'000;

    // forum gives the forum name at the time of each line; clock the time (the local clock when
    // left empty).
    HistoryRecorder(QString path, ForumName forum, Clock clock = {},
                    qint64 rotateAtBytes = HistoryLog::DefaultRotateAtBytes);
    // Writes the count line of each run still open.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder &) = delete;
    HistoryRecorder &operator=(const HistoryRecorder &) = delete;

    // The line for a topic event, without time and forum: its event, the reason of a topic given up
    // on and the rule that caught a sent, suspect or matched one (manual: the moderator sent it).
    static HistoryEntry EntryFor(const TopicEvent &event);

    // Appends the entry, stamped, and returns it as stamped (whether or not it was written; a
    // repeated warning comes back with its count so far).
    HistoryEntry Record(const HistoryEntry &entry);
    HistoryEntry Record(const TopicEvent &event) { return Record(EntryFor(event)); }
    // Ends the runs of repeated warnings that are over by the clock, writing their count lines.
    // Record calls it, and a timer while a run is open.
    void CloseEndedRuns();
    // How many runs of repeated warnings are open.
    int OpenRuns() const { return int(m_runs.size()); }

    // Whether the latest append failed or could not rotate the full file (the line written all the
    // same); Problem says why. Both clear at the next append that works and rotates when due.
    bool Failing() const { return !m_problem.isEmpty(); }
    const QString &Problem() const { return m_problem; }
    const QString &Path() const { return m_log.Path(); }

private:
    struct Run
    {
        HistoryEntry first; // as written
        QDateTime last;     // when it last came
        int count;          // how many times it came, the first included
    };

    // Whether the line was written.
    bool Append(const HistoryEntry &entry);
    // Writes the run's count line when it came more than once.
    void Close(const Run &run);
    void CloseRunsEndedBy(const QDateTime &now);

    HistoryLog m_log;
    ForumName m_forum;
    Clock m_clock;
    QString m_problem;
    std::vector<Run> m_runs;
    QTimer m_runCheck;
};

} // namespace sorvane
