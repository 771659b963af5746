#pragma once

// The watch half of the cycle: every completed download of the forum browser is read, each
// anchor's text is classified through the matching rules, and the first topic to delete is handed
// to TopicDispatch; what the forum page shows of the login goes to the LoggedOutDetector. Only a
// read that lists topics concludes anything about the topics clicked earlier; when the page is
// loaded again is ForumReloader's.

#include "engine/Browser.h"
#include "engine/EventLoop.h"
#include "engine/ForumLinks.h"
#include "engine/ForumReloader.h"
#include "engine/LoggedOutDetector.h"
#include "engine/RuleMatcher.h"
#include "engine/TopicDispatch.h"
#include "engine/TopicEvent.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace sorvane {

class ForumWatcher
{
public:
    struct Hooks
    {
        // Optional: a topic only recorded (suspect, or matched while only watching); each read
        // of the forum page (its anchor count, or -1 when nothing could be read).
        std::function<void(const TopicEvent &)> report;
        std::function<void(int anchors)> pageRead;
        // Optional: the TopicKey of every topic of a complete read of the forum page that lists topics.
        std::function<void(const QSet<QString> &topicKeys)> listed;
        // Optional: whether the moderator said the topic is not spam while it had this link text;
        // such a topic is never sent, whatever the rules say of its text.
        std::function<bool(const QString &address, const QString &text)> dismissed;
    };

    // A scan works in slices of about this long before it lets the window handle its events.
    static constexpr qint64 SliceMs = 5;
    static constexpr int MaxAnchorCount = 32767;

    ForumWatcher(Browser &forumBrowser, EventLoop &loop, ForumReloader &reloader, TopicDispatch &dispatch,
                 LoggedOutDetector &loggedOut, Hooks hooks, QString forumHost);

    // The banned words in list order; takes effect from the next anchor on. The exceptions and
    // settings stay as they are.
    void SetKeywords(const QStringList &entries);
    // The whole of the matching rules: keywords, exceptions, what a disguised match does, and
    // whether the tool only watches.
    void SetRules(RuleMatcher rules);
    const RuleMatcher &Rules() const { return m_rules; }
    // The shape of the forum's topic addresses: only topics are sent, recorded and listed.
    void SetTopicPath(TopicPath topics) { m_topicPath = std::move(topics); }
    const TopicPath &Topics() const { return m_topicPath; }

    // What a page shows of the login, from its own account links' texts as shown: a logout link
    // ("退出", "退出登录", "注销") means someone is logged in; a login link ("登录") and no logout
    // link means nobody is. Topics, whatever their titles read, and links off the forum's host do
    // not count.
    static ForumLogin LoginShown(const PageDocument &page, const QString &forumHost, const TopicPath &topics);
    // Whether a page asks for a login: a login page's address, or no topic and a password field or
    // a login link and no logout link.
    static bool AsksForLogin(const PageDocument &page, const QString &forumHost, const TopicPath &topics);

    // DownloadComplete of the forum browser.
    void ScanForumPage();

    const QString &LinkText() const { return m_linkText; }
    int PageAnchorCount() const { return m_pageAnchorCount; }
    bool Scanning() const { return m_scanning; }
    // Time spent scanning and sending, all scans together, for the cycle benchmark.
    qint64 ScanNs() const { return m_scanNs; }

private:
    void Walk(quint64 scan, int from, int bound, bool reloadAfter);
    void RecordOnce(TopicEvent::Kind kind, const PageAnchor &anchor, int keywordIndex, MatchRule rule);

    Browser &m_forumBrowser;
    EventLoop &m_loop;
    ForumReloader &m_reloader;
    TopicDispatch &m_dispatch;
    LoggedOutDetector &m_loggedOut;
    Hooks m_hooks;
    QString m_forumHost;
    RuleMatcher m_rules;
    TopicPath m_topicPath;
    // Topics recorded as suspect or matched in this run, each once: kind and topic key.
    QSet<QString> m_recorded;

    std::shared_ptr<const PageDocument> m_pageAnchors;
    int m_pageAnchorCount = 0;
    QString m_linkText;

    quint64 m_scanSerial = 0;
    bool m_scanning = false;
    qint64 m_scanNs = 0;
};

} // namespace sorvane
