// The arithmetic of ReloadSchedule: the polite pace, and the back-off after failures and crashes.
#include "engine/ReloadSchedule.h"

#include <algorithm>

namespace sorvane {

qint64 ReloadSchedule::PacedDelay(qint64 nowMs) const
{
    qint64 wait = 0;
    // Still -1 before the first load, which therefore has no interval to wait out.
    if (m_lastLoadAtMs >= 0)
        wait = m_lastLoadAtMs + MinIntervalMs - nowMs;
    wait = std::max(wait, m_nextTryAtMs - nowMs);
    return std::max<qint64>(wait, 0);
}

void ReloadSchedule::Failed(qint64 nowMs, std::optional<qint64> retryAfterMs)
{
    ++m_failures;
    qint64 wait = FirstBackOffMs;
    // The third failure doubles twice, 10 s to 40 s. Stopping at the cap keeps a long run of
    // failures from overflowing.
    for (int i = 1; i < m_failures && wait < MaxBackOffMs; ++i)
        wait *= 2;
    wait = std::min(wait, MaxBackOffMs);
    // The service's own figure replaces the back-off, even when it is shorter.
    if (retryAfterMs && *retryAfterMs > 0)
        wait = std::min(*retryAfterMs, MaxRetryAfterMs);
    m_nextTryAtMs = nowMs + wait;
}

void ReloadSchedule::Crashed(qint64 nowMs)
{
    // The first crash adds no failure and never shortens a wait already set.
    if (m_crashes++ == 0) {
        m_nextTryAtMs = std::max(m_nextTryAtMs, nowMs + AfterCrashMs);
        return;
    }
    Failed(nowMs);
}

void ReloadSchedule::Succeeded()
{
    m_failures = 0;
    m_crashes = 0;
    m_nextTryAtMs = 0;
}

} // namespace sorvane
