// The window's side of the review queue: the decisions its page asks for, and their 撤销.
#include "shell/mainwindow/Form1.h"

#include "app/ReviewQueue.h"
#include "keywords/MatchRulesFiles.h"
#include "rules/MatchRules.h"
#include "shell/browser/WebBrowser.h"
#include "shell/historywindow/DecisionUndo.h"
#include "shell/historywindow/HistoryWindow.h"
#include "shell/historywindow/ReviewQueuePage.h"
#include "shell/mainwindow/StatusLine.h"
#include "shell/ruleswindow/RulesPreview.h"

#include <memory>

namespace sorvane {

void Form1::ConnectQueuePage()
{
    ReviewQueuePage *page = m_historyWindow->QueuePage();
    DecisionUndo *undo = m_historyWindow->Undo();
    // An exception the rules held already is not one to take back.
    auto added = std::make_shared<QString>();
    page->SetExceptionAdder([this, added](const QString &phrase) {
        MatchRules &rules = m_app->Rules();
        const QString tidied = TidyExceptions({phrase}).value(0);
        const bool held = rules.Exceptions().contains(tidied);
        QString refused = rules.AddException(phrase);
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
        m_app->Dismiss(topics);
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
    gate.dismiss = [this](const QList<QueuedTopic> &topics) { m_app->Dismiss(topics); };
    return gate;
}

void Form1::UndoDecision(const QueueDecision &decision)
{
    if (decision.kind == QueueDecision::Kind::Dismissed) {
        m_app->Restore(decision.topics);
        return;
    }
    // Taking the exception back may send the recorded topics it spared: the preview asks first.
    MatchRules &rules = m_app->Rules();
    QStringList kept = rules.Exceptions();
    if (kept.removeAll(decision.phrase) == 0)
        return;
    if (SendGateFor().Allow(&m_app->Review(), rules.Rules().WithExceptions(kept), rules.Rules(),
                            QStringLiteral("删除例外「%1」").arg(decision.phrase), m_historyWindow))
        rules.RemoveExceptions({decision.phrase});
}

void Form1::DeleteQueued(const QList<QueuedTopic> &topics)
{
    // Each goes its way through the cycle; its sent line takes it out of the queue.
    int refused = 0;
    for (const QueuedTopic &topic : topics)
        refused += m_app->SendForDeletion(topic.address, topic.text, topic.keyword) ? 0 : 1;
    if (refused > 0)
        m_status->ShowMessage(
            QStringLiteral("%1 个主题没有送去删除：不是本论坛的主题，或已在删除中").arg(refused));
}

} // namespace sorvane
