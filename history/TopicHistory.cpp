// Folding the history's topic events into one record per topic.
#include "history/TopicHistory.h"

#include "engine/ForumAddress.h"
#include "history/HistoryText.h"

#include <QByteArrayView>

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
    m_byKey.clear();
    m_topicOfAddress.clear();
}

int TopicHistory::Find(const QString &address) const
{
    const auto known = m_topicOfAddress.constFind(address);
    if (known != m_topicOfAddress.constEnd())
        return *known;
    return m_byKey.value(TopicKey(address), -1);
}

int TopicHistory::TopicOf(const QString &address)
{
    // Most lines name an address seen before: its key (a URL parse) is worked out once.
    const auto known = m_topicOfAddress.constFind(address);
    if (known != m_topicOfAddress.constEnd())
        return *known;
    const QString key = TopicKey(address);
    int topic = m_byKey.value(key, -1);
    if (topic < 0) {
        topic = int(m_topics.size());
        m_byKey.insert(key, topic);
        TopicRecord fresh;
        fresh.key = key;
        fresh.lines.reserve(4); // sent, clicked, gone: most topics have three lines
        m_topics.push_back(std::move(fresh));
    }
    m_topicOfAddress.insert(address, topic);
    return topic;
}

void TopicHistory::Fold(qsizetype from)
{
    m_touched.clear();
    const qsizetype count = m_reader.LineCount();
    if (from == 0) {
        // A first read: a topic has a few lines, and growing the tables as they fill costs more.
        m_topicOfAddress.reserve(count / 2);
        m_byKey.reserve(count / 2);
        m_topics.reserve(std::size_t(count / 3));
    }
    for (qsizetype index = from; index < count; ++index) {
        const std::optional<HistoryEntry> parsed = ReadTopicLine(m_reader.Line(index));
        if (!parsed)
            continue;
        const HistoryEntry &line = *parsed;
        const int topicIndex = TopicOf(line.address);
        TopicRecord &topic = m_topics[std::size_t(topicIndex)];
        if (topic.lines.empty() || topic.lines.back() < from)
            m_touched.push_back(topicIndex);
        topic.address = line.address;
        topic.text = line.text;
        topic.keyword = line.keyword;
        if (topic.lines.empty())
            topic.firstTime = line.time;
        topic.lines.push_back(index);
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
            topic.recordedAs = line.event;
            topic.rule = line.rule; // empty on a matched line written before lines said which comparison
            // Recorded again after it was handled: the tool holds it back once more. A dismissed
            // topic stays dismissed while its text is the one the moderator saw.
            if (topic.fate != TopicFate::Dismissed || topic.dismissedText != line.text)
                topic.fate = TopicFate::Recorded;
            break;
        case Kind::Sent:
            if (topic.timesSent == 0)
                topic.firstSent = line.time;
            ++topic.timesSent;
            topic.lastSent = line.time;
            topic.rule = line.rule;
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
            topic.reason = line.reason;
            topic.givenUpAt = line.time;
            topic.fate = TopicFate::GivenUp;
            break;
        case Kind::Dismissed:
            topic.dismissedText = line.text;
            topic.fate = TopicFate::Dismissed;
            break;
        case Kind::Restored:
            // Only a dismissal is taken back: a topic sent or recorded anew since stays as it is.
            if (topic.fate == TopicFate::Dismissed) {
                topic.dismissedText.clear();
                topic.fate = TopicFate::Recorded;
            }
            break;
        }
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
    const auto between = [fromMs, toMs](const QDateTime &time) {
        if (!time.isValid())
            return false;
        const qint64 ms = time.toMSecsSinceEpoch();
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
    case TopicFate::GivenUp:
        return topic.reason.isEmpty() ? QStringLiteral("放弃")
                                      : QStringLiteral("放弃（%1）").arg(ReasonText(topic.reason));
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
