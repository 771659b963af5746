#pragma once

// The history's files on disk: the file being written and the rotated files before it
// (history.jsonl.1 the newest of them), in the order the readers take them, and how recent a file is.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sorvane {

// Rotated files kept whatever their age.
inline constexpr int KeptRotatedHistories = 8;
// Beyond those, the oldest file stays while it holds a line this many days old or newer...
inline constexpr int HistoryKeepDays = 8;
// ...up to this many rotated files in all.
inline constexpr int MaxRotatedHistories = 24;

// path.number: 1 is the newest rotated file.
QString RotatedHistoryPath(const QString &path, int number = 1);
// The highest number up to MaxRotatedHistories for which something is at path.number; 0 when none is.
int HighestRotatedHistory(const QString &path);
// Every file of the history, oldest first: path.highest down to path.1, then path. A number between
// them with nothing at it is listed all the same, so that a reader can say it is missing.
QStringList HistoryFilePaths(const QString &path);
// The newest time among the lines of ours in the file's last 64 KiB (the first of them may be cut and
// then does not count); invalid when there is none, or the path is no regular file or cannot be
// read. Never waits on a FIFO.
QDateTime NewestLineTime(const QString &path);

} // namespace sorvane
