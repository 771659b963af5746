// The scripts that read a loaded page in the tool's own world, and the parsers of what they answer.
#include "shell/browser/PageSnapshot.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace sorvane {

namespace {

// Runs in the tool's own world: the page's redefinitions of DOM methods, prototypes or JSON are
// not visible here. Anchors that are not HTML anchors (SVG) give no text or address.
const char ReadPageSource[] = R"JS((function () {
  var list = document.getElementsByTagName('a');
  var n = list.length;
  var anchors = new Array(n);
  for (var i = 0; i < n; i++) {
    var a = list[i];
    var text = a.innerText;
    var href = a.href;
    anchors[i] = [typeof text === 'string' ? text : null, typeof href === 'string' ? href : ''];
  }
  var loginForm = document.querySelector('input[type=password]') !== null;
  return JSON.stringify({ url: String(location.href), state: String(document.readyState), anchors: anchors,
                          loginForm: loginForm });
})())JS";

} // namespace

// The answer is kept in this world's own global, where the page's scripts cannot reach it; the
// last answer's text stays there to compare the next with. The fragment is not part of a request.
// A redirect is not followed (an expired session's login page would be asked for twice): it
// answers no page, and the reload that follows meets it as any load does.
const char CheckStartSource[] = R"JS((function (serial) {
  var self = window;
  var check = { serial: serial, done: false, answer: null };
  self.sorvaneCheck = check;
  var address = String(location.href).split('#')[0];
  var finish = function (answer) { check.answer = answer; check.done = true; };
  var failed = function () { finish({ status: 0, url: '', changed: true }); };
  try {
    fetch(address, { credentials: 'same-origin', cache: 'no-store', redirect: 'manual',
                     headers: { 'Accept': 'text/html,application/xhtml+xml' } }).then(function (response) {
      return response.text().then(function (text) {
        var answer = { status: response.status, url: String(response.url), changed: true };
        if (response.ok && answer.url === address) {
          if (typeof self.sorvaneLastAnswer === 'string') {
            answer.changed = text !== self.sorvaneLastAnswer;
          } else {
            var list = new DOMParser().parseFromString(text, 'text/html').getElementsByTagName('a');
            var hrefs = new Array(list.length);
            for (var i = 0; i < list.length; i++)
              hrefs[i] = typeof list[i].href === 'string' ? list[i].href : '';
            answer.hrefs = hrefs;
          }
          self.sorvaneLastAnswer = text;
        }
        finish(answer);
      });
    }).catch(failed);
  } catch (e) {
    failed();
  }
  return true;
}))JS";

const char CheckAnswerSource[] = R"JS((function (serial) {
  var check = window.sorvaneCheck;
  if (!check || check.serial !== serial)
    return JSON.stringify({ status: 0, url: '', changed: true });
  return check.done ? JSON.stringify(check.answer) : '';
}))JS";

namespace {

// One HEAD request, same origin only; whatever goes wrong answers nothing.
const char RetryAfterSource[] = R"JS((function () {
  try {
    var request = new XMLHttpRequest();
    request.open('HEAD', location.href, false);
    request.send();
    return String(request.getResponseHeader('Retry-After') || '');
  } catch (e) {
    return '';
  }
})())JS";

} // namespace

QString ReadPageScript()
{
    return QString::fromUtf8(ReadPageSource);
}

QString RetryAfterScript()
{
    return QString::fromUtf8(RetryAfterSource);
}

std::shared_ptr<PageDocument> ParseSnapshot(const QVariant &result)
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
    document->loginForm = root.value(QStringLiteral("loginForm")).toBool();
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

std::optional<CheckAnswer> ParseCheckAnswer(const QVariant &result)
{
    if (result.typeId() == QMetaType::QString && result.toString().isEmpty())
        return std::nullopt;
    CheckAnswer answer;
    const QJsonDocument json = QJsonDocument::fromJson(result.toString().toUtf8());
    if (!json.isObject())
        return answer;
    const QJsonObject root = json.object();
    answer.status = root.value(QStringLiteral("status")).toInt();
    answer.url = root.value(QStringLiteral("url")).toString();
    answer.changed = root.value(QStringLiteral("changed")).toBool(true);
    const QJsonValue hrefs = root.value(QStringLiteral("hrefs"));
    if (hrefs.isArray()) {
        QStringList list;
        for (const auto &href : hrefs.toArray())
            list.append(href.toString());
        answer.hrefs = std::move(list);
    }
    return answer;
}

std::optional<qint64> ParseRetryAfter(const QString &value, const QDateTime &now)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool number = false;
    const qint64 seconds = text.toLongLong(&number);
    if (number)
        return seconds >= 0 ? std::optional<qint64>(seconds * 1000) : std::nullopt;
    // "Wed, 21 Oct 2026 07:28:00 GMT"
    QDateTime when = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid())
        return std::nullopt;
    when.setTimeZone(QTimeZone::utc());
    return std::max<qint64>(now.msecsTo(when), 0);
}

QString CallWithJson(const char *functionSource, const QJsonValue &argument)
{
    const QJsonArray wrapped{argument};
    QString json = QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2); // the array's brackets off: the bare value
    return QString::fromUtf8(functionSource) + QLatin1Char('(') + json + QLatin1Char(')');
}

} // namespace sorvane
