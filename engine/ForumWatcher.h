#pragma once

#include "Browser.h"
#include "EventLoop.h"
#include "KeywordMatcher.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace sorvane {

// The watch half of the cycle: every completed download of the forum browser is scanned for the
// first topic whose link text holds a banned word, and that topic is sent to the deleting browser.
class ForumWatcher
{
public:
    struct Hooks
    {
        std::function<bool()> running;                  // the window's Running flag
        std::function<void(const QString &)> showTitle; // rewrites the window title
    };

    // A scan works in slices of about this long before it lets the window handle its events.
    static constexpr qint64 SliceMs = 5;
    // A topic still listed this long after its delete link was clicked cannot be deleted.
    static constexpr qint64 DefaultUndeletableAfterMs = 30000;
    // A topic still listed this long after it was sent, its delete link never clicked (its page was
    // cut short or failed), is sent again, up to MaxResends times.
    static constexpr qint64 ResendAfterMs = 10000;
    static constexpr int MaxResends = 2;
    static constexpr int MaxAnchorCount = 32767;

    ForumWatcher(Browser &forumBrowser, Browser &topicBrowser, EventLoop &loop, Hooks hooks,
                 QString forumHost);

    // The banned words in list order; takes effect from the next anchor on.
    void SetKeywords(const QStringList &entries);
    void SetUndeletableAfterMs(qint64 ms) { m_undeletableAfterMs = ms; }

    // DownloadComplete of the forum browser.
    void ScanForumPage();
    // Tick of the 10-second timer.
    void TimerTick();

    // What the deleter saw of the topic last sent.
    void NoteDeleteClicked();
    // pageUrl: the address of the page that completed without a delete link. The first time the
    // topic last sent shows no delete link, the answer is to look again a little later (pages that
    // add the link by script); the second time, the topic is remembered as undeletable.
    enum class NoLinkVerdict { LookAgain, Undeletable, NotTheTopic };
    NoLinkVerdict NoteNoDeleteLink(const QString &pageUrl);

    static QString TitleFor(std::int32_t count);
    // Whether address is an http(s) page of forumHost ("host" or "host:port").
    static bool IsForumAddress(const QString &address, const QString &forumHost);

    std::int32_t DeletedCount() const { return m_deletedCount; }
    const QString &LastThreadUrl() const { return m_lastThreadUrl; }
    const QString &LinkText() const { return m_linkText; }
    int PageAnchorCount() const { return m_pageAnchorCount; }
    bool IsUndeletable(const QString &address) const { return m_undeletable.contains(address); }
    bool Scanning() const { return m_scanning; }
    // Time spent scanning and sending, all scans together, for the cycle benchmark.
    qint64 ScanNs() const { return m_scanNs; }

private:
    enum class Outcome { Dispatched, Duplicate, PassedOver };

    void Walk(quint64 scan, int from, int bound, bool readable);
    Outcome TryDispatch(const PageAnchor &anchor);

    Browser &m_forumBrowser;
    Browser &m_topicBrowser;
    EventLoop &m_loop;
    Hooks m_hooks;
    QString m_forumHost;
    KeywordMatcher m_matcher;

    std::shared_ptr<const PageDocument> m_pageAnchors;
    int m_pageAnchorCount = 0;
    QString m_linkText;
    QString m_lastThreadUrl;
    std::int32_t m_deletedCount = 0;

    quint64 m_scanSerial = 0;
    bool m_scanning = false;
    qint64 m_lastThreadAtMs = 0;
    bool m_clickedSinceDispatch = false;
    int m_resends = 0;
    bool m_lookedAgain = false;
    qint64 m_undeletableAfterMs = DefaultUndeletableAfterMs;
    QSet<QString> m_undeletable;
    qint64 m_scanNs = 0;
};

} // namespace sorvane
