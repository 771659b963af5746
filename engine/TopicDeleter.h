#pragma once

// The delete half of the cycle: on every completed page of the topic browser, clicks the first
// anchor that reads exactly "删除主题" (once for each topic sent, and only on that topic's own
// page) and, while running, reloads the forum page once the page has handled the click.

#include "engine/Browser.h"
#include "engine/EventLoop.h"

#include <QString>

#include <functional>

namespace sorvane {

class ForumWatcher;

class TopicDeleter
{
public:
    static const QString DeleteLinkText;
    // A topic page without a delete link is read once more after this long.
    static constexpr qint64 LookAgainAfterMs = 2500;

    TopicDeleter(Browser &topicBrowser, EventLoop &loop, std::function<bool()> running,
                 ForumWatcher &watcher);

    // DocumentComplete of the topic browser.
    void DeleteTopic();
    // The topic browser refused to follow its page off the forum.
    void NavigationRefused();
    // The topic browser's page process died.
    void PageCrashed();

private:
    void TopicBrowserFree();

    Browser &m_topicBrowser;
    EventLoop &m_loop;
    std::function<bool()> m_running;
    ForumWatcher &m_watcher;
};

} // namespace sorvane
