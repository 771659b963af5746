#pragma once

// The watch half of the cycle: every completed download of the forum browser is scanned for the
// first topic whose link text holds a banned word, and that topic is sent to the deleting browser.
// The watcher also decides when the forum page is loaded again, and keeps (in its ledger) what
// became of each topic it sent, which the deleter reports to it.

#include "engine/Browser.h"
#include "engine/EventLoop.h"
#include "engine/ForumAddress.h"
#include "engine/ReloadSchedule.h"
#include "engine/RuleMatcher.h"
#include "engine/TopicEvent.h"
#include "engine/TopicLedger.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sorvane {

// What the forum browser is doing for the cycle, for the status line.
struct ForumPageStatus
{
    enum class Kind {
        Watching,   // on the forum page, reloading it
        OffForum,   // showing another page (a login page, a page the moderator opened)
        BackingOff, // the forum page failed; the next try is at nextTryInMs
    };
    Kind kind = Kind::Watching;
    qint64 nextTryInMs = 0;
    int httpStatus = 0; // BackingOff: the service's answer, 0 for none
    QString address;    // OffForum: the page shown
};

class ForumWatcher
{
public:
    struct Hooks
    {
        std::function<bool()> running;                  // the window's Running flag
        std::function<void(const QString &)> showTitle; // rewrites the window title
        // Optional: what became of a topic; each read of the forum page (its anchor count, or -1
        // when nothing could be read); the logged-out warning coming on and going off; a warning
        // for the history (the forum page left, a page process that died); what the forum
        // browser is doing.
        std::function<void(const TopicEvent &)> report;
        std::function<void(int anchors)> pageRead;
        std::function<void(bool on)> loggedOutWarning;
        std::function<void(const QString &message)> warning;
        std::function<void(const ForumPageStatus &)> forumPageStatus;
    };

    // A scan works in slices of about this long before it lets the window handle its events.
    static constexpr qint64 SliceMs = 5;
    // A topic still listed this long after its delete link was clicked cannot be deleted.
    static constexpr qint64 DefaultUndeletableAfterMs = 30000;
    // A topic page that has not been handled this long after it was sent is opened again.
    static constexpr qint64 TopicPageTimeoutMs = 60000;
    // A topic whose page failed is sent again no sooner than this after it was last sent, up to
    // MaxResends times.
    static constexpr qint64 ResendAfterFailureMs = 2000;
    static constexpr int MaxResends = 2;
    // A topic given up on is tried again after this long.
    static constexpr qint64 RetryGivenUpAfterMs = qint64(15) * 60 * 1000;
    // A forum page load younger than this is left to finish rather than restarted.
    static constexpr qint64 SlowLoadMs = 60000;
    // The deleting browser is taken as free again this long after a click whose page never said
    // it was done.
    static constexpr qint64 ClickGiveUpMs = 15000;
    // Off the forum page, the tool opens it again once the moderator has left the forum browser
    // alone this long.
    static constexpr qint64 ReturnAfterIdleMs = 30000;
    // This many topics in a row without a delete link on their own page: most likely the login is
    // not the forum owner's.
    static constexpr int LoggedOutAfterNoLinks = 3;
    static constexpr int MaxAnchorCount = 32767;

    ForumWatcher(Browser &forumBrowser, Browser &topicBrowser, EventLoop &loop, Hooks hooks,
                 QString forumHost);

    // The banned words in list order; takes effect from the next anchor on. The exceptions and
    // settings stay as they are.
    void SetKeywords(const QStringList &entries);
    // The whole of the matching rules: keywords, exceptions, what a disguised match does, and
    // whether the tool only watches.
    void SetRules(RuleMatcher rules);
    const RuleMatcher &Rules() const { return m_rules; }
    void SetUndeletableAfterMs(qint64 ms) { m_undeletableAfterMs = ms; }
    // Start: opens the forum page, which is watched from now on. Topics given up on are tried
    // afresh: they may have been given up before the login or during an outage.
    void Started(const QString &forumPageAddress);

    // DownloadComplete of the forum browser.
    void ScanForumPage();
    // Tick of the 10-second timer.
    void TimerTick();
    // Reloads the forum page now, unless the browser shows another page, a load of it is under way
    // and not yet overdue, or the service is being given a rest.
    void RefreshForum();
    // The moderator typed or clicked in the forum browser.
    void NoteUserInput();
    // The forum browser's page process died.
    void ForumPageCrashed();

    // What the deleter sees of the topic last sent. Sendings are numbered; 0 is none.
    const Sending &CurrentSending() const { return m_ledger.Current(); }
    // Whether the page of sending may still be handled: it is the current one, not yet clicked.
    bool AwaitingPage(quint64 sending) const;
    // The click has been made; until ClickDone the deleting browser takes no other topic.
    void ClickStarted(quint64 sending);
    // The page has handled the click; clicked is false when the link was no longer there.
    void ClickDone(quint64 sending, bool clicked);
    // The page shown in the deleting browser for the topic last sent has no delete link. The
    // first time, the answer is to look again a little later (pages that add the link by script);
    // the second time, the topic is given up on.
    enum class NoLinkVerdict { LookAgain, Undeletable, NotTheTopic };
    NoLinkVerdict NoteNoDeleteLink(const QString &pageUrl);
    // The deleting browser shows a page of the forum that is not the topic sent (a merged topic's
    // redirect, a script that moved on): the topic is given up on, nothing there is clicked.
    bool NoteMoved(const QString &pageUrl);
    // The deleting browser refused to follow the topic's page off the forum.
    bool NoteLeftForum();
    // The topic's page failed to load, or its process died: it may be sent again.
    bool NoteTopicPageFailed();

    static QString TitleFor(std::int32_t count);

    std::int32_t DeletedCount() const { return m_deletedCount; }
    const QString &LastThreadUrl() const { return m_lastThreadUrl; }
    const QString &LinkText() const { return m_linkText; }
    int PageAnchorCount() const { return m_pageAnchorCount; }
    bool IsUndeletable(const QString &address) const { return m_ledger.GivenUpAt(TopicKey(address)) >= 0; }
    bool Scanning() const { return m_scanning; }
    bool OnForumPage() const { return !m_offForum; }
    const ReloadSchedule &Schedule() const { return m_schedule; }
    // Time spent scanning and sending, all scans together, for the cycle benchmark.
    qint64 ScanNs() const { return m_scanNs; }

private:
    enum class Outcome { Dispatched, Duplicate, Held, PassedOver };

    void Walk(quint64 scan, int from, int bound, bool readable, bool forumPage);
    Outcome TryDispatch(const PageAnchor &anchor, int keywordIndex, MatchRule rule);
    void RecordOnce(TopicEvent::Kind kind, const PageAnchor &anchor, int keywordIndex, MatchRule rule);
    bool ReadForumPage(const std::shared_ptr<const PageDocument> &document);
    void NoteGone(const PageDocument &page);
    void GiveUpCurrent(GiveUpReason reason);
    void Report(TopicEvent::Kind kind, const QString &address, const QString &text, const QString &keyword,
                GiveUpReason reason = GiveUpReason::NoDeleteLink, MatchRule rule = MatchRule::Exact);
    bool TopicBrowserBusy();
    void SetLoggedOut(bool on);
    void LoadForumPage(bool navigate);
    void RefreshForumPaced();
    void ScheduleRefresh(qint64 delayMs);
    void SetOffForum(bool off, const QString &address);
    void BackOff(std::optional<qint64> retryAfterMs, int httpStatus, bool crashed);
    void Warn(const QString &message);
    void ShowStatus(ForumPageStatus::Kind kind, int httpStatus = 0, const QString &address = {});

    Browser &m_forumBrowser;
    Browser &m_topicBrowser;
    EventLoop &m_loop;
    Hooks m_hooks;
    QString m_forumHost;
    RuleMatcher m_rules;
    // Topics recorded as suspect or matched in this run, each once: kind and topic key.
    QSet<QString> m_recorded;
    ForumPage m_forumPage;
    TopicLedger m_ledger;
    ReloadSchedule m_schedule;

    std::shared_ptr<const PageDocument> m_pageAnchors;
    int m_pageAnchorCount = 0;
    QString m_linkText;
    QString m_lastThreadUrl;
    std::int32_t m_deletedCount = 0;

    quint64 m_scanSerial = 0;
    bool m_scanning = false;
    quint64 m_refreshSerial = 0; // a scheduled reload runs only while it is the latest one
    bool m_offForum = false;
    qint64 m_offForumSinceMs = 0;
    qint64 m_userInputAtMs = -1;
    int m_noLinkInARow = 0;
    bool m_loggedOut = false;
    qint64 m_undeletableAfterMs = DefaultUndeletableAfterMs;
    qint64 m_scanNs = 0;
};

} // namespace sorvane
