// The week's table: one row per keyword, its counts, sorted as the view asks.
#include "shell/ruleswindow/KeywordStatsModel.h"

#include <algorithm>

namespace sorvane {

// Swaps all rows within a model reset, so views drop what they held about the old ones. Rows stay
// in the order given; the caller must call sort afterwards to match the header's indicator.
void KeywordStatsModel::SetStats(std::vector<KeywordStat> stats)
{
    beginResetModel();
    m_stats = std::move(stats);
    endResetModel();
}

int KeywordStatsModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_stats.size());
}

int KeywordStatsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant KeywordStatsModel::data(const QModelIndex &index, int role) const
{
    // The cast makes the comparison unsigned, so a negative row would turn into a huge number and
    // fail it as well.
    if (!index.isValid() || std::size_t(index.row()) >= m_stats.size())
        return {};
    const KeywordStat &stat = m_stats[std::size_t(index.row())];
    // Answered before the display check below, which would return nothing for this role. Keywords
    // keep the view's default alignment, counts line up on the right.
    if (role == Qt::TextAlignmentRole && index.column() != KeywordColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case KeywordColumn: return stat.keyword;
    case SentColumn: return stat.sent;
    case ManualColumn: return stat.manual;
    case GoneColumn: return stat.gone;
    case RecordedColumn: return stat.recorded;
    case SoundAlikeColumn: return stat.soundAlike;
    default: return {};
    }
}

QVariant KeywordStatsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles keep the base class's answers; only the column titles and their
    // tooltips are given here.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    // Each column is named for what it counts: a topic sent is not yet a topic deleted.
    const bool tip = role == Qt::ToolTipRole;
    switch (section) {
    case KeywordColumn: return QStringLiteral("词汇");
    case SentColumn:
        return tip ? QStringLiteral("这个词汇命中、送去删除的主题（每个主题算一次）")
                   : QStringLiteral("已发送");
    case ManualColumn:
        return tip ? QStringLiteral("已发送的主题中，管理员在待审中手动删除的") : QStringLiteral("手动");
    case GoneColumn:
        return tip ? QStringLiteral("已发送的主题中，之后从论坛页消失的") : QStringLiteral("已消失");
    case RecordedColumn:
        return tip ? QStringLiteral("只记录、没有删除的主题：疑似变形写法或试运行时的命中")
                   : QStringLiteral("只记录");
    case SoundAlikeColumn:
        return tip ? QStringLiteral("只因读音相近而命中的主题（已发送或只记录，也算在那两列里）")
                   : QStringLiteral("读音相近");
    default: return {};
    }
}

void KeywordStatsModel::sort(int column, Qt::SortOrder order)
{
    // Reads the count the column shows. A column outside the list gives 0 for each row, so all
    // compare equal and the order stays as it was.
    const auto key = [column](const KeywordStat &s) {
        switch (column) {
        case SentColumn: return s.sent;
        case ManualColumn: return s.manual;
        case GoneColumn: return s.gone;
        case RecordedColumn: return s.recorded;
        case SoundAlikeColumn: return s.soundAlike;
        default: return 0;
        }
    };
    emit layoutAboutToBeChanged();
    // Sorts the stored rows themselves, so data needs no mapping. Being stable, it keeps the
    // former order among equals: after sorting by keyword and then by sent, keywords with the same
    // count stay in keyword order.
    std::stable_sort(m_stats.begin(), m_stats.end(), [&](const KeywordStat &a, const KeywordStat &b) {
        if (column == KeywordColumn)
            return order == Qt::AscendingOrder ? a.keyword < b.keyword : b.keyword < a.keyword;
        // Descending swaps the operands instead of negating the result. For two counts of 3 both
        // directions must say false, or the comparison would break what std::stable_sort requires.
        return order == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
    });
    emit layoutChanged();
}

} // namespace sorvane
