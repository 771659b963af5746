// The review queue over the history's topics.
#include "app/ReviewQueue.h"

#include "engine/RuleMatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace sorvane {

ReviewQueue::ReviewQueue(const QString &historyPath, QObject *parent, Reading reading)
    : QObject(parent)
    , m_history(reading == Reading::Now ? TopicHistory(historyPath)
                                        : TopicHistory(historyPath, TopicHistory::Unread{}))
    , m_reading(reading)
{
    if (reading == Reading::InBackground)
        StartReading();
    else
        Rebuild();
}

void ReviewQueue::JoinReader()
{
    if (m_reader.joinable())
        m_reader.join();
}

void ReviewQueue::StartReading()
{
    JoinReader();
    m_beingRead = true;
    const unsigned serial = ++m_readSerial;
    // The thread reads into a history of its own; the result comes back to this object's thread as
    // an event, which is dropped if the object is gone (the destructor waits for the thread first).
    m_reader = std::thread([this, serial, path = m_history.Path()] {
        auto history = std::make_shared<TopicHistory>(path);
        QMetaObject::invokeMethod(
            this, [this, serial, history] { ReadFinished(serial, history); }, Qt::QueuedConnection);
    });
}

void ReviewQueue::ReadFinished(unsigned serial, const std::shared_ptr<TopicHistory> &history)
{
    if (serial != m_readSerial)
        return;
    JoinReader();
    m_history = std::move(*history);
    m_beingRead = false;
    const bool queueChanged = Rebuild();
    emit HistoryChanged(true);
    if (queueChanged)
        emit QueueChanged();
    // Lines written while the thread read are taken in now.
    if (std::exchange(m_refreshAfterRead, false))
        Refresh();
}

bool ReviewQueue::WaitUntilRead(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_beingRead && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !m_beingRead;
}

const TopicRecord &ReviewQueue::QueuedRecord(int position) const
{
    return m_history.Topics()[std::size_t(m_queued[std::size_t(position)])];
}

QString ReviewQueue::FirstTitle() const
{
    return m_queued.empty() ? QString() : QueuedRecord(0).Text();
}

ReviewQueue::~ReviewQueue()
{
    JoinReader();
}

void ReviewQueue::Refresh()
{
    if (m_beingRead) {
        m_refreshAfterRead = true;
        return;
    }
    // A rotated or replaced file means reading every file again: on the thread, when reading is.
    if (m_reading == Reading::InBackground && m_history.Reader().Look() == HistoryReader::Change::Replaced) {
        StartReading();
        return;
    }
    const TopicHistory::Change change = m_history.Refresh();
    if (change == TopicHistory::Change::None)
        return;
    // The views over the history see a queue that matches it.
    const bool queueChanged = Rebuild();
    emit HistoryChanged(change == TopicHistory::Change::Rebuilt);
    if (queueChanged)
        emit QueueChanged();
}

void ReviewQueue::SetRules(const RuleMatcher *rules)
{
    m_rules = rules;
    ++m_rulesSerial;
    if (Rebuild())
        emit QueueChanged();
}

void ReviewQueue::SetListed(const QSet<QString> &topicKeys)
{
    m_listed = topicKeys;
    m_listedAt = QDateTime::currentDateTime();
    if (!m_queued.empty())
        emit QueueChanged();
}

std::optional<bool> ReviewQueue::Listed(const TopicRecord &topic) const
{
    if (!m_listedAt.isValid())
        return std::nullopt;
    return m_listed.contains(topic.Key());
}

bool ReviewQueue::Spared(const QString &text) const
{
    // Whatever the settings: the cycle looks for the exceptions in every text a keyword catches,
    // so a queued topic (caught when it was recorded) is spared whenever one holds its text.
    if (!m_rules)
        return false;
    return m_rules->FirstException(m_rules->Folder().Fold(text)) >= 0;
}

bool ReviewQueue::Waits(const TopicRecord &topic) const
{
    return topic.Queued() && !Spared(topic.Text());
}

bool ReviewQueue::Dismissed(const QString &address, const QString &text) const
{
    const int index = m_history.Find(address);
    if (index < 0)
        return false;
    const TopicRecord &topic = m_history.Topics()[std::size_t(index)];
    return topic.fate == TopicFate::Dismissed && topic.DismissedText() == text;
}

bool ReviewQueue::Rebuild()
{
    std::vector<int> queued;
    const std::vector<TopicRecord> &topics = m_history.Topics();
    for (int index = 0; index < int(topics.size()); ++index) {
        const TopicRecord &topic = topics[std::size_t(index)];
        if (Waits(topic))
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
