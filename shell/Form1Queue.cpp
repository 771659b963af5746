// The window's side of the review queue: its length on the status line, the tray and the desktop,
// the rules and forum reads that settle it, and the decisions its page asks for.
#include "shell/Form1.h"

#include "rules/MatchRules.h"
#include "shell/HistoryWindow.h"
#include "shell/ReviewQueue.h"
#include "shell/ReviewQueuePage.h"
#include "shell/StatusLine.h"
#include "shell/browser/WebBrowser.h"

namespace sorvane {

void Form1::ConnectReview()
{
    connect(m_review, &ReviewQueue::QueueChanged, this, &Form1::ReviewQueueChanged);
    if (m_matchRules)
        m_review->SetRules(&m_matchRules->Rules());
    ReviewQueueChanged();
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
    page->SetExceptionAdder(
        [this](const QString &phrase) { return EnsureMatchRules()->AddException(phrase); });
    connect(page, &ReviewQueuePage::DeleteRequested, this, &Form1::DeleteQueued);
    connect(page, &ReviewQueuePage::DismissRequested, this, &Form1::DismissQueued);
    // Another page than the forum page: the cycle brings the forum page back by itself.
    connect(page, &ReviewQueuePage::OpenRequested, this,
            [this](const QString &address) { m_webBrowser1->Navigate(address); });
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
    for (const QueuedTopic &topic : topics) {
        HistoryEntry entry;
        entry.event = QString::fromLatin1(HistoryEvent::Dismissed);
        entry.address = topic.address;
        entry.text = topic.text;
        entry.keyword = topic.keyword;
        Record(entry);
    }
}

} // namespace sorvane
