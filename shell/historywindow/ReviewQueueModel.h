#pragma once

// The review queue as a table: one row per queued topic, newest first.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sorvane {

class ReviewQueue;
struct QueuedTopic;
struct TopicRecord;

// A view of ReviewQueue::Queued(): the link text, the keyword, the comparison that caught the
// topic, when it was first and last recorded, how often, and whether the latest read of the forum
// page listed it. It follows the queue and the history it reads.
class ReviewQueueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        TextColumn,
        KeywordColumn,
        ComparisonColumn,
        FirstSeenColumn,
        LastSeenColumn,
        TimesColumn,
        ListedColumn,
        ColumnCount
    };

    explicit ReviewQueueModel(ReviewQueue *queue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const TopicRecord &Topic(int row) const;
    QueuedTopic Decided(int row) const;

    // How the topic was caught: 完全匹配 / 变形匹配 / 读音相近, and 试运行 for a topic matched while only
    // watching (试运行匹配 when its line does not say which comparison).
    static QString ComparisonText(const TopicRecord &topic);
    static QString ComparisonText(const QString &recordedAs, const QString &rule);
    // 是 / 否, and 未知 before the forum page was read in this run.
    static QString ListedText(std::optional<bool> listed);
    // Every text a column of known values can show (empty for the title and the keyword), for
    // sizing it.
    static QStringList KnownTexts(int column);

private:
    // Shows the queue again: rows updated in place while they are the same topics (the forum page
    // read again, a topic recorded once more), so that the selection and the scrolling stay.
    void Follow(bool rebuilt);

    ReviewQueue *m_queue;
    std::vector<int> m_shown; // the queue as the rows show it
};

} // namespace sorvane
