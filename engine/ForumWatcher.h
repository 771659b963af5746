#pragma once

#include "engine/Browser.h"
#include "engine/EventLoop.h"
#include "engine/KeywordMatcher.h"
#include "engine/TopicEvent.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sorvane {

// The watch half of the cycle: every completed download of the forum browser is scanned for the
// first topic whose link text holds a banned word, and that topic is sent to the deleting browser.
// The watcher also keeps what became of each topic it sent, which the deleter reports to it.
class ForumWatcher
{
public:
    struct Hooks
    {
        std::function<bool()> running;                  // the window's Running flag
        std::function<void(const QString &)> showTitle; // rewrites the window title
        // Optional: what became of a topic; each read of the forum page (its anchor count, or -1
        // when nothing could be read); the logged-out warning coming on and going off.
        std::function<void(const TopicEvent &)> report;
        std::function<void(int anchors)> pageRead;
        std::function<void(bool on)> loggedOutWarning;
    };

    // A scan works in slices of about this long before it lets the window handle its events.
    static constexpr qint64 SliceMs = 5;
    // A topic still listed this long after its delete link was clicked cannot be deleted.
    static constexpr qint64 DefaultUndeletableAfterMs = 30000;
    // A topic still listed this long after it was sent, its delete link never clicked (its page was
    // cut short or failed), is sent again, up to MaxResends times.
    static constexpr qint64 ResendAfterMs = 10000;
    static constexpr int MaxResends = 2;
    // A topic given up on is tried again after this long.
    static constexpr qint64 RetryGivenUpAfterMs = qint64(15) * 60 * 1000;
    // A forum page load younger than this is left to finish rather than restarted.
    static constexpr qint64 SlowLoadMs = 60000;
    // The deleting browser is taken as free again this long after a click whose page never said
    // it was done.
    static constexpr qint64 ClickGiveUpMs = 15000;
    // This many topics in a row without a delete link on their own page: most likely the login is
    // not the forum owner's.
    static constexpr int LoggedOutAfterNoLinks = 3;
    static constexpr int MaxAnchorCount = 32767;

    ForumWatcher(Browser &forumBrowser, Browser &topicBrowser, EventLoop &loop, Hooks hooks,
                 QString forumHost);

    // The banned words in list order; takes effect from the next anchor on.
    void SetKeywords(const QStringList &entries);
    void SetUndeletableAfterMs(qint64 ms) { m_undeletableAfterMs = ms; }
    // Start: the forum page now watched. Topics given up on are tried afresh: they may have been
    // given up before the login or during an outage.
    void Started(const QString &forumPageAddress);

    // DownloadComplete of the forum browser.
    void ScanForumPage();
    // Tick of the 10-second timer.
    void TimerTick();
    // Reloads the forum page, unless a load of it is under way and not yet overdue.
    void RefreshForum();

    // What the deleter sees of the topic last sent. Sendings are numbered; 0 is none.
    quint64 CurrentSending() const;
    // Whether the delete link of the topic last sent has been clicked already.
    bool CurrentSendingClicked() const;
    // The click has been made; until ClickDone the deleting browser takes no other topic.
    void ClickStarted(quint64 sending);
    // The page has handled the click; clicked is false when the link was no longer there.
    void ClickDone(quint64 sending, bool clicked);
    // pageUrl: the address of the page that completed without a delete link. The first time the
    // topic last sent shows no delete link, the answer is to look again a little later (pages that
    // add the link by script); the second time, the topic is remembered as undeletable.
    enum class NoLinkVerdict { LookAgain, Undeletable, NotTheTopic };
    NoLinkVerdict NoteNoDeleteLink(const QString &pageUrl);
    // The deleting browser refused to follow the topic's page off the forum. True when the topic
    // last sent was given up on for it.
    bool NoteLeftForum();

    static QString TitleFor(std::int32_t count);
    // Whether address is an http(s) page of forumHost ("host" or "host:port").
    static bool IsForumAddress(const QString &address, const QString &forumHost);

    std::int32_t DeletedCount() const { return m_deletedCount; }
    const QString &LastThreadUrl() const { return m_lastThreadUrl; }
    const QString &LinkText() const { return m_linkText; }
    int PageAnchorCount() const { return m_pageAnchorCount; }
    bool IsUndeletable(const QString &address) const { return m_givenUp.contains(address); }
    bool Scanning() const { return m_scanning; }
    // Time spent scanning and sending, all scans together, for the cycle benchmark.
    qint64 ScanNs() const { return m_scanNs; }

private:
    enum class Outcome { Dispatched, Duplicate, Held, PassedOver };

    // The topic last sent to the deleting browser.
    struct Sending
    {
        quint64 id = 0;
        QString address;
        QString text;
        QString keyword;
        qint64 sentAtMs = 0;
        qint64 clickAtMs = 0;
        int resends = 0;
        bool lookedAgain = false;
        bool clicking = false; // clicked, the page not yet done with it
        bool clicked = false;
        bool ended = false; // given up on, or clicked and handed over to m_clicked
    };
    // A topic whose delete link was clicked, until it leaves the forum page or is given up.
    struct ClickedTopic
    {
        QString text;
        QString keyword;
        qint64 clickedAtMs = 0;
    };

    void Walk(quint64 scan, int from, int bound, bool readable);
    Outcome TryDispatch(const PageAnchor &anchor, int keywordIndex);
    bool IsForumPage(const QString &address) const;
    void NoteGone(const PageDocument &page);
    void GiveUp(const QString &address, const QString &text, const QString &keyword, GiveUpReason reason);
    void Report(TopicEvent::Kind kind, const QString &address, const QString &text, const QString &keyword,
                GiveUpReason reason = GiveUpReason::NoDeleteLink);
    bool TopicBrowserBusy();
    void SetLoggedOut(bool on);

    Browser &m_forumBrowser;
    Browser &m_topicBrowser;
    EventLoop &m_loop;
    Hooks m_hooks;
    QString m_forumHost;
    KeywordMatcher m_matcher;
    QStringList m_keywords;
    QUrl m_forumPage;

    std::shared_ptr<const PageDocument> m_pageAnchors;
    int m_pageAnchorCount = 0;
    QString m_linkText;
    QString m_lastThreadUrl;
    std::int32_t m_deletedCount = 0;

    quint64 m_scanSerial = 0;
    bool m_scanning = false;
    Sending m_sending;
    quint64 m_sendingSerial = 0;
    QHash<QString, ClickedTopic> m_clicked;
    QHash<QString, qint64> m_givenUp; // address -> when
    int m_noLinkInARow = 0;
    bool m_loggedOut = false;
    qint64 m_undeletableAfterMs = DefaultUndeletableAfterMs;
    qint64 m_scanNs = 0;
};

} // namespace sorvane
