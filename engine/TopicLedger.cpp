// The ledger's bookkeeping: the stages of the topic last sent, and the clicked and given-up topics.
#include "engine/TopicLedger.h"

#include "engine/ForumAddress.h"

namespace sorvane {

// A Failed sending still counts as open, so it can be given up once its resends run out. Checking
// does not: Fail and GiveUpCurrent therefore refuse a sending that only reloads a clicked topic's
// page.
bool TopicLedger::CurrentOpen() const
{
    switch (m_sending.stage) {
    case SendingStage::Loading:
    case SendingStage::LookingAgain:
    case SendingStage::Clicking:
    case SendingStage::Failed: return true;
    case SendingStage::None:
    case SendingStage::Clicked:
    case SendingStage::GivenUp:
    case SendingStage::Checking: return false;
    }
    // Reached only by a value outside the enumeration; with no default above, a compiler can warn
    // of a stage left out.
    return false;
}

// The strings passed in must not refer to m_sending's own fields: the reset empties those before
// they are copied, which is why SendNextManual sends from a copy. The fresh id makes calls that
// still carry an earlier one fail.
quint64 TopicLedger::Send(const QString &address, const QString &text, const QString &keyword, MatchRule rule,
                          qint64 nowMs, int resends, bool listed)
{
    m_sending = Sending{};
    m_sending.id = ++m_serial;
    m_sending.address = address;
    m_sending.key = TopicKey(address);
    m_sending.text = text;
    m_sending.keyword = keyword;
    m_sending.rule = rule;
    m_sending.stage = SendingStage::Loading;
    m_sending.sentAtMs = nowMs;
    m_sending.resends = resends;
    m_sending.listed = listed;
    return m_sending.id;
}

// The topic stays in m_clicked while its page is checked; only the current sending is replaced.
// Returns 0, with nothing changed, when the key is no longer among the clicked. As in Send, key
// must not refer to m_sending.key.
quint64 TopicLedger::StartCheck(const QString &key, qint64 nowMs, qint64 nextCheckAtMs)
{
    const auto it = m_clicked.find(key);
    if (it == m_clicked.end())
        return 0;
    it->checkAtMs = nextCheckAtMs;
    ++it->checks;
    m_sending = Sending{};
    m_sending.id = ++m_serial;
    m_sending.address = it->address;
    m_sending.key = key;
    m_sending.text = it->text;
    m_sending.keyword = it->keyword;
    m_sending.rule = it->rule;
    m_sending.stage = SendingStage::Checking;
    m_sending.sentAtMs = nowMs;
    return m_sending.id;
}

bool TopicLedger::EndCheck(quint64 id)
{
    if (!Is(id) || m_sending.stage != SendingStage::Checking)
        return false;
    m_sending.stage = SendingStage::Clicked;
    return true;
}

bool TopicLedger::LookAgain(quint64 id)
{
    if (!Is(id) || m_sending.stage != SendingStage::Loading)
        return false;
    m_sending.stage = SendingStage::LookingAgain;
    return true;
}

bool TopicLedger::StartClick(quint64 id, qint64 nowMs)
{
    if (!Is(id)
        || (m_sending.stage != SendingStage::Loading && m_sending.stage != SendingStage::LookingAgain))
        return false;
    m_sending.stage = SendingStage::Clicking;
    m_sending.clickAtMs = nowMs;
    return true;
}

// Accepted only after StartClick, so a second report of the same click changes nothing.
bool TopicLedger::ClickMade(quint64 id, qint64 nowMs)
{
    if (!Is(id) || m_sending.stage != SendingStage::Clicking)
        return false;
    m_sending.stage = SendingStage::Clicked;
    // Inserting under a key already present replaces the old entry, so its check times start over.
    // The values are matched to ClickedTopic's fields by position.
    m_clicked.insert(m_sending.key, ClickedTopic{m_sending.address, m_sending.text, m_sending.keyword, nowMs,
                                                 m_sending.rule, m_sending.listed});
    return true;
}

bool TopicLedger::ClickMissed(quint64 id)
{
    if (!Is(id) || m_sending.stage != SendingStage::Clicking)
        return false;
    // Back to Loading rather than LookingAgain, so the page may once more be granted a second
    // look.
    m_sending.stage = SendingStage::Loading;
    return true;
}

bool TopicLedger::Fail(quint64 id, qint64 nowMs)
{
    // A second failure is refused, which keeps failedAtMs at the first.
    if (!Is(id) || !CurrentOpen() || m_sending.stage == SendingStage::Failed)
        return false;
    m_sending.stage = SendingStage::Failed;
    m_sending.failedAtMs = nowMs;
    return true;
}

bool TopicLedger::GiveUpCurrent(qint64 nowMs)
{
    if (!CurrentOpen())
        return false;
    m_sending.stage = SendingStage::GivenUp;
    GiveUp(m_sending.key, nowMs);
    return true;
}

// The pointer leads into m_clicked: use it before anything adds or removes an entry.
const ClickedTopic *TopicLedger::Clicked(const QString &key) const
{
    const auto it = m_clicked.constFind(key);
    return it == m_clicked.cend() ? nullptr : &*it;
}

QList<ClickedTopic> TopicLedger::TakeGone(const QSet<QString> &listed)
{
    QList<ClickedTopic> gone;
    for (auto it = m_clicked.begin(); it != m_clicked.end();) {
        // Absence proves nothing for a topic no list has shown. One missing from the first read is
        // kept, marked when the second shows it, and taken as gone when the third lacks it.
        if (listed.contains(it.key()) || !it->seenListed) {
            it->seenListed = it->seenListed || listed.contains(it.key());
            ++it;
            continue;
        }
        gone.append(*it);
        it = m_clicked.erase(it);
    }
    return gone;
}

QList<ClickedTopic> TopicLedger::TakeStillListed(const QSet<QString> &listed, MatchRule rule,
                                                 qint64 clickedBy)
{
    QList<ClickedTopic> still;
    for (auto it = m_clicked.begin(); it != m_clicked.end();) {
        // The limit is inclusive: with clickedBy 70000, a click at 70000 is taken and one at 70001
        // stays.
        if (it->rule != rule || it->clickedAtMs > clickedBy || !listed.contains(it.key())) {
            ++it;
            continue;
        }
        still.append(*it);
        it = m_clicked.erase(it);
    }
    return still;
}

QString TopicLedger::DueForCheck(qint64 nowMs, qint64 afterClickMs) const
{
    QString due;
    qint64 dueClick = 0;
    for (auto it = m_clicked.cbegin(); it != m_clicked.cend(); ++it) {
        // Of the topics due, the one clicked longest ago wins. At nowMs 50000 with afterClickMs
        // 10000, clicks at 35000 and 38000 qualify, 45000 does not, and 35000 is chosen.
        if (it->seenListed || it->checkAtMs > nowMs || nowMs - it->clickedAtMs < afterClickMs
            || (!due.isEmpty() && it->clickedAtMs >= dueClick))
            continue;
        due = it.key();
        dueClick = it->clickedAtMs;
    }
    return due;
}

void TopicLedger::ForgetOlderThan(qint64 nowMs, qint64 maxAgeMs, qint64 listReadAtMs)
{
    for (auto it = m_givenUp.begin(); it != m_givenUp.end();)
        it = nowMs - *it >= maxAgeMs ? m_givenUp.erase(it) : std::next(it);
    // Age alone does not drop a clicked topic: it must have been seen listed and a list read since
    // its click, or its outcome would be lost before TakeGone or a check could settle it.
    for (auto it = m_clicked.begin(); it != m_clicked.end();)
        it = nowMs - it->clickedAtMs >= maxAgeMs && it->seenListed && it->clickedAtMs < listReadAtMs
                 ? m_clicked.erase(it)
                 : std::next(it);
}

} // namespace sorvane
