// The review queue's way into the cycle: a topic the moderator chose to delete goes to the
// deleting browser as a match does.
#include "shell/Form1.h"

#include "engine/ForumLinks.h"

namespace sorvane {

bool Form1::SendForDeletion(const QString &address, const QString &text, const QString &keyword)
{
    // Only the forum's topics go to the logged-in deleting browser, never an account link,
    // whatever the history says.
    if (!IsTopicToOpen(PageAnchor{text, address}, m_watcher->Topics(), m_settings.forumHost))
        return false;
    // The history line, the status line and the title follow from the dispatch's reports, as for
    // any sending.
    return m_dispatch->SendManually(address, text, keyword);
}

} // namespace sorvane
