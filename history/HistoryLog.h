#pragma once

// history.jsonl: where it is, its line format (one JSON object per event), and HistoryLog, which
// appends lines and rotates the full file into the rotated files before it.

#include "files/SafeFile.h"

#include "history/HistoryFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace sorvane {

// What the tool did, one JSON line per event in history.jsonl. Each set of names the file uses
// is a struct of constants, read as HistoryEvent::Sent and so on.
struct HistoryEvent
{
    static constexpr char Sent[] = "sent";                           // topic sent to the deleting browser
    static constexpr char Clicked[] = "clicked";                     // its delete link clicked
    static constexpr char Gone[] = "gone";                           // no longer on the forum page
    static constexpr char Undeletable[] = "undeletable";             // given up; carries a reason
    static constexpr char Warning[] = "warning";                     // carries a message; topic keys optional
    static constexpr char KeywordsNotSaved[] = "keywords-not-saved"; // message: why
    static constexpr char Suspect[] = "suspect";     // only the disguised or sound-alike comparison caught it
    static constexpr char Matched[] = "matched";     // caught while only watching
    static constexpr char Dismissed[] = "dismissed"; // the moderator said a recorded topic is not spam
    static constexpr char Restored[] = "restored";   // the moderator took a dismissal back: it waits again
};

// Why a topic was given up (the "reason" key of an undeletable line).
struct HistoryReason
{
    static constexpr char NoDeleteLink[] = "no-delete-link";
    static constexpr char StillListed[] = "still-listed";
    static constexpr char LeftForum[] = "left-forum";
    static constexpr char NeverLoaded[] = "never-loaded";
    static constexpr char Moved[] = "moved";
    static constexpr char RulesChanged[] = "rules-changed";
};

// Which comparison caught a topic (the "rule" key of a sent, suspect or matched line), or that the
// moderator sent it (sent only).
struct HistoryRule
{
    static constexpr char Exact[] = "exact";
    static constexpr char Disguised[] = "disguised";
    static constexpr char SoundAlike[] = "soundalike";
    static constexpr char Manual[] = "manual";
};

struct HistoryEntry
{
    QDateTime time;  // written as local time with its UTC offset
    QString event;   // one of HistoryEvent
    QString forum;   // the forum name Start used
    QString address; // the topic's address
    QString text;    // the link text as shown
    QString keyword; // the list entry that matched, as it stands in the list
    QString reason;  // undeletable only
    QString rule;    // sent, suspect and matched: HistoryRule. Read from older lines without it:
                     // disguised for suspect, empty for sent and matched
    QString message; // warning and keywords-not-saved only
    int count = 1;   // a warning's count line: how many times it came in its run, the first included

    bool operator==(const HistoryEntry &other) const;
    bool operator!=(const HistoryEntry &other) const { return !(*this == other); }
};

// Whether the event is about one topic (and so must carry forum, address, text and keyword).
bool IsTopicEvent(const QString &event);

// $XDG_DATA_HOME/sorvane/history.jsonl, beside the browser login.
QString HistoryFilePath();

// "2026-12-16T17:30:05.123+08:00": milliseconds and a numeric offset, never "Z".
QString FormatHistoryTime(const QDateTime &time);
// Reads FormatHistoryTime's form quickly and any other ISO 8601 form through Qt; invalid when
// the text is no time.
QDateTime ParseHistoryTime(const QString &text);
// One UTF-8 line, '\n' included. Only the keys the event carries are written.
QByteArray FormatHistoryLine(const HistoryEntry &entry);
// Nothing for a line that is not one of ours: not JSON, not an object, a key missing or of the
// wrong type, a time that does not read. A trailing '\n' or "\r\n" is allowed.
std::optional<HistoryEntry> ParseHistoryLine(QByteArrayView line);

// What the history says of a path that is a FIFO, a folder or a device instead of a file.
QString NotRegularFileText();

// Appends entries to one history file. Each line goes out in one append-mode write, so readers
// and a crash see only whole lines; a file is never rewritten. A file that has reached
// rotateAtBytes is rotated before the next line: each rotated file moves up one number (path.1 to
// path.2 and so on) and the full file becomes path.1. KeptRotatedHistories rotated files are always
// kept; beyond them the oldest is removed once its last line is more than HistoryKeepDays older than
// the line being written, and at MaxRotatedHistories whatever its age. A path that is not a regular
// file is refused, never waited on.
//
// Two writers on one file (two runs of the program) never rotate it twice: the rotation holds a lock
// on the full file, and a writer that finds it taken, or finds the file already moved, writes to the
// file at the path without rotating. A writer killed between the renames leaves every line in some
// file, at worst with one number missing between the rotated files.
//
// When a rename or removal is refused, the line goes to the full file, the first such line is
// preceded by a warning saying so, RotationError says why, and the next line tries again. The full
// file grows to HardLimitFactor times rotateAtBytes at most: beyond that lines are dropped (Append
// fails). The first dropped line is replaced by a warning; once lines are written again (or the log
// ends its run, EndDroppedRun), a count line says how many were dropped, as a repeated warning's does.
class HistoryLog
{
public:
    static constexpr qint64 DefaultRotateAtBytes = 10'000'000;
    static constexpr int HardLimitFactor = 2;

    explicit HistoryLog(QString path, qint64 rotateAtBytes = DefaultRotateAtBytes);

    // False when the line could not be written (folder not writable, disk full, not a regular
    // file, the full file at its hard limit); LastFailure says why, as every file of the moderator's
    // reports a failed write. Never blocks or retries beyond an interrupted or short write; the next
    // call tries again.
    bool Append(const HistoryEntry &entry);
    const FileWriteResult &LastFailure() const { return m_lastFailure; }
    // LastFailure for the status line and the history: «磁盘已满（/home/x/history.jsonl）»; empty
    // after a line was written.
    QString LastError() const;
    // Why the full file could not be rotated the last time it was tried (path: the file that could
    // not be moved or removed); Saved() once it was.
    const FileWriteResult &RotationFailure() const { return m_rotationFailure; }
    // RotationFailure for the status line and the history, saying that lines still go to the full
    // file up to its hard limit; empty once rotated.
    QString RotationError() const;
    // How many lines were dropped at the hard limit since lines were last written.
    int Dropped() const { return m_dropped; }
    // Writes the dropped lines' count line (when more than one was dropped), past the limit: for
    // the end of a run, so that the history says how many were lost.
    void EndDroppedRun();
    const QString &Path() const { return m_path; }
    // Called between the steps of a rotation (each rename or removal), with how many were done:
    // lets a test stop or race a writer at a chosen moment.
    void SetRotationHook(std::function<void(int stepsDone)> hook) { m_rotationHook = std::move(hook); }

private:
    enum class Rotation {
        Done,      // the full file is path.1 now
        Elsewhere, // another writer rotates or rotated it: write to what is at the path now
        Refused,   // RotationError says why
    };

    bool Fail(FileWriteError error, const QString &reason);
    // Rotates the full file open at fd, under its lock. now is the time of the line about to be written.
    Rotation RotateFull(int fd, const QDateTime &now);
    // Makes room at path.1 and moves the full file there; false (RotationError says why) when a
    // rename or removal was refused.
    bool Rotate(const QDateTime &now);
    // The file opened for appending, after making sure it is a regular file; -1 after Fail.
    int OpenForAppend(qint64 *size);
    // Writes the lines in one append; false after Fail.
    bool Write(int fd, qint64 size, QByteArray lines);
    qint64 HardLimit() const { return HardLimitFactor * m_rotateAtBytes; }
    QString HardLimitText() const;
    // The warning that stands for the first dropped line, as it is written.
    HistoryEntry DroppedWarning(const HistoryEntry &first) const;

    QString m_path;
    qint64 m_rotateAtBytes;
    FileWriteResult m_lastFailure;
    FileWriteResult m_rotationFailure;
    bool m_rotationTold = false; // the refused rotation's warning written in this run of refusals
    int m_dropped = 0;
    HistoryEntry m_droppedWarning; // as written, with the time of the last dropped line
    std::function<void(int)> m_rotationHook;
};

} // namespace sorvane
