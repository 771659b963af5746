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

namespace {

// The index of the first anchor that reads the delete link's text exactly; -1 for none. A text
// that cannot be read does not match.
int DeleteLinkIndex(const PageDocument &document)
{
    const auto &anchors = document.anchors;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        if (anchors[i].text && *anchors[i].text == TopicDeleter::DeleteLinkText)
            return int(i);
    }
    return -1;
}

} // namespace

void TopicDeleter::DeleteTopic()
{
    // A state that cannot be read counts as complete.
    const auto state = m_topicBrowser.ReadyState();
    if (state && *state != ReadyStateComplete)
        return;

    const auto document = m_topicBrowser.Document();
    // A clicked topic's page loaded again only tells whether the topic went; nothing is clicked.
    if (m_dispatch.NoteCheckedPage(document.get(), m_topicBrowser.LastLoadFailure(),
                                   document && DeleteLinkIndex(*document) >= 0))
        return;

    // Only the page of the topic sent, while it waits for its click: a page that completes for a
    // sending already clicked or given up (what the click led to, a late load) is left alone.
    const quint64 sending = m_dispatch.AwaitedSending();
    if (sending == 0)
        return;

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

    if (const int link = DeleteLinkIndex(*document); link >= 0) {
        // The moderator may have spared the topic while its page loaded.
        if (!m_dispatch.StartClick(sending))
            return;
        m_topicBrowser.Click(link, DeleteLinkText,
                             [this, sending](bool clicked) { m_dispatch.ClickDone(sending, clicked); });
        return;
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
