#pragma once

// The review queue (待审): the topics the tool only recorded and the moderator has not decided on,
// read from the history, kept up to date as lines are written, and settled by the rules in force.

#include "history/TopicHistory.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace sorvane {

class RuleMatcher;

// A queued topic as a decision on it needs it: what Form1 sends or records for it.
struct QueuedTopic
{
    QString address;
    QString text;
    QString keyword;

    bool operator==(const QueuedTopic &other) const
    {
        return address == other.address && text == other.text && keyword == other.keyword;
    }
};

// Owns the history read as topics (TopicHistory), which the history window's views share. A topic
// is queued while the history says it waits (TopicRecord::Queued) and no exception of the rules in
// force spares its text. Whether it was listed at the last read of the forum page is known once
// the forum page has been read in this run.
class ReviewQueue : public QObject
{
    Q_OBJECT
public:
    // How the whole history is read: at once (the first time in the constructor), or on a thread
    // of its own, so that a long history never holds up the window; the queue and the views then
    // fill in when it has been read (HistoryChanged(true)).
    enum class Reading { Now, InBackground };

    explicit ReviewQueue(const QString &historyPath, QObject *parent = nullptr,
                         Reading reading = Reading::Now);
    ~ReviewQueue() override;

    const TopicHistory &History() const { return m_history; }
    // Whether the whole history is being read on its thread (InBackground only).
    bool BeingRead() const { return m_beingRead; }
    // Processes events until no read is under way or timeoutMs passed; says whether none is.
    bool WaitUntilRead(int timeoutMs);

    // Takes in what the history file gained (or all of it again after a rotation). The window
    // calls it after each line it writes; the history window also while it shows.
    void Refresh();
    // The rules in force (nullptr: none yet). Kept by pointer: the owner calls again on every change.
    void SetRules(const RuleMatcher *rules);
    // The topic keys of the latest complete read of the forum page that listed topics.
    void SetListed(const QSet<QString> &topicKeys);

    // The queued topics, indexes into History().Topics(), newest recorded first.
    const std::vector<int> &Queued() const { return m_queued; }
    int Length() const { return int(m_queued.size()); }
    // The queued topic at position (0: the newest).
    const TopicRecord &QueuedRecord(int position) const;
    // The link text of the newest queued topic; empty when the queue is.
    QString FirstTitle() const;
    // Whether the topic was on the forum page at its latest read; nothing before the first read.
    std::optional<bool> Listed(const TopicRecord &topic) const;
    QDateTime ListedAt() const { return m_listedAt; }
    // Whether the rules in force spare the text (an exception holds it), under every setting.
    bool Spared(const QString &text) const;
    // Whether the topic waits for the moderator: the history says it does and no exception spares it.
    bool Waits(const TopicRecord &topic) const;
    // Goes up with every SetRules: what Spared says may have changed.
    unsigned RulesSerial() const { return m_rulesSerial; }
    // Whether the moderator dismissed the topic of address while it read text (not spam as it reads).
    bool Dismissed(const QString &address, const QString &text) const;

signals:
    // The history was read further (grown) or again (rebuilt): views over History() update.
    // Queued() is already up to date with it.
    void HistoryChanged(bool rebuilt);
    // The queue's topics, or their listed state, changed (after HistoryChanged when both did).
    void QueueChanged();

private:
    // Works out the queue again; says whether it changed.
    bool Rebuild();
    // Reads the whole history on a thread of its own; ReadFinished takes it in.
    void StartReading();
    void ReadFinished(unsigned serial, const std::shared_ptr<TopicHistory> &history);
    void JoinReader();

    TopicHistory m_history;
    Reading m_reading;
    bool m_beingRead = false;
    bool m_refreshAfterRead = false;
    unsigned m_readSerial = 0;
    std::thread m_reader;
    const RuleMatcher *m_rules = nullptr;
    unsigned m_rulesSerial = 0;
    std::vector<int> m_queued;
    QSet<QString> m_listed;
    QDateTime m_listedAt;
};

} // namespace sorvane
