#include "TopicDeleter.h"

#include "ForumWatcher.h"

namespace sorvane {

const QString TopicDeleter::DeleteLinkText = QStringLiteral("删除主题");

TopicDeleter::TopicDeleter(Browser &topicBrowser, Browser &forumBrowser, EventLoop &loop,
                           std::function<bool()> running, ForumWatcher &watcher)
    : m_topicBrowser(topicBrowser)
    , m_forumBrowser(forumBrowser)
    , m_loop(loop)
    , m_running(std::move(running))
    , m_watcher(watcher)
{}

void TopicDeleter::DeleteTopic()
{
    // A state that cannot be read counts as complete.
    const auto state = m_topicBrowser.ReadyState();
    if (state && *state != 4)
        return;

    const auto document = m_topicBrowser.Document();
    if (!document || document->anchors.size() > std::size_t(ForumWatcher::MaxAnchorCount))
        return;

    const auto &anchors = document->anchors;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        // A text that cannot be read does not match.
        if (anchors[i].text && *anchors[i].text == DeleteLinkText) {
            // The forum page is reloaded once the click has gone through the topic page, so that
            // the deletion it sends is under way before the list is asked for again.
            m_topicBrowser.Click(int(i), DeleteLinkText, [this](bool) {
                m_watcher.NoteDeleteClicked();
                if (m_running())
                    m_forumBrowser.Refresh();
            });
            return;
        }
    }
    if (m_watcher.NoteNoDeleteLink(document->url) == ForumWatcher::NoLinkVerdict::LookAgain)
        m_loop.PostAfter(LookAgainAfterMs, [this] { m_topicBrowser.Reread(); });
}

} // namespace sorvane
