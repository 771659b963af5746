#pragma once

// The history window, opened by double-clicking the status line.

#include "shell/historywindow/DecisionUndo.h"

#include <QString>
#include <QWidget>

class QTabWidget;

namespace sorvane {

class HistoryEventsPage;
class ReviewQueue;
class ReviewQueuePage;
class TopicHistoryPage;

// A top-level window of its own over the history file, a tab per view, each a page of its own. The
// events tab (HistoryEventsPage) follows the file while the window shows, and reads nothing while
// it is hidden or minimised; shown again, it takes in what it missed at once.
// Closing it only hides it. The review queue tab (待审) lists what waits for the moderator; while
// it is not empty the title says how many. Under the tabs, the undo line offers to take back the
// queue's latest decision (DecisionUndo); the by-topic tab's menu reaches the queue's decisions.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    // queue: the window's review queue, which the topic views share; without one (tests, the
    // benchmark) the window reads the history for its own.
    explicit HistoryWindow(const QString &historyPath, ReviewQueue *queue = nullptr,
                           QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Shows the window, or brings it to the front if it is already showing.
    void ShowAndRaise();

    QTabWidget *Tabs() const { return m_tabs; }
    ReviewQueue *Queue() const { return m_queue; }
    // The events tab.
    HistoryEventsPage *EventsPage() const { return m_eventsPage; }
    // The review queue tab.
    ReviewQueuePage *QueuePage() const { return m_queuePage; }
    // The by-topic tab.
    TopicHistoryPage *TopicsPage() const { return m_topicsPage; }
    // The line that offers to take back the queue's latest decision.
    DecisionUndo *Undo() const { return m_undo; }
    // «删帖记录», and «删帖记录 — 待审 N» while the queue holds N topics.
    static QString TitleFor(int queued);

signals:
    // 匹配规则… was pressed.
    void RulesRequested();
    // A decision is to be taken back: 撤销 on the undo line or in the by-topic menu, or 放回待审.
    void UndoRequested(const sorvane::QueueDecision &decision);
    // 打开 in the by-topic menu.
    void OpenRequested(const QString &address);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The queue's length in the title and on its tab.
    void ShowQueueLength();
    // The by-topic menu's action on a topic.
    void ActOnTopic(int action, const QString &address);

    ReviewQueue *m_queue = nullptr;
    QTabWidget *m_tabs = nullptr;
    HistoryEventsPage *m_eventsPage = nullptr;
    ReviewQueuePage *m_queuePage = nullptr;
    TopicHistoryPage *m_topicsPage = nullptr;
    DecisionUndo *m_undo = nullptr;
};

} // namespace sorvane
