#include "shell/browser/WebBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>

// Quiet unless asked for, e.g. QT_LOGGING_RULES="sorvane.*=true".
Q_LOGGING_CATEGORY(lcBrowser, "sorvane.browser", QtCriticalMsg)

namespace sorvane {

namespace {

// Runs in the tool's own world: the page's redefinitions of DOM methods, prototypes or JSON are
// not visible here. Anchors that are not HTML anchors (SVG) give no text or address.
const char ReadPageScript[] = R"JS((function () {
  var list = document.getElementsByTagName('a');
  var n = list.length;
  var anchors = new Array(n);
  for (var i = 0; i < n; i++) {
    var a = list[i];
    var text = a.innerText;
    var href = a.href;
    anchors[i] = [typeof text === 'string' ? text : null, typeof href === 'string' ? href : ''];
  }
  return JSON.stringify({ url: String(location.href), state: String(document.readyState), anchors: anchors });
})())JS";

// Clicks by position in the live page, only if the anchor still reads what the tool saw. Answers
// whether it clicked, and the page's clock at the click.
const char ClickScriptHead[] = R"JS((function (args) {
  var a = document.getElementsByTagName('a')[args.index];
  var t = performance.now();
  if (!a || a.innerText !== args.text) return JSON.stringify({ clicked: false, t: t });
  a.click();
  return JSON.stringify({ clicked: true, t: t });
}))JS";

// How many requests of the page's scripts have been answered since the page's clock read t.
const char AnsweredScriptHead[] = R"JS((function (t) {
  var list = performance.getEntriesByType('resource');
  var n = 0;
  for (var i = 0; i < list.length; i++) {
    var e = list[i];
    var kind = e.initiatorType;
    if (e.startTime >= t && e.responseEnd > 0
        && (kind === 'fetch' || kind === 'xmlhttprequest' || kind === 'beacon'))
      n++;
  }
  return n;
}))JS";

// A click that starts no request is done once this long has passed; one that does is done when
// its requests have been answered, a navigation it started has finished, or ClickSettleMaxMs.
constexpr qint64 ClickQuietMs = 300;
constexpr qint64 ClickSettleMaxMs = 5000;
constexpr int ClickPollMs = 100;
// How long an accepted navigation counts as a load under way before its load has started.
constexpr qint64 NavigationStartMs = 3000;

QString CallWithJson(const char *functionSource, const QJsonValue &argument)
{
    // Arguments travel as a JSON literal, never spliced into the script as text.
    const QJsonArray wrapped{argument};
    QString json = QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2); // the array's brackets off: the bare value
    return QString::fromUtf8(functionSource) + QLatin1Char('(') + json + QLatin1Char(')');
}

} // namespace

void PageRequests::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
        // A redirect after the post is a plain GET again, when it is seen here at all; either way
        // a plain GET of the final address is what a reload then asks for.
        mainFramePosted = info.requestMethod() == QByteArrayLiteral("POST");
        break;
    case QWebEngineUrlRequestInfo::ResourceTypeXhr:
    case QWebEngineUrlRequestInfo::ResourceTypePing: ++scriptRequests; break;
    default: break;
    }
}

PolicyPage::PolicyPage(QWebEngineProfile *profile, DialogMode mode,
                       std::function<bool(const QUrl &)> allowMainFrame, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_mode(mode)
    , m_allowMainFrame(std::move(allowMainFrame))
{
    setUrlRequestInterceptor(&m_requests);
}

bool PolicyPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame && m_allowMainFrame && !m_allowMainFrame(url)) {
        qCWarning(lcBrowser) << "refused to leave the forum for" << url.toDisplayString() << "type" << type;
        emit NavigationRefused(url);
        return false;
    }
    const bool accepted = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    if (accepted && isMainFrame)
        emit MainFrameNavigationAccepted();
    return accepted;
}

void PolicyPage::javaScriptAlert(const QUrl &origin, const QString &message)
{
    if (AnswerFor(m_mode, DialogKind::Alert) == DialogAnswer::ShowUser)
        QWebEnginePage::javaScriptAlert(origin, message);
}

bool PolicyPage::javaScriptConfirm(const QUrl &origin, const QString &message)
{
    switch (AnswerFor(m_mode, DialogKind::Confirm)) {
    case DialogAnswer::ShowUser: return QWebEnginePage::javaScriptConfirm(origin, message);
    case DialogAnswer::Accept: return true;
    case DialogAnswer::Dismiss: return false;
    }
    return false;
}

bool PolicyPage::javaScriptPrompt(const QUrl &origin, const QString &message, const QString &defaultValue,
                                  QString *result)
{
    switch (AnswerFor(m_mode, DialogKind::Prompt)) {
    case DialogAnswer::ShowUser:
        return QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
    case DialogAnswer::Accept:
        if (result)
            *result = defaultValue;
        return true;
    case DialogAnswer::Dismiss: return false;
    }
    return false;
}

WebBrowser::WebBrowser(QWebEngineProfile *profile, DialogMode mode, QWidget *parent)
    : QWebEngineView(parent)
    , m_mode(mode)
{
    setPage(MakePage(profile));
    connect(this, &QWebEngineView::loadStarted, this, &WebBrowser::onLoadStarted);
    connect(this, &QWebEngineView::loadFinished, this, &WebBrowser::onLoadFinished);
    m_clickPoll.setInterval(ClickPollMs);
    connect(&m_clickPoll, &QTimer::timeout, this, &WebBrowser::PollClick);
}

WebBrowser::~WebBrowser()
{
    // Nothing the dying page still answers reaches the cycle. The page goes before the view, and
    // both before the profile that the window's owner keeps.
    m_clickPoll.stop();
    m_click.reset();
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
    connect(page, &PolicyPage::NavigationRefused, this, &WebBrowser::NavigationRefused);
    // From the moment the page asks to go somewhere (a form sent, a link followed), a reload would
    // cut that short: it counts as a load under way.
    connect(page, &PolicyPage::MainFrameNavigationAccepted, this, [this] {
        if (!m_loadingSince.isValid())
            m_navigationRequested.start();
    });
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

QUrl WebBrowser::AddressToUrl(const QString &address)
{
    return QUrl::fromUserInput(address);
}

bool WebBrowser::Navigate(const QString &address)
{
    const QUrl url = AddressToUrl(address);
    if (!url.isValid() || url.isEmpty())
        return false;
    if (m_mode == DialogMode::Unattended)
        StartFreshPage();
    m_requested = url;
    m_loadingSince.start();
    load(url);
    return true;
}

void WebBrowser::StartFreshPage()
{
    // Whatever the last page still has running (a script that moves on once its deletion is
    // done) could otherwise take the new address's place before it loads.
    if (m_click)
        FinishClick();
    QWebEnginePage *old = page();
    ++m_pageGeneration;
    ++m_loadSerial; // anything the old page still answers is stale
    m_readyState = 0;
    m_document.reset();
    m_postedPage = false;
    setPage(MakePage(old->profile()));
    delete old;
}

bool WebBrowser::Refresh()
{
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
    if (m_postedPage) {
        // Reloading would post the form again: ask for the address as a plain GET.
        load(url());
        return true;
    }
    reload();
    return true;
}

std::optional<int> WebBrowser::ReadyState() const
{
    return m_readyState;
}

std::optional<qint64> WebBrowser::LoadElapsedMs() const
{
    if (m_loadingSince.isValid())
        return m_loadingSince.elapsed();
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
    if (m_click)
        FinishClick(); // one click at a time: the older one has had its chance

    PendingClick click;
    click.serial = ++m_clickSerial;
    click.done = std::move(done);
    click.requestsBefore = CurrentPage()->Requests().scriptRequests;
    click.loadSerialBefore = m_loadSerial;
    click.clock.start();
    m_click = std::move(click);

    const QJsonObject args{{QStringLiteral("index"), index}, {QStringLiteral("text"), expectedText}};
    // The callback also runs, with nothing, when the page goes away before answering; a page
    // replaced in the meantime has finished the click already.
    QPointer<WebBrowser> self(this);
    page()->runJavaScript(
        CallWithJson(ClickScriptHead, args), QWebEngineScript::ApplicationWorld,
        [self, generation = m_pageGeneration, serial = m_click->serial](const QVariant &result) {
            if (!self || self->m_pageGeneration != generation || !self->m_click
                || self->m_click->serial != serial || self->m_click->answered)
                return;
            const QJsonObject answer = QJsonDocument::fromJson(result.toString().toUtf8()).object();
            self->m_click->answered = true;
            self->m_click->clicked = answer.value(QStringLiteral("clicked")).toBool();
            self->m_click->pageTimeMs = answer.value(QStringLiteral("t")).toDouble();
            if (!self->m_click->clicked) {
                self->FinishClick();
                return;
            }
            self->m_clickPoll.start();
        });
}

void WebBrowser::PollClick()
{
    if (!m_click || !m_click->answered) {
        m_clickPoll.stop();
        return;
    }
    const qint64 elapsed = m_click->clock.elapsed();
    if (elapsed >= ClickSettleMaxMs) {
        qCWarning(lcBrowser) << "the click's requests were not answered within" << ClickSettleMaxMs << "ms";
        FinishClick();
        return;
    }
    const bool navigated = m_loadSerial != m_click->loadSerialBefore;
    if (navigated && (m_readyState == ReadyStateComplete || !m_loadingSince.isValid())) {
        // The click started a navigation (a form sent, or a script moving on): once that load
        // has finished, whatever the click asked for has surely been answered.
        FinishClick();
        return;
    }
    const quint64 started = CurrentPage()->Requests().scriptRequests - m_click->requestsBefore;
    if (started == 0) {
        if (!navigated && elapsed >= ClickQuietMs)
            FinishClick();
        return;
    }
    // Until the next page commits, the clicked page is still the one that answers: a script that
    // moves on once its request is answered is done here, without waiting for the next page.
    QPointer<WebBrowser> self(this);
    page()->runJavaScript(
        CallWithJson(AnsweredScriptHead, m_click->pageTimeMs), QWebEngineScript::ApplicationWorld,
        [self, generation = m_pageGeneration, serial = m_click->serial, started](const QVariant &result) {
            if (!self || self->m_pageGeneration != generation || !self->m_click
                || self->m_click->serial != serial)
                return;
            if (result.toDouble() >= double(started))
                self->FinishClick();
        });
}

void WebBrowser::FinishClick()
{
    m_clickPoll.stop();
    if (!m_click)
        return;
    auto done = std::move(m_click->done);
    const bool clicked = m_click->clicked;
    m_click.reset();
    done(clicked);
}

std::shared_ptr<const PageDocument> WebBrowser::ParseSnapshot(const QVariant &result)
{
    if (result.typeId() != QMetaType::QString)
        return nullptr;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(result.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return nullptr;
    const QJsonObject root = json.object();
    const QJsonValue anchorsValue = root.value(QStringLiteral("anchors"));
    if (!anchorsValue.isArray())
        return nullptr;

    auto document = std::make_shared<PageDocument>();
    document->url = root.value(QStringLiteral("url")).toString();
    document->complete = root.value(QStringLiteral("state")).toString() == QLatin1String("complete");
    const QJsonArray anchors = anchorsValue.toArray();
    document->anchors.reserve(std::size_t(anchors.size()));
    for (const auto &value : anchors) {
        const QJsonArray pair = value.toArray();
        PageAnchor anchor;
        if (pair.size() >= 1 && pair.at(0).isString())
            anchor.text = pair.at(0).toString();
        if (pair.size() >= 2 && pair.at(1).isString())
            anchor.href = pair.at(1).toString();
        document->anchors.push_back(std::move(anchor));
    }
    return document;
}

void WebBrowser::onLoadStarted()
{
    m_loadClock.start();
    if (!m_loadingSince.isValid())
        m_loadingSince.start();
    m_navigationRequested.invalidate();
    ++m_loadSerial;
    m_readyState = 1;
    m_document.reset();
    // Ask at once, while the clicked page is still there to answer (it stays until the next page
    // commits); not from inside the page's own signal.
    if (m_click && m_click->answered)
        QTimer::singleShot(0, this, &WebBrowser::PollClick);
}

void WebBrowser::onLoadFinished(bool ok)
{
    const quint64 serial = m_loadSerial;
    m_requested.clear();
    m_loadingSince.invalidate();
    m_navigationRequested.invalidate();
    m_postedPage = CurrentPage()->Requests().mainFramePosted;
    m_loadFinishedNs = m_loadClock.isValid() ? m_loadClock.nsecsElapsed() : 0;
    if (!ok) {
        // An error page is nothing the tool reads.
        finishLoad(serial, nullptr);
        return;
    }
    ReadPage(serial);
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
    page()->runJavaScript(QString::fromUtf8(ReadPageScript), QWebEngineScript::ApplicationWorld,
                          [self, serial](const QVariant &result) {
                              // Also called, with nothing, when the page goes away first.
                              if (!self)
                                  return;
                              auto document = ParseSnapshot(result);
                              if (!document)
                                  qCDebug(lcBrowser)
                                      << "no readable document at" << self->url().toDisplayString();
                              self->finishLoad(serial, std::move(document));
                          });
}

void WebBrowser::finishLoad(quint64 serial, std::shared_ptr<const PageDocument> document)
{
    if (serial != m_loadSerial)
        return; // a newer load has started; its own completion will follow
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
