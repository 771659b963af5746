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
