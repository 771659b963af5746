// The scan of the forum page and the topics it sends: what the watcher reads of each completed
// download, which topic goes to the deleting browser, and what the deleter reports back.
#include "engine/ForumWatcher.h"

#include "engine/Logging.h"
#include "engine/TextMatch.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <limits>

namespace sorvane {

namespace {

// Adds the lifetime of the scope to a running total.
class ScopeTimer
{
public:
    explicit ScopeTimer(qint64 &total)
        : m_total(total)
        , m_start(std::chrono::steady_clock::now())
    {}
    ~ScopeTimer()
    {
        m_total +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start)
                .count();
    }
    ScopeTimer(const ScopeTimer &) = delete;
    ScopeTimer &operator=(const ScopeTimer &) = delete;

private:
    qint64 &m_total;
    std::chrono::steady_clock::time_point m_start;
};

const char *ReasonForLog(GiveUpReason reason)
{
    switch (reason) {
    case GiveUpReason::NoDeleteLink: return "no delete link";
    case GiveUpReason::StillListed: return "still listed after the click";
    case GiveUpReason::LeftForum: return "left the forum";
    case GiveUpReason::NeverLoaded: return "page never loaded";
    case GiveUpReason::Moved: return "moved to another topic";
    }
    return "";
}

} // namespace

ForumWatcher::ForumWatcher(Browser &forumBrowser, Browser &topicBrowser, EventLoop &loop, Hooks hooks,
                           QString forumHost)
    : m_forumBrowser(forumBrowser)
    , m_topicBrowser(topicBrowser)
    , m_loop(loop)
    , m_hooks(std::move(hooks))
    , m_forumHost(std::move(forumHost))
{}

void ForumWatcher::SetKeywords(const QStringList &entries)
{
    m_rules = RuleMatcher(entries, m_rules.Exceptions(), m_rules.CurrentSettings());
}

void ForumWatcher::SetRules(RuleMatcher rules)
{
    m_rules = std::move(rules);
}

void ForumWatcher::Started(const QString &forumPageAddress)
{
    m_forumPage.Set(forumPageAddress);
    m_ledger.ForgetAllGivenUp();
    m_schedule.Succeeded();
    m_offForum = false;
    m_schedule.LoadStarted(m_loop.NowMs());
    ++m_refreshSerial;
    m_forumBrowser.Navigate(forumPageAddress);
    ShowStatus(ForumPageStatus::Kind::Watching);
}

QString ForumWatcher::TitleFor(std::int32_t count)
{
    return QStringLiteral("已删帖：") + QString::number(count) + QStringLiteral("次");
}

void ForumWatcher::ScanForumPage()
{
    // A scan that starts while an older one is waiting between slices supersedes it.
    const quint64 scan = ++m_scanSerial;

    auto document = m_forumBrowser.Document();
    const bool readable = document != nullptr;
    const bool forumPage = ReadForumPage(document);
    if (document)
        m_pageAnchors = std::move(document);
    if (m_pageAnchors && m_pageAnchors->anchors.size() <= std::size_t(MaxAnchorCount))
        m_pageAnchorCount = int(m_pageAnchors->anchors.size());

    Walk(scan, 0, m_pageAnchorCount, readable, forumPage);
}

bool ForumWatcher::ReadForumPage(const std::shared_ptr<const PageDocument> &document)
{
    // Before Start there is no forum page to tell apart from the others.
    if (!m_forumPage.IsKnown())
        return true;
    if (document) {
        m_forumPage.NoteLanding(document->requested, document->url);
        if (!m_forumPage.Is(document->url)) {
            SetOffForum(true, document->url);
            return false;
        }
        if (document->complete)
            NoteGone(*document);
        if (m_hooks.pageRead)
            m_hooks.pageRead(
                int(std::min<std::size_t>(document->anchors.size(), std::numeric_limits<int>::max())));
        const bool wasBackingOff = m_schedule.Failures() > 0;
        m_schedule.Succeeded();
        if (m_offForum || wasBackingOff) {
            SetOffForum(false, document->url);
            ShowStatus(ForumPageStatus::Kind::Watching);
        }
        return true;
    }
    if (m_hooks.pageRead)
        m_hooks.pageRead(-1);
    const auto failure = m_forumBrowser.LastLoadFailure();
    if (!failure)
        return false; // nothing known: the timer brings the next attempt
    if (m_forumPage.IsSamePage(failure->url) || m_forumPage.IsSamePage(failure->requested)) {
        BackOff(failure->retryAfterMs, failure->httpStatus, false);
        return false;
    }
    SetOffForum(true, failure->url);
    return false;
}

void ForumWatcher::Walk(quint64 scan, int from, int bound, bool readable, bool forumPage)
{
    if (scan != m_scanSerial)
        return;
    ScopeTimer timer(m_scanNs);
    m_scanning = true;
    const qint64 sliceStart = m_loop.NowMs();
    const auto anchors = m_pageAnchors; // kept alive for the slice whatever the handlers do

    for (int i = from; i < bound; ++i) {
        if (anchors && std::size_t(i) < anchors->anchors.size()) {
            const PageAnchor &anchor = anchors->anchors[std::size_t(i)];
            // An anchor whose text cannot be read is never taken for a match: testing the previous
            // anchor's text would send this anchor's address for words it does not hold.
            if (anchor.text) {
                m_linkText = NormaliseLinkText(*anchor.text);
                const MatchVerdict verdict = m_rules.Classify(*anchor.text, m_linkText);
                switch (verdict.action) {
                case MatchAction::Send:
                    if (TryDispatch(anchor, verdict.keyword, verdict.rule) != Outcome::PassedOver) {
                        m_scanning = false;
                        return;
                    }
                    break;
                // Recorded topics never end a scan: the next anchor may be one to delete.
                case MatchAction::RecordSuspect:
                    RecordOnce(TopicEvent::Kind::Suspect, anchor, verdict.keyword, verdict.rule);
                    break;
                case MatchAction::RecordMatched:
                    RecordOnce(TopicEvent::Kind::Matched, anchor, verdict.keyword, verdict.rule);
                    break;
                case MatchAction::None: break;
                }
            }
        }
        if ((i & 63) == 63 && i + 1 < bound && m_loop.NowMs() - sliceStart >= SliceMs) {
            m_loop.Post([this, scan, next = i + 1, bound, readable, forumPage] {
                Walk(scan, next, bound, readable, forumPage);
            });
            return;
        }
    }

    m_scanning = false;
    // A load that left no readable document (the service is down, the page broke off) is not
    // retried at once; the back-off or the timer brings the next attempt. Another page than the
    // forum's (a login page, a page the moderator opened) is never reloaded.
    if (readable && forumPage && m_hooks.running())
        RefreshForumPaced();
}

void ForumWatcher::RecordOnce(TopicEvent::Kind kind, const PageAnchor &anchor, int keywordIndex,
                              MatchRule rule)
{
    const QString &address = anchor.href;
    if (address.isEmpty() || !IsForumAddress(address, m_forumHost))
        return;
    // Bounded: a forum that churns out new topics all day does not grow this without end.
    static constexpr qsizetype MaxRecorded = 100000;
    if (m_recorded.size() >= MaxRecorded)
        m_recorded.clear();
    const QString key = QString::number(int(kind)) + QLatin1Char(' ') + TopicKey(address);
    if (m_recorded.contains(key))
        return;
    m_recorded.insert(key);
    Report(kind, address, anchor.text.value_or(QString()), m_rules.Keywords().value(keywordIndex),
           GiveUpReason::NoDeleteLink, rule);
}

ForumWatcher::Outcome ForumWatcher::TryDispatch(const PageAnchor &anchor, int keywordIndex, MatchRule rule)
{
    const QString &address = anchor.href;
    // Only the forum's own pages go to the logged-in deleting browser.
    if (address.isEmpty() || !IsForumAddress(address, m_forumHost))
        return Outcome::PassedOver;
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
    }

    const QString text = anchor.text.value_or(QString());
    const QString keyword = m_rules.Keywords().value(keywordIndex);
    m_ledger.Send(address, text, keyword, rule, now, resends);
    m_lastThreadUrl = address;
    m_topicBrowser.Navigate(address);
    if (m_deletedCount < std::numeric_limits<std::int32_t>::max())
        ++m_deletedCount;
    m_hooks.showTitle(TitleFor(m_deletedCount));
    Report(TopicEvent::Kind::Sent, address, text, keyword, GiveUpReason::NoDeleteLink, rule);
    return Outcome::Dispatched;
}

bool ForumWatcher::TopicBrowserBusy()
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
        ClickDone(current.id, true);
        return false;
    case SendingStage::None:
    case SendingStage::Failed:
    case SendingStage::Clicked:
    case SendingStage::GivenUp: return false;
    }
    return false;
}

void ForumWatcher::NoteGone(const PageDocument &page)
{
    if (!m_ledger.HasClicked())
        return;
    QSet<QString> listed;
    listed.reserve(qsizetype(page.anchors.size()));
    for (const PageAnchor &anchor : page.anchors) {
        if (!anchor.href.isEmpty())
            listed.insert(TopicKey(anchor.href));
    }
    const QList<ClickedTopic> gone = m_ledger.TakeGone(listed);
    for (const ClickedTopic &topic : gone)
        Report(TopicEvent::Kind::Gone, topic.address, topic.text, topic.keyword);
}

bool ForumWatcher::AwaitingPage(quint64 sending) const
{
    const Sending &current = m_ledger.Current();
    return sending != 0 && sending == current.id
           && (current.stage == SendingStage::Loading || current.stage == SendingStage::LookingAgain);
}

void ForumWatcher::ClickStarted(quint64 sending)
{
    m_ledger.StartClick(sending, m_loop.NowMs());
}

void ForumWatcher::ClickDone(quint64 sending, bool clicked)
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
    m_noLinkInARow = 0;
    SetLoggedOut(false);
    Report(TopicEvent::Kind::Clicked, current.address, current.text, current.keyword);
}

ForumWatcher::NoLinkVerdict ForumWatcher::NoteNoDeleteLink(const QString &pageUrl)
{
    // Only the topic's own page tells: what a click leads to, or a page that an earlier topic's
    // script navigated to, has no delete link either.
    const Sending &current = m_ledger.Current();
    if (!AwaitingPage(current.id) || !SameTopic(pageUrl, current.address))
        return NoLinkVerdict::NotTheTopic;
    if (m_ledger.LookAgain(current.id))
        return NoLinkVerdict::LookAgain;
    GiveUpCurrent(GiveUpReason::NoDeleteLink);
    if (++m_noLinkInARow >= LoggedOutAfterNoLinks)
        SetLoggedOut(true);
    return NoLinkVerdict::Undeletable;
}

bool ForumWatcher::NoteMoved(const QString &pageUrl)
{
    const Sending &current = m_ledger.Current();
    if (!AwaitingPage(current.id) || SameTopic(pageUrl, current.address))
        return false;
    qCWarning(lcWatcher) << "topic" << current.address << "shows" << pageUrl << "instead";
    GiveUpCurrent(GiveUpReason::Moved);
    return true;
}

bool ForumWatcher::NoteLeftForum()
{
    if (!AwaitingPage(m_ledger.Current().id))
        return false;
    GiveUpCurrent(GiveUpReason::LeftForum);
    return true;
}

bool ForumWatcher::NoteTopicPageFailed()
{
    return m_ledger.Fail(m_ledger.Current().id, m_loop.NowMs());
}

void ForumWatcher::GiveUpCurrent(GiveUpReason reason)
{
    const Sending current = m_ledger.Current();
    if (!m_ledger.GiveUpCurrent(m_loop.NowMs()))
        return;
    qCWarning(lcWatcher) << "given up:" << current.address << ReasonForLog(reason);
    Report(TopicEvent::Kind::Undeletable, current.address, current.text, current.keyword, reason);
}

void ForumWatcher::Report(TopicEvent::Kind kind, const QString &address, const QString &text,
                          const QString &keyword, GiveUpReason reason, MatchRule rule)
{
    if (m_hooks.report)
        m_hooks.report(TopicEvent{kind, address, text, keyword, reason, rule});
}

void ForumWatcher::SetLoggedOut(bool on)
{
    if (on == m_loggedOut)
        return;
    m_loggedOut = on;
    if (on)
        qCWarning(lcWatcher) << LoggedOutAfterNoLinks << "topics in a row without a delete link";
    if (m_hooks.loggedOutWarning)
        m_hooks.loggedOutWarning(on);
}

} // namespace sorvane
