#pragma once

// Reading the history back: the lines of history.jsonl and of the rotated files before it, for the
// history window (which parses a line only when it is shown) and the keywords' week. Only where each
// line starts is held; a line's bytes are read from its file when asked for.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace sorvane {

// The history file and the rotated files before it (HistoryFilePaths) as one list of raw lines,
// oldest first. Each file is read once to find its line starts, and stays open: a line is read again
// from it when asked for, from the same file even after a rotation renamed or removed it, until the
// next Reload. Later reads take only what the current file gained, and a current file that was rotated,
// replaced or truncated means reading every file again from the start. A line still being written counts once
// its '\n' is there. A path that is not a regular file (a FIFO, a folder) is never read from, so it can never
// hold the reader up: for the current file Problem says why it shows nothing; a rotated file that is missing
// between others or cannot be read is skipped, and Notices says so.
//
// A rotation while Reload reads would move lines from a file not yet read into one already read (or
// out of the list): Reload compares every file's identity before and after reading and, when one
// changed, reads them all again, so a read is always of one set of files.
class HistoryReader
{
public:
    enum class Change {
        None,     // nothing to read
        Grown,    // the current file has more bytes: ReadMore
        Replaced, // rotated, replaced, truncated, removed or made: Reload
    };

    // How many times Reload reads the files when a rotation keeps coming in between; after the last
    // it keeps what it read and Notices says the history may be incomplete.
    static constexpr int ReadAttempts = 5;

    explicit HistoryReader(QString path);
    ~HistoryReader();
    HistoryReader(HistoryReader &&other) noexcept;
    HistoryReader &operator=(HistoryReader &&other) noexcept;
    HistoryReader(const HistoryReader &) = delete;
    HistoryReader &operator=(const HistoryReader &) = delete;

    // From the next Reload on, rotated files whose newest line is older than since are not read (they
    // hold nothing a count from then needs). Invalid, the default, reads them all.
    void SetSince(const QDateTime &since) { m_since = since; }

    // What the file did since it was last read, judged from its type, identity and size alone.
    Change Look() const;
    // Reads every file from the start, again when the files were rotated meanwhile.
    void Reload();
    // Called by Reload on its own thread once the files are listed and after each file is read, with
    // how many of them were read so far: lets a test rotate the files at a chosen moment.
    void SetReadHook(std::function<void(int filesRead)> hook) { m_readHook = std::move(hook); }
    // Reads what the current file gained and returns how many complete lines that added. Adds
    // nothing when the file is no longer the one read before (the next Look says Replaced).
    int ReadMore();

    qsizetype LineCount() const { return qsizetype(m_lines.size()); }
    // The line at index (0 is the oldest), without its '\n', read from its file; empty when there is
    // no such line. A file cut short since it was read gives what is left of the line.
    QByteArray Line(qsizetype index) const;
    // Hands every line from index from on to visit, oldest first, reading the files in large pieces:
    // the way to go through many lines. The view is valid during the call only.
    void ForEachLine(qsizetype from,
                     const std::function<void(qsizetype index, QByteArrayView line)> &visit) const;
    const QString &Path() const { return m_path; }
    // Why the history cannot be shown (not a regular file, cannot be opened); empty when it was
    // read or does not exist yet.
    const QString &Problem() const { return m_problem; }
    // One line for each rotated file skipped at the last Reload: missing between others, not a
    // regular file, or not readable.
    const QStringList &Notices() const { return m_notices; }

private:
    // Where a line starts (low 48 bits) and which of m_files holds it (the rest). It ends before
    // the next line of its file starts, or where its file's lines end.
    using LineRef = quint64;
    static constexpr int OffsetBits = 48;
    // A file the lines were read from, open for reading them again.
    struct OpenFile
    {
        int fd = -1;
        qint64 linesEnd = 0; // the end of its last line, its '\n' left out
    };
    enum class Kind { Missing, Regular, Other };
    struct Identity
    {
        Kind kind = Kind::Missing;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
    };

    // Each file of the history (HistoryFilePaths) and what is at its path; the current file's size
    // left out, as it grows without a rotation.
    struct Layout
    {
        QStringList paths;
        std::vector<Identity> files;
        bool operator==(const Layout &other) const;
    };

    static Identity Stat(const QString &path);
    static Layout LookAtFiles(const QString &path);
    // One reading of every file; the layout it found before reading them.
    void ReadAll(const Layout &layout);
    // Opens path without waiting on it, when it is a regular file; identity says what it was. -1
    // when it is not, with the reason in problem (nothing for a missing file).
    static int OpenRegular(const QString &path, Identity *identity, QString *problem);
    // Indexes the lines of the open file from offset to size; complete: the last line counts
    // without its '\n'. Returns the end of the last complete line read.
    qint64 IndexFile(int file, qint64 offset, qint64 size, bool complete);
    void CloseFiles();
    qint64 LineStart(qsizetype index) const
    {
        return qint64(m_lines[std::size_t(index)] & ((1ULL << OffsetBits) - 1));
    }
    int LineFile(qsizetype index) const { return int(m_lines[std::size_t(index)] >> OffsetBits); }
    qint64 LineEnd(qsizetype index) const;

    QString m_path;
    QDateTime m_since;
    std::function<void(int)> m_readHook;
    QString m_problem;
    QStringList m_notices;
    Identity m_read;               // the current file as last read
    std::vector<OpenFile> m_files; // the rotated files read, oldest first, then the current one
    qint64 m_currentRead = 0;      // the bytes of the current file read, a line being written included
    qint64 m_indexedTo = 0;        // just after the last complete line of the current file
    std::vector<LineRef> m_lines;
};

} // namespace sorvane
