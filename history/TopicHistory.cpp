// Folding the history's topic events into one record per topic.
#include "history/TopicHistory.h"

#include "engine/ForumAddress.h"
#include "history/HistoryText.h"
#include "history/TopicLine.h"

#include <QByteArrayView>

#include <deque>

namespace sorvane {

namespace {

// Lines that can never be about a topic are stepped over before they are parsed as JSON: a noisy
// day can add many warnings, and their messages may have any form.
bool SurelyNotTopic(QByteArrayView line)
{
    return line.contains(QByteArrayView(R"("event":"warning")"))
           || line.contains(QByteArrayView(R"("event":"keywords-not-saved")"));
}

enum class Kind : std::uint8_t { Recorded, Sent, Clicked, Gone, Undeletable, Dismissed };

Kind KindOf(QByteArrayView event)
{
    if (event == QByteArrayView(HistoryEvent::Sent))
        return Kind::Sent;
    if (event == QByteArrayView(HistoryEvent::Clicked))
        return Kind::Clicked;
    if (event == QByteArrayView(HistoryEvent::Gone))
        return Kind::Gone;
    if (event == QByteArrayView(HistoryEvent::Undeletable))
        return Kind::Undeletable;
    if (event == QByteArrayView(HistoryEvent::Dismissed))
        return Kind::Dismissed;
    return Kind::Recorded; // suspect or matched: ScanTopicLine and IsTopicEvent let nothing else by
}

// The bytes of a line of another form, once parsed as JSON: what view points into.
struct ParsedBytes
{
    QByteArray event, address, text, keyword, reason, rule;
};

// A topic line read quickly when it has the history's own form (ScanTopicLine), else parsed as
// JSON; false for a line about no topic, or not ours.
bool ReadTopicLine(QByteArrayView bytes, TopicLineView *view, ParsedBytes *parsed)
{
    switch (ScanTopicLine(bytes, view)) {
    case TopicLineScan::Topic: return true;
    case TopicLineScan::NotTopic: return false;
    case TopicLineScan::Unsure: break;
    }
    if (SurelyNotTopic(bytes))
        return false;
    const std::optional<HistoryEntry> entry = ParseHistoryLine(bytes);
    if (!entry || !IsTopicEvent(entry->event) || entry->address.isEmpty())
        return false;
    *parsed = {entry->event.toUtf8(),   entry->address.toUtf8(), entry->text.toUtf8(),
               entry->keyword.toUtf8(), entry->reason.toUtf8(),  entry->rule.toUtf8()};
    view->time = entry->time;
    view->event = parsed->event;
    view->address = parsed->address;
    view->text = parsed->text;
    view->keyword = parsed->keyword;
    view->reason = parsed->reason;
    view->rule = parsed->rule;
    return true;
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
    const auto known = m_topicOfAddress.constFind(address.toUtf8());
    if (known != m_topicOfAddress.constEnd())
        return *known;
    return m_byKey.value(TopicKey(address), -1);
}

int TopicHistory::TopicOf(QByteArrayView address)
{
    // Most lines name an address seen before: looked up by its bytes, without decoding them.
    const auto known = m_topicOfAddress.constFind(QByteArray::fromRawData(address.data(), address.size()));
    if (known != m_topicOfAddress.constEnd())
        return *known;
    const std::optional<QString> plain = PlainTopicKey(address);
    const QString key = plain ? *plain : TopicKey(QString::fromUtf8(address));
    int topic = m_byKey.value(key, -1);
    if (topic < 0) {
        topic = int(m_topics.size());
        m_byKey.insert(key, topic);
        TopicRecord fresh;
        fresh.key = key;
        fresh.lines.reserve(4); // sent, clicked, gone: most topics have three lines
        m_topics.push_back(std::move(fresh));
    }
    m_topicOfAddress.insert(address.toByteArray(), topic);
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
    TopicLineView line;
    // The texts each touched topic's latest line gives, pointing into the reader's bytes (or, for
    // a line of another form, into its parsed bytes, kept here until the fold ends).
    struct Latest
    {
        QByteArrayView address, text, keyword;
    };
    std::vector<Latest> latest;
    std::deque<ParsedBytes> parsedLines(1);
    for (qsizetype index = from; index < count; ++index) {
        const QByteArrayView bytes = m_reader.Line(index);
        if (!ReadTopicLine(bytes, &line, &parsedLines.back()))
            continue;
        if (line.address.data() == parsedLines.back().address.constData())
            parsedLines.emplace_back(); // a parsed line: its bytes stay until the fold ends

        const int topicIndex = TopicOf(line.address);
        TopicRecord &topic = m_topics[std::size_t(topicIndex)];
        if (topic.lines.empty() || topic.lines.back() < from)
            m_touched.push_back(topicIndex);
        if (latest.size() < m_topics.size())
            latest.resize(m_topics.size());
        latest[std::size_t(topicIndex)] = {line.address, line.text, line.keyword};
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
            topic.recordedAs = QString::fromLatin1(line.event);
            if (!line.rule.isEmpty())
                topic.rule = QString::fromUtf8(line.rule);
            else if (line.event == QByteArrayView(HistoryEvent::Suspect))
                topic.rule = QString::fromLatin1(HistoryRule::Disguised);
            else
                topic.rule.clear(); // a matched line written before lines said which comparison
            // Recorded again after it was handled: the tool holds it back once more. A dismissed
            // topic stays dismissed while its text is the one the moderator saw.
            if (topic.fate != TopicFate::Dismissed || topic.dismissedText != QString::fromUtf8(line.text))
                topic.fate = TopicFate::Recorded;
            break;
        case Kind::Sent:
            if (topic.timesSent == 0)
                topic.firstSent = line.time;
            ++topic.timesSent;
            topic.lastSent = line.time;
            topic.rule = QString::fromUtf8(line.rule);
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
            topic.reason = QString::fromUtf8(line.reason);
            topic.givenUpAt = line.time;
            topic.fate = TopicFate::GivenUp;
            break;
        case Kind::Dismissed:
            topic.dismissedText = QString::fromUtf8(line.text);
            topic.fate = TopicFate::Dismissed;
            break;
        }
    }
    // The texts a topic is shown with are its latest line's: decoded once per topic touched, not
    // once per line.
    for (const int topicIndex : m_touched) {
        TopicRecord &topic = m_topics[std::size_t(topicIndex)];
        const Latest &texts = latest[std::size_t(topicIndex)];
        topic.address = QString::fromUtf8(texts.address);
        topic.text = QString::fromUtf8(texts.text);
        topic.keyword = QString::fromUtf8(texts.keyword);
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
