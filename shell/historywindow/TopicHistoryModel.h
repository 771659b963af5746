#pragma once

// The history by topic (按主题): one row per topic of the review queue's history, newest first.

#include "history/TopicHistory.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sorvane {

class ReviewQueue;

// Which topics the by-topic view shows. The default shows every topic.
struct TopicFilter
{
    QDateTime since;               // invalid: any time; else topics whose latest line is not older
    QString keyword;               // empty: any keyword; else the topics of this list entry
    std::optional<TopicFate> fate; // none: any fate
    QString text;                  // empty, or found (case ignored) in the link text, keyword or address

    bool operator==(const TopicFilter &other) const
    {
        return since == other.since && keyword == other.keyword && fate == other.fate && text == other.text;
    }
};

// What the tool did since a moment (the start of today), topic by topic, and what waits.
struct TopicDayCounts
{
    int sent = 0;    // topics sent since then
    int gone = 0;    // topics gone since then
    int givenUp = 0; // topics given up since then and not handled since
    int queued = 0;  // the review queue's length now
};

// The topics of ReviewQueue::History() that pass the filter, the topic with the newest line first.
// It follows HistoryChanged: a history that grew moves the topics it touched to the top (or out,
// when they no longer pass the filter) and keeps the views' selection on the rest and on the moved
// ones; a history read again resets the model.
class TopicHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TextColumn, KeywordColumn, RuleColumn, SentColumn, FateColumn, ColumnCount };

    explicit TopicHistoryModel(ReviewQueue *queue, QObject *parent = nullptr);
    ~TopicHistoryModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void SetFilter(const TopicFilter &filter);
    const TopicFilter &Filter() const { return m_filter; }

    // The row's topic: an index into History().Topics().
    int TopicAt(int row) const { return m_rows[std::size_t(row)]; }
    const TopicRecord &RecordAt(int row) const;
    // The row of a topic, or -1 when it is not shown.
    int RowOf(int topic) const;
    int TopicCount() const;
    // Every keyword the topics were caught by, sorted.
    const QStringList &Keywords() const { return m_keywords; }
    TopicDayCounts CountsSince(const QDateTime &since) const;
    const ReviewQueue *Queue() const { return m_queue; }

    static QString ColumnTitle(int column);
    // The fate shown for a topic that would wait for the moderator but an exception spares.
    static QString SparedFateText();

signals:
    // A keyword came that no topic had before (or the history was read again).
    void KeywordsChanged();

private:
    bool Accepts(const TopicRecord &topic) const;
    void Rebuild();
    void Grow();
    void OnHistoryChanged(bool rebuilt);
    // Whether the keywords of these topics add to the list; sorts it again when they do.
    bool GatherKeywords(const std::vector<int> &topics);
    void GatherAllKeywords();

    ReviewQueue *m_queue;
    unsigned m_rulesSerial = 0; // the queue's RulesSerial the rows were made with
    TopicFilter m_filter;
    qint64 m_sinceMs = 0; // m_filter.since
    std::vector<int> m_rows;
    QStringList m_keywords;
};

} // namespace sorvane
