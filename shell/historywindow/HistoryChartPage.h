#pragma once

// The history window's chart (图表): topics sent, gone and queued per hour of the last day or per
// day of the last week, as bars.

#include "history/TopicActivity.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QRadioButton;
class QTimer;
class QValueAxis;

namespace sorvane {

class ReviewQueue;

// Counts the queue's history (TopicActivity) and draws it with Qt Charts. Counting and drawing
// happen only while the page shows: a change to the history while it is hidden is taken in when it
// is shown again. Hovering a bar shows the figures of its hour or day.
class HistoryChartPage : public QWidget
{
    Q_OBJECT
public:
    // How often a showing chart looks whether the current hour is over.
    static constexpr int HourCheckMs = 60 * 1000;

    HistoryChartPage(ReviewQueue *queue, QWidget *parent);
    ~HistoryChartPage() override;

    // The time the chart ends at (QDateTime::currentDateTime() unless set): for tests.
    void SetClock(std::function<QDateTime()> now);

    ActivitySpan Span() const { return m_span; }
    // Switches to the last 24 hours or the last 7 days (as the switch above the chart does).
    void SetSpan(ActivitySpan span);
    // Counts the history again and redraws, shown or not.
    void Recount();

    // What the bars show, oldest first.
    const std::vector<ActivityBucket> &Buckets() const { return m_buckets; }
    // The figures of bar group index, as its tooltip gives them:
    // «12月16日 14时：已发送 3，已消失 2，待审 1».
    QString BarText(int index) const;

    QChartView *View() const { return m_view; }
    QBarSet *SentSet() const { return m_sent; }
    QBarSet *GoneSet() const { return m_gone; }
    QBarSet *QueuedSet() const { return m_queued; }
    QBarCategoryAxis *CategoryAxis() const { return m_categories; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void HistoryChanged();
    void CheckHour();
    void BarHovered(bool status, int index);

    QPointer<ReviewQueue> m_queue;
    std::function<QDateTime()> m_now;
    ActivitySpan m_span = ActivitySpan::Hours;
    std::vector<ActivityBucket> m_buckets;
    bool m_stale = true; // the history changed since the last count

    QRadioButton *m_hours = nullptr;
    QRadioButton *m_days = nullptr;
    QChart *m_chart = nullptr;
    QChartView *m_view = nullptr;
    QBarSeries *m_series = nullptr;
    QBarSet *m_sent = nullptr;
    QBarSet *m_gone = nullptr;
    QBarSet *m_queued = nullptr;
    QBarCategoryAxis *m_categories = nullptr;
    QValueAxis *m_values = nullptr;
    QTimer *m_hourCheck = nullptr;
};

} // namespace sorvane
