#pragma once

// What a change to the rules would do to the topics the tool only recorded: the ones that would be
// sent once it is in force, for the rules window to show before it changes anything.

#include <QString>

#include <vector>

namespace sorvane {

class ReviewQueue;
class RuleMatcher;

// The topics of the queue's history that wait for the moderator by the history alone
// (TopicRecord::Queued, whatever exceptions are in force now) and that the candidate rules would
// send, newest recorded first, as indexes into History().Topics(). With the exceptions in force
// these are topics of the queue; with fewer, also topics an exception spares now. Topics the
// current rules send already (the change does nothing to them) are left out.
std::vector<int> WouldSend(const ReviewQueue &queue, const RuleMatcher &candidate,
                           const RuleMatcher *current = nullptr);

// Titles the question lists at most.
inline constexpr int PreviewTitles = 5;

// The question asked before a change that sends topics: change says what is changed («改为删除»),
// topics are WouldSend's. «改为删除后，待审的 3 个主题会被删除：…确定吗？»
QString WouldSendQuestion(const QString &change, const ReviewQueue &queue, const std::vector<int> &topics);

} // namespace sorvane
