#include "engine/ForumWatcher.h"

#include "engine/Logging.h"
#include "engine/TextMatch.h"

#include <QSet>
#include <QUrlQuery>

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
    m_keywords = entries;
}

void ForumWatcher::Started(const QString &forumPageAddress)
{
    m_forumPage = QUrl::fromUserInput(forumPageAddress);
    m_givenUp.clear();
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
    if (document) {
        if (IsForumPage(document->url)) {
            if (document->complete)
                NoteGone(*document);
            if (m_hooks.pageRead)
                m_hooks.pageRead(
                    int(std::min<std::size_t>(document->anchors.size(), std::numeric_limits<int>::max())));
        }
        m_pageAnchors = std::move(document);
    } else if (!m_forumPage.isEmpty() && m_hooks.pageRead) {
        m_hooks.pageRead(-1);
    }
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
                const int keyword = m_matcher.FirstMatch(m_linkText);
                if (keyword >= 0 && TryDispatch(anchor, keyword) != Outcome::PassedOver) {
                    m_scanning = false;
                    return;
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
        RefreshForum();
}

ForumWatcher::Outcome ForumWatcher::TryDispatch(const PageAnchor &anchor, int keywordIndex)
{
    const QString &address = anchor.href;
    // Only the forum's own pages go to the logged-in deleting browser.
    if (address.isEmpty() || !IsForumAddress(address, m_forumHost))
        return Outcome::PassedOver;
    const qint64 now = m_loop.NowMs();

    if (const auto given = m_givenUp.constFind(address); given != m_givenUp.cend()) {
        if (now - *given < RetryGivenUpAfterMs)
            return Outcome::PassedOver;
        m_givenUp.remove(address);
    }

    const bool busy = TopicBrowserBusy(); // first: it may conclude a click that never finished

    // A deletion on its way holds up nothing: the scan looks past it to the next topic, until the
    // topic has had its time to leave the list.
    if (const auto clicked = m_clicked.constFind(address); clicked != m_clicked.cend()) {
        if (now - clicked->clickedAtMs >= m_undeletableAfterMs) {
            const ClickedTopic topic = m_clicked.take(address);
            GiveUp(address, topic.text, topic.keyword, GiveUpReason::StillListed);
        }
        return Outcome::PassedOver;
    }

    const QString text = anchor.text.value_or(QString());
    const QString keyword = m_keywords.value(keywordIndex);
    int resends = 0;
    if (m_sending.id != 0 && !m_sending.ended && address == m_sending.address) {
        // Its page is still loading, or its delete link is being clicked: the scan ends here. A
        // page that never got to its delete link is sent again after a while, then given up.
        if (busy)
            return Outcome::Duplicate;
        if (now - m_sending.sentAtMs < std::min(ResendAfterMs, m_undeletableAfterMs))
            return Outcome::Duplicate;
        if (m_sending.resends >= MaxResends) {
            m_sending.ended = true;
            GiveUp(address, m_sending.text, m_sending.keyword, GiveUpReason::NeverLoaded);
            return Outcome::PassedOver;
        }
        resends = m_sending.resends + 1;
    } else if (busy) {
        // The deleting browser is waiting for the answer to a delete request; a new topic there
        // would cut it short. Once it is free the forum page is read again.
        return Outcome::Held;
    }

    m_sending = Sending{};
    m_sending.id = ++m_sendingSerial;
    m_sending.address = address;
    m_sending.text = text;
    m_sending.keyword = keyword;
    m_sending.sentAtMs = now;
    m_sending.resends = resends;

    m_lastThreadUrl = address;
    m_topicBrowser.Navigate(address);
    if (m_deletedCount < std::numeric_limits<std::int32_t>::max())
        ++m_deletedCount;
    m_hooks.showTitle(TitleFor(m_deletedCount));
    Report(TopicEvent::Kind::Sent, address, text, keyword);
    return Outcome::Dispatched;
}

bool ForumWatcher::TopicBrowserBusy()
{
    if (!m_sending.clicking)
        return false;
    if (m_loop.NowMs() - m_sending.clickAtMs < ClickGiveUpMs)
        return true;
    // The page never said it was done with the click: take the click as made, and let the topic's
    // presence on the forum page tell.
    qCWarning(lcWatcher) << "no answer from the page to the click on" << m_sending.address;
    ClickDone(m_sending.id, true);
    return false;
}

bool ForumWatcher::IsForumPage(const QString &address) const
{
    if (m_forumPage.isEmpty() || !IsForumAddress(address, m_forumHost))
        return false;
    const QUrl url(address);
    if (url.path(QUrl::FullyDecoded) != m_forumPage.path(QUrl::FullyDecoded))
        return false;
    if (url.query(QUrl::FullyDecoded) == m_forumPage.query(QUrl::FullyDecoded))
        return true;
    // The service may add keys of its own; the forum name is what matters.
    const auto kw = QStringLiteral("kw");
    return QUrlQuery(url).queryItemValue(kw, QUrl::FullyDecoded)
           == QUrlQuery(m_forumPage).queryItemValue(kw, QUrl::FullyDecoded);
}

void ForumWatcher::NoteGone(const PageDocument &page)
{
    if (m_clicked.isEmpty())
        return;
    QSet<QString> listed;
    listed.reserve(qsizetype(page.anchors.size()));
    for (const PageAnchor &anchor : page.anchors)
        listed.insert(anchor.href);
    for (auto it = m_clicked.begin(); it != m_clicked.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        const QString address = it.key();
        const ClickedTopic topic = *it;
        it = m_clicked.erase(it);
        Report(TopicEvent::Kind::Gone, address, topic.text, topic.keyword);
    }
}

void ForumWatcher::TimerTick()
{
    // Topics given up on long ago are tried again when they show up; forget the rest. So are
    // clicked topics the forum page has long stopped showing (a page the watcher could not tell
    // for the forum's).
    const qint64 now = m_loop.NowMs();
    for (auto it = m_givenUp.begin(); it != m_givenUp.end();)
        it = now - *it >= RetryGivenUpAfterMs ? m_givenUp.erase(it) : std::next(it);
    for (auto it = m_clicked.begin(); it != m_clicked.end();)
        it = now - it->clickedAtMs >= RetryGivenUpAfterMs ? m_clicked.erase(it) : std::next(it);
    if (m_hooks.running())
        RefreshForum();
}

void ForumWatcher::RefreshForum()
{
    // A slow page still on its way is read when it arrives; restarting it would never let it.
    const auto loading = m_forumBrowser.LoadElapsedMs();
    if (loading && *loading < SlowLoadMs)
        return;
    if (loading)
        qCWarning(lcWatcher) << "forum page load stuck for" << *loading << "ms: restarting it";
    m_forumBrowser.Refresh();
}

quint64 ForumWatcher::CurrentSending() const
{
    return m_sending.id;
}

bool ForumWatcher::CurrentSendingClicked() const
{
    return m_sending.clicking || m_sending.clicked;
}

void ForumWatcher::ClickStarted(quint64 sending)
{
    if (sending == 0 || sending != m_sending.id || m_sending.ended)
        return;
    m_sending.clicking = true;
    m_sending.clickAtMs = m_loop.NowMs();
}

void ForumWatcher::ClickDone(quint64 sending, bool clicked)
{
    if (sending == 0 || sending != m_sending.id || !m_sending.clicking)
        return;
    m_sending.clicking = false;
    if (!clicked) {
        qCWarning(lcWatcher) << "delete link gone or changed before the click:" << m_sending.address;
        return;
    }
    m_sending.clicked = true;
    m_sending.ended = true;
    m_clicked.insert(m_sending.address, ClickedTopic{m_sending.text, m_sending.keyword, m_loop.NowMs()});
    m_noLinkInARow = 0;
    SetLoggedOut(false);
    Report(TopicEvent::Kind::Clicked, m_sending.address, m_sending.text, m_sending.keyword);
}

ForumWatcher::NoLinkVerdict ForumWatcher::NoteNoDeleteLink(const QString &pageUrl)
{
    // Only the topic's own page tells: what a click leads to, or a page that an earlier topic's
    // script navigated to, has no delete link either.
    if (m_sending.id == 0 || m_sending.ended || CurrentSendingClicked() || pageUrl != m_sending.address)
        return NoLinkVerdict::NotTheTopic;
    if (!m_sending.lookedAgain) {
        m_sending.lookedAgain = true;
        return NoLinkVerdict::LookAgain;
    }
    m_sending.ended = true;
    GiveUp(m_sending.address, m_sending.text, m_sending.keyword, GiveUpReason::NoDeleteLink);
    if (++m_noLinkInARow >= LoggedOutAfterNoLinks)
        SetLoggedOut(true);
    return NoLinkVerdict::Undeletable;
}

bool ForumWatcher::NoteLeftForum()
{
    if (m_sending.id == 0 || m_sending.ended || CurrentSendingClicked())
        return false;
    m_sending.ended = true;
    GiveUp(m_sending.address, m_sending.text, m_sending.keyword, GiveUpReason::LeftForum);
    return true;
}

void ForumWatcher::GiveUp(const QString &address, const QString &text, const QString &keyword,
                          GiveUpReason reason)
{
    static const char *const reasons[] = {"no delete link", "still listed after the click", "left the forum",
                                          "page never loaded", "moved to another topic"};
    qCWarning(lcWatcher) << "given up:" << address << reasons[int(reason)];
    m_givenUp.insert(address, m_loop.NowMs());
    Report(TopicEvent::Kind::Undeletable, address, text, keyword, reason);
}

void ForumWatcher::Report(TopicEvent::Kind kind, const QString &address, const QString &text,
                          const QString &keyword, GiveUpReason reason)
{
    if (m_hooks.report)
        m_hooks.report(TopicEvent{kind, address, text, keyword, reason});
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
