#pragma once

// The table of each keyword's last week: sent, of those sent by hand, gone since, only recorded, and
// caught by sound.

#include "history/KeywordStats.h"

#include <QAbstractTableModel>

#include <vector>

namespace sorvane {

// The statistics, one row per keyword of the list; sortable by any column.
class KeywordStatsModel : public QAbstractTableModel
{
public:
    enum Column {
        KeywordColumn,
        SentColumn,
        ManualColumn,
        GoneColumn,
        RecordedColumn,
        SoundAlikeColumn,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void SetStats(std::vector<KeywordStat> stats);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    std::vector<KeywordStat> m_stats;
};

} // namespace sorvane
