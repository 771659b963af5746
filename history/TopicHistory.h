#pragma once

// The history read as topics: every topic event of history.jsonl and its rotated files folded into
// one record per topic (what caught it, when it was sent, what became of it, whether it waits for
// the moderator), for the history window's views, the review queue and the chart.

#include "history/HistoryReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace sorvane {

// What became of a topic, as its latest events tell.
enum class TopicFate : std::uint8_t {
    Recorded,  // only recorded (suspect, or matched while only watching) since it was last handled
    Waiting,   // sent, neither gone nor given up yet
    Gone,      // left the forum page after it was sent
    GivenUp,   // given up on: see reason
    Dismissed, // the moderator said it is not spam
};

// One topic of the history. Times are those of its lines; a time never seen is invalid.
struct TopicRecord
{
    QString key;     // TopicKey of its address: what the lines of one topic share
    QString address; // as its latest line gave it
    QString text;    // the link text as its latest line gave it
    QString keyword; // the keyword of its latest line
    QString rule;    // the comparison that caught it: the latest sent line's, else the latest recorded one's
    QString recordedAs; // suspect or matched: the latest recorded line's event; empty when never recorded
    QString reason;     // the latest undeletable line's reason
    TopicFate fate = TopicFate::Recorded;

    QDateTime firstTime; // its first line of any kind
    QDateTime lastTime;  // its latest line of any kind
    QDateTime firstRecorded;
    QDateTime lastRecorded;
    int timesRecorded = 0; // suspect and matched lines
    QDateTime firstSent;
    QDateTime lastSent;
    int timesSent = 0;
    QDateTime goneAt;
    QDateTime givenUpAt;   // its latest undeletable line
    QString dismissedText; // the text it had when the moderator dismissed it

    std::vector<qsizetype> lines; // the reader's indexes of its lines, oldest first

    // Whether it waits for the moderator: recorded, and neither handled since nor dismissed with
    // the text it has now.
    bool Queued() const { return fate == TopicFate::Recorded; }
};

// One topic line, for counting over time (the chart): what kind and when.
struct TopicStamp
{
    enum class Kind : std::uint8_t { Sent, Gone, FirstRecorded };
    qint64 msecs; // since the epoch
    Kind kind;
    int topic; // index into Topics()
};

// The topics of a history file and the rotated files before it. Refresh takes in what the file
// gained since (or everything again after rotation or truncation); lines that are not topic
// events, or not ours, are stepped over.
class TopicHistory
{
public:
    // Reads the history at once.
    explicit TopicHistory(QString path);
    // Knows where the history is and holds nothing until the first Refresh, which reads it whole.
    struct Unread
    {};
    TopicHistory(QString path, Unread);

    // What the reader saw of the file since the last refresh.
    enum class Change { None, Grown, Rebuilt };
    Change Refresh();

    // Oldest first by first line; indexes stay put until a refresh that says Rebuilt.
    const std::vector<TopicRecord> &Topics() const { return m_topics; }
    // The index of the topic of address, or -1.
    int Find(const QString &address) const;
    const std::vector<TopicStamp> &Stamps() const { return m_stamps; }
    // The raw lines (HistoryReader's), for the events of one topic.
    const HistoryReader &Reader() const { return m_reader; }
    const QString &Path() const { return m_reader.Path(); }
    const QString &Problem() const { return m_reader.Problem(); }
    const QStringList &Notices() const { return m_reader.Notices(); }
    // How many topics wait for the moderator, by the history alone.
    int QueuedCount() const;
    // The topics sent, gone and given up (and not handled since) in [fromMs, toMs), each by its
    // latest such line.
    struct Counts
    {
        int sent = 0;
        int gone = 0;
        int givenUp = 0;
    };
    Counts CountsBetween(qint64 fromMs, qint64 toMs) const;
    // The topics the last refresh (or the first read) added or changed, each once, in no order.
    const std::vector<int> &Touched() const { return m_touched; }

private:
    void Clear();
    void Fold(qsizetype from);
    // The topic of an address as a line gives it, made when it is new.
    int TopicOf(const QString &address);

    HistoryReader m_reader;
    std::vector<TopicRecord> m_topics;
    std::vector<TopicStamp> m_stamps;
    std::vector<int> m_touched;
    QHash<QString, int> m_byKey;
    // TopicKey is a URL parse: once per address, as the lines spell it.
    QHash<QString, int> m_topicOfAddress;
};

// The text a fate is shown with: 待审 / 等待中 / 已消失 / 放弃 / 不是垃圾; a topic given up on with
// its reason (ReasonText): «放弃（主题页没有删除链接）».
QString TopicFateText(const TopicRecord &topic);
// The comparison a rule key names: 完全匹配 (exact), 变形匹配 (disguised), 读音相近 (soundalike), 手动 (sent
// by the moderator); a key the program does not know as it stands, nothing for none.
QString TopicRuleText(const QString &rule);

} // namespace sorvane
