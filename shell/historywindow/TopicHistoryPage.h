#pragma once

// The history window's by-topic tab (按主题): what became of each topic, and its lines.

#include <QDateTime>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableView;
class QTableWidget;
class QTimer;

namespace sorvane {

class DecisionUndo;
class ReviewQueue;
class TopicHistoryModel;

// One row per topic (TopicHistoryModel), filtered by period, keyword, fate and free text, with a
// summary of today over it and, under a splitter, the lines of the selected topic as the history
// holds them. Its context menu acts on the topic under the pointer: for a topic of the review
// queue, the queue's decisions; 撤销 of the latest decision on it while the undo line offers it;
// 放回待审 for a dismissed topic; 打开 and 复制 for every topic.
class TopicHistoryPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FilterDelayMs = 150;

    // The period combo's entries, in order.
    enum Period { LastDay, LastWeek, AllTime };
    // What the context menu asks of the window for a topic.
    enum class TopicAction { Delete, AddException, Dismiss, Open, Undo, Restore };

    explicit TopicHistoryPage(ReviewQueue *queue, QWidget *parent = nullptr);
    ~TopicHistoryPage() override;

    // The filter of the controls, applied now rather than after the typing pause.
    void ApplyFilter();
    // «今天：已发送 N，已消失 N，放弃 N；待审 N», counted from the start of today.
    QString SummaryText() const;

    TopicHistoryModel *Model() const { return m_model; }
    QTableView *View() const { return m_view; }
    // The selected topic's lines: time, event, link text.
    QTableWidget *Events() const { return m_events; }
    QComboBox *PeriodBox() const { return m_period; }
    QComboBox *KeywordBox() const { return m_keyword; }
    QComboBox *FateBox() const { return m_fate; }
    QLineEdit *TextBox() const { return m_text; }
    QLabel *Summary() const { return m_summary; }

    // The undo line whose pending decision the menu offers to take back.
    void SetUndo(const DecisionUndo *undo) { m_undo = undo; }
    // The context menu for the topic at row, its actions named TopicDelete, TopicException,
    // TopicDismiss, TopicOpen, TopicCopy, TopicUndo, TopicRestore; the caller owns it.
    QMenu *MenuFor(int row);
    // The selected topics, top to bottom, one line each: the columns and the address, by tabs.
    QString SelectedRowsText() const;
    void CopySelectedRows();

signals:
    // A menu action on the topic of address (as the history gave it last).
    void TopicActionRequested(sorvane::TopicHistoryPage::TopicAction action, const QString &address);

private:
    void FillKeywords();
    void ShowEvents();
    void UpdateSummary();
    void ShowMenu(const QPoint &position);

    ReviewQueue *m_queue;
    TopicHistoryModel *m_model = nullptr;
    QComboBox *m_period = nullptr;
    QComboBox *m_keyword = nullptr;
    QComboBox *m_fate = nullptr;
    QLineEdit *m_text = nullptr;
    QLabel *m_summary = nullptr;
    QSplitter *m_splitter = nullptr;
    QTableView *m_view = nullptr;
    QTableWidget *m_events = nullptr;
    QTimer *m_filterDelay = nullptr;
    int m_eventsTopic = -1; // the topic the events pane shows
    const DecisionUndo *m_undo = nullptr;
};

} // namespace sorvane
