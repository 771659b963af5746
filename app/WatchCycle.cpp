/*
 * Builds the parts of the cycle and passes the owner's start, timer ticks and page crashes on to
 * them. The owner's one set of hooks is split into a smaller set for each part that takes hooks.
 * Reloader, dispatch and watcher share one logged-out detector or one another by reference.
 */
#include "app/WatchCycle.h"

namespace sorvane {

// Members are built in the header's declaration order, so each part receives only parts already
// constructed; reordering those fields would break this.
WatchCycle::WatchCycle(Browser &forum, Browser &topic, EventLoop &loop, const QString &forumHost, Hooks hooks,
                       qint64 undeletableAfterMs, std::int32_t deletedCount)
    : m_warning(hooks.warning)
    , m_reloader(forum, loop, ReloaderHooks(hooks))
    , m_loggedOut(hooks.loggedOut)
    , m_dispatch(topic, loop, m_reloader, m_loggedOut, DispatchHooks(hooks), undeletableAfterMs, deletedCount)
    , m_watcher(forum, loop, m_reloader, m_dispatch, m_loggedOut, WatcherHooks(hooks), forumHost)
    , m_deleter(topic, loop, m_dispatch)
{}

ForumReloader::Hooks WatchCycle::ReloaderHooks(const Hooks &hooks)
{
    ForumReloader::Hooks reloader;
    reloader.running = hooks.running;
    reloader.warning = hooks.warning;
    reloader.forumPageStatus = hooks.forumPageStatus;
    return reloader;
}

// Not static, because rules captures this. m_watcher is constructed after m_dispatch, so rules
// must not be called before then.
TopicDispatch::Hooks WatchCycle::DispatchHooks(const Hooks &hooks)
{
    TopicDispatch::Hooks dispatch;
    dispatch.running = hooks.running;
    // A sending checks the text again under the rules the watcher follows at that moment.
    dispatch.rules = [this]() -> const RuleMatcher & { return m_watcher.Rules(); };
    // Calling an empty std::function throws, so a missing countChanged becomes a no-op.
    dispatch.countChanged = hooks.countChanged ? hooks.countChanged : [](std::int32_t) {};
    dispatch.report = hooks.report;
    return dispatch;
}

ForumWatcher::Hooks WatchCycle::WatcherHooks(const Hooks &hooks)
{
    ForumWatcher::Hooks watcher;
    watcher.report = hooks.report;
    watcher.pageRead = hooks.pageRead;
    watcher.listed = hooks.listed;
    watcher.dismissed = hooks.dismissed;
    return watcher;
}

void WatchCycle::Started(const QString &forumPage)
{
    m_dispatch.Started();
    m_reloader.Started(forumPage);
}

void WatchCycle::Tick()
{
    m_dispatch.TimerTick();
    m_reloader.TimerTick();
}

void WatchCycle::TopicPageCrashed()
{
    if (m_warning)
        m_warning(QStringLiteral("删帖用的小网页的网页进程意外终止"));
    // Runs even without a warning hook.
    m_deleter.PageCrashed();
}

} // namespace sorvane
