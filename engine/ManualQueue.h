#pragma once

// The moderator's requests to delete a topic by hand, in the order given: each waits here until
// the deleting browser is free for it. The same topic (SameTopic: "/p/8812?fr=list" is "/p/8812")
// waits at most once.

#include <QString>

#include <deque>

namespace sorvane {

struct ManualRequest
{
    QString address;
    QString key; // TopicKey(address)
    QString text;
    QString keyword;
};

class ManualQueue
{
public:
    // False when the topic is already waiting.
    bool Add(const QString &address, const QString &text, const QString &keyword);
    // Whether a request for the topic at address is waiting.
    bool Contains(const QString &address) const;
    bool IsEmpty() const { return m_requests.empty(); }
    // The oldest request, taken off the queue; the queue must not be empty.
    ManualRequest Take();

private:
    std::deque<ManualRequest> m_requests;
};

} // namespace sorvane
