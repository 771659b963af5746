// Folding the history's topic events into one record per topic.
#include "history/TopicHistory.h"

#include "engine/ForumAddress.h"
#include "history/HistoryText.h"

#include <QByteArrayView>

namespace sorvane {

namespace {

// Lines that can never be about a topic are stepped over before they are parsed: a long history
// is mostly sent, clicked and gone, but a noisy day can add many warnings.
bool SurelyNotTopic(QByteArrayView line)
{
    return line.contains(QByteArrayView(R"("event":"warning")"))
           || line.contains(QByteArrayView(R"("event":"keywords-not-saved")"));
}

bool IsRecordedEvent(const QString &event)
{
    return event == QLatin1String(HistoryEvent::Suspect) || event == QLatin1String(HistoryEvent::Matched);
}

} // namespace

TopicHistory::TopicHistory(QString path)
    : m_reader(std::move(path))
{
    m_reader.Reload();
    Fold(0);
}

TopicHistory::Change TopicHistory::Refresh()
{
    switch (m_reader.Look()) {
    case HistoryReader::Change::None:
        return Change::None;
    case HistoryReader::Change::Grown: {
        const qsizetype from = m_reader.LineCount();
        if (m_reader.ReadMore() > 0) {
            Fold(from);
            return Change::Grown;
        }
        if (m_reader.Look() != HistoryReader::Change::Replaced)
            return Change::None;
        break;
    }
    case HistoryReader::Change::Replaced:
        break;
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
}

QString TopicHistory::KeyOf(const QString &address)
{
    const auto known = m_keyOfAddress.constFind(address);
    if (known != m_keyOfAddress.constEnd())
        return *known;
    QString key = TopicKey(address);
    m_keyOfAddress.insert(address, key);
    return key;
}

int TopicHistory::Find(const QString &address) const
{
    const auto known = m_keyOfAddress.constFind(address);
    const QString key = known != m_keyOfAddress.constEnd() ? *known : TopicKey(address);
    return m_byKey.value(key, -1);
}

void TopicHistory::Fold(qsizetype from)
{
    m_touched.clear();
    const qsizetype count = m_reader.LineCount();
    for (qsizetype index = from; index < count; ++index) {
        const QByteArrayView line = m_reader.Line(index);
        if (SurelyNotTopic(line))
            continue;
        const std::optional<HistoryEntry> entry = ParseHistoryLine(line);
        if (!entry || !IsTopicEvent(entry->event) || entry->address.isEmpty())
            continue;

        const QString key = KeyOf(entry->address);
        int topicIndex = m_byKey.value(key, -1);
        if (topicIndex < 0) {
            topicIndex = int(m_topics.size());
            m_byKey.insert(key, topicIndex);
            TopicRecord fresh;
            fresh.key = key;
            fresh.firstTime = entry->time;
            m_topics.push_back(std::move(fresh));
        }
        TopicRecord &topic = m_topics[std::size_t(topicIndex)];
        if (topic.lines.empty() || topic.lines.back() < from)
            m_touched.push_back(topicIndex);
        topic.lines.push_back(index);
        topic.lastTime = entry->time;
        topic.address = entry->address;
        topic.text = entry->text;
        topic.keyword = entry->keyword;
        const qint64 msecs = entry->time.toMSecsSinceEpoch();
        const QString &event = entry->event;

        if (IsRecordedEvent(event)) {
            if (topic.timesRecorded == 0) {
                topic.firstRecorded = entry->time;
                m_stamps.push_back({msecs, TopicStamp::Kind::FirstRecorded, topicIndex});
            }
            ++topic.timesRecorded;
            topic.lastRecorded = entry->time;
            topic.recordedAs = event;
            if (!entry->rule.isEmpty())
                topic.rule = entry->rule;
            else if (event == QLatin1String(HistoryEvent::Suspect))
                topic.rule = QString::fromLatin1(HistoryRule::Disguised);
            else
                topic.rule.clear(); // a matched line written before lines said which comparison
            // Recorded again after it was handled: the tool holds it back once more. A dismissed
            // topic stays dismissed while its text is the one the moderator saw.
            if (topic.fate != TopicFate::Dismissed || topic.dismissedText != entry->text)
                topic.fate = TopicFate::Recorded;
        } else if (event == QLatin1String(HistoryEvent::Sent)) {
            if (topic.timesSent == 0)
                topic.firstSent = entry->time;
            ++topic.timesSent;
            topic.lastSent = entry->time;
            topic.rule = entry->rule;
            topic.fate = TopicFate::Waiting;
            m_stamps.push_back({msecs, TopicStamp::Kind::Sent, topicIndex});
        } else if (event == QLatin1String(HistoryEvent::Clicked)) {
            // Still waiting for the forum page to show it gone.
        } else if (event == QLatin1String(HistoryEvent::Gone)) {
            topic.goneAt = entry->time;
            topic.fate = TopicFate::Gone;
            m_stamps.push_back({msecs, TopicStamp::Kind::Gone, topicIndex});
        } else if (event == QLatin1String(HistoryEvent::Undeletable)) {
            topic.reason = entry->reason;
            topic.givenUpAt = entry->time;
            topic.fate = TopicFate::GivenUp;
        } else if (event == QLatin1String(HistoryEvent::Dismissed)) {
            topic.dismissedText = entry->text;
            topic.fate = TopicFate::Dismissed;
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
    // The moderator's own sending (删除 in the review queue).
    if (rule == QLatin1String("manual"))
        return QStringLiteral("手动");
    return rule;
}

} // namespace sorvane
