#include "WebBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>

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

// Clicks by position in the live page, only if the anchor still reads what the tool saw.
const char ClickScriptHead[] = R"JS((function (args) {
  var a = document.getElementsByTagName('a')[args.index];
  if (!a || a.innerText !== args.text) return false;
  a.click();
  return true;
}))JS";

} // namespace

PolicyPage::PolicyPage(QWebEngineProfile *profile, DialogMode mode, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_mode(mode)
{}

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
    setPage(new PolicyPage(profile, mode, this));
    connect(this, &QWebEngineView::loadStarted, this, &WebBrowser::onLoadStarted);
    connect(this, &QWebEngineView::loadFinished, this, &WebBrowser::onLoadFinished);
}

WebBrowser::~WebBrowser()
{
    // The page goes before the view, and both before the profile that the window's owner keeps.
    delete page();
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
    load(url);
    return true;
}

void WebBrowser::StartFreshPage()
{
    // Whatever the last page still has running (a script that moves on once its deletion is
    // done) could otherwise take the new address's place before it loads.
    QWebEnginePage *old = page();
    ++m_pageGeneration;
    ++m_loadSerial; // anything the old page still answers is stale
    m_readyState = 0;
    m_document.reset();
    setPage(new PolicyPage(old->profile(), m_mode, this));
    delete old;
}

bool WebBrowser::Refresh()
{
    // A reload while an address asked for is still loading would reload the page before it and
    // drop that address (Start pressed while a deletion finishes): load the address again instead.
    if (!m_requested.isEmpty()) {
        load(m_requested);
        return true;
    }
    if (url().isEmpty())
        return false;
    reload();
    return true;
}

std::optional<int> WebBrowser::ReadyState() const
{
    return m_readyState;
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
    // Arguments travel as a JSON literal, never spliced into the script as text.
    QJsonObject args{{QStringLiteral("index"), index}, {QStringLiteral("text"), expectedText}};
    const QString script = QString::fromUtf8(ClickScriptHead) + QLatin1Char('(')
                           + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact))
                           + QLatin1Char(')');
    // The callback also runs, with nothing, when the page goes away before answering; a page
    // replaced in the meantime has nothing more to report.
    QPointer<WebBrowser> self(this);
    page()->runJavaScript(
        script, QWebEngineScript::ApplicationWorld,
        [self, generation = m_pageGeneration, done = std::move(done)](const QVariant &result) {
            if (self && self->m_pageGeneration == generation)
                done(result.toBool());
        });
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
    ++m_loadSerial;
    m_readyState = 1;
    m_document.reset();
}

void WebBrowser::onLoadFinished(bool ok)
{
    const quint64 serial = m_loadSerial;
    m_requested.clear();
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
    if (m_readyState != 4 || !m_document)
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
                              if (self)
                                  self->finishLoad(serial, ParseSnapshot(result));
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
    m_readyState = (m_document && !m_document->complete) ? 3 : 4;
    emit DownloadComplete();
    emit DocumentComplete(url());
}

} // namespace sorvane
