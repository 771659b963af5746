// The topics on their way to deletion: sending a matched topic to the deleting browser, and what
// the deleter reports of its page.
#include "engine/TopicDispatch.h"

#include "engine/ForumAddress.h"
#include "engine/ForumReloader.h"
#include "engine/Logging.h"
#include "engine/TextMatch.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace sorvane {

namespace {

const char *ReasonForLog(GiveUpReason reason)
{
    switch (reason) {
    case GiveUpReason::NoDeleteLink: return "no delete link";
    case GiveUpReason::StillListed: return "still listed after the click";
    case GiveUpReason::LeftForum: return "left the forum";
    case GiveUpReason::NeverLoaded: return "page never loaded";
    case GiveUpReason::Moved: return "moved to another topic";
    case GiveUpReason::RulesChanged: return "the rules no longer send it";
    }
    return "";
}

} // namespace

TopicDispatch::TopicDispatch(Browser &topicBrowser, EventLoop &loop, ForumReloader &reloader,
                             LoggedOutDetector &loggedOut, Hooks hooks, qint64 undeletableAfterMs,
                             std::int32_t deletedCount)
    : m_topicBrowser(topicBrowser)
    , m_loop(loop)
    , m_reloader(reloader)
    , m_loggedOut(loggedOut)
    , m_hooks(std::move(hooks))
    , m_undeletableAfterMs(undeletableAfterMs)
    , m_deletedCount(deletedCount)
{}

TopicDispatch::Outcome TopicDispatch::Dispatch(const QString &address, const QString &text,
                                               const QString &keyword, MatchRule rule)
{
    const QString key = TopicKey(address);
    const qint64 now = m_loop.NowMs();

    if (const qint64 given = m_ledger.GivenUpAt(key); given >= 0) {
        if (now - given < RetryGivenUpAfterMs)
            return Outcome::PassedOver;
        m_ledger.ForgetGivenUp(key);
    }

    const bool busy = TopicBrowserBusy(); // first: it may conclude a click that never finished

    // A deletion on its way holds up nothing: the scan looks past it to the next topic, until the
    // topic has had its time to leave the list.
    if (const ClickedTopic *clicked = m_ledger.Clicked(key)) {
        if (now - clicked->clickedAtMs >= m_undeletableAfterMs) {
            const ClickedTopic topic = m_ledger.TakeClicked(key);
            m_ledger.GiveUp(key, now);
            qCWarning(lcWatcher) << "given up:" << topic.address << ReasonForLog(GiveUpReason::StillListed);
            Report(TopicEvent::Kind::Undeletable, topic.address, topic.text, topic.keyword,
                   GiveUpReason::StillListed);
        }
        return Outcome::PassedOver;
    }

    int resends = 0;
    if (m_ledger.IsCurrent(key) && m_ledger.CurrentOpen()) {
        // Its page is still loading or being handled: the scan ends here. A page that failed is
        // sent again after a moment, a few times, then given up.
        if (busy)
            return Outcome::Duplicate;
        const Sending &current = m_ledger.Current();
        if (current.resends >= MaxResends) {
            GiveUpCurrent(GiveUpReason::NeverLoaded);
            return Outcome::PassedOver;
        }
        if (now - current.sentAtMs < ResendAfterFailureMs)
            return Outcome::Duplicate;
        resends = current.resends + 1;
    } else if (busy) {
        // The deleting browser is loading a topic or waiting for the answer to a delete request;
        // a new topic there would cut it short. Once it is free the forum page is read again.
        return Outcome::Held;
    } else if (ManualFirst()) {
        // The moderator's requests go before the scan's next topic, which a later scan finds again.
        SendNextManual();
        if (ManualFirst() || TopicBrowserBusy())
            return Outcome::Held;
    }

    // The list this scan reads is the last one read: a topic sent from it has been seen listed.
    Send(address, text, keyword, rule, resends, m_lastListed.contains(key));
    return Outcome::Dispatched;
}

void TopicDispatch::Send(const QString &address, const QString &text, const QString &keyword, MatchRule rule,
                         int resends, bool listed)
{
    m_ledger.Send(address, text, keyword, rule, m_loop.NowMs(), resends, listed);
    m_lastThreadUrl = address;
    m_topicBrowser.Navigate(address);
    if (m_deletedCount < std::numeric_limits<std::int32_t>::max())
        ++m_deletedCount;
    m_hooks.countChanged(m_deletedCount);
    Report(TopicEvent::Kind::Sent, address, text, keyword, GiveUpReason::NoDeleteLink, rule);
}

bool TopicDispatch::TopicBrowserBusy()
{
    const Sending &current = m_ledger.Current();
    const qint64 now = m_loop.NowMs();
    switch (current.stage) {
    case SendingStage::Loading:
    case SendingStage::LookingAgain:
        if (now - current.sentAtMs < TopicPageTimeoutMs)
            return true;
        qCWarning(lcWatcher) << "topic page not handled within" << TopicPageTimeoutMs
                             << "ms:" << current.address;
        m_ledger.Fail(current.id, now);
        return false;
    case SendingStage::Clicking:
        if (now - current.clickAtMs < ClickGiveUpMs)
            return true;
        // The page never said it was done with the click: take the click as made, and let the
        // topic's presence on the forum page tell.
        qCWarning(lcWatcher) << "no answer from the page to the click on" << current.address;
        ConcludeClick(current.id, true);
        return false;
    case SendingStage::Checking:
        if (now - current.sentAtMs < TopicPageTimeoutMs)
            return true;
        qCWarning(lcWatcher) << "page of clicked topic not loaded again within" << TopicPageTimeoutMs
                             << "ms:" << current.address;
        m_ledger.EndCheck(current.id);
        return false;
    case SendingStage::None:
    case SendingStage::Failed:
    case SendingStage::Clicked:
    case SendingStage::GivenUp: return false;
    }
    return false;
}

void TopicDispatch::NoteListed(const QSet<QString> &topicKeys)
{
    m_lastListed = topicKeys;
    m_lastListReadMs = m_loop.NowMs();
    if (!m_ledger.HasClicked())
        return;
    const QList<ClickedTopic> gone = m_ledger.TakeGone(topicKeys);
    for (const ClickedTopic &topic : gone)
        Report(TopicEvent::Kind::Gone, topic.address, topic.text, topic.keyword);
    // A match still listed long after its click is given up when the scan comes to it again; the
    // scan never sends a topic the moderator sent, so that one is given up here.
    const qint64 now = m_loop.NowMs();
    const QList<ClickedTopic> still =
        m_ledger.TakeStillListed(topicKeys, MatchRule::Manual, now - m_undeletableAfterMs);
    for (const ClickedTopic &topic : still) {
        m_ledger.GiveUp(TopicKey(topic.address), now);
        qCWarning(lcWatcher) << "given up:" << topic.address << ReasonForLog(GiveUpReason::StillListed);
        Report(TopicEvent::Kind::Undeletable, topic.address, topic.text, topic.keyword,
               GiveUpReason::StillListed);
    }
}

void TopicDispatch::Started()
{
    m_ledger.ForgetAllGivenUp();
}

void TopicDispatch::TimerTick()
{
    m_ledger.ForgetOlderThan(m_loop.NowMs(), RetryGivenUpAfterMs, m_lastListReadMs);
    SendNextManual();
    CheckNextClicked();
}

quint64 TopicDispatch::AwaitedSending() const
{
    const quint64 id = m_ledger.Current().id;
    return AwaitingPage(id) ? id : 0;
}

bool TopicDispatch::AwaitingPage(quint64 sending) const
{
    const Sending &current = m_ledger.Current();
    return sending != 0 && sending == current.id
           && (current.stage == SendingStage::Loading || current.stage == SendingStage::LookingAgain);
}

bool TopicDispatch::StartClick(quint64 sending)
{
    if (!AwaitingPage(sending))
        return false;
    // The moderator may have changed the rules while the page loaded: an exception added, watching
    // only turned on, the keyword removed, disguised spellings or sound-alikes no longer deleted.
    const Sending &current = m_ledger.Current();
    if (current.rule == MatchRule::Manual
        || m_hooks.rules().Classify(current.text, NormaliseLinkText(current.text)).action
               == MatchAction::Send) {
        m_ledger.StartClick(sending, m_loop.NowMs());
        return true;
    }
    GiveUpCurrent(GiveUpReason::RulesChanged);
    TopicBrowserFree();
    return false;
}

void TopicDispatch::ConcludeClick(quint64 sending, bool clicked)
{
    const Sending &current = m_ledger.Current();
    if (sending == 0 || sending != current.id || current.stage != SendingStage::Clicking)
        return;
    if (!clicked) {
        qCWarning(lcWatcher) << "delete link gone or changed before the click:" << current.address;
        m_ledger.ClickMissed(sending);
        return;
    }
    m_ledger.ClickMade(sending, m_loop.NowMs());
    m_loggedOut.NoteClicked();
    Report(TopicEvent::Kind::Clicked, current.address, current.text, current.keyword);
}

void TopicDispatch::ClickDone(quint64 sending, bool clicked)
{
    ConcludeClick(sending, clicked);
    // The forum page is read again once the page has handled the click and the delete request it
    // sent has been answered, so that the deletion is not cut short by the next topic and has
    // landed before the list is asked for again.
    TopicBrowserFree();
}

TopicDispatch::NoLinkVerdict TopicDispatch::NoteNoDeleteLink(const QString &pageUrl)
{
    // Only the topic's own page tells: what a click leads to, or a page that an earlier topic's
    // script navigated to, has no delete link either.
    const Sending &current = m_ledger.Current();
    if (!AwaitingPage(current.id) || !SameTopic(pageUrl, current.address))
        return NoLinkVerdict::NotTheTopic;
    if (m_ledger.LookAgain(current.id))
        return NoLinkVerdict::LookAgain;
    // The moderator may pick any topic (one already deleted, one of a board this login does not
    // own): only the topics the rules found on the watched forum tell of the login.
    const bool manual = current.rule == MatchRule::Manual;
    GiveUpCurrent(GiveUpReason::NoDeleteLink);
    if (!manual)
        m_loggedOut.NoteNoDeleteLink();
    TopicBrowserFree();
    return NoLinkVerdict::Undeletable;
}

bool TopicDispatch::NoteMoved(const QString &pageUrl)
{
    if (pageUrl.isEmpty() && EndCheck()) {
        TopicBrowserFree();
        return true;
    }
    const Sending &current = m_ledger.Current();
    if (!AwaitingPage(current.id))
        return false;
    if (pageUrl.isEmpty()) {
        GiveUpCurrent(GiveUpReason::LeftForum);
    } else {
        if (SameTopic(pageUrl, current.address))
            return false;
        qCWarning(lcWatcher) << "topic" << current.address << "shows" << pageUrl << "instead";
        GiveUpCurrent(GiveUpReason::Moved);
    }
    TopicBrowserFree();
    return true;
}

void TopicDispatch::NoteTopicPageFailed()
{
    // A click under way has been answered as not made by the browser; a page still loading or
    // waiting for its second look is sent again by the next scan; a clicked topic's page loaded
    // again is looked at later.
    if (EndCheck() || m_ledger.Fail(m_ledger.Current().id, m_loop.NowMs()))
        TopicBrowserFree();
}

bool TopicDispatch::EndCheck()
{
    return m_ledger.EndCheck(m_ledger.Current().id);
}

void TopicDispatch::CheckNextClicked()
{
    // Anything else the deleting browser has to do goes first: a request, a page on its way, a
    // sending that failed and waits to be sent again.
    if (ManualFirst() || TopicBrowserBusy() || m_ledger.CurrentOpen() || ManualDelay() > 0)
        return;
    const qint64 now = m_loop.NowMs();
    const QString key = m_ledger.DueForCheck(now, CheckAfterClickMs);
    const ClickedTopic *clicked = key.isEmpty() ? nullptr : m_ledger.Clicked(key);
    if (!clicked)
        return;
    qint64 wait = CheckAfterClickMs;
    for (int i = 0; i <= clicked->checks && wait < RetryGivenUpAfterMs; ++i)
        wait *= 2;
    const QString address = clicked->address;
    m_ledger.StartCheck(key, now, now + std::min(wait, RetryGivenUpAfterMs));
    if (!m_topicBrowser.Navigate(address))
        EndCheck();
}

bool TopicDispatch::NoteCheckedPage(const PageDocument *document, const std::optional<LoadFailure> &failure,
                                    bool deleteLinkShown)
{
    const Sending current = m_ledger.Current();
    if (current.stage != SendingStage::Checking)
        return false;
    EndCheck();
    const qint64 now = m_loop.NowMs();
    const ClickedTopic *clicked = m_ledger.Clicked(current.key);
    const bool missing =
        !document && failure && (failure->httpStatus == 404 || failure->httpStatus == 410)
        && (SameTopic(failure->url, current.address) || SameTopic(failure->requested, current.address));
    const bool stillThere = document && deleteLinkShown && SameTopic(document->url, current.address);
    if (clicked && missing) {
        const ClickedTopic topic = m_ledger.TakeClicked(current.key);
        Report(TopicEvent::Kind::Gone, topic.address, topic.text, topic.keyword);
    } else if (clicked && stillThere && now - clicked->clickedAtMs >= m_undeletableAfterMs) {
        const ClickedTopic topic = m_ledger.TakeClicked(current.key);
        m_ledger.GiveUp(current.key, now);
        qCWarning(lcWatcher) << "given up:" << topic.address << "its page still offers the delete link";
        Report(TopicEvent::Kind::Undeletable, topic.address, topic.text, topic.keyword,
               GiveUpReason::StillListed);
    }
    // Anything else (another page, a failure that says nothing, the page without its delete link)
    // leaves the topic clicked: its page is loaded again later.
    TopicBrowserFree();
    return true;
}

void TopicDispatch::TopicBrowserFree()
{
    // The moderator's next request goes once the deleter has returned from this page; posted, so
    // that no new page is opened from inside the handling of the last one.
    if (ManualFirst())
        m_loop.Post([this] { SendNextManual(); });
    // The next topic need not wait for the timer.
    if (m_hooks.running())
        m_reloader.RefreshForum();
}

void TopicDispatch::GiveUpCurrent(GiveUpReason reason)
{
    const Sending current = m_ledger.Current();
    if (!m_ledger.GiveUpCurrent(m_loop.NowMs()))
        return;
    qCWarning(lcWatcher) << "given up:" << current.address << ReasonForLog(reason);
    Report(TopicEvent::Kind::Undeletable, current.address, current.text, current.keyword, reason);
}

void TopicDispatch::Report(TopicEvent::Kind kind, const QString &address, const QString &text,
                           const QString &keyword, GiveUpReason reason, MatchRule rule)
{
    if (m_hooks.report)
        m_hooks.report(TopicEvent{kind, address, text, keyword, reason, rule});
}

} // namespace sorvane
