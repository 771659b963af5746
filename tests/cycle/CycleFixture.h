#pragma once

// The fixture of the cycle tests.

#include "FakeBrowser.h"
#include "app/WatchCycle.h"
#include "engine/ForumAddress.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace sorvane::testing {

inline const QString Host = QStringLiteral("forum.test");
inline QString Topic(int id)
{
    return QStringLiteral("http://forum.test/p/%1").arg(id);
}

// The cycle as the tool wires it (WatchCycle), over fake browsers and a fake clock, with what its hooks
// say kept for the tests to read: both browsers, the clock, Running and the title.
class Cycle : public ::testing::Test
{
protected:
    explicit Cycle(qint64 undeletableAfterMs = TopicDispatch::DefaultUndeletableAfterMs,
                   std::int32_t deletedCount = 0)
        : cycle(forum, topic, loop, Host, Hooks(), undeletableAfterMs, deletedCount)
        , reloader(cycle.Reloader())
        , dispatch(cycle.Dispatch())
        , watcher(cycle.Watcher())
        , deleter(cycle.Deleter())
    {
        watcher.SetKeywords({QStringLiteral("vip会员"), QStringLiteral("刷单")});
    }

    WatchCycle::Hooks Hooks()
    {
        WatchCycle::Hooks hooks;
        hooks.running = [this] { return running; };
        hooks.report = [this](const TopicEvent &e) { events.append(e); };
        hooks.warning = [this](const QString &message) { notices.append(message); };
        hooks.forumPageStatus = [this](const ForumPageStatus &status) { statuses.append(status); };
        hooks.pageRead = [this](int anchors) { pageReads.append(anchors); };
        hooks.dismissed = [this](const QString &address, const QString &text) {
            return dismissed.contains(address + QLatin1Char(' ') + text);
        };
        hooks.countChanged = [this](std::int32_t count) { counts.append(count); };
        hooks.loggedOut = [this](bool on, LoggedOutSign sign) {
            warnings.append(on);
            warningSigns.append(sign);
        };
        return hooks;
    }

    // What the window does on Start and on each tick of its timer.
    void Start(const QString &forumPage) { cycle.Started(forumPage); }
    void Tick() { cycle.Tick(); }

    // The title's count: the last the dispatch gave, 0 before the first sending.
    std::int32_t DeletedCount() const { return counts.isEmpty() ? 0 : counts.last(); }

    // Whether the topic at address stands given up, as the history reads the reports: its latest
    // report of a sending (sent, clicked, gone, given up) is undeletable. Sent again, it is not.
    bool GivenUp(const QString &address) const
    {
        const QString key = TopicKey(address);
        for (auto e = events.crbegin(); e != events.crend(); ++e) {
            if (e->kind == TopicEvent::Kind::Suspect || e->kind == TopicEvent::Kind::Matched
                || TopicKey(e->address) != key)
                continue;
            return e->kind == TopicEvent::Kind::Undeletable;
        }
        return false;
    }

    // The logged-out warning as the window was told of it: on or off, and what switched it on.
    bool LoggedOut() const { return !warnings.isEmpty() && warnings.last(); }
    LoggedOutSign LoggedOutReason() const
    {
        return warningSigns.isEmpty() ? LoggedOutSign::NoDeleteLinks : warningSigns.last();
    }

    QStringList Events(TopicEvent::Kind kind) const
    {
        QStringList addresses;
        for (const TopicEvent &e : events) {
            if (e.kind == kind)
                addresses.append(e.address);
        }
        return addresses;
    }

    // The topic last sent completes with its delete link, which the deleter clicks.
    void ClickDeleteLink()
    {
        topic.Show({Anchor("回复", "#"), Anchor("删除主题", "#")}, topic.navigations.last());
        deleter.DeleteTopic();
    }

    // The topic's own page shows no delete link, and again when it is looked at once more.
    void ShowNoDeleteLinkTwice(const QString &address)
    {
        topic.Show({Anchor("回复", "#")}, address);
        deleter.DeleteTopic();
        loop.Advance(TopicDeleter::LookAgainAfterMs);
        deleter.DeleteTopic();
    }

    // A topic list: innocent topics around spam at the given positions.
    void ShowForum(const std::vector<PageAnchor> &anchors) { forum.Show(anchors); }

    void Scan()
    {
        watcher.ScanForumPage();
        loop.RunPending();
    }

    FakeBrowser forum;
    FakeBrowser topic;
    FakeEventLoop loop;
    bool running = true;
    QList<std::int32_t> counts; // DeletedCount as the title shows it
    QList<TopicEvent> events;
    QSet<QString> dismissed; // "address text" of topics the moderator said are not spam
    QList<int> pageReads;
    QList<bool> warnings; // the logged-out warning coming on (true) and going off
    QList<LoggedOutSign> warningSigns;
    QStringList notices;
    QList<ForumPageStatus> statuses;
    WatchCycle cycle;
    ForumReloader &reloader;
    TopicDispatch &dispatch;
    ForumWatcher &watcher;
    TopicDeleter &deleter;
};

// The cycle after Start, on the forum page.
class Pacing : public Cycle
{
protected:
    const QString forumPage = QStringLiteral("http://forum.test/f?kw=x");

    explicit Pacing(qint64 undeletableAfterMs = TopicDispatch::DefaultUndeletableAfterMs)
        : Cycle(undeletableAfterMs)
    {
        Start(forumPage);
    }

    void ShowQuietForum(const QString &url = {})
    {
        forum.Show({Anchor("正常的标题", Topic(5))}, url.isEmpty() ? forumPage : url);
        Scan();
    }
    int Loads() const { return forum.refreshes + int(forum.navigations.size()); }
};

} // namespace sorvane::testing
