#pragma once

// The delete half of the cycle: on every completed page of the topic browser, clicks the first
// anchor that reads exactly "删除主题" (once for each topic sent, only on that topic's own page,
// and only while the rules in force still send it). What the page did goes to TopicDispatch. A
// clicked topic's page that TopicDispatch loads again to see whether the topic went is only read.

#include "engine/Browser.h"
#include "engine/EventLoop.h"

#include <QString>

namespace sorvane {

class TopicDispatch;

class TopicDeleter
{
public:
    static const QString DeleteLinkText;
    // A topic page without a delete link is read once more after this long.
    static constexpr qint64 LookAgainAfterMs = 2500;
    // A page with more anchors than this is not searched for the delete link.
    static constexpr int MaxAnchorCount = 32767;

    TopicDeleter(Browser &topicBrowser, EventLoop &loop, TopicDispatch &dispatch);

    // DocumentComplete of the topic browser.
    void DeleteTopic();
    // The topic browser refused to follow its page off the forum.
    void NavigationRefused();
    // The topic browser's page process died.
    void PageCrashed();

private:
    Browser &m_topicBrowser;
    EventLoop &m_loop;
    TopicDispatch &m_dispatch;
};

} // namespace sorvane
