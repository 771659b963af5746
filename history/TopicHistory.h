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
#include <limits>
#include <memory>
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

// A time of a line as a record keeps it: the instant and the UTC offset it was written with, in eight
// bytes (a QDateTime with an offset holds a block of its own). As a QDateTime it shows the clock the
// line was written with.
class TopicTime
{
public:
    TopicTime() = default;
    // Implicit: records are filled from the times of parsed lines.
    TopicTime(const QDateTime &time); // NOLINT(google-explicit-constructor)
    bool IsValid() const { return m_packed != Invalid; }
    // Milliseconds since the epoch; 0 when invalid.
    qint64 MSecs() const { return IsValid() ? m_packed >> OffsetBits : 0; }
    QDateTime DateTime() const;
    operator QDateTime() const { return DateTime(); } // NOLINT(google-explicit-constructor)

    // As QDateTime compares: the instants, an invalid time before every valid one.
    friend bool operator==(TopicTime a, TopicTime b) { return a.Key() == b.Key(); }
    friend bool operator!=(TopicTime a, TopicTime b) { return a.Key() != b.Key(); }
    friend bool operator<(TopicTime a, TopicTime b) { return a.Key() < b.Key(); }
    friend bool operator>(TopicTime a, TopicTime b) { return a.Key() > b.Key(); }
    friend bool operator==(TopicTime a, const QDateTime &b) { return a == TopicTime(b); }
    friend bool operator!=(TopicTime a, const QDateTime &b) { return a != TopicTime(b); }

private:
    static constexpr int OffsetBits = 18; // seconds ahead of UTC, plus OffsetBias
    static constexpr qint64 OffsetBias = 1 << 17;
    static constexpr qint64 Invalid = std::numeric_limits<qint64>::min();
    qint64 Key() const { return IsValid() ? MSecs() : Invalid; }
    qint64 m_packed = Invalid;
};

// The texts of a history's topics, each kept once in large blocks, as Latin-1 when it can be (an
// address) and as UTF-16 otherwise (a Chinese title): a record refers to its texts by number. Texts
// most topics share (keywords, rules, events) are kept once for all.
class TopicStrings
{
public:
    using Ref = quint32; // 0: the empty text

    TopicStrings();
    // A text of its own (a title, an address).
    Ref Add(QStringView text);
    // One copy for every equal text.
    Ref AddShared(const QString &text);
    QString Text(Ref ref) const;
    bool Equals(Ref ref, QStringView text) const;
    // The same for equal texts, whichever way they are kept.
    static quint32 Hash(QStringView text);
    quint32 Hash(Ref ref) const;
    void Clear();

private:
    static constexpr int OffsetBits = 20;
    static constexpr qsizetype BlockBytes = qsizetype(1) << OffsetBits;
    static constexpr quint32 Wide = 1U << 31; // in the length: kept as UTF-16
    // The length (with Wide) and the bytes of ref.
    const char *At(Ref ref, quint32 *length) const;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    int m_open = -1;      // the block being filled
    qsizetype m_used = 0; // its bytes used
    QHash<QString, Ref> m_shared;
};

// One topic of the history. Times are those of its lines; a time never seen is invalid. Its texts
// live in its history's TopicStrings, and are made into QStrings when asked for.
struct TopicRecord
{
private:
    // First, so that the record packs into 120 bytes.
    friend class TopicHistory;
    const TopicStrings *m_strings = nullptr;
    TopicStrings::Ref m_address = 0;
    TopicStrings::Ref m_text = 0;
    TopicStrings::Ref m_keyword = 0;
    TopicStrings::Ref m_rule = 0;
    TopicStrings::Ref m_recordedAs = 0;
    TopicStrings::Ref m_reason = 0;
    TopicStrings::Ref m_dismissedText = 0;
    QString TextOf(TopicStrings::Ref ref) const { return m_strings ? m_strings->Text(ref) : QString(); }

public:
    QString Key() const; // TopicKey of its address: what the lines of one topic share
    QString Address() const { return TextOf(m_address); } // as its latest line gave it
    QString Text() const { return TextOf(m_text); }       // the link text as its latest line gave it
    QString Keyword() const { return TextOf(m_keyword); } // the keyword of its latest line
    // The comparison that caught it: the latest sent line's, else the latest recorded one's.
    QString Rule() const { return TextOf(m_rule); }
    // suspect or matched: the latest recorded line's event; empty when never recorded.
    QString RecordedAs() const { return TextOf(m_recordedAs); }
    QString Reason() const { return TextOf(m_reason); } // the latest undeletable line's reason
    // The text it had when the moderator dismissed it.
    QString DismissedText() const { return TextOf(m_dismissedText); }

    TopicFate fate = TopicFate::Recorded;
    TopicTime firstTime; // its first line of any kind
    TopicTime lastTime;  // its latest line of any kind
    TopicTime firstRecorded;
    TopicTime lastRecorded;
    TopicTime firstSent;
    TopicTime lastSent;
    TopicTime goneAt;
    TopicTime givenUpAt; // its latest undeletable line
    // The reader's indexes of its first and latest lines (TopicHistory::LinesOf gives them all).
    qint32 firstLine = -1;
    qint32 lastLine = -1;
    int timesRecorded = 0; // suspect and matched lines
    int timesSent = 0;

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
    // The reader's indexes of the topic's lines, oldest first.
    std::vector<qsizetype> LinesOf(const TopicRecord &topic) const;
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
    // Topics by the hash of a text of theirs (key, address), as numbers in an open table: no copy
    // of the text. With keepHashes each slot keeps its hash too, for texts that cost to work out.
    class Index
    {
    public:
        explicit Index(bool keepHashes)
            : m_keepHashes(keepHashes)
        {}
        // The topic under hash for which same(topic) holds, or -1.
        template <class Same> int Find(quint32 hash, const Same &same) const;
        // Adds the topic under hash; hashOf: the hash of another topic when the table grows and
        // hashes are not kept.
        template <class HashOf> void Insert(int topic, quint32 hash, int topicCount, const HashOf &hashOf);
        // Room for topics without growing: a first read knows about how many to expect.
        void Reserve(std::size_t topics);
        void Clear()
        {
            m_slots.clear();
            m_hashes.clear();
            m_used = 0;
        }

    private:
        void Put(int topic, quint32 hash);
        bool m_keepHashes;
        std::vector<qint32> m_slots; // topic + 1; 0: empty
        std::vector<quint32> m_hashes;
        std::size_t m_used = 0;
    };

    void Clear();
    void Fold(qsizetype from);
    void FoldLine(qsizetype index, qsizetype from, QByteArrayView bytes);
    // The topic of an address as a line gives it, made when it is new.
    int TopicOf(const QString &address);
    int FindByAddress(const QString &address) const;
    int FindByKey(const QString &key) const;

    HistoryReader m_reader;
    // Held apart, so that the records' pointer to it stays good when the history is moved.
    std::unique_ptr<TopicStrings> m_strings = std::make_unique<TopicStrings>();
    std::vector<TopicRecord> m_topics;
    std::vector<TopicStamp> m_stamps;
    std::vector<int> m_touched;
    std::vector<qint32> m_nextLine; // per line of the reader: the next line of its topic, or -1
    // TopicKey is a URL parse: worked out for a topic's address only when its hash matches.
    Index m_byKey{true};
    // Once per address as the lines spell it, so that most lines need no key.
    Index m_byAddress{false};
};

// The text a fate is shown with: 待审 / 等待中 / 已消失 / 放弃 / 不是垃圾; a topic given up on with
// its reason (ReasonText): «放弃（主题页没有删除链接）».
QString TopicFateText(const TopicRecord &topic);
// The comparison a rule key names: 完全匹配 (exact), 变形匹配 (disguised), 读音相近 (soundalike), 手动 (sent
// by the moderator); a key the program does not know as it stands, nothing for none.
QString TopicRuleText(const QString &rule);

} // namespace sorvane
