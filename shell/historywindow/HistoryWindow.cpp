// The history window: its tabs, the undo line, and the by-topic menu's way to the queue's decisions.
#include "shell/historywindow/HistoryWindow.h"
#include "app/ReviewQueue.h"
#include "shell/historywindow/DecisionUndo.h"
#include "shell/historywindow/HistoryChartPage.h"
#include "shell/historywindow/HistoryEventsPage.h"
#include "shell/historywindow/ReviewQueuePage.h"
#include "shell/historywindow/TopicHistoryPage.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sorvane {

// Puts four pages in tabs and turns what their menus and buttons ask for into signals. The topic,
// queue and chart pages share one ReviewQueue, the caller's or, without one, a queue the window
// creates and owns as its child; the events page reads the history path by itself. Choices in the
// by-topic menu arrive at ActOnTopic, which either answers them at once or drives the queue page.
// QueueChanged leads back to ShowQueueLength, which needs the queue page to exist already. Showing
// the window starts the following of the file and refreshes the queue; hiding it stops the
// following.
HistoryWindow::HistoryWindow(const QString &historyPath, ReviewQueue *queue, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_queue(queue ? queue : new ReviewQueue(historyPath, this))
{
    setObjectName(QStringLiteral("HistoryWindow"));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("HistoryTabs"));
    m_eventsPage = new HistoryEventsPage(historyPath, m_tabs);

    // What the tool records or deletes is set in the rules window: one step away from the record.
    auto *rules = new QPushButton(QStringLiteral("匹配规则…"), m_tabs);
    rules->setObjectName(QStringLiteral("HistoryRules"));
    rules->setAutoDefault(false);
    connect(rules, &QPushButton::clicked, this, &HistoryWindow::RulesRequested);
    m_tabs->setCornerWidget(rules);

    // The topics come first: what became of each is what the moderator opens the window for; then
    // what waits for them, the chart, and every line as written.
    m_topicsPage = new TopicHistoryPage(m_queue, m_tabs);
    m_tabs->addTab(m_topicsPage, QStringLiteral("按主题"));
    m_queuePage = new ReviewQueuePage(m_queue, m_tabs);
    m_tabs->addTab(m_queuePage, QStringLiteral("待审"));
    m_tabs->addTab(new HistoryChartPage(m_queue, m_tabs), QStringLiteral("图表"));
    m_tabs->addTab(m_eventsPage, QStringLiteral("全部事件"));
    m_tabs->setCurrentIndex(0);
    ShowQueueLength();
    connect(m_queue, &ReviewQueue::QueueChanged, this, &HistoryWindow::ShowQueueLength);

    m_undo = new DecisionUndo(this);
    connect(m_undo, &DecisionUndo::UndoRequested, this, &HistoryWindow::UndoRequested);
    m_topicsPage->SetUndo(m_undo);
    connect(m_topicsPage, &TopicHistoryPage::TopicActionRequested, this,
            [this](TopicHistoryPage::TopicAction action, const QString &address) {
                ActOnTopic(int(action), address);
            });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_undo);
    resize(1000, 560);
}

HistoryWindow::~HistoryWindow() = default;

// Takes the action as an int because the header only forward-declares TopicHistoryPage and so
// cannot name its nested enum. The first three actions return from the switch, as they work on
// topics that are no longer queued too; the rest need a row in the queue.
void HistoryWindow::ActOnTopic(int action, const QString &address)
{
    using Action = TopicHistoryPage::TopicAction;
    switch (Action(action)) {
    case Action::Open: emit OpenRequested(address); return;
    case Action::Undo: m_undo->Undo(); return;
    case Action::Restore: {
        // Looked up in the whole history, not in the queue: the topic to put back is one that has
        // left the queue. A negative index means the history does not know the address, and
        // nothing is emitted.
        const int topic = m_queue->History().Find(address);
        if (topic < 0)
            return;
        const TopicRecord &record = m_queue->History().Topics()[std::size_t(topic)];
        QueueDecision decision;
        decision.topics << QueuedTopic{record.Address(), record.Text(), record.Keyword()};
        emit UndoRequested(decision);
        return;
    }
    default: break;
    }
    // The queue's own decisions, with its confirmation and its editor, on that topic alone.
    if (!m_queuePage->SelectTopic(address))
        return;
    switch (Action(action)) {
    case Action::Delete: m_queuePage->DeleteSelected(); break;
    case Action::AddException: m_queuePage->AddExceptionForSelected(); break;
    case Action::Dismiss: m_queuePage->DismissSelected(); break;
    default: break;
    }
}

// Title and tab take their number from the same call, so they agree: 3 queued topics give 待审 3 on
// both, and an empty queue drops the number.
void HistoryWindow::ShowQueueLength()
{
    const int length = m_queue->Length();
    setWindowTitle(TitleFor(length));
    m_tabs->setTabText(m_tabs->indexOf(m_queuePage),
                       length > 0 ? QStringLiteral("待审 %1").arg(length) : QStringLiteral("待审"));
}

QString HistoryWindow::TitleFor(int queued)
{
    return queued > 0 ? QStringLiteral("删帖记录 — 待审 %1").arg(queued) : QStringLiteral("删帖记录");
}

void HistoryWindow::ShowAndRaise()
{
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Following begins with a look at the file, which brings in the lines written while the window
    // was hidden.
    m_eventsPage->SetFollowing(true);
    m_queue->Refresh();
}

void HistoryWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_eventsPage->SetFollowing(false);
}

} // namespace sorvane
