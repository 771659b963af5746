// The window's side of the review queue: its length on the status line, the tray and the desktop,
// the rules and forum reads that settle it, and the decisions its page asks for.
#include "shell/Form1.h"

#include "keywords/MatchRulesFiles.h"
#include "rules/MatchRules.h"
#include "shell/DecisionUndo.h"
#include "shell/HistoryWindow.h"
#include "shell/ReviewQueue.h"
#include "shell/ReviewQueuePage.h"
#include "shell/RulesPreview.h"
#include "shell/StatusLine.h"
#include "shell/browser/WebBrowser.h"

#include <memory>

namespace sorvane {

namespace {

// The history line of the moderator's decision on a queued topic.
HistoryEntry DecisionLine(const char *event, const QueuedTopic &topic)
{
    HistoryEntry entry;
    entry.event = QString::fromLatin1(event);
    entry.address = topic.address;
    entry.text = topic.text;
    entry.keyword = topic.keyword;
    return entry;
}

} // namespace

void Form1::ConnectReview()
{
    connect(m_review, &ReviewQueue::QueueChanged, this, &Form1::ReviewQueueChanged);
    connect(m_review, &ReviewQueue::HistoryChanged, this, &Form1::CountTodayBeforeStart);
    if (m_matchRules)
        m_review->SetRules(&m_matchRules->Rules());
    ReviewQueueChanged();
    CountTodayBeforeStart(true);
}

void Form1::ReviewQueueChanged()
{
    // Every read of the forum page says the queue changed (what it lists): the tray and the
    // desktop hear of its length only when that changes, and of an empty queue only after topics.
    const int length = m_review->Length();
    m_status->SetQueueLength(length);
    if (length == m_reviewLengthShown)
        return;
    m_reviewLengthShown = length;
    SetReviewQueueLength(length, m_review->FirstTitle());
}

void Form1::ConnectQueuePage()
{
    ReviewQueuePage *page = m_historyWindow->QueuePage();
    DecisionUndo *undo = m_historyWindow->Undo();
    // An exception the rules held already is not one to take back.
    auto added = std::make_shared<QString>();
    page->SetExceptionAdder([this, added](const QString &phrase) {
        MatchRules *rules = EnsureMatchRules();
        const QString tidied = TidyExceptions({phrase}).value(0);
        const bool held = rules->Exceptions().contains(tidied);
        QString refused = rules->AddException(phrase);
        *added = refused.isEmpty() && !held ? tidied : QString();
        return refused;
    });
    connect(page, &ReviewQueuePage::ExceptionAdded, undo,
            [undo, added](const QString &, const QueuedTopic &topic) {
                if (added->isEmpty())
                    return;
                QueueDecision decision;
                decision.kind = QueueDecision::Kind::Exception;
                decision.topics << topic;
                decision.phrase = *added;
                undo->Offer(decision);
            });
    connect(page, &ReviewQueuePage::DeleteRequested, this, &Form1::DeleteQueued);
    connect(page, &ReviewQueuePage::DismissRequested, this, [this, undo](const QList<QueuedTopic> &topics) {
        DismissQueued(topics);
        QueueDecision decision;
        decision.topics = topics;
        undo->Offer(decision);
    });
    connect(m_historyWindow, &HistoryWindow::UndoRequested, this, &Form1::UndoDecision);
    // Another page than the forum page: the cycle brings the forum page back by itself.
    const auto open = [this](const QString &address) { m_webBrowser1->Navigate(address); };
    connect(page, &ReviewQueuePage::OpenRequested, this, open);
    connect(m_historyWindow, &HistoryWindow::OpenRequested, this, open);
}

SendGate Form1::SendGateFor()
{
    SendGate gate;
    gate.dismiss = [this](const QList<QueuedTopic> &topics) { DismissQueued(topics); };
    return gate;
}

void Form1::UndoDecision(const QueueDecision &decision)
{
    if (decision.kind == QueueDecision::Kind::Dismissed) {
        // Only a topic still dismissed as it read then: one recorded anew since waits already.
        for (const QueuedTopic &topic : decision.topics) {
            if (m_review->Dismissed(topic.address, topic.text))
                Record(DecisionLine(HistoryEvent::Restored, topic));
        }
        return;
    }
    // Taking the exception back may send the recorded topics it spared: the preview asks first.
    MatchRules *rules = EnsureMatchRules();
    QStringList kept = rules->Exceptions();
    if (kept.removeAll(decision.phrase) == 0)
        return;
    if (SendGateFor().Allow(m_review, rules->Rules().WithExceptions(kept), rules->Rules(),
                            QStringLiteral("删除例外「%1」").arg(decision.phrase), m_historyWindow))
        rules->RemoveExceptions({decision.phrase});
}

void Form1::DeleteQueued(const QList<QueuedTopic> &topics)
{
    // Each goes its way through the cycle; its sent line takes it out of the queue.
    int refused = 0;
    for (const QueuedTopic &topic : topics)
        refused += SendForDeletion(topic.address, topic.text, topic.keyword) ? 0 : 1;
    if (refused > 0)
        m_status->ShowMessage(
            QStringLiteral("%1 个主题没有送去删除：不是本论坛的主题，或已在删除中").arg(refused));
}

void Form1::DismissQueued(const QList<QueuedTopic> &topics)
{
    // Each line takes its topic out of the queue as it is written (Record refreshes the queue).
    for (const QueuedTopic &topic : topics)
        Record(DecisionLine(HistoryEvent::Dismissed, topic));
}

} // namespace sorvane
