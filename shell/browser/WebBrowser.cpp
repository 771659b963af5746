// WebBrowser: Browser over QWebEngineView. Every load ends in one read of the page, then
// DownloadComplete and DocumentComplete.
#include "shell/browser/WebBrowser.h"

#include "shell/browser/ClickSettler.h"
#include "shell/browser/Logging.h"
#include "shell/browser/PageSnapshot.h"
#include "shell/browser/PolicyPage.h"

#include <QDateTime>
#include <QJsonValue>
#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <algorithm>

namespace sorvane {

namespace {

// How long an accepted navigation counts as a load under way before its load has started.
constexpr qint64 NavigationStartMs = 3000;

// When a check's answer is looked for: soon at first (a service answers within tens of
// milliseconds), then less often for a slow one.
constexpr int CheckPollMs[] = {15, 30, 60, 120, 250};

// Statuses whose Retry-After says when to come back.
bool MayCarryRetryAfter(int status)
{
    return status == 429 || status == 503;
}

} // namespace

WebBrowser::WebBrowser(QWebEngineProfile *profile, DialogMode mode, QWidget *parent)
    : QWebEngineView(parent)
    , m_mode(mode)
{
    ClickSettler::PageView view;
    view.page = [this] { return CurrentPage(); };
    view.generation = [this] { return m_pageGeneration; };
    view.loadSerial = [this] { return m_loadSerial; };
    view.loadSettled = [this] { return m_readyState == ReadyStateComplete || !m_loadingSince.isValid(); };
    m_click = new ClickSettler(std::move(view), this);

    setPage(MakePage(profile));
    connect(this, &QWebEngineView::loadStarted, this, &WebBrowser::OnLoadStarted);
    connect(this, &QWebEngineView::loadFinished, this, &WebBrowser::OnLoadFinished);
}

WebBrowser::~WebBrowser()
{
    // Nothing the dying page still answers reaches the cycle. The page goes before the view, and
    // both before the profile that the window's owner keeps.
    m_click->Drop();
    ++m_loadSerial;
    ++m_pageGeneration;
    blockSignals(true);
    delete page();
}

PolicyPage *WebBrowser::MakePage(QWebEngineProfile *profile)
{
    // The restriction is read through this browser, so a page made before it was set obeys it too.
    auto *page = new PolicyPage(
        profile, m_mode, [this](const QUrl &url) { return !m_allowMainFrame || m_allowMainFrame(url); },
        this);
    // Nothing shows a page's icon, and the forum page is loaded again every second: asking the
    // service for its icon each time is a request and a decode for nothing.
    page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    connect(page, &PolicyPage::NavigationRefused, this, &WebBrowser::NavigationRefused);
    connect(page, &PolicyPage::MainFrameNavigationAccepted, this, &WebBrowser::OnNavigationAccepted);
    connect(page, &PolicyPage::DialogAnswered, this, &WebBrowser::DialogAnswered);
    connect(page, &QWebEnginePage::loadingChanged, this, &WebBrowser::OnLoadingChanged);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &WebBrowser::OnRenderProcessTerminated);
    return page;
}

PolicyPage *WebBrowser::CurrentPage() const
{
    return static_cast<PolicyPage *>(page());
}

void WebBrowser::RestrictNavigation(std::function<bool(const QUrl &)> allowed)
{
    m_allowMainFrame = std::move(allowed);
}

void WebBrowser::SetDialogMode(DialogMode mode)
{
    m_mode = mode;
    CurrentPage()->SetDialogMode(mode);
}

QUrl WebBrowser::AddressToUrl(const QString &address)
{
    return QUrl::fromUserInput(address);
}

bool WebBrowser::Navigate(const QString &address)
{
    const QUrl url = AddressToUrl(address);
    if (!url.isValid() || url.isEmpty())
        return false;
    DropCheck();
    if (m_mode == DialogMode::Unattended)
        StartFreshPage();
    m_requested = url;
    m_askedFor = url.toString(QUrl::FullyEncoded);
    m_loadingSince.start();
    load(url);
    return true;
}

void WebBrowser::StartFreshPage()
{
    // Whatever the last page still has running (a script that moves on once its deletion is
    // done) could otherwise take the new address's place before it loads.
    if (m_click->Pending())
        m_click->Finish();
    QWebEnginePage *old = page();
    ++m_pageGeneration;
    ++m_loadSerial; // anything the old page still answers is stale
    m_readyState = 0;
    m_document.reset();
    m_failure.reset();
    m_postedPage = false;
    setPage(MakePage(old->profile()));
    delete old;
}

bool WebBrowser::Refresh()
{
    DropCheck();
    // A reload while an address asked for is still loading would reload the page before it and
    // drop that address (Start pressed while a deletion finishes): load the address again instead.
    if (!m_requested.isEmpty()) {
        m_loadingSince.start();
        load(m_requested);
        return true;
    }
    if (url().isEmpty())
        return false;
    m_loadingSince.start();
    m_askedFor = url().toString(QUrl::FullyEncoded);
    if (m_postedPage) {
        // Reloading would post the form again: ask for the address as a plain GET.
        load(url());
        return true;
    }
    reload();
    return true;
}

bool WebBrowser::RefreshIfChanged()
{
    // Only a page that completed and was read has anything to compare with; a page that came from
    // a form post is asked for again as a plain GET anyway. A check still under way when the cycle
    // asks again is overdue: the page is reloaded.
    if (!m_changeChecks || m_checkingSince.isValid() || m_loadingSince.isValid() || !m_requested.isEmpty()
        || m_postedPage || !m_document || m_readyState != ReadyStateComplete || url().isEmpty())
        return Refresh();
    const quint64 serial = m_loadSerial;
    const quint64 check = ++m_checkSerial;
    m_checkingSince.start();
    page()->runJavaScript(CallWithJson(CheckStartSource, QJsonValue(qint64(check))),
                          QWebEngineScript::ApplicationWorld);
    PollCheck(serial, check, 0);
    return true;
}

void WebBrowser::PollCheck(quint64 serial, quint64 check, int polls)
{
    const int delay = CheckPollMs[std::min<std::size_t>(std::size_t(polls), std::size(CheckPollMs) - 1)];
    QTimer::singleShot(delay, this, [this, serial, check, polls] {
        if (serial != m_loadSerial || check != m_checkSerial)
            return;
        QPointer<WebBrowser> self(this);
        page()->runJavaScript(CallWithJson(CheckAnswerSource, QJsonValue(qint64(check))),
                              QWebEngineScript::ApplicationWorld,
                              [self, serial, check, polls](const QVariant &result) {
                                  if (!self || serial != self->m_loadSerial || check != self->m_checkSerial)
                                      return;
                                  if (const auto answer = ParseCheckAnswer(result))
                                      self->CheckAnswered(*answer);
                                  else
                                      self->PollCheck(serial, check, polls + 1);
                              });
    });
}

void WebBrowser::CheckAnswered(const CheckAnswer &answer)
{
    const qint64 ns = m_checkingSince.nsecsElapsed();
    // The first check of a page has no answer before it: the links of this one against the page
    // as it was read.
    bool same = !answer.changed;
    if (answer.hrefs) {
        const auto &anchors = m_document->anchors;
        same =
            std::size_t(answer.hrefs->size()) == anchors.size()
            && std::equal(anchors.begin(), anchors.end(), answer.hrefs->begin(),
                          [](const PageAnchor &anchor, const QString &href) { return anchor.href == href; });
    }
    if (!same) {
        Refresh();
        return;
    }
    DropCheck();
    ++m_timings.checks;
    m_timings.checkNs += ns;
    emit DownloadComplete();
    emit DocumentComplete(url());
}

void WebBrowser::DropCheck()
{
    // An answer still to come belongs to no check.
    if (m_checkingSince.isValid())
        ++m_checkSerial;
    m_checkingSince.invalidate();
}

std::optional<int> WebBrowser::ReadyState() const
{
    return m_readyState;
}

std::optional<qint64> WebBrowser::LoadElapsedMs() const
{
    if (m_loadingSince.isValid())
        return m_loadingSince.elapsed();
    if (m_checkingSince.isValid())
        return m_checkingSince.elapsed();
    // A navigation that never gets as far as loading (a download, an empty answer) holds up
    // nothing for long.
    if (m_navigationRequested.isValid() && m_navigationRequested.elapsed() < NavigationStartMs)
        return m_navigationRequested.elapsed();
    return std::nullopt;
}

std::shared_ptr<const PageDocument> WebBrowser::Document() const
{
    return m_document;
}

void WebBrowser::Click(int index, const QString &expectedText, std::function<void(bool)> done)
{
    if (index < 0 || !m_document) {
        done(false);
        return;
    }
    m_click->Click(index, expectedText, std::move(done));
}

void WebBrowser::OnNavigationAccepted(QWebEnginePage::NavigationType type)
{
    // From the moment the page asks to go somewhere (a form sent, a link followed), a reload would
    // cut that short: it counts as a load under way.
    if (!m_loadingSince.isValid())
        m_navigationRequested.start();
    // The tool's own loads arrive typed or as reloads, and a server's redirect keeps them its own;
    // anything else is the page going elsewhere by itself.
    if (type != QWebEnginePage::NavigationTypeTyped && type != QWebEnginePage::NavigationTypeReload
        && type != QWebEnginePage::NavigationTypeRedirect)
        m_askedFor.clear();
}

void WebBrowser::OnLoadStarted()
{
    m_loadClock.start();
    if (!m_loadingSince.isValid())
        m_loadingSince.start();
    m_navigationRequested.invalidate();
    DropCheck();
    ++m_loadSerial;
    m_readyState = 1;
    m_httpStatus = 0;
    m_document.reset();
    m_failure.reset();
    m_click->LoadStarted();
}

void WebBrowser::OnLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
        && info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        m_httpStatus = info.errorCode();
}

void WebBrowser::OnLoadFinished(bool ok)
{
    const quint64 serial = m_loadSerial;
    m_requested.clear();
    m_loadingSince.invalidate();
    m_navigationRequested.invalidate();
    m_postedPage = CurrentPage()->Requests().mainFramePosted;
    m_loadFinishedNs = m_loadClock.isValid() ? m_loadClock.nsecsElapsed() : 0;
    if (!ok) {
        // An error page is nothing the tool reads; why it failed is, once the page's signals
        // have all arrived.
        QTimer::singleShot(0, this, [this, serial] { ReadFailure(serial); });
        return;
    }
    ReadPage(serial);
}

void WebBrowser::ReadFailure(quint64 serial)
{
    if (serial != m_loadSerial)
        return;
    LoadFailure failure;
    failure.url = url().toString(QUrl::FullyEncoded);
    failure.requested = m_askedFor;
    failure.httpStatus = m_httpStatus;
    if (!MayCarryRetryAfter(failure.httpStatus)) {
        m_failure = failure;
        FinishLoad(serial, nullptr);
        return;
    }
    QPointer<WebBrowser> self(this);
    page()->runJavaScript(RetryAfterScript(), QWebEngineScript::ApplicationWorld,
                          [self, serial, failure](const QVariant &result) mutable {
                              if (!self || serial != self->m_loadSerial)
                                  return;
                              failure.retryAfterMs =
                                  ParseRetryAfter(result.toString(), QDateTime::currentDateTimeUtc());
                              self->m_failure = failure;
                              self->FinishLoad(serial, nullptr);
                          });
}

void WebBrowser::OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status,
                                           int exitCode)
{
    qCWarning(lcBrowser) << objectName() << "page process ended, status" << status << "exit code" << exitCode;
    // Whatever the page was doing is lost: a click under way was not made, a load under way will
    // not finish, and what was read of the page is gone with it.
    m_click->Abandon();
    DropCheck();
    ++m_loadSerial;
    m_requested.clear();
    m_loadingSince.invalidate();
    m_navigationRequested.invalidate();
    m_readyState = 0;
    m_document.reset();
    m_failure.reset();
    emit PageCrashed();
}

void WebBrowser::Reread()
{
    if (m_readyState != ReadyStateComplete || !m_document)
        return;
    m_loadClock.invalidate(); // not a load: nothing to add to the load timings
    ReadPage(m_loadSerial);
}

void WebBrowser::ReadPage(quint64 serial)
{
    QPointer<WebBrowser> self(this);
    page()->runJavaScript(
        ReadPageScript(), QWebEngineScript::ApplicationWorld, [self, serial](const QVariant &result) {
            // Also called, with nothing, when the page goes away first.
            if (!self)
                return;
            auto document = ParseSnapshot(result);
            if (!document)
                qCDebug(lcBrowser) << "no readable document at" << self->url().toDisplayString();
            self->FinishLoad(serial, std::move(document));
        });
}

void WebBrowser::FinishLoad(quint64 serial, std::shared_ptr<PageDocument> document)
{
    if (serial != m_loadSerial)
        return; // a newer load has started; its own completion will follow
    if (document)
        document->requested = m_askedFor;
    m_document = std::move(document);
    if (m_loadClock.isValid()) {
        ++m_timings.loads;
        m_timings.loadNs += m_loadFinishedNs;
        m_timings.readNs += m_loadClock.nsecsElapsed() - m_loadFinishedNs;
    }
    // A document still being parsed when it was read (a load cut short by another) is not complete.
    m_readyState = (m_document && !m_document->complete) ? 3 : ReadyStateComplete;
    emit DownloadComplete();
    emit DocumentComplete(url());
}

} // namespace sorvane
