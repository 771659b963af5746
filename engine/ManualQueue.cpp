// The moderator's requests waiting for the deleting browser, first come first sent.
#include "engine/ManualQueue.h"

#include "engine/ForumAddress.h"

#include <algorithm>

namespace sorvane {

// Goes through Contains, so a refused request leaves the waiting one with its own text and
// keyword.
bool ManualQueue::Add(const QString &address, const QString &text, const QString &keyword)
{
    if (Contains(address))
        return false;
    m_requests.push_back(ManualRequest{address, TopicKey(address), text, keyword});
    return true;
}

bool ManualQueue::Contains(const QString &address) const
{
    const QString key = TopicKey(address);
    return std::any_of(m_requests.cbegin(), m_requests.cend(), [&](const ManualRequest &request) {
        // Topics whose keys differ still count as the same when SameTopic says so.
        return request.key == key || SameTopic(request.address, address);
    });
}

ManualRequest ManualQueue::Take()
{
    // Moved out before pop_front destroys it; front on an empty deque is undefined.
    ManualRequest request = std::move(m_requests.front());
    m_requests.pop_front();
    return request;
}

} // namespace sorvane
