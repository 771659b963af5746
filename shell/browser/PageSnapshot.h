#pragma once

// What the tool reads of a loaded page, and how: the scripts it runs in its own JavaScript world
// and the parsers of their answers. Nothing here needs a running browser.

#include "engine/Browser.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace sorvane {

// Reads the page's anchors (text as shown, resolved address), its address and ready state.
QString ReadPageScript();
// Parses what ReadPageScript returned; null for anything malformed.
std::shared_ptr<PageDocument> ParseSnapshot(const QVariant &result);

// Whether the page shown has changed at the service: CheckStartSource asks for it once more
// from within the page (its session, one request, nothing laid out or drawn) and compares the
// answer with the one the last check of this page got; CheckAnswerSource says how it went.
// Both are called with the check's number (CallWithJson).
extern const char CheckStartSource[];
extern const char CheckAnswerSource[];

struct CheckAnswer
{
    int status = 0; // the service's HTTP status, 0 for no answer
    QString url;    // where the answer came from, after any redirects
    // The answer differs from the last check's; when this page had no check before, its links'
    // addresses instead (to compare with the page as read).
    bool changed = true;
    std::optional<QStringList> hrefs;
};
// Empty while the check is under way; a check that cannot be told (gone with its page,
// malformed) comes back with its defaults: changed.
std::optional<CheckAnswer> ParseCheckAnswer(const QVariant &result);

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
