// The review queue's table model.
#include "shell/historywindow/ReviewQueueModel.h"

#include "app/ReviewQueue.h"
#include "history/HistoryLog.h"
#include "history/HistoryText.h"

#include <cstddef>

namespace sorvane {

// Shows the queue as table rows while keeping no topic data of its own. m_shown holds the queue as
// positions in the history's topic list, and Topic() turns a row into its record through them each
// time a cell is asked for. Both signals of the queue end in Follow(), which either has the cells
// redrawn in place or resets the model. The row count comes from m_shown and not from the live
// queue, so views see it change only inside a reset.
ReviewQueueModel::ReviewQueueModel(ReviewQueue *queue, QObject *parent)
    : QAbstractTableModel(parent)
    , m_queue(queue)
{
    m_shown = m_queue->Queued();
    connect(m_queue, &ReviewQueue::HistoryChanged, this, &ReviewQueueModel::Follow);
    connect(m_queue, &ReviewQueue::QueueChanged, this, [this] { Follow(false); });
}

void ReviewQueueModel::Follow(bool rebuilt)
{
    // Equal positions mean the same topics only while the history's list was not rebuilt; after a
    // rebuild the same number may stand for another topic, so the model is reset even when the
    // lists match.
    if (!rebuilt && m_queue->Queued() == m_shown) {
        // With no rows the last index would be row -1, which is not a valid range to announce.
        if (!m_shown.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
        return;
    }
    // m_shown changes only between these two calls, as views rely on the old row count until the
    // reset is announced. ReviewQueuePage also reads Topic() for its selected rows while
    // beginResetModel() runs.
    beginResetModel();
    m_shown = m_queue->Queued();
    endResetModel();
}

int ReviewQueueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int ReviewQueueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The row is not checked here: it must lie between 0 and rowCount() - 1. With m_shown holding 7
// and 3, row 1 is the record at position 3 of the history's topics.
const TopicRecord &ReviewQueueModel::Topic(int row) const
{
    return m_queue->History().Topics()[std::size_t(m_shown[std::size_t(row)])];
}

QueuedTopic ReviewQueueModel::Decided(int row) const
{
    const TopicRecord &topic = Topic(row);
    return {topic.Address(), topic.Text(), topic.Keyword()};
}

QVariant ReviewQueueModel::data(const QModelIndex &index, int role) const
{
    // Topic() does no range check, so a stale index has to be turned away before it.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TopicRecord &topic = Topic(index.row());
    // A title or keyword cut short at the column's edge is whole in its tooltip.
    if (role == Qt::ToolTipRole && index.column() == TextColumn)
        return OneLine(topic.Text()) + QLatin1Char('\n') + topic.Address();
    if (role == Qt::ToolTipRole && index.column() == KeywordColumn)
        return topic.Keyword();
    if (role == Qt::TextAlignmentRole && index.column() == TimesColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case TextColumn: return OneLine(topic.Text());
    case KeywordColumn: return topic.Keyword();
    case ComparisonColumn: return ComparisonText(topic);
    case FirstSeenColumn: return ClockText(topic.firstRecorded);
    case LastSeenColumn: return ClockText(topic.lastRecorded);
    case TimesColumn: return topic.timesRecorded;
    case ListedColumn: return ListedText(m_queue->Listed(topic));
    default: return {};
    }
}

QVariant ReviewQueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class would number the rows in the vertical header; an empty value leaves them
    // without text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TextColumn: return QStringLiteral("标题");
    case KeywordColumn: return QStringLiteral("词汇");
    case ComparisonColumn: return QStringLiteral("匹配方式");
    case FirstSeenColumn: return QStringLiteral("首次发现");
    case LastSeenColumn: return QStringLiteral("最近发现");
    case TimesColumn: return QStringLiteral("次数");
    case ListedColumn: return QStringLiteral("仍在论坛页");
    default: return {};
    }
}

QString ReviewQueueModel::ComparisonText(const TopicRecord &topic)
{
    return ComparisonText(topic.RecordedAs(), topic.Rule());
}

// The rule gives the wording and recordedAs decides whether 试运行 is added. A rule outside the three
// known ones falls back to a fixed text: 试运行匹配 for a Matched line, 变形匹配 for the others.
QString ReviewQueueModel::ComparisonText(const QString &recordedAs, const QString &rule)
{
    const bool known = rule == QLatin1String(HistoryRule::Exact)
                       || rule == QLatin1String(HistoryRule::Disguised)
                       || rule == QLatin1String(HistoryRule::SoundAlike);
    if (recordedAs == QLatin1String(HistoryEvent::Matched)) {
        // Caught while only watching: it would have been deleted.
        return known ? TopicRuleText(rule) + QStringLiteral("（试运行）") : QStringLiteral("试运行匹配");
    }
    // A suspect line before lines said which comparison: only the disguised one recorded suspects.
    return known ? TopicRuleText(rule) : QStringLiteral("变形匹配");
}

QString ReviewQueueModel::ListedText(std::optional<bool> listed)
{
    // Must come first: an empty optional may not be dereferenced.
    if (!listed)
        return QStringLiteral("未知");
    return *listed ? QStringLiteral("是") : QStringLiteral("否");
}

QStringList ReviewQueueModel::KnownTexts(int column)
{
    switch (column) {
    case ComparisonColumn: {
        QStringList texts;
        for (const char *recordedAs : {HistoryEvent::Suspect, HistoryEvent::Matched})
            for (const char *rule : {HistoryRule::Exact, HistoryRule::Disguised, ""})
                texts << ComparisonText(QString::fromLatin1(recordedAs), QString::fromLatin1(rule));
        return texts;
    }
    case FirstSeenColumn:
    // A sample with the digits of a full date and time, used for its width and not as a value.
    case LastSeenColumn: return {QStringLiteral("0000-00-00 00:00:00")};
    case TimesColumn: return {QStringLiteral("99999")};
    case ListedColumn: return {ListedText(std::nullopt), ListedText(true), ListedText(false)};
    default: return {};
    }
}

} // namespace sorvane
