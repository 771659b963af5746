// Folding the history's topic events into one record per topic.
#include "history/TopicHistory.h"

#include "engine/ForumAddress.h"
#include "history/HistoryText.h"

#include <QByteArrayView>

#include <algorithm>
#include <optional>

namespace sorvane {

namespace {

// Lines that can never be about a topic are stepped over before they are parsed as JSON: a noisy
// day can add many warnings.
bool SurelyNotTopic(QByteArrayView line)
{
    return line.contains(QByteArrayView(R"("event":"warning")"))
           || line.contains(QByteArrayView(R"("event":"keywords-not-saved")"));
}

enum class Kind : std::uint8_t { Recorded, Sent, Clicked, Gone, Undeletable, Dismissed, Restored };

Kind KindOf(const QString &event)
{
    if (event == QLatin1String(HistoryEvent::Sent))
        return Kind::Sent;
    if (event == QLatin1String(HistoryEvent::Clicked))
        return Kind::Clicked;
    if (event == QLatin1String(HistoryEvent::Gone))
        return Kind::Gone;
    if (event == QLatin1String(HistoryEvent::Undeletable))
        return Kind::Undeletable;
    if (event == QLatin1String(HistoryEvent::Dismissed))
        return Kind::Dismissed;
    if (event == QLatin1String(HistoryEvent::Restored))
        return Kind::Restored;
    return Kind::Recorded; // suspect or matched: IsTopicEvent lets nothing else by
}

// A topic line of the history, parsed; nothing for a line about no topic, or not ours.
std::optional<HistoryEntry> ReadTopicLine(QByteArrayView bytes)
{
    if (SurelyNotTopic(bytes))
        return std::nullopt;
    std::optional<HistoryEntry> entry = ParseHistoryLine(bytes);
    if (!entry || !IsTopicEvent(entry->event) || entry->address.isEmpty())
        return std::nullopt;
    return entry;
}

} // namespace

// A week of a busy forum has some 200,000 topics.
static_assert(sizeof(TopicRecord) <= 120, "a topic record packs into 120 bytes");

QString TopicRecord::Key() const
{
    return TopicKey(Address());
}

template <class Same> int TopicHistory::Index::Find(quint32 hash, const Same &same) const
{
    if (m_slots.empty())
        return -1;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        if (m_keepHashes && m_hashes[slot] != hash)
            continue;
        const int topic = m_slots[slot] - 1;
        if (same(topic))
            return topic;
    }
    return -1;
}

void TopicHistory::Index::Put(int topic, quint32 hash)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = topic + 1;
    if (m_keepHashes)
        m_hashes[slot] = hash;
    ++m_used;
}

void TopicHistory::Index::Reserve(std::size_t topics)
{
    if (m_used > 0)
        return;
    std::size_t size = 1024;
    while ((topics + 1) * 2 > size)
        size *= 2;
    m_slots.assign(size, 0);
    m_hashes.assign(m_keepHashes ? size : 0, 0);
}

template <class HashOf>
void TopicHistory::Index::Insert(int topic, quint32 hash, int topicCount, const HashOf &hashOf)
{
    // At most half full, so that a search meets an empty slot soon.
    if ((m_used + 1) * 2 > m_slots.size()) {
        std::size_t size = std::max<std::size_t>(1024, m_slots.size() * 2);
        while ((std::size_t(topicCount) + 1) * 2 > size)
            size *= 2;
        std::vector<qint32> before(size, 0);
        std::vector<quint32> beforeHashes(m_keepHashes ? size : 0, 0);
        before.swap(m_slots);
        beforeHashes.swap(m_hashes);
        m_used = 0;
        if (m_keepHashes) {
            for (std::size_t slot = 0; slot < before.size(); ++slot)
                if (before[slot] != 0)
                    Put(before[slot] - 1, beforeHashes[slot]);
        } else {
            // Every topic under its text of now, once; the one being added comes below.
            for (int other = 0; other < topicCount; ++other)
                if (other != topic)
                    Put(other, hashOf(other));
        }
    }
    Put(topic, hash);
}

TopicHistory::TopicHistory(QString path)
    : m_reader(std::move(path))
{
    m_reader.Reload();
    Fold(0);
}

TopicHistory::TopicHistory(QString path, Unread)
    : m_reader(std::move(path))
{}

TopicHistory::Change TopicHistory::Refresh()
{
    switch (m_reader.Look()) {
    case HistoryReader::Change::None: m_touched.clear(); return Change::None;
    case HistoryReader::Change::Grown: {
        const qsizetype from = m_reader.LineCount();
        if (m_reader.ReadMore() > 0) {
            Fold(from);
            return Change::Grown;
        }
        if (m_reader.Look() != HistoryReader::Change::Replaced) {
            m_touched.clear();
            return Change::None;
        }
        break;
    }
    case HistoryReader::Change::Replaced: break;
    }
    m_reader.Reload();
    Clear();
    Fold(0);
    return Change::Rebuilt;
}

void TopicHistory::Clear()
{
    m_topics.clear();
    m_stamps.clear();
    m_touched.clear();
    m_nextLine.clear();
    m_byKey.Clear();
    m_byAddress.Clear();
    m_strings->Clear();
}

std::vector<qsizetype> TopicHistory::LinesOf(const TopicRecord &topic) const
{
    std::vector<qsizetype> lines;
    for (qint32 line = topic.firstLine; line >= 0; line = m_nextLine[std::size_t(line)])
        lines.push_back(line);
    return lines;
}

int TopicHistory::FindByAddress(const QString &address) const
{
    return m_byAddress.Find(TopicStrings::Hash(address), [this, &address](int topic) {
        return m_strings->Equals(m_topics[std::size_t(topic)].m_address, address);
    });
}

int TopicHistory::FindByKey(const QString &key) const
{
    return m_byKey.Find(TopicStrings::Hash(key),
                        [this, &key](int topic) { return m_topics[std::size_t(topic)].Key() == key; });
}

int TopicHistory::Find(const QString &address) const
{
    const int known = FindByAddress(address);
    return known >= 0 ? known : FindByKey(TopicKey(address));
}

int TopicHistory::TopicOf(const QString &address)
{
    // Most lines name an address seen before: its key (a URL parse) is worked out once.
    const int known = FindByAddress(address);
    if (known >= 0)
        return known;
    const QString key = TopicKey(address);
    int topic = FindByKey(key);
    if (topic < 0) {
        topic = int(m_topics.size());
        TopicRecord fresh;
        fresh.m_strings = m_strings.get();
        m_topics.push_back(fresh);
        m_byKey.Insert(topic, TopicStrings::Hash(key), int(m_topics.size()), [](int) { return 0U; });
    }
    // Under the address as this line spells it, which the record takes here.
    TopicRecord &record = m_topics[std::size_t(topic)];
    record.m_address = m_strings->Add(address);
    m_byAddress.Insert(topic, TopicStrings::Hash(address), int(m_topics.size()),
                       [this](int other) { return m_strings->Hash(m_topics[std::size_t(other)].m_address); });
    return topic;
}

void TopicHistory::Fold(qsizetype from)
{
    m_touched.clear();
    const qsizetype count = m_reader.LineCount();
    if (from == 0) {
        // A first read: growing the tables as they fill would leave the blocks they outgrew
        // behind in the heap. A line has at most one topic and one stamp; a busy forum's topics
        // have about two lines. What is reserved and never used is never touched.
        m_topics.reserve(std::size_t(count / 3));
        m_stamps.reserve(std::size_t(count));
        m_byKey.Reserve(std::size_t(count / 2));
        m_byAddress.Reserve(std::size_t(count / 2));
    }
    m_nextLine.resize(std::size_t(count), -1);
    m_reader.ForEachLine(
        from, [this, from](qsizetype index, QByteArrayView bytes) { FoldLine(index, from, bytes); });
    if (from == 0 && m_topics.capacity() > m_topics.size() + m_topics.size() / 4)
        m_topics.shrink_to_fit();
}

void TopicHistory::FoldLine(qsizetype index, qsizetype from, QByteArrayView bytes)
{
    const std::optional<HistoryEntry> parsed = ReadTopicLine(bytes);
    if (!parsed)
        return;
    const HistoryEntry &line = *parsed;
    const int topicIndex = TopicOf(line.address);
    TopicRecord &topic = m_topics[std::size_t(topicIndex)];
    TopicStrings &strings = *m_strings;
    if (topic.lastLine < from)
        m_touched.push_back(topicIndex);
    // Texts are added again only when they change: most lines repeat their topic's.
    const auto update = [&strings](TopicStrings::Ref *ref, const QString &text) {
        if (!strings.Equals(*ref, text))
            *ref = strings.Add(text);
    };
    update(&topic.m_text, line.text);
    topic.m_keyword = strings.AddShared(line.keyword);
    if (topic.firstLine < 0)
        topic.firstTime = line.time;
    else
        m_nextLine[std::size_t(topic.lastLine)] = qint32(index);
    if (topic.firstLine < 0)
        topic.firstLine = qint32(index);
    topic.lastLine = qint32(index);
    topic.lastTime = line.time;
    const qint64 msecs = line.time.toMSecsSinceEpoch();

    switch (KindOf(line.event)) {
    case Kind::Recorded:
        if (topic.timesRecorded == 0) {
            topic.firstRecorded = line.time;
            m_stamps.push_back({msecs, TopicStamp::Kind::FirstRecorded, topicIndex});
        }
        ++topic.timesRecorded;
        topic.lastRecorded = line.time;
        topic.m_recordedAs = strings.AddShared(line.event);
        topic.m_rule = strings.AddShared(
            line.rule); // empty on a matched line written before lines said which comparison
        // Recorded again after it was handled: the tool holds it back once more. A dismissed
        // topic stays dismissed while its text is the one the moderator saw.
        if (topic.fate != TopicFate::Dismissed || !strings.Equals(topic.m_dismissedText, line.text))
            topic.fate = TopicFate::Recorded;
        break;
    case Kind::Sent:
        if (topic.timesSent == 0)
            topic.firstSent = line.time;
        ++topic.timesSent;
        topic.lastSent = line.time;
        topic.m_rule = strings.AddShared(line.rule);
        topic.fate = TopicFate::Waiting;
        m_stamps.push_back({msecs, TopicStamp::Kind::Sent, topicIndex});
        break;
    case Kind::Clicked: break; // still waiting for the forum page to show it gone
    case Kind::Gone:
        topic.goneAt = line.time;
        topic.fate = TopicFate::Gone;
        m_stamps.push_back({msecs, TopicStamp::Kind::Gone, topicIndex});
        break;
    case Kind::Undeletable:
        topic.m_reason = strings.AddShared(line.reason);
        topic.givenUpAt = line.time;
        topic.fate = TopicFate::GivenUp;
        break;
    case Kind::Dismissed:
        update(&topic.m_dismissedText, line.text);
        topic.fate = TopicFate::Dismissed;
        break;
    case Kind::Restored:
        // Only a dismissal is taken back: a topic sent or recorded anew since stays as it is.
        if (topic.fate == TopicFate::Dismissed) {
            topic.m_dismissedText = 0;
            topic.fate = TopicFate::Recorded;
        }
        break;
    }
}

int TopicHistory::QueuedCount() const
{
    int queued = 0;
    for (const TopicRecord &topic : m_topics)
        queued += topic.Queued() ? 1 : 0;
    return queued;
}

TopicHistory::Counts TopicHistory::CountsBetween(qint64 fromMs, qint64 toMs) const
{
    const auto between = [fromMs, toMs](TopicTime time) {
        if (!time.IsValid())
            return false;
        const qint64 ms = time.MSecs();
        return ms >= fromMs && ms < toMs;
    };
    Counts counts;
    for (const TopicRecord &topic : m_topics) {
        counts.sent += between(topic.lastSent) ? 1 : 0;
        counts.gone += topic.fate == TopicFate::Gone && between(topic.goneAt) ? 1 : 0;
        counts.givenUp += topic.fate == TopicFate::GivenUp && between(topic.givenUpAt) ? 1 : 0;
    }
    return counts;
}

QString TopicFateText(const TopicRecord &topic)
{
    switch (topic.fate) {
    case TopicFate::Recorded: return QStringLiteral("待审");
    case TopicFate::Waiting: return QStringLiteral("等待中");
    case TopicFate::Gone: return QStringLiteral("已消失");
    case TopicFate::GivenUp: {
        const QString reason = topic.Reason();
        return reason.isEmpty() ? QStringLiteral("放弃")
                                : QStringLiteral("放弃（%1）").arg(ReasonText(reason));
    }
    case TopicFate::Dismissed: return QStringLiteral("不是垃圾");
    }
    return {};
}

QString TopicRuleText(const QString &rule)
{
    if (rule == QLatin1String(HistoryRule::Exact))
        return QStringLiteral("完全匹配");
    if (rule == QLatin1String(HistoryRule::Disguised))
        return QStringLiteral("变形匹配");
    if (rule == QLatin1String(HistoryRule::SoundAlike))
        return QStringLiteral("读音相近");
    // The moderator's own sending (删除 in the review queue).
    if (rule == QLatin1String("manual"))
        return QStringLiteral("手动");
    return rule;
}

} // namespace sorvane
