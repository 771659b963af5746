#pragma once

// The browser as the watch cycle sees it: what is read of a completed page, and the Browser
// interface that shell/browser/ implements over Qt WebEngine and the cycle tests fake.

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sorvane {

// One anchor of a completed page, as read once when the page finished loading.
struct PageAnchor
{
    std::optional<QString> text; // innerText as shown; empty optional when it could not be read
    QString href;                // the anchor's own resolved address; empty when it has none
};

// What the tool reads of a completed page. Anchors are in document order and may be more than a
// 16-bit count holds: callers apply their own limits.
struct PageDocument
{
    QString url;
    // The address the tool asked for (Navigate, Refresh) whose load ended here, through any
    // redirects; empty when the page went here by itself (a link, a form, a script).
    QString requested;
    bool complete = true;   // the document had finished loading when it was read
    bool loginForm = false; // the page shows a password field
    std::vector<PageAnchor> anchors;
};

// A load that ended without a readable page: an HTTP error, or no answer at all.
struct LoadFailure
{
    QString url;                        // where the load ended
    QString requested;                  // as in PageDocument
    int httpStatus = 0;                 // 0 when the service did not answer
    std::optional<qint64> retryAfterMs; // the service's Retry-After, when it sent one
};

// The ready state of a completely loaded page.
inline constexpr int ReadyStateComplete = 4;

// The members of an embedded browser that the watch cycle uses. The window's browsers implement it
// over Qt WebEngine; tests implement it with a fake that records what was asked.
class Browser
{
public:
    virtual ~Browser() = default;

    // Starts loading; a bare host opens as its http address. False when the request was refused.
    virtual bool Navigate(const QString &address) = 0;
    // Reloads the page shown. False when there is nothing to reload.
    virtual bool Refresh() = 0;
    // Refresh, unless the page shown has not changed: the service is asked for the page once, from
    // within it (its session), and nothing is laid out or drawn. Unchanged, the page stays as it
    // was read when it completed and the completion events follow, as after Reread; changed, or
    // when the answer cannot be compared (an error, a redirect, no page to compare with), the page
    // is reloaded. A browser that cannot compare reloads.
    virtual bool RefreshIfChanged() { return Refresh(); }
    // ReadyStateComplete once the page is completely loaded; empty when the state cannot be read.
    virtual std::optional<int> ReadyState() const = 0;
    // How long the load under way has been running; empty when no load is under way.
    virtual std::optional<qint64> LoadElapsedMs() const = 0;
    // The page shown, as read when it completed; null when there is no readable document.
    virtual std::shared_ptr<const PageDocument> Document() const = 0;
    // Why the last load gave no document; empty when it did, or when the reason is unknown.
    virtual std::optional<LoadFailure> LastLoadFailure() const { return std::nullopt; }
    // Reads the page shown once more, as when it completed; the completion events follow. Does
    // nothing while a page is loading (its own completion will come).
    virtual void Reread() = 0;
    // Clicks anchor number index of the live page, provided it still reads expectedText. done runs
    // exactly once, when the page has handled the click (its handlers, dialogs, and the answers to
    // the requests they started, or a few seconds at most), with whether the anchor was there to
    // click; it may run before Click returns.
    virtual void Click(int index, const QString &expectedText, std::function<void(bool clicked)> done) = 0;
};

} // namespace sorvane
