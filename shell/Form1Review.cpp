// The review queue's way into the cycle: a topic the moderator chose to delete goes to the
// deleting browser as a match does.
#include "shell/Form1.h"

#include "engine/ForumAddress.h"

namespace sorvane {

bool Form1::SendForDeletion(const QString &address, const QString &text, const QString &keyword)
{
    // Only the forum's own pages go to the logged-in deleting browser, whatever the history says.
    if (!IsForumAddress(address, m_settings.forumHost))
        return false;
    // The history line, the status line and the title follow from the dispatch's reports, as for
    // any sending.
    return m_dispatch->SendManually(address, text, keyword);
}

} // namespace sorvane
