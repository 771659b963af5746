// The history by topic as a table: the rows, the filter, and following the history as it grows.
#include "shell/historywindow/TopicHistoryModel.h"

#include "app/ReviewQueue.h"

#include "history/HistoryText.h"

#include <algorithm>
#include <limits>

namespace sorvane {

namespace {

// Compared as milliseconds: the history's times carry their offset, and comparing each with a
// local time would look the zone up every time.
bool Since(TopicTime time, qint64 sinceMs)
{
    // An invalid time does not pass, and the bound is inclusive: a line at exactly sinceMs is
    // kept.
    return time.IsValid() && time.MSecs() >= sinceMs;
}

// Newest line first. The keys are gathered before sorting: each comparison would otherwise reach
// into two records of a long vector.
void SortNewestFirst(std::vector<int> *rows, const std::vector<TopicRecord> &topics)
{
    std::vector<std::pair<qsizetype, int>> keyed;
    keyed.reserve(rows->size());
    for (const int topic : *rows)
        keyed.emplace_back(topics[std::size_t(topic)].lastLine, topic);
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        (*rows)[i] = keyed[i].second;
}

} // namespace

QString TopicHistoryModel::SparedFateText()
{
    return QStringLiteral("例外放过");
}

// The rules serial is stored before the rows are built, so that the QueueChanged handler can tell
// a change of the rules from other changes of the queue.
TopicHistoryModel::TopicHistoryModel(ReviewQueue *queue, QObject *parent)
    : QAbstractTableModel(parent)
    , m_queue(queue)
    , m_rulesSerial(queue->RulesSerial())
{
    connect(m_queue, &ReviewQueue::HistoryChanged, this, &TopicHistoryModel::OnHistoryChanged);
    // The rules changed what the queue spares: the fates shown follow, and so do the rows shown
    // for 待审.
    connect(m_queue, &ReviewQueue::QueueChanged, this, [this] {
        if (m_queue->RulesSerial() == m_rulesSerial)
            return;
        m_rulesSerial = m_queue->RulesSerial();
        // Only under this fate filter does Waits() decide which rows pass, so only then must they
        // be chosen again. Otherwise a repaint of the fate column is enough, and the views keep
        // their selection. With no rows there is no last index to name, hence the check for empty.
        if (m_filter.fate == TopicFate::Recorded)
            Rebuild();
        else if (!m_rows.empty())
            emit dataChanged(index(0, FateColumn), index(rowCount() - 1, FateColumn));
    });
    GatherAllKeywords();
    Rebuild();
}

TopicHistoryModel::~TopicHistoryModel() = default;

int TopicHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TopicHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The row must lie within 0 to rowCount() - 1; it is not checked here. The reference points into
// the history's own vector, so do not hold it while the history grows.
const TopicRecord &TopicHistoryModel::RecordAt(int row) const
{
    return m_queue->History().Topics()[std::size_t(TopicAt(row))];
}

int TopicHistoryModel::RowOf(int topic) const
{
    const auto found = std::find(m_rows.begin(), m_rows.end(), topic);
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

int TopicHistoryModel::TopicCount() const
{
    return int(m_queue->History().Topics().size());
}

QVariant TopicHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const TopicRecord &topic = RecordAt(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TextColumn: return OneLine(topic.Text());
        case KeywordColumn: return OneLine(topic.Keyword());
        case RuleColumn: return TopicRuleText(topic.Rule());
        case SentColumn: return ClockText(topic.lastSent);
        case FateColumn:
            // As the review queue has it: a topic an exception spares does not wait.
            return topic.Queued() && !m_queue->Waits(topic) ? SparedFateText() : TopicFateText(topic);
        default: return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        QString tip = OneLine(topic.Text()) + QStringLiteral("\n地址：") + OneLine(topic.Address())
                      + QStringLiteral("\n首次：") + ClockText(topic.firstTime) + QStringLiteral("\n最近：")
                      + ClockText(topic.lastTime);
        // Both counts are added only when above zero, so the tip has no line that says zero times.
        if (topic.timesRecorded > 0)
            tip += QStringLiteral("\n记录 %1 次").arg(topic.timesRecorded);
        if (topic.timesSent > 0)
            tip += QStringLiteral("\n发送删除 %1 次").arg(topic.timesSent);
        return tip;
    }
    return {};
}

QVariant TopicHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and the other roles go to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return ColumnTitle(section);
}

QString TopicHistoryModel::ColumnTitle(int column)
{
    switch (column) {
    case TextColumn: return QStringLiteral("链接文字");
    case KeywordColumn: return QStringLiteral("词汇");
    case RuleColumn: return QStringLiteral("比较");
    case SentColumn: return QStringLiteral("发送删除");
    case FateColumn: return QStringLiteral("结果");
    default: return {};
    }
}

void TopicHistoryModel::SetFilter(const TopicFilter &filter)
{
    // An equal filter must leave the rows alone: Rebuild() resets the model, which would cost the
    // views their selection for nothing.
    if (filter == m_filter)
        return;
    m_filter = filter;
    // Converted once here because Accepts() compares it with topic after topic. The 0 for an
    // invalid date is not used: Accepts() checks the date first.
    m_sinceMs = filter.since.isValid() ? filter.since.toMSecsSinceEpoch() : 0;
    Rebuild();
}

// A topic must pass each condition that is set, and the text search, the costliest, comes last.
// The keyword has to match exactly, while the text may be found anywhere in three fields, whatever
// its case.
bool TopicHistoryModel::Accepts(const TopicRecord &topic) const
{
    if (m_filter.since.isValid() && !Since(topic.lastTime, m_sinceMs))
        return false;
    if (!m_filter.keyword.isEmpty() && topic.Keyword() != m_filter.keyword)
        return false;
    if (m_filter.fate && topic.fate != *m_filter.fate)
        return false;
    // A topic can still have the fate Recorded while an exception spares it. Filtering by that
    // fate leaves it out; with no fate filter it can stay in the table.
    if (m_filter.fate == TopicFate::Recorded && !m_queue->Waits(topic))
        return false;
    if (m_filter.text.isEmpty())
        return true;
    return topic.Text().contains(m_filter.text, Qt::CaseInsensitive)
           || topic.Keyword().contains(m_filter.text, Qt::CaseInsensitive)
           || topic.Address().contains(m_filter.text, Qt::CaseInsensitive);
}

void TopicHistoryModel::Rebuild()
{
    const std::vector<TopicRecord> &topics = m_queue->History().Topics();
    beginResetModel();
    m_rows.clear();
    for (int index = 0; index < int(topics.size()); ++index)
        if (Accepts(topics[std::size_t(index)]))
            m_rows.push_back(index);
    // Topics are kept in the order of their first lines; the view wants the latest line first.
    SortNewestFirst(&m_rows, topics);
    endResetModel();
}

void TopicHistoryModel::OnHistoryChanged(bool rebuilt)
{
    // After a full read an index in m_rows may mean another topic, so the old rows are not reused.
    // The signal comes last, when keywords and rows agree again.
    if (rebuilt) {
        GatherAllKeywords();
        Rebuild();
        emit KeywordsChanged();
        return;
    }
    // Here the signal goes out before Grow(), so a listener finds the new keywords but still the
    // old rows.
    if (GatherKeywords(m_queue->History().Touched()))
        emit KeywordsChanged();
    Grow();
}

// The touched topics have the newest lines of all: those that pass go on top, newest first, and
// the rest keep their order. New rows are added at the end and moved by a layout change, so that a
// selected topic stays selected wherever it moves; rows that no longer pass are moved to the end
// and removed there.
void TopicHistoryModel::Grow()
{
    const std::vector<TopicRecord> &topics = m_queue->History().Topics();
    const std::vector<int> &touched = m_queue->History().Touched();
    if (touched.empty())
        return;
    // Flags indexed by topic spare a search of the rows for each test below. They are sized by the
    // grown history, so new topics have a slot too.
    std::vector<char> isTouched(topics.size(), 0);
    std::vector<char> isShown(topics.size(), 0);
    for (const int topic : touched)
        isTouched[std::size_t(topic)] = 1;
    for (const int topic : m_rows)
        isShown[std::size_t(topic)] = 1;

    std::vector<int> front;
    for (const int topic : touched)
        if (Accepts(topics[std::size_t(topic)]))
            front.push_back(topic);
    SortNewestFirst(&front, topics);
    std::vector<int> arriving;
    std::vector<char> stays(topics.size(), 0);
    for (const int topic : front) {
        stays[std::size_t(topic)] = 1;
        if (!isShown[std::size_t(topic)])
            arriving.push_back(topic);
    }
    // Say the rows are 7, 4, 2 and topics 2, 4, 9 were touched, 9 being new and newest and 4 no
    // longer passing. Then front is 9, 2, arriving is 9 and leaving is 4. The target becomes 9, 2,
    // 7, 4 with staying = 3, and the last step removes row 3.
    std::vector<int> target = front;
    std::vector<int> leaving;
    for (const int topic : m_rows) {
        if (!isTouched[std::size_t(topic)])
            target.push_back(topic);
        else if (!stays[std::size_t(topic)])
            leaving.push_back(topic);
    }
    const int staying = int(target.size());
    target.insert(target.end(), leaving.begin(), leaving.end());

    // The insertion comes before the reordering so that m_rows and target hold the same topics.
    // The layout change is then a pure permutation, and no topic looked up in rowOfTopic gives -1.
    if (!arriving.empty()) {
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(arriving.size()) - 1);
        m_rows.insert(m_rows.end(), arriving.begin(), arriving.end());
        endInsertRows();
    }
    // The order is already right when, for example, only the top topic gained a line; then the
    // repaint at the end is all that is needed.
    if (target != m_rows) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> rowOfTopic(topics.size(), -1);
        for (int row = 0; row < int(target.size()); ++row)
            rowOfTopic[std::size_t(target[std::size_t(row)])] = row;
        // The persistent indexes are collected after layoutAboutToBeChanged, when the views have
        // stored theirs, and translated while m_rows still has the old order. Once target is moved
        // in, the old row no longer leads to its topic.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &index : before) {
            const int topic = m_rows[std::size_t(index.row())];
            after << createIndex(rowOfTopic[std::size_t(topic)], index.column());
        }
        m_rows = std::move(target);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // The leaving topics now fill the last rows, so one contiguous removal takes them all and the
    // rows above do not shift.
    if (!leaving.empty()) {
        beginRemoveRows({}, staying, int(m_rows.size()) - 1);
        m_rows.resize(std::size_t(staying));
        endRemoveRows();
    }
    // The touched topics that pass are now the first rows, and their times, counts or fate may
    // have changed without a move.
    if (!front.empty())
        emit dataChanged(index(0, 0), index(int(front.size()) - 1, ColumnCount - 1));
}

void TopicHistoryModel::GatherAllKeywords()
{
    // Starting from an empty list drops the keywords that no topic has after the history was read
    // again.
    m_keywords.clear();
    std::vector<int> all(m_queue->History().Topics().size());
    for (std::size_t index = 0; index < all.size(); ++index)
        all[index] = int(index);
    GatherKeywords(all);
}

bool TopicHistoryModel::GatherKeywords(const std::vector<int> &topics)
{
    const std::vector<TopicRecord> &records = m_queue->History().Topics();
    bool added = false;
    for (const int topic : topics) {
        const QString keyword = records[std::size_t(topic)].Keyword();
        if (keyword.isEmpty())
            continue;
        // The binary search relies on m_keywords being sorted, and inserting at the place it finds
        // keeps it so without duplicates: with "a" and "c" in the list, "b" goes in at position 1.
        const auto place = std::lower_bound(m_keywords.begin(), m_keywords.end(), keyword);
        if (place != m_keywords.end() && *place == keyword)
            continue;
        m_keywords.insert(place, keyword);
        added = true;
    }
    return added;
}

TopicDayCounts TopicHistoryModel::CountsSince(const QDateTime &since) const
{
    // The largest qint64 leaves the upper end open. Only the three counts depend on since; the
    // queue's length is as of now.
    const TopicHistory::Counts between =
        m_queue->History().CountsBetween(since.toMSecsSinceEpoch(), std::numeric_limits<qint64>::max());
    TopicDayCounts counts;
    counts.sent = between.sent;
    counts.gone = between.gone;
    counts.givenUp = between.givenUp;
    counts.queued = m_queue->Length();
    return counts;
}

} // namespace sorvane
