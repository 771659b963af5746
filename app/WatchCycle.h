#pragma once

// The watch, match and delete cycle wired once over the forum's browser, the deleting browser and
// a clock: ForumReloader loads the forum page, ForumWatcher scans it and hands a match to
// TopicDispatch, which sends it to the deleting browser, where TopicDeleter clicks its delete link.
// Moderator runs the tool on it; the cycle tests run it over fake browsers.

#include "engine/ForumReloader.h"
#include "engine/ForumWatcher.h"
#include "engine/LoggedOutDetector.h"
#include "engine/TopicDeleter.h"
#include "engine/TopicDispatch.h"

#include <cstdint>
#include <functional>

namespace sorvane {

class Browser;
class EventLoop;

class WatchCycle
{
public:
    // What the cycle asks of its owner and tells it. running is required; the rest optional.
    struct Hooks
    {
        std::function<bool()> running;
        // What became of a topic (sent, clicked, gone, given up, only recorded).
        std::function<void(const TopicEvent &)> report;
        // A warning for the history: the forum page left or failing, a page process that died.
        std::function<void(const QString &message)> warning;
        std::function<void(const ForumPageStatus &)> forumPageStatus;
        // Each read of the forum page: its anchor count, or -1 when nothing could be read.
        std::function<void(int anchors)> pageRead;
        // The topic keys of every complete read of the forum page that lists topics.
        std::function<void(const QSet<QString> &topicKeys)> listed;
        // Whether the moderator said the topic is not spam while it had this link text.
        std::function<bool(const QString &address, const QString &text)> dismissed;
        // The count of topics sent went up.
        std::function<void(std::int32_t count)> countChanged;
        // The logged-out warning came on or went off, with what switched it on.
        std::function<void(bool on, LoggedOutSign sign)> loggedOut;
    };

    // undeletableAfterMs and deletedCount start TopicDispatch elsewhere than the program does (a
    // shorter wait for a clicked topic that stays listed, a count near its largest value).
    WatchCycle(Browser &forum, Browser &topic, EventLoop &loop, const QString &forumHost, Hooks hooks,
               qint64 undeletableAfterMs = TopicDispatch::DefaultUndeletableAfterMs,
               std::int32_t deletedCount = 0);

    // Start with the forum page's address, and every tick of the window's timer.
    void Started(const QString &forumPage);
    void Tick();

    // What the browsers report.
    void ForumPageDownloaded() { m_watcher.ScanForumPage(); }
    void ForumPageCrashed() { m_reloader.ForumPageCrashed(); }
    void TopicPageComplete() { m_deleter.DeleteTopic(); }
    void TopicNavigationRefused() { m_deleter.NavigationRefused(); }
    void TopicPageCrashed();
    void NoteUserInput() { m_reloader.NoteUserInput(); }

    ForumReloader &Reloader() { return m_reloader; }
    TopicDispatch &Dispatch() { return m_dispatch; }
    const TopicDispatch &Dispatch() const { return m_dispatch; }
    ForumWatcher &Watcher() { return m_watcher; }
    const ForumWatcher &Watcher() const { return m_watcher; }
    TopicDeleter &Deleter() { return m_deleter; }

private:
    static ForumReloader::Hooks ReloaderHooks(const Hooks &hooks);
    TopicDispatch::Hooks DispatchHooks(const Hooks &hooks);
    static ForumWatcher::Hooks WatcherHooks(const Hooks &hooks);

    std::function<void(const QString &)> m_warning;
    ForumReloader m_reloader;
    LoggedOutDetector m_loggedOut;
    TopicDispatch m_dispatch;
    ForumWatcher m_watcher;
    TopicDeleter m_deleter;
};

} // namespace sorvane
