#pragma once

// The history window's table model over history.jsonl and its rotated files.

#include "history/HistoryReader.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QFileSystemWatcher>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

namespace sorvane {

// The history (HistoryReader: every rotated file, then the current one) as a table, newest line
// first. A line is read from its file and parsed when a view asks for it, and only the rows asked
// for last are kept; a line that is not one of ours is shown as damaged, with its text. While following, the
// model takes in what the current file gains (a file watcher, and a poll for watches that are lost);
// otherwise it reads nothing until asked to follow again.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TimeColumn, EventColumn, TextColumn, KeywordColumn, AddressColumn, ColumnCount };
    static constexpr int PollMs = 1000;

    // Reads the file once; it follows the file only once SetFollowing(true) is called.
    explicit HistoryModel(QString path, QObject *parent = nullptr);
    ~HistoryModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Takes in what the file gained (or all of it again after rotation or truncation). Called by the
    // file watcher and a poll timer while following; callers may call it to look at once.
    void Refresh();
    // Following starts with a look at the file; stopping it drops the watches and the poll.
    void SetFollowing(bool follow);
    bool Following() const { return m_following; }

    bool IsDamaged(int row) const;
    // Whether any cell of the row, as shown, contains needle (case ignored).
    bool RowContains(int row, const QString &needle) const;
    // RowContains for every line, by the reader's index (oldest first): the files read once, and a
    // line parsed only when its bytes cannot tell (HistoryNeedle).
    std::vector<bool> LinesContaining(const QString &needle) const;
    // The reader's index of the row's line.
    qsizetype LineOf(int row) const { return m_rowCount - 1 - row; }
    // Goes up whenever the lines are read again from the start (the model is reset).
    unsigned Generation() const { return m_generation; }
    // The row's cells as shown, separated by tabs, on one line.
    QString RowText(int row) const;
    const QString &Path() const { return m_reader.Path(); }
    // Why the history cannot be shown; empty when it can.
    const QString &Problem() const { return m_reader.Problem(); }
    // The rotated files left out (missing between others, unreadable), one line each.
    const QStringList &Notices() const { return m_reader.Notices(); }
    const QFileSystemWatcher &Watcher() const { return m_watcher; }

    static QString DamagedText();
    // What the event column shows for every kind of topic event, each reason of a given-up one
    // included (for sizing the column).
    static QStringList TopicEventTexts();

private:
    struct Row
    {
        bool damaged = false;
        std::array<QString, ColumnCount> cells;
    };
    // The rows last shown, by line: a view asks for the same few rows again and again.
    struct CachedRow
    {
        qsizetype line = -1;
        Row row;
    };
    static constexpr qsizetype CachedRows = 1024;

    void Watch();
    static Row CellsOf(QByteArrayView bytes);
    static bool CellsContain(const Row &row, const QString &needle);
    // Valid until the next call.
    const Row &RowAt(int row) const;
    QByteArray RowBytes(int row) const;
    QString ToolTip(int row) const;

    HistoryReader m_reader;
    // The lines the views know of: lines the reader has taken in count once the views have been told.
    qsizetype m_rowCount = 0;
    unsigned m_generation = 0;
    mutable std::vector<CachedRow> m_cache;
    bool m_following = false;

    QFileSystemWatcher m_watcher;
    QTimer m_poll;
    QTimer m_settle;
};

} // namespace sorvane
