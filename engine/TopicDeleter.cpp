// The delete half of the cycle: the topic page's delete link clicked, once, on that topic's own page.
#include "engine/TopicDeleter.h"

#include "engine/ForumWatcher.h"

namespace sorvane {

const QString TopicDeleter::DeleteLinkText = QStringLiteral("删除主题");

TopicDeleter::TopicDeleter(Browser &topicBrowser, EventLoop &loop, std::function<bool()> running,
                           ForumWatcher &watcher)
    : m_topicBrowser(topicBrowser)
    , m_loop(loop)
    , m_running(std::move(running))
    , m_watcher(watcher)
{}

void TopicDeleter::DeleteTopic()
{
    // A state that cannot be read counts as complete.
    const auto state = m_topicBrowser.ReadyState();
    if (state && *state != ReadyStateComplete)
        return;

    // Only the page of the topic sent, while it waits for its click: a page that completes for a
    // sending already clicked or given up (what the click led to, a late load) is left alone.
    const quint64 sending = m_watcher.CurrentSending().id;
    if (!m_watcher.AwaitingPage(sending))
        return;

    const auto document = m_topicBrowser.Document();
    if (!document) {
        // The page failed (an error, no answer): the topic may be sent again.
        if (m_topicBrowser.LastLoadFailure() && m_watcher.NoteTopicPageFailed())
            TopicBrowserFree();
        return;
    }
    if (document->anchors.size() > std::size_t(ForumWatcher::MaxAnchorCount))
        return;
    // A topic merged into another thread answers with that thread's page; a script may move on
    // to another topic. Its delete link would delete the wrong topic.
    if (m_watcher.NoteMoved(document->url)) {
        TopicBrowserFree();
        return;
    }

    const auto &anchors = document->anchors;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        // A text that cannot be read does not match.
        if (anchors[i].text && *anchors[i].text == DeleteLinkText) {
            // The forum page is reloaded once the page has handled the click and the delete
            // request it sent has been answered, so that the deletion is not cut short by the
            // next topic and has landed before the list is asked for again.
            m_watcher.ClickStarted(sending);
            m_topicBrowser.Click(int(i), DeleteLinkText, [this, sending](bool clicked) {
                m_watcher.ClickDone(sending, clicked);
                if (m_running())
                    m_watcher.RefreshForum();
            });
            return;
        }
    }
    switch (m_watcher.NoteNoDeleteLink(document->url)) {
    case ForumWatcher::NoLinkVerdict::LookAgain:
        m_loop.PostAfter(LookAgainAfterMs, [this, sending] {
            // Only the page of the topic that asked for it; a later topic has its own look.
            if (m_watcher.AwaitingPage(sending))
                m_topicBrowser.Reread();
        });
        break;
    case ForumWatcher::NoLinkVerdict::Undeletable: TopicBrowserFree(); break;
    case ForumWatcher::NoLinkVerdict::NotTheTopic: break;
    }
}

void TopicDeleter::NavigationRefused()
{
    if (m_watcher.NoteLeftForum())
        TopicBrowserFree();
}

void TopicDeleter::PageCrashed()
{
    // A click under way has been answered as not made by the browser; a page still loading or
    // waiting for its second look is sent again by the next scan.
    if (m_watcher.NoteTopicPageFailed())
        TopicBrowserFree();
}

void TopicDeleter::TopicBrowserFree()
{
    // The next topic need not wait for the timer.
    if (m_running())
        m_watcher.RefreshForum();
}

} // namespace sorvane
