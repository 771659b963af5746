// The delete half of the cycle: the topic page's delete link clicked, once, on that topic's own page.
#include "engine/TopicDeleter.h"

#include "engine/TopicDispatch.h"

namespace sorvane {

const QString TopicDeleter::DeleteLinkText = QStringLiteral("删除主题");

TopicDeleter::TopicDeleter(Browser &topicBrowser, EventLoop &loop, TopicDispatch &dispatch)
    : m_topicBrowser(topicBrowser)
    , m_loop(loop)
    , m_dispatch(dispatch)
{}

void TopicDeleter::DeleteTopic()
{
    // A state that cannot be read counts as complete.
    const auto state = m_topicBrowser.ReadyState();
    if (state && *state != ReadyStateComplete)
        return;

    // Only the page of the topic sent, while it waits for its click: a page that completes for a
    // sending already clicked or given up (what the click led to, a late load) is left alone.
    const quint64 sending = m_dispatch.AwaitedSending();
    if (sending == 0)
        return;

    const auto document = m_topicBrowser.Document();
    if (!document) {
        // The page failed (an error, no answer): the topic may be sent again.
        if (m_topicBrowser.LastLoadFailure())
            m_dispatch.NoteTopicPageFailed();
        return;
    }
    if (document->anchors.size() > std::size_t(MaxAnchorCount))
        return;
    // A topic merged into another thread answers with that thread's page; a script may move on
    // to another topic. Its delete link would delete the wrong topic.
    if (m_dispatch.NoteMoved(document->url))
        return;

    const auto &anchors = document->anchors;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        // A text that cannot be read does not match.
        if (anchors[i].text && *anchors[i].text == DeleteLinkText) {
            // The moderator may have spared the topic while its page loaded.
            if (!m_dispatch.StillToDelete(sending))
                return;
            m_dispatch.ClickStarted(sending);
            m_topicBrowser.Click(int(i), DeleteLinkText,
                                 [this, sending](bool clicked) { m_dispatch.ClickDone(sending, clicked); });
            return;
        }
    }
    if (m_dispatch.NoteNoDeleteLink(document->url) == TopicDispatch::NoLinkVerdict::LookAgain) {
        m_loop.PostAfter(LookAgainAfterMs, [this, sending] {
            // Only the page of the topic that asked for it; a later topic has its own look.
            if (m_dispatch.AwaitingPage(sending))
                m_topicBrowser.Reread();
        });
    }
}

void TopicDeleter::NavigationRefused()
{
    m_dispatch.NoteMoved(QString());
}

void TopicDeleter::PageCrashed()
{
    m_dispatch.NoteTopicPageFailed();
}

} // namespace sorvane
