// The click and its settling: the script that clicks, and the polls that tell when the page is done.
#include "shell/browser/ClickSettler.h"

#include "shell/browser/Logging.h"
#include "shell/browser/PageSnapshot.h"
#include "shell/browser/PolicyPage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebEngineScript>

namespace sorvane {

namespace {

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

} // namespace

ClickSettler::ClickSettler(PageView view, QObject *parent)
    : QObject(parent)
    , m_view(std::move(view))
{
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &ClickSettler::Poll);
}

void ClickSettler::Click(int index, const QString &expectedText, std::function<void(bool)> done)
{
    if (m_click)
        Finish(); // one click at a time: the older one has had its chance

    PendingClick click;
    click.serial = ++m_serial;
    click.done = std::move(done);
    click.requestsBefore = m_view.page()->Requests().scriptRequests;
    click.loadSerialBefore = m_view.loadSerial();
    click.clock.start();
    m_click = std::move(click);

    const QJsonObject args{{QStringLiteral("index"), index}, {QStringLiteral("text"), expectedText}};
    // The callback also runs, with nothing, when the page goes away before answering; a page
    // replaced in the meantime has finished the click already.
    QPointer<ClickSettler> self(this);
    m_view.page()->runJavaScript(
        CallWithJson(ClickScriptHead, args), QWebEngineScript::ApplicationWorld,
        [self, generation = m_view.generation(), serial = m_click->serial](const QVariant &result) {
            if (!self || self->m_view.generation() != generation || !self->m_click
                || self->m_click->serial != serial || self->m_click->answered)
                return;
            const QJsonObject answer = QJsonDocument::fromJson(result.toString().toUtf8()).object();
            self->m_click->answered = true;
            self->m_click->clicked = answer.value(QStringLiteral("clicked")).toBool();
            self->m_click->pageTimeMs = answer.value(QStringLiteral("t")).toDouble();
            if (!self->m_click->clicked) {
                self->Finish();
                return;
            }
            self->m_poll.start();
        });
}

void ClickSettler::LoadStarted()
{
    // Not from inside the page's own signal.
    if (m_click && m_click->answered)
        QTimer::singleShot(0, this, &ClickSettler::Poll);
}

void ClickSettler::Poll()
{
    if (!m_click || !m_click->answered) {
        m_poll.stop();
        return;
    }
    const qint64 elapsed = m_click->clock.elapsed();
    if (elapsed >= SettleMaxMs) {
        qCWarning(lcBrowser) << "the click's requests were not answered within" << SettleMaxMs << "ms";
        Finish();
        return;
    }
    const bool navigated = m_view.loadSerial() != m_click->loadSerialBefore;
    if (navigated && m_view.loadSettled()) {
        // The click started a navigation (a form sent, or a script moving on): once that load
        // has finished, whatever the click asked for has surely been answered.
        Finish();
        return;
    }
    const quint64 started = m_view.page()->Requests().scriptRequests - m_click->requestsBefore;
    if (started == 0) {
        if (!navigated && elapsed >= QuietMs)
            Finish();
        return;
    }
    // Until the next page commits, the clicked page is still the one that answers: a script that
    // moves on once its request is answered is done here, without waiting for the next page.
    QPointer<ClickSettler> self(this);
    m_view.page()->runJavaScript(
        CallWithJson(AnsweredScriptHead, m_click->pageTimeMs), QWebEngineScript::ApplicationWorld,
        [self, generation = m_view.generation(), serial = m_click->serial, started](const QVariant &result) {
            if (!self || self->m_view.generation() != generation || !self->m_click
                || self->m_click->serial != serial)
                return;
            if (result.toDouble() >= double(started))
                self->Finish();
        });
}

void ClickSettler::Finish()
{
    m_poll.stop();
    if (!m_click)
        return;
    auto done = std::move(m_click->done);
    const bool clicked = m_click->clicked;
    m_click.reset();
    done(clicked);
}

void ClickSettler::Abandon()
{
    if (m_click)
        m_click->clicked = false;
    Finish();
}

} // namespace sorvane

namespace sorvane {

void ClickSettler::Drop()
{
    m_poll.stop();
    m_click.reset();
}

} // namespace sorvane
