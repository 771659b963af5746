// The chart page: the switch, the bars and their tooltips, and when the history is counted again.
#include "shell/historywindow/HistoryChartPage.h"

#include "app/ReviewQueue.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace sorvane {

namespace {

// Turns the queue's history into three sets of bars over hourly or daily buckets, and counts again
// when the span, the history or the clock puts them out of date. A new span or history sets
// m_stale and recounts at once only if the page is visible; otherwise showEvent, which recounts
// regardless, catches up. Recount alone fills m_buckets and refreshes bars, labels and value axis
// with it, so the index a hovered bar reports picks the matching bucket in BarText. The hour timer
// runs only between showEvent and hideEvent.
QString CategoryText(const ActivityBucket &bucket, ActivitySpan span)
{
    // The bare hour: 24 labels of «14时» do not fit a window of ordinary width.
    return span == ActivitySpan::Hours
               ? QString::number(bucket.start.time().hour())
               : QStringLiteral("%1/%2").arg(bucket.start.date().month()).arg(bucket.start.date().day());
}

QBarSet *NewSet(const QString &label, const QColor &colour, QObject *parent)
{
    auto *set = new QBarSet(label, parent);
    set->setColor(colour);
    set->setBorderColor(colour);
    return set;
}

} // namespace

HistoryChartPage::HistoryChartPage(ReviewQueue *queue, QWidget *parent)
    : QWidget(parent)
    , m_queue(queue)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("HistoryChartPage"));

    m_hours = new QRadioButton(QStringLiteral("最近 24 小时"), this);
    m_hours->setObjectName(QStringLiteral("ChartHours"));
    m_hours->setChecked(true);
    m_days = new QRadioButton(QStringLiteral("最近 7 天"), this);
    m_days->setObjectName(QStringLiteral("ChartDays"));
    auto *spans = new QButtonGroup(this);
    spans->addButton(m_hours, int(ActivitySpan::Hours));
    spans->addButton(m_days, int(ActivitySpan::Days));
    // A switch toggles two buttons, one off and one on; only the one turned on names the new span.
    // Connected after m_hours is checked, so construction itself triggers no SetSpan.
    connect(spans, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            SetSpan(ActivitySpan(id));
    });

    // The sets are the series' (the chart's): created with no parent, as Qt Charts expects.
    m_sent = NewSet(QStringLiteral("已发送"), QColor(0xC6, 0x28, 0x28), nullptr);
    m_gone = NewSet(QStringLiteral("已消失"), QColor(0x43, 0x8E, 0x4A), nullptr);
    m_queued = NewSet(QStringLiteral("待审"), QColor(0xE0, 0x9A, 0x1C), nullptr);
    m_series = new QBarSeries;
    m_series->setBarWidth(0.8);
    m_series->append(QList<QBarSet *>{m_sent, m_gone, m_queued});
    for (QBarSet *set : {m_sent, m_gone, m_queued})
        connect(set, &QBarSet::hovered, this, &HistoryChartPage::BarHovered);

    m_chart = new QChart;
    m_chart->addSeries(m_series);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_categories = new QBarCategoryAxis(m_chart);
    m_chart->addAxis(m_categories, Qt::AlignBottom);
    // attachAxis needs both the series and the axis to be in the chart already, hence addSeries
    // and addAxis before it.
    m_series->attachAxis(m_categories);
    m_values = new QValueAxis(m_chart);
    m_values->setLabelFormat(QStringLiteral("%d"));
    // Dynamic ticks stand at multiples of the interval counted from the anchor, so Recount
    // controls their spacing with setTickInterval and not with a tick count.
    m_values->setTickType(QValueAxis::TicksDynamic);
    m_values->setTickAnchor(0);
    m_values->setMin(0);
    m_chart->addAxis(m_values, Qt::AlignLeft);
    m_series->attachAxis(m_values);

    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("HistoryChart"));
    m_view->setRenderHint(QPainter::Antialiasing);

    // The current hour ends while the chart shows: its bars move on by themselves.
    m_hourCheck = new QTimer(this);
    m_hourCheck->setInterval(HourCheckMs);
    connect(m_hourCheck, &QTimer::timeout, this, &HistoryChartPage::CheckHour);

    if (m_queue)
        connect(m_queue, &ReviewQueue::HistoryChanged, this, &HistoryChartPage::HistoryChanged);

    auto *switches = new QHBoxLayout;
    switches->addWidget(m_hours);
    switches->addWidget(m_days);
    switches->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(switches);
    layout->addWidget(m_view, 1);
}

HistoryChartPage::~HistoryChartPage() = default;

void HistoryChartPage::SetClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    // Only marks the count as stale: a showing page takes up the new clock at its next hour check,
    // or sooner if something else recounts.
    m_stale = true;
}

void HistoryChartPage::SetSpan(ActivitySpan span)
{
    (span == ActivitySpan::Hours ? m_hours : m_days)->setChecked(true);
    // Checking the other button comes back here through idToggled. That inner call stores the span
    // and recounts; the outer one then finds m_span already equal and returns, so one switch
    // counts once.
    if (span == m_span)
        return;
    m_span = span;
    m_stale = true;
    if (isVisible())
        Recount();
}

void HistoryChartPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_hourCheck->start();
    // The hour may have changed while hidden even when the history did not.
    Recount();
}

void HistoryChartPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_hourCheck->stop();
    // A page hidden under the cursor may get no hover-out from the bar, which would leave the tip
    // on the screen.
    QToolTip::hideText();
}

void HistoryChartPage::HistoryChanged()
{
    m_stale = true;
    if (isVisible())
        Recount();
}

void HistoryChartPage::CheckHour()
{
    // The end of a bucket is exclusive: if the last one ends at 15:00, a check at 14:59:59 leaves
    // the chart alone and one at 15:00:00 recounts.
    if (m_stale || m_buckets.empty() || m_now() >= m_buckets.back().end)
        Recount();
}

void HistoryChartPage::Recount()
{
    m_stale = false;
    const QDateTime now = m_now();
    // Without a queue, or once the QPointer has been cleared by its destruction, the buckets come
    // from the clock alone and the axis still gets its labels.
    m_buckets = m_queue ? CountTopicActivity(m_queue->History(), now, m_span) : ActivityBuckets(now, m_span);

    QStringList categories;
    QList<qreal> sent;
    QList<qreal> gone;
    QList<qreal> queued;
    int highest = 0;
    for (const ActivityBucket &bucket : m_buckets) {
        QString category = CategoryText(bucket, m_span);
        // The hour a clock goes back repeats: a category axis wants each label once.
        while (categories.contains(category))
            category += QLatin1Char(' ');
        categories << category;
        sent << bucket.sent;
        gone << bucket.gone;
        queued << bucket.queued;
        // The three bars of a bucket stand side by side, so the axis must fit the tallest single
        // bar, not their sum.
        highest = std::max({highest, bucket.sent, bucket.gone, bucket.queued});
    }
    const auto refill = [](QBarSet *set, const QList<qreal> &values) {
        // With the same number of buckets, only values that differ are replaced, sparing the chart
        // needless updates. The first fill, or a switch between hours and days, changes the number
        // and refills the set whole.
        if (set->count() == values.size()) {
            for (int i = 0; i < values.size(); ++i) {
                if (set->at(i) != values[i])
                    set->replace(i, values[i]);
            }
            return;
        }
        set->remove(0, set->count());
        set->append(values);
    };
    refill(m_sent, sent);
    refill(m_gone, gone);
    refill(m_queued, queued);
    if (m_categories->categories() != categories)
        m_categories->setCategories(categories);
    // Whole topics: ticks 1, 2, 5, 10, 20... apart, no more than five of them above zero.
    static constexpr int Steps[] = {1, 2, 5};
    int step = 1;
    // Starts at 1 because step already holds Steps[0]. For highest = 37 the step goes 1, 2, 5,
    // then at i = 3 the magnitude becomes 10 and the step 10; 37 is not above 50, so it stops.
    for (int i = 1, magnitude = 1; highest > step * 5; ++i) {
        if (i % 3 == 0)
            magnitude *= 10;
        step = Steps[i % 3] * magnitude;
    }
    // Rounds highest up to a whole step: 37 with step 10 gives 40. The floor of 4 keeps the range
    // from collapsing when every count is 0.
    const int top = std::max(4, step * ((highest + step - 1) / step));
    m_values->setTickInterval(step);
    m_values->setRange(0, top);
}

QString HistoryChartPage::BarText(int index) const
{
    if (index < 0 || index >= int(m_buckets.size()))
        return {};
    const ActivityBucket &bucket = m_buckets[std::size_t(index)];
    const QDate date = bucket.start.date();
    QString when = QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
    if (m_span == ActivitySpan::Hours)
        when += QStringLiteral(" %1时").arg(bucket.start.time().hour());
    return QStringLiteral("%1：已发送 %2，已消失 %3，待审 %4")
        .arg(when)
        .arg(bucket.sent)
        .arg(bucket.gone)
        .arg(bucket.queued);
}

void HistoryChartPage::BarHovered(bool status, int index)
{
    // An index outside the buckets gives an empty text, and showText with an empty text hides the
    // tip.
    if (status)
        QToolTip::showText(QCursor::pos(), BarText(index), m_view);
    else
        QToolTip::hideText();
}

} // namespace sorvane
