// The moderator's requests to delete a topic by hand: queued until the deleting browser is free,
// then sent as a match is, and sent again when their page fails.
#include "engine/TopicDispatch.h"

#include "engine/ForumAddress.h"
#include "engine/ForumReloader.h"

#include <algorithm>
#include <utility>

namespace sorvane {

bool TopicDispatch::SendManually(const QString &address, const QString &text, const QString &keyword)
{
    if (address.isEmpty() || m_manual.Contains(address) || m_ledger.Clicked(TopicKey(address)))
        return false;
    // A page still loading or being clicked is on its way already; one that failed is not.
    const bool busy = TopicBrowserBusy();
    if (busy && SameTopic(m_ledger.Current().address, address))
        return false;
    m_manual.Add(address, text, keyword);
    if (!busy)
        SendNextManual();
    return true;
}

bool TopicDispatch::ManualFirst() const
{
    const Sending &current = m_ledger.Current();
    return !m_manual.IsEmpty()
           || (current.rule == MatchRule::Manual && current.stage == SendingStage::Failed);
}

qint64 TopicDispatch::ManualDelay() const
{
    // As the scan would: one sending at a time at the forum page's pace, none while the service
    // is given a rest.
    const qint64 now = m_loop.NowMs();
    qint64 wait = m_reloader.Schedule().NextTryAtMs() - now;
    if (m_ledger.Current().id != 0)
        wait = std::max(wait, m_ledger.Current().sentAtMs + ManualPaceMs - now);
    return std::max<qint64>(wait, 0);
}

void TopicDispatch::SendNextManual()
{
    // Asked first: a page that never completed, or a click never answered, times out here, so a
    // single request is sent again (or given up) while stopped as a scan's topic is.
    if (TopicBrowserBusy() || !ManualFirst())
        return;
    const qint64 now = m_loop.NowMs();
    // A copy: sending replaces the ledger's current sending.
    const Sending current = m_ledger.Current();
    const bool failed = current.stage == SendingStage::Failed;
    if (failed && current.rule == MatchRule::Manual) {
        // Sent again as the scan sends a match again: after a moment, a few times, then given up.
        // Nothing else goes before it, or its failure would drop it.
        if (current.resends >= MaxResends) {
            GiveUpCurrent(GiveUpReason::NeverLoaded);
        } else {
            if (now - current.sentAtMs >= ResendAfterFailureMs)
                Send(current.address, current.text, current.keyword, MatchRule::Manual, current.resends + 1);
            return;
        }
    }
    if (const qint64 wait = ManualDelay(); wait > 0 && !m_manual.IsEmpty()) {
        if (!std::exchange(m_manualScheduled, true)) {
            m_loop.PostAfter(wait, [this] {
                m_manualScheduled = false;
                SendNextManual();
            });
        }
        return;
    }
    while (!m_manual.IsEmpty()) {
        const ManualRequest request = m_manual.Take();
        // Clicked since it was asked for: a topic list or its own page tells whether it went.
        if (m_ledger.Clicked(request.key))
            continue;
        // The moderator's word: a topic given up on is tried afresh.
        m_ledger.ForgetGivenUp(request.key);
        const bool again = failed && SameTopic(current.address, request.address);
        Send(request.address, request.text, request.keyword, MatchRule::Manual,
             again ? current.resends + 1 : 0);
        return;
    }
}

} // namespace sorvane
