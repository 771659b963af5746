// When the forum page is loaded again: at a polite pace, never over a page the moderator is on,
// backing off while the service fails or lists no topic, and once more after the page's process
// died; and whether a reload only asks if the page changed.

#include "engine/ForumReloader.h"

#include "engine/Logging.h"

#include <QHashFunctions>

#include <algorithm>

namespace sorvane {

namespace {

// The page's links, texts and addresses in order, as one number: two reads with the same digest
// would be scanned alike.
std::size_t LinksDigest(const PageDocument &page)
{
    std::size_t digest = qHash(qsizetype(page.anchors.size()));
    for (const PageAnchor &anchor : page.anchors)
        digest = qHashMulti(digest, anchor.text.has_value(), anchor.text.value_or(QString()), anchor.href);
    return digest;
}

} // namespace

ForumReloader::ForumReloader(Browser &forumBrowser, EventLoop &loop, Hooks hooks)
    : m_forumBrowser(forumBrowser)
    , m_loop(loop)
    , m_hooks(std::move(hooks))
{}

void ForumReloader::Started(const QString &forumPageAddress)
{
    m_forumPage.Set(forumPageAddress);
    m_schedule.Succeeded();
    m_offForum = false;
    m_noTopicsInARow = 0;
    NotQuiet();
    m_hollowChanges = 0;
    m_checksPausedUntilMs = -1;
    m_lastLoadChecked = false;
    m_schedule.LoadStarted(m_loop.NowMs());
    ++m_refreshSerial;
    m_forumBrowser.Navigate(forumPageAddress);
    ShowStatus(ForumPageStatus::Kind::Watching);
}

ForumReloader::Read ForumReloader::NoteLoad(const PageDocument *document)
{
    // Before Start there is no forum page to tell apart from the others.
    if (!m_forumPage.IsKnown())
        return Read::Unwatched;
    if (document) {
        m_forumPage.NoteLanding(document->requested, document->url);
        if (m_forumPage.Is(document->url))
            return Read::ForumPage;
        NotQuiet();
        SetOffForum(true, document->url);
        const bool ownLoad = !document->requested.isEmpty() && m_forumPage.IsSamePage(document->requested);
        return ownLoad ? Read::Redirected : Read::OtherPage;
    }
    NotQuiet();
    const auto failure = m_forumBrowser.LastLoadFailure();
    if (!failure)
        return Read::Failed; // nothing known: the timer brings the next attempt
    if (m_forumPage.IsSamePage(failure->url) || m_forumPage.IsSamePage(failure->requested))
        BackOff(failure->retryAfterMs, failure->httpStatus, false);
    else
        SetOffForum(true, failure->url);
    return Read::Failed;
}

void ForumReloader::ListRead(const std::shared_ptr<const PageDocument> &document)
{
    const qint64 now = m_loop.NowMs();
    if (document && document != m_lastRead) {
        // A fresh read: loaded in full, not merely found unchanged by a check.
        const std::size_t digest = LinksDigest(*document);
        const bool same = m_linksDigest && *m_linksDigest == digest;
        m_sameReads = same ? m_sameReads + 1 : 0;
        m_freshReadAtMs = now;
        if (!m_lastLoadChecked || !same) {
            m_hollowChanges = 0;
        } else if (++m_hollowChanges >= HollowChangesBeforePause) {
            // The check keeps finding changes that are not in the links: it only doubles the
            // requests. Reload as before for a while.
            qCInfo(lcWatcher) << "the forum page differs on every answer - reloading it in full for"
                              << ChecksPauseMs / 1000 << "s";
            m_checksPausedUntilMs = now + ChecksPauseMs;
            m_hollowChanges = 0;
        }
        m_lastRead = document;
        m_linksDigest = digest;
    } else if (document) {
        m_hollowChanges = 0; // a check that found the page unchanged
    }
    m_lastLoadChecked = false;

    const bool wasFailing = m_schedule.Failures() > 0 || m_noTopicsInARow > 0;
    m_noTopicsInARow = 0;
    m_schedule.Succeeded();
    if (m_offForum || wasFailing) {
        m_offForum = false;
        ShowStatus(ForumPageStatus::Kind::Watching);
    }
}

void ForumReloader::NoTopicsRead()
{
    // The browser is on the forum's own address: once the service lists topics again, it is
    // reloaded where it stands.
    m_offForum = false;
    NotQuiet();
    if (m_noTopicsInARow++ == 0)
        Warn(QStringLiteral(
            "论坛页没有列出任何主题（系统繁忙、验证页或空白页），据此不判断任何主题，稍后再读"));
    if (m_noTopicsInARow < NoTopicsBeforeBackOff) {
        ShowStatus(ForumPageStatus::Kind::NoTopics);
        RefreshForumPaced();
        return;
    }
    const qint64 now = m_loop.NowMs();
    m_schedule.Failed(now);
    const qint64 wait = std::max<qint64>(m_schedule.NextTryAtMs() - now, 0);
    qCWarning(lcWatcher) << m_noTopicsInARow << "reads of the forum page in a row list no topic - next try in"
                         << wait << "ms";
    ShowStatus(ForumPageStatus::Kind::NoTopics);
    if (m_hooks.running())
        ScheduleRefresh(wait);
}

void ForumReloader::TimerTick()
{
    if (!m_hooks.running())
        return;
    const qint64 now = m_loop.NowMs();
    if (m_offForum) {
        // Whatever the browser shows now is the moderator's (a login page to fill in, a page
        // opened by hand): the forum page is opened again only once they have left it alone, and
        // no sooner than the service's back-off and Retry-After allow.
        const qint64 quietSince = std::max(m_userInputAtMs, m_offForumSinceMs);
        const auto loading = m_forumBrowser.LoadElapsedMs();
        if (now - quietSince >= ReturnAfterIdleMs && !(loading && *loading < SlowLoadMs)
            && !m_schedule.BackingOff(now)) {
            m_offForumSinceMs = now;
            LoadForumPage(true);
        }
        return;
    }
    RefreshForumPaced();
}

void ForumReloader::RefreshForum()
{
    if (m_forumPage.IsKnown() && m_offForum)
        return;
    if (m_schedule.BackingOff(m_loop.NowMs()))
        return;
    // A slow page still on its way is read when it arrives; restarting it would never let it.
    const auto loading = m_forumBrowser.LoadElapsedMs();
    if (loading && *loading < SlowLoadMs)
        return;
    if (loading)
        qCWarning(lcWatcher) << "forum page load stuck for" << *loading << "ms: restarting it";
    LoadForumPage(false);
}

void ForumReloader::RefreshForumPaced()
{
    if (!m_hooks.running())
        return;
    const qint64 wait = m_schedule.PacedDelay(m_loop.NowMs());
    if (wait <= 0)
        RefreshForum();
    else
        ScheduleRefresh(wait);
}

void ForumReloader::ScheduleRefresh(qint64 delayMs)
{
    const quint64 serial = ++m_refreshSerial;
    m_loop.PostAfter(delayMs, [this, serial] {
        if (serial == m_refreshSerial && m_hooks.running())
            RefreshForum();
    });
}

bool ForumReloader::ChecksForChange() const
{
    const qint64 now = m_loop.NowMs();
    return m_forumPage.IsKnown() && !m_offForum && m_sameReads >= SameReadsBeforeChecking
           && m_freshReadAtMs >= 0 && now - m_freshReadAtMs < FullLoadEveryMs && now >= m_checksPausedUntilMs
           && m_schedule.Failures() == 0 && m_noTopicsInARow == 0;
}

void ForumReloader::LoadForumPage(bool navigate)
{
    ++m_refreshSerial; // a reload scheduled earlier is this one
    m_lastLoadChecked = !navigate && ChecksForChange();
    m_schedule.LoadStarted(m_loop.NowMs());
    if (navigate)
        m_forumBrowser.Navigate(m_forumPage.StartAddress());
    else if (m_lastLoadChecked)
        m_forumBrowser.RefreshIfChanged();
    else
        m_forumBrowser.Refresh();
}

void ForumReloader::NotQuiet()
{
    m_sameReads = 0;
    m_linksDigest.reset();
    m_lastRead.reset();
}

void ForumReloader::NoteUserInput()
{
    m_userInputAtMs = m_loop.NowMs();
}

void ForumReloader::ForumPageCrashed()
{
    NotQuiet();
    Warn(QStringLiteral("论坛页的网页进程意外终止"));
    if (!m_forumPage.IsKnown() || !m_hooks.running())
        return;
    BackOff(std::nullopt, 0, true);
}

void ForumReloader::BackOff(std::optional<qint64> retryAfterMs, int httpStatus, bool crashed)
{
    const qint64 now = m_loop.NowMs();
    const bool first = m_schedule.Failures() == 0;
    if (crashed)
        m_schedule.Crashed(now);
    else
        m_schedule.Failed(now, retryAfterMs);
    const qint64 wait = std::max<qint64>(m_schedule.NextTryAtMs() - now, 0);
    if (!crashed && first) {
        const QString answer =
            httpStatus > 0 ? QStringLiteral("HTTP %1").arg(httpStatus) : QStringLiteral("没有应答");
        Warn(QStringLiteral("论坛页打不开（%1），%2秒后再试").arg(answer).arg((wait + 999) / 1000));
    }
    qCWarning(lcWatcher) << "forum page failed, status" << httpStatus << "- next try in" << wait << "ms";
    ShowStatus(ForumPageStatus::Kind::BackingOff, httpStatus);
    if (m_hooks.running())
        ScheduleRefresh(wait);
}

void ForumReloader::SetOffForum(bool off, const QString &address)
{
    if (off == m_offForum)
        return;
    if (off && !m_hooks.running())
        return; // a moderator browsing while the tool is stopped is no news
    m_offForum = off;
    if (!off)
        return;
    m_offForumSinceMs = m_loop.NowMs();
    Warn(QStringLiteral("论坛页变成了另一个页面（%1），删帖机不会刷新它；无人操作30秒后回到论坛页")
             .arg(address));
    ShowStatus(ForumPageStatus::Kind::OffForum, 0, address);
}

void ForumReloader::Warn(const QString &message)
{
    if (m_hooks.warning)
        m_hooks.warning(message);
}

void ForumReloader::ShowStatus(ForumPageStatus::Kind kind, int httpStatus, const QString &address)
{
    if (!m_hooks.forumPageStatus)
        return;
    ForumPageStatus status;
    status.kind = kind;
    status.httpStatus = httpStatus;
    status.address = address;
    status.nextTryInMs = m_schedule.PacedDelay(m_loop.NowMs());
    m_hooks.forumPageStatus(status);
}

} // namespace sorvane
