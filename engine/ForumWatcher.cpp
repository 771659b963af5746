// The scan of the forum page: what the watcher reads of each completed download, whether it is a
// topic list at all, and which topic goes to TopicDispatch.
#include "engine/ForumWatcher.h"

#include "engine/ForumAddress.h"
#include "engine/TextMatch.h"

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

} // namespace

ForumWatcher::ForumWatcher(Browser &forumBrowser, EventLoop &loop, ForumReloader &reloader,
                           TopicDispatch &dispatch, LoggedOutDetector &loggedOut, Hooks hooks,
                           QString forumHost)
    : m_forumBrowser(forumBrowser)
    , m_loop(loop)
    , m_reloader(reloader)
    , m_dispatch(dispatch)
    , m_loggedOut(loggedOut)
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

void ForumWatcher::ScanForumPage()
{
    // A scan that starts while an older one is waiting between slices supersedes it.
    const quint64 scan = ++m_scanSerial;

    auto document = m_forumBrowser.Document();
    bool reloadAfter = false;
    switch (m_reloader.NoteLoad(document.get())) {
    case ForumReloader::Read::Unwatched: reloadAfter = document != nullptr; break;
    case ForumReloader::Read::ForumPage: {
        QSet<QString> listed;
        for (const PageAnchor &anchor : document->anchors) {
            if (m_topicPath.Matches(anchor.href, m_forumHost))
                listed.insert(TopicKey(anchor.href));
        }
        // A busy or verification page, or an empty answer, at the forum's own address says
        // nothing about the topics: it is neither walked nor compared with the clicked ones.
        if (listed.isEmpty()) {
            m_scanning = false;
            m_reloader.NoTopicsRead();
            return;
        }
        if (document->complete) {
            m_dispatch.NoteListed(listed);
            if (m_hooks.listed)
                m_hooks.listed(listed);
            m_loggedOut.NoteForumLogin(LoginShown(*document, m_forumHost, m_topicPath));
        }
        if (m_hooks.pageRead)
            m_hooks.pageRead(
                int(std::min<std::size_t>(document->anchors.size(), std::numeric_limits<int>::max())));
        m_reloader.ListRead(document);
        reloadAfter = true;
        break;
    }
    case ForumReloader::Read::OtherPage: break; // never reloaded
    case ForumReloader::Read::Redirected:
        // The service sent the tool's own load of the forum page to its login page: the session
        // is gone, and the moderator is told at once.
        if (AsksForLogin(*document, m_forumHost, m_topicPath))
            m_loggedOut.NoteLoginPage();
        break;
    case ForumReloader::Read::Failed:
        // The back-off or the timer brings the next attempt.
        if (m_hooks.pageRead)
            m_hooks.pageRead(-1);
        break;
    }
    if (document)
        m_pageAnchors = std::move(document);
    if (m_pageAnchors && m_pageAnchors->anchors.size() <= std::size_t(MaxAnchorCount))
        m_pageAnchorCount = int(m_pageAnchors->anchors.size());

    Walk(scan, 0, m_pageAnchorCount, reloadAfter);
}

ForumLogin ForumWatcher::LoginShown(const PageDocument &page, const QString &forumHost,
                                    const TopicPath &topics)
{
    bool login = false;
    for (const PageAnchor &anchor : page.anchors) {
        // A topic titled «退出!» or «注销 QQ» says nothing of the login.
        if (!anchor.text || topics.Matches(anchor.href, forumHost))
            continue;
        // A link of the page itself ("#", a script) has the page's address or none at all.
        if (!anchor.href.isEmpty()
            && !anchor.href.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)
            && !IsForumAddress(anchor.href, forumHost))
            continue;
        const QString text = NormaliseLinkText(*anchor.text);
        if (LogoutTexts().contains(text))
            return ForumLogin::LoggedIn;
        login = login || text == LoginText();
    }
    return login ? ForumLogin::LoggedOut : ForumLogin::Unknown;
}

bool ForumWatcher::AsksForLogin(const PageDocument &page, const QString &forumHost, const TopicPath &topics)
{
    if (IsLoginAddress(page.url))
        return true;
    const bool listsTopics =
        std::any_of(page.anchors.cbegin(), page.anchors.cend(),
                    [&](const PageAnchor &anchor) { return topics.Matches(anchor.href, forumHost); });
    if (listsTopics)
        return false;
    return page.loginForm || LoginShown(page, forumHost, topics) == ForumLogin::LoggedOut;
}

void ForumWatcher::Walk(quint64 scan, int from, int bound, bool reloadAfter)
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
                    // Only topics go to the logged-in deleting browser: never the page's account,
                    // footer or user links, whatever their texts hold; and none the moderator
                    // dismissed as it reads now.
                    if (IsTopicToOpen(anchor, m_topicPath, m_forumHost)
                        && !(m_hooks.dismissed && m_hooks.dismissed(anchor.href, *anchor.text))) {
                        if (m_dispatch.Dispatch(anchor.href, *anchor.text,
                                                m_rules.Keywords().value(verdict.keyword), verdict.rule)
                            != TopicDispatch::Outcome::PassedOver) {
                            m_scanning = false;
                            return;
                        }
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
            m_loop.Post(
                [this, scan, next = i + 1, bound, reloadAfter] { Walk(scan, next, bound, reloadAfter); });
            return;
        }
    }

    m_scanning = false;
    // A load that left no readable document (the service is down, the page broke off) is not
    // retried at once; the back-off or the timer brings the next attempt. Another page than the
    // forum's (a login page, a page the moderator opened) is never reloaded.
    if (reloadAfter)
        m_reloader.RefreshForumPaced();
}

void ForumWatcher::RecordOnce(TopicEvent::Kind kind, const PageAnchor &anchor, int keywordIndex,
                              MatchRule rule)
{
    const QString &address = anchor.href;
    if (!IsTopicToOpen(anchor, m_topicPath, m_forumHost))
        return;
    // Bounded: a forum that churns out new topics all day does not grow this without end.
    static constexpr qsizetype MaxRecorded = 100000;
    if (m_recorded.size() >= MaxRecorded)
        m_recorded.clear();
    const QString key = QString::number(int(kind)) + QLatin1Char(' ') + TopicKey(address);
    if (m_recorded.contains(key))
        return;
    m_recorded.insert(key);
    if (m_hooks.report)
        m_hooks.report(TopicEvent{kind, address, anchor.text.value_or(QString()),
                                  m_rules.Keywords().value(keywordIndex), GiveUpReason::NoDeleteLink, rule});
}

} // namespace sorvane
