// The review queue over the history's topics.
#include "shell/ReviewQueue.h"

#include "engine/RuleMatcher.h"
#include "engine/TextMatch.h"

#include <algorithm>

namespace sorvane {

ReviewQueue::ReviewQueue(const QString &historyPath, QObject *parent)
    : QObject(parent)
    , m_history(historyPath)
{
    Rebuild();
}

// Positions count within m_queued, whose elements are indices into the history's topics. The
// caller keeps position below the queue's length; nothing is checked here.
const TopicRecord &ReviewQueue::QueuedRecord(int position) const
{
    return m_history.Topics()[std::size_t(m_queued[std::size_t(position)])];
}

QString ReviewQueue::FirstTitle() const
{
    return m_queued.empty() ? QString() : QueuedRecord(0).text;
}

ReviewQueue::~ReviewQueue() = default;

// HistoryChanged goes out even when the queue stayed the same, and its argument tells a whole
// re-read from added lines.
void ReviewQueue::Refresh()
{
    const TopicHistory::Change change = m_history.Refresh();
    if (change == TopicHistory::Change::None)
        return;
    // The views over the history see a queue that matches it.
    const bool queueChanged = Rebuild();
    emit HistoryChanged(change == TopicHistory::Change::Rebuilt);
    if (queueChanged)
        emit QueueChanged();
}

// The pointer is kept, not the rules, so they must live as long as they are in use here. Null
// spares no topic.
void ReviewQueue::SetRules(const RuleMatcher *rules)
{
    m_rules = rules;
    if (Rebuild())
        emit QueueChanged();
}

// Emits even for an unchanged set, unless the queue is empty.
void ReviewQueue::SetListed(const QSet<QString> &topicKeys)
{
    m_listed = topicKeys;
    m_listedAt = QDateTime::currentDateTime();
    if (!m_queued.empty())
        emit QueueChanged();
}

// No value means no listing has been given yet, which differs from false, not in the last one.
std::optional<bool> ReviewQueue::Listed(const TopicRecord &topic) const
{
    if (!m_listedAt.isValid())
        return std::nullopt;
    return m_listed.contains(topic.key);
}

bool ReviewQueue::Spared(const QString &text) const
{
    if (!m_rules)
        return false;
    return m_rules->Classify(text, NormaliseLinkText(text)).exception >= 0;
}

// Records at times 10, 30 and 20 give the order 1, 2, 0; equal times keep the history's order.
// Returns whether the indices or their order changed, leaving the signal to the caller.
bool ReviewQueue::Rebuild()
{
    std::vector<int> queued;
    const std::vector<TopicRecord> &topics = m_history.Topics();
    for (int index = 0; index < int(topics.size()); ++index) {
        const TopicRecord &topic = topics[std::size_t(index)];
        if (topic.Queued() && !Spared(topic.text))
            queued.push_back(index);
    }
    std::stable_sort(queued.begin(), queued.end(), [&topics](int a, int b) {
        return topics[std::size_t(a)].lastRecorded > topics[std::size_t(b)].lastRecorded;
    });
    if (queued == m_queued)
        return false;
    m_queued = std::move(queued);
    return true;
}

} // namespace sorvane
