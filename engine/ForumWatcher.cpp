#include "ForumWatcher.h"

#include "TextMatch.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <limits>

namespace sorvane {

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
    m_matcher = KeywordMatcher(entries);
}

QString ForumWatcher::TitleFor(std::int32_t count)
{
    return QStringLiteral("已删帖：") + QString::number(count) + QStringLiteral("次");
}

bool ForumWatcher::IsForumAddress(const QString &address, const QString &forumHost)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme();
    int defaultPort;
    if (scheme == QLatin1String("http"))
        defaultPort = 80;
    else if (scheme == QLatin1String("https"))
        defaultPort = 443;
    else
        return false;

    const QUrl forum(QStringLiteral("http://") + forumHost);
    if (!forum.isValid() || forum.host().isEmpty())
        return false;
    if (url.host().compare(forum.host(), Qt::CaseInsensitive) != 0)
        return false;
    // "host" alone means the standard port of the address's own scheme.
    const int wanted = forum.port(-1);
    return url.port(defaultPort) == (wanted == -1 ? defaultPort : wanted);
}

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

private:
    qint64 &m_total;
    std::chrono::steady_clock::time_point m_start;
};
} // namespace

void ForumWatcher::ScanForumPage()
{
    // A scan that starts while an older one is waiting between slices supersedes it.
    const quint64 scan = ++m_scanSerial;

    auto document = m_forumBrowser.Document();
    const bool readable = document != nullptr;
    if (document)
        m_pageAnchors = std::move(document);
    if (m_pageAnchors && m_pageAnchors->anchors.size() <= std::size_t(MaxAnchorCount))
        m_pageAnchorCount = int(m_pageAnchors->anchors.size());

    Walk(scan, 0, m_pageAnchorCount, readable);
}

void ForumWatcher::Walk(quint64 scan, int from, int bound, bool readable)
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
                if (m_matcher.FirstMatch(m_linkText) >= 0) {
                    const Outcome outcome = TryDispatch(anchor);
                    if (outcome != Outcome::PassedOver) {
                        m_scanning = false;
                        return;
                    }
                }
            }
        }
        if ((i & 63) == 63 && i + 1 < bound && m_loop.NowMs() - sliceStart >= SliceMs) {
            m_loop.Post([this, scan, next = i + 1, bound, readable] { Walk(scan, next, bound, readable); });
            return;
        }
    }

    m_scanning = false;
    // A load that left no readable document (the service is down, the page broke off) is not
    // retried at once; the timer brings the next attempt.
    if (readable && m_hooks.running())
        m_forumBrowser.Refresh();
}

ForumWatcher::Outcome ForumWatcher::TryDispatch(const PageAnchor &anchor)
{
    const QString &address = anchor.href;
    // Only the forum's own pages go to the logged-in deleting browser.
    if (address.isEmpty() || !IsForumAddress(address, m_forumHost) || m_undeletable.contains(address))
        return Outcome::PassedOver;

    if (address == m_lastThreadUrl) {
        // Its deletion may still be on its way. Once it has had its time, a topic whose delete
        // link was clicked stays where it is and the scans look past it; one whose page never got
        // that far is sent again.
        const qint64 waited = m_loop.NowMs() - m_lastThreadAtMs;
        if (waited
            < (m_clickedSinceDispatch ? m_undeletableAfterMs : std::min(ResendAfterMs, m_undeletableAfterMs)))
            return Outcome::Duplicate;
        if (m_clickedSinceDispatch || m_resends >= MaxResends) {
            m_undeletable.insert(address);
            return Outcome::PassedOver;
        }
        ++m_resends;
    } else {
        m_resends = 0;
    }

    m_lastThreadUrl = address;
    m_lastThreadAtMs = m_loop.NowMs();
    m_clickedSinceDispatch = false;
    m_lookedAgain = false;
    m_topicBrowser.Navigate(address);
    if (m_deletedCount < std::numeric_limits<std::int32_t>::max())
        ++m_deletedCount;
    m_hooks.showTitle(TitleFor(m_deletedCount));
    return Outcome::Dispatched;
}

void ForumWatcher::TimerTick()
{
    if (m_hooks.running())
        m_forumBrowser.Refresh();
}

void ForumWatcher::NoteDeleteClicked()
{
    m_clickedSinceDispatch = true;
    m_lastThreadAtMs = m_loop.NowMs();
}

ForumWatcher::NoLinkVerdict ForumWatcher::NoteNoDeleteLink(const QString &pageUrl)
{
    // Only the topic's own page tells: what a click leads to, or a page that an earlier topic's
    // script navigated to, has no delete link either.
    if (m_clickedSinceDispatch || m_lastThreadUrl.isEmpty() || pageUrl != m_lastThreadUrl)
        return NoLinkVerdict::NotTheTopic;
    if (!m_lookedAgain) {
        m_lookedAgain = true;
        return NoLinkVerdict::LookAgain;
    }
    m_undeletable.insert(m_lastThreadUrl);
    return NoLinkVerdict::Undeletable;
}

} // namespace sorvane
