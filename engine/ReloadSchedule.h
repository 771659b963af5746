#pragma once

// When the tool may load the forum page again: at a polite pace while nothing happens, and
// backing off while the service answers with errors, not at all, or the page keeps crashing.

#include <QtGlobal>

#include <optional>

namespace sorvane {

class ReloadSchedule
{
public:
    // A scan that found nothing reloads no sooner than this after the previous load started.
    static constexpr qint64 MinIntervalMs = 1000;
    // Failures wait 10 s, 20 s, 40 s... up to 5 minutes; a Retry-After is honoured up to 10.
    static constexpr qint64 FirstBackOffMs = 10000;
    static constexpr qint64 MaxBackOffMs = qint64(5) * 60 * 1000;
    static constexpr qint64 MaxRetryAfterMs = qint64(10) * 60 * 1000;
    // The first crash of the page's process is reloaded after this long.
    static constexpr qint64 AfterCrashMs = 1000;

    // The tool asked for a load of the forum page.
    void LoadStarted(qint64 nowMs) { m_lastLoadAtMs = nowMs; }
    // How long an unhurried reload waits yet; 0 when it may start now.
    qint64 PacedDelay(qint64 nowMs) const;

    // The forum page failed; retryAfterMs is what the service asked for, if anything.
    void Failed(qint64 nowMs, std::optional<qint64> retryAfterMs = std::nullopt);
    // The page's process died: the first time it is reloaded at once, after that it backs off.
    void Crashed(qint64 nowMs);
    // A good read of the forum page: back to the normal pace.
    void Succeeded();

    bool BackingOff(qint64 nowMs) const { return m_nextTryAtMs > nowMs; }
    qint64 NextTryAtMs() const { return m_nextTryAtMs; }
    int Failures() const { return m_failures; }

private:
    qint64 m_lastLoadAtMs = -1;
    qint64 m_nextTryAtMs = 0;
    int m_failures = 0;
    int m_crashes = 0;
};

} // namespace sorvane
