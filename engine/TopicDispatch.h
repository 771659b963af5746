#pragma once

// The topics on their way to deletion: the scan hands a matching topic here, which sends it to
// the deleting browser when that is free, and the deleter reports here alone what its page did
// (clicked, no delete link, failed, moved on, left the forum). The ledger of what became of each
// topic is kept here, and so is the count the window's title shows. The moderator's requests
// (TopicDispatchManual.cpp) wait here for the deleting browser too. What the topic pages tell of the
// login goes on to the LoggedOutDetector.

#include "engine/Browser.h"
#include "engine/EventLoop.h"
#include "engine/LoggedOutDetector.h"
#include "engine/ManualQueue.h"
#include "engine/RuleMatcher.h"
#include "engine/TopicEvent.h"
#include "engine/TopicLedger.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace sorvane {

class ForumReloader;

class TopicDispatch
{
public:
    struct Hooks
    {
        std::function<bool()> running;                        // the window's Running flag
        std::function<const RuleMatcher &()> rules;           // the matching rules in force now
        std::function<void(std::int32_t count)> countChanged; // DeletedCount went up
        // Optional: what became of a topic.
        std::function<void(const TopicEvent &)> report;
    };

    // What became of a topic handed over by the scan.
    enum class Outcome {
        Dispatched, // sent to the deleting browser: the scan ends
        Duplicate,  // it is the topic on its way: the scan ends
        Held,       // the deleting browser is busy with another: the scan ends
        PassedOver, // clicked, given up on, or given up now: the scan goes on
    };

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
    // The deleting browser is taken as free again this long after a click whose page never said
    // it was done.
    static constexpr qint64 ClickGiveUpMs = 15000;
    // A clicked topic that no topic list has shown since it was sent (one the moderator sent, one
    // found on another page) has its own page loaded again this long after the click, and again
    // after twice as long each time up to RetryGivenUpAfterMs, until it is seen to be gone.
    static constexpr qint64 CheckAfterClickMs = 10000;
    // The moderator's requests go no sooner than this after the sending before them: the pace of
    // the scan's own sendings, one per read of the forum page.
    static constexpr qint64 ManualPaceMs = 1000;

    // undeletableAfterMs: how long the forum may take to carry a deletion out. deletedCount: where
    // the count starts, 0 in the program; a test starts it near its largest value to see it stop
    // there.
    TopicDispatch(Browser &topicBrowser, EventLoop &loop, ForumReloader &reloader,
                  LoggedOutDetector &loggedOut, Hooks hooks,
                  qint64 undeletableAfterMs = DefaultUndeletableAfterMs, std::int32_t deletedCount = 0);

    // From the scan and the window.
    // A topic of the forum whose link text (as shown) matched keyword and is to be deleted.
    Outcome Dispatch(const QString &address, const QString &text, const QString &keyword, MatchRule rule);
    // The moderator's 删除 (TopicDispatchManual.cpp) for a topic the tool only recorded: sent to the deleting
    // browser as soon as it is free (at once when it is), after the requests before it, running or stopped.
    // Its page goes through every guard a match's does (only its own page clicked, resent after a failure,
    // given up), but the rules are not asked again before the click: the moderator decided. A topic given up
    // on earlier is tried afresh. False when the request is not taken: the topic is already waiting, on its
    // way or clicked.
    bool SendManually(const QString &address, const QString &text, const QString &keyword);
    // A read of the forum page that lists topics: the clicked topics it no longer lists are gone.
    void NoteListed(const QSet<QString> &topicKeys);
    // Start: topics given up on are tried afresh (they may have been given up before the login or
    // during an outage). Tick of the timer: old records are forgotten, and a manual sending that
    // waits (for a browser that timed out, or to be sent again after a failure) goes.
    void Started();
    void TimerTick();
    // The address of the topic last sent to the deleting browser; empty before the first.
    const QString &LastThreadUrl() const { return m_lastThreadUrl; }

    // From the deleter. Sendings are numbered; 0 is none.
    // The sending whose page is awaited (sent, not yet clicked, given up or failed); 0 when none.
    quint64 AwaitedSending() const;
    // Whether the page of sending may still be handled: it is the current one, not yet clicked.
    bool AwaitingPage(quint64 sending) const;
    // Just before the click: whether the rules in force now would still send the topic's link
    // text as it was sent (a manual sending always is). When they do, the click is under way: until
    // ClickDone the deleting browser takes no other topic. When not, the topic is given up on
    // (rules-changed) and the deleting browser is free.
    bool StartClick(quint64 sending);
    // The page has handled the click; clicked is false when the link was no longer there. The
    // forum page is read again while running.
    void ClickDone(quint64 sending, bool clicked);
    // The page shown in the deleting browser for the topic last sent has no delete link. The
    // first time, the answer is to look again a little later (pages that add the link by script);
    // the second time, the topic is given up on.
    enum class NoLinkVerdict { LookAgain, Undeletable, NotTheTopic };
    NoLinkVerdict NoteNoDeleteLink(const QString &pageUrl);
    // The deleting browser shows a page of the forum that is not the topic sent (a merged topic's
    // redirect, a script that moved on), or, with no pageUrl, refused to follow the topic's page
    // off the forum: the topic is given up on and nothing there is clicked. False when the page
    // is the topic's own (or no topic's page is awaited).
    bool NoteMoved(const QString &pageUrl);
    // The topic's page failed to load, or its process died: it may be sent again.
    void NoteTopicPageFailed();
    // A page completed in the deleting browser while a clicked topic's own page is loaded again:
    // the topic is gone when its address answered that it is missing (404, 410); its page still
    // there long after the click gives it up; anything else leaves it clicked, to be checked
    // again later. False when no check is under way.
    bool NoteCheckedPage(const PageDocument *document, const std::optional<LoadFailure> &failure,
                         bool deleteLinkShown);

private:
    void Send(const QString &address, const QString &text, const QString &keyword, MatchRule rule,
              int resends, bool listed = false);
    // How long the moderator's next request waits yet for the pace and the service's back-off.
    qint64 ManualDelay() const;
    // Loads the page of a clicked topic that is due for it again, when the deleting browser is
    // free and nothing else waits for it.
    void CheckNextClicked();
    // The check under way ends; false when none was.
    bool EndCheck();
    // Whether a manual sending comes before the scan's next topic: requests wait, or the manual
    // sending whose page failed is to be sent again.
    bool ManualFirst() const;
    // Sends the manual sending that failed again, or the oldest request, when the deleting browser
    // is free.
    void SendNextManual();
    bool TopicBrowserBusy();
    void ConcludeClick(quint64 sending, bool clicked);
    void TopicBrowserFree();
    void GiveUpCurrent(GiveUpReason reason);
    void Report(TopicEvent::Kind kind, const QString &address, const QString &text, const QString &keyword,
                GiveUpReason reason = GiveUpReason::NoDeleteLink, MatchRule rule = MatchRule::Exact);

    Browser &m_topicBrowser;
    EventLoop &m_loop;
    ForumReloader &m_reloader;
    LoggedOutDetector &m_loggedOut;
    Hooks m_hooks;
    TopicLedger m_ledger;
    ManualQueue m_manual;
    bool m_manualScheduled = false;
    // The topic keys of the last topic list read, and when it was read (negative: none yet).
    QSet<QString> m_lastListed;
    qint64 m_lastListReadMs = -1;
    qint64 m_undeletableAfterMs;
    std::int32_t m_deletedCount;
    QString m_lastThreadUrl;
};

} // namespace sorvane
