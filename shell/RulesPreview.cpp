// The topics a change to the rules would send, and the question that lists them.
#include "shell/RulesPreview.h"

#include "engine/RuleMatcher.h"
#include "engine/TextMatch.h"
#include "shell/ReviewQueue.h"
#include "shell/RulesWindowParts.h"

#include <QStringList>

#include <algorithm>

namespace sorvane {

namespace {

// The matcher takes the title as recorded and normalised. A title that the rules would merely
// record does not count as sent.
bool Sends(const RuleMatcher &rules, const QString &text)
{
    return rules.Classify(text, NormaliseLinkText(text)).action == MatchAction::Send;
}

} // namespace

std::vector<int> WouldSend(const ReviewQueue &queue, const RuleMatcher &candidate, const RuleMatcher *current)
{
    const std::vector<TopicRecord> &topics = queue.History().Topics();
    std::vector<int> sent;
    for (int index = 0; index < int(topics.size()); ++index) {
        const TopicRecord &topic = topics[std::size_t(index)];
        // Without current rules each queued topic the candidate sends is kept; with them, a topic
        // both would send is dropped.
        if (topic.Queued() && Sends(candidate, topic.text) && !(current && Sends(*current, topic.text)))
            sent.push_back(index);
    }
    // The indexes are sorted by their records' times, and equal times stay in history order.
    std::stable_sort(sent.begin(), sent.end(), [&topics](int a, int b) {
        return topics[std::size_t(a)].lastRecorded > topics[std::size_t(b)].lastRecorded;
    });
    return sent;
}

// The indexes are used unchecked, so they must come from WouldSend over the same, unchanged
// history.
QString WouldSendQuestion(const QString &change, const ReviewQueue &queue, const std::vector<int> &topics)
{
    QStringList lines;
    lines << QStringLiteral("%1后，待审的 %2 个主题会被删除：").arg(change).arg(topics.size());
    const std::vector<TopicRecord> &records = queue.History().Topics();
    for (std::size_t i = 0; i < topics.size() && i < std::size_t(PreviewTitles); ++i)
        lines << Quoted(records[std::size_t(topics[i])].text);
    // The heading gives the full count: with 7 topics it says 7, five titles follow, and this line
    // says 2 more.
    if (topics.size() > std::size_t(PreviewTitles))
        lines << QStringLiteral("……另有 %1 个").arg(topics.size() - std::size_t(PreviewTitles));
    lines << QString() << QStringLiteral("确定%1吗？").arg(change);
    return lines.join(QLatin1Char('\n'));
}

} // namespace sorvane
