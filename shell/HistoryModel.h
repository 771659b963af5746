#pragma once

#include "history/HistoryLog.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

namespace sorvane {

// The history file (and the rotated one before it) as a table, newest line first. The file is read
// once and only its line starts are kept; a line is parsed when a view first asks for it. Lines
// appended later are read from where the last read ended; a file that was rotated or truncated is
// read again from the start. A line that is not one of ours is shown as damaged, with its text.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TimeColumn, EventColumn, TextColumn, KeywordColumn, AddressColumn, ColumnCount };
    static constexpr int PollMs = 1000;

    explicit HistoryModel(QString path, QObject *parent = nullptr);
    ~HistoryModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Takes in what the file gained (or all of it again after rotation or truncation). Called by the
    // file watcher and a poll timer; callers may call it to look at once.
    void Refresh();

    bool IsDamaged(int row) const;
    // Whether any cell of the row, as shown, contains needle (case ignored).
    bool RowContains(int row, const QString &needle) const;
    // The row's cells as shown, separated by tabs, on one line.
    QString RowText(int row) const;
    const QString &Path() const { return m_path; }

    static QString DamagedText();

private:
    struct LineRef
    {
        qsizetype offset;
        int length; // without the '\n'
        bool rotated;
    };
    struct Row;

    void Reload();
    // Indexes the complete lines of m_current from m_indexedTo on.
    void IndexCurrent();
    void Watch();
    const Row &RowAt(int row) const;
    QString ToolTip(int row) const;
    QByteArrayView LineBytes(const LineRef &line) const;

    QString m_path;
    QByteArray m_rotated;
    QByteArray m_current;
    qsizetype m_indexedTo = 0; // end of the last complete line of m_current
    quint64 m_inode = 0;
    bool m_exists = false;
    std::vector<LineRef> m_lines;                     // oldest first
    mutable std::vector<std::unique_ptr<Row>> m_rows; // parsed on demand, same order as m_lines

    QFileSystemWatcher m_watcher;
    QTimer m_poll;
    QTimer m_settle;
};

} // namespace sorvane
