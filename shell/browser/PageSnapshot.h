#pragma once

// What the tool reads of a loaded page, and how: the scripts it runs in its own JavaScript world
// and the parsers of their answers. Nothing here needs a running browser.

#include "engine/Browser.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace sorvane {

// Reads the page's anchors (text as shown, resolved address), its address and ready state.
QString ReadPageScript();
// Parses what ReadPageScript returned; null for anything malformed.
std::shared_ptr<PageDocument> ParseSnapshot(const QVariant &result);

// Asks the service, from the page shown, for its Retry-After once more: the browser does not
// give the headers of a page it has loaded.
QString RetryAfterScript();
// Milliseconds from a Retry-After value (seconds, or an HTTP date relative to now); empty when it
// says nothing usable.
std::optional<qint64> ParseRetryAfter(const QString &value, const QDateTime &now);

// functionSource called with argument, which travels as a JSON literal: never spliced into the
// script as text.
QString CallWithJson(const char *functionSource, const QJsonValue &argument);

} // namespace sorvane
