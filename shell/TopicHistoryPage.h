#pragma once

// The history window's by-topic tab (按主题): what became of each topic, and its lines.

#include <QDateTime>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTableView;
class QTableWidget;
class QTimer;

namespace sorvane {

class ReviewQueue;
class TopicHistoryModel;

// One row per topic (TopicHistoryModel), filtered by period, keyword, fate and free text, with a
// summary of today over it and, under a splitter, the lines of the selected topic as the history
// holds them.
class TopicHistoryPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FilterDelayMs = 150;

    // The period combo's entries, in order.
    enum Period { LastDay, LastWeek, AllTime };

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

private:
    void FillKeywords();
    void ShowEvents();
    void UpdateSummary();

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
};

} // namespace sorvane
