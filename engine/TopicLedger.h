#pragma once

// The record of what the cycle has done with each topic: the topic last sent to the deleting
// browser and its stage, the topics whose delete link was clicked, and those given up on. Topics
// are remembered by their TopicKey.

#include "engine/TopicEvent.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace sorvane {

// Where the topic last sent stands.
enum class SendingStage {
    None,         // nothing sent yet
    Loading,      // its page is loading in the deleting browser, or being read
    LookingAgain, // its page showed no delete link; it is looked at once more a little later
    Clicking,     // its delete link was clicked; the page is not yet done with it
    Failed,       // its page failed, took too long, crashed, or lost its link: it may be sent again
    Clicked,      // the page has handled the click; the topic is among the clicked ones
    GivenUp,      // among the given-up ones
    Checking,     // a clicked topic's page is loaded again to see whether the topic went
};

struct Sending
{
    quint64 id = 0; // sendings are numbered from 1
    QString address;
    QString key;
    QString text;
    QString keyword;
    MatchRule rule = MatchRule::Exact;
    SendingStage stage = SendingStage::None;
    qint64 sentAtMs = 0;
    qint64 clickAtMs = 0;
    qint64 failedAtMs = 0;
    int resends = 0;     // how many times this topic was sent again after failing
    bool listed = false; // the topic list read last when it was sent listed it
};

// A topic whose delete link was clicked, until it leaves the forum page or is given up.
struct ClickedTopic
{
    QString address;
    QString text;
    QString keyword;
    qint64 clickedAtMs = 0;
    MatchRule rule = MatchRule::Exact; // as it was sent
    // A topic list listed it since it was sent: a later list without it tells that it went.
    bool seenListed = false;
    // When its own page is to be loaded again to see whether it went, and how often it was.
    qint64 checkAtMs = 0;
    int checks = 0;
};

class TopicLedger
{
public:
    const Sending &Current() const { return m_sending; }
    // Whether the topic last sent is still being handled or may be sent again (not clicked, not
    // given up).
    bool CurrentOpen() const;
    bool IsCurrent(const QString &key) const { return m_sending.id != 0 && m_sending.key == key; }

    // A new sending in the Loading stage; returns its id.
    quint64 Send(const QString &address, const QString &text, const QString &keyword, MatchRule rule,
                 qint64 nowMs, int resends, bool listed = false);
    // The page of clicked topic key is loaded again (stage Checking); returns the check's id, 0
    // when the topic is not among the clicked ones. The next check of it is due at nextCheckAtMs.
    quint64 StartCheck(const QString &key, qint64 nowMs, qint64 nextCheckAtMs);
    // The check has its answer (or none): the deleting browser is free again. False when id is not
    // the check under way.
    bool EndCheck(quint64 id);
    // Stage changes of the current sending; each is refused (false) when id is not the current
    // sending or its stage does not allow the change.
    bool LookAgain(quint64 id);
    bool StartClick(quint64 id, qint64 nowMs);
    // The click was made and handled: the topic moves to the clicked ones.
    bool ClickMade(quint64 id, qint64 nowMs);
    // The link was gone or had changed when the click came: nothing was clicked, and the page
    // is awaited again.
    bool ClickMissed(quint64 id);
    // The page failed, took too long, or its process died: the sending may be sent again.
    bool Fail(quint64 id, qint64 nowMs);
    // The current sending is given up on.
    bool GiveUpCurrent(qint64 nowMs);

    // Clicked topics.
    const ClickedTopic *Clicked(const QString &key) const;
    ClickedTopic TakeClicked(const QString &key) { return m_clicked.take(key); }
    bool HasClicked() const { return !m_clicked.isEmpty(); }
    // A topic list was read: the clicked topics it lists are marked as seen listed, and those seen
    // listed before that it no longer lists are taken: they have left the forum page. A topic
    // never seen on a list (sent from another page, or by the moderator) is not taken.
    QList<ClickedTopic> TakeGone(const QSet<QString> &listed);
    // The key of the clicked topic never seen listed whose own page is due to be loaded again
    // (clicked at least afterClickMs ago, its next check come), the earliest clicked first; empty
    // when none is.
    QString DueForCheck(qint64 nowMs, qint64 afterClickMs) const;
    // The clicked topics sent with rule whose keys are in listed and that were clicked at or before
    // clickedBy: they are still there long after their click.
    QList<ClickedTopic> TakeStillListed(const QSet<QString> &listed, MatchRule rule, qint64 clickedBy);

    // Given-up topics.
    void GiveUp(const QString &key, qint64 nowMs) { m_givenUp.insert(key, nowMs); }
    // When the topic was given up on; negative when it was not.
    qint64 GivenUpAt(const QString &key) const { return m_givenUp.value(key, -1); }
    void ForgetGivenUp(const QString &key) { m_givenUp.remove(key); }
    void ForgetAllGivenUp() { m_givenUp.clear(); }

    // Forgets what is older than maxAgeMs: given-up topics (tried again when they show up) and
    // clicked topics seen listed that were clicked before the last topic list was read
    // (listReadAtMs, negative for none). A clicked topic is kept while no topic list was read
    // since its click, and one never seen listed until its own page tells what became of it.
    void ForgetOlderThan(qint64 nowMs, qint64 maxAgeMs, qint64 listReadAtMs);

private:
    bool Is(quint64 id) const { return id != 0 && id == m_sending.id; }

    Sending m_sending;
    quint64 m_serial = 0;
    QHash<QString, ClickedTopic> m_clicked;
    QHash<QString, qint64> m_givenUp; // key -> when
};

} // namespace sorvane
