// The history window's chart (图表) over a small history: the bars' figures, their tooltip, and
// counting only while the chart shows.
#include "TestProgram.h"
#include "app/ReviewQueue.h"
#include "history/HistoryLog.h"
#include "shell/historywindow/HistoryChartPage.h"
#include "shell/historywindow/HistoryEventsPage.h"
#include "shell/historywindow/HistoryWindow.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QFile>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>

#include <memory>

using namespace sorvane;

namespace {

// Fixed clock handed to the chart, so the expected bars do not depend on when the test runs.
const QDateTime Now(QDate(2026, 12, 16), QTime(14, 30), QTimeZone(8 * 3600));

// A topic line at day/hour:minute of December 2026, UTC+8.
void Append(const QString &path, const char *event, int topic, int day, int hour, int minute)
{
    HistoryEntry entry;
    entry.time = QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone(8 * 3600));
    entry.event = QString::fromLatin1(event);
    entry.forum = QStringLiteral("练习吧");
    entry.address = QStringLiteral("http://forum.example.com/p/%1").arg(topic);
    entry.text = QStringLiteral("ＶＩＰ会员限时免费领 %1").arg(topic);
    entry.keyword = QStringLiteral("VIP会员");
    // Of the events used here only a sent line is given a rule; the others leave it empty.
    if (entry.event == QLatin1String(HistoryEvent::Sent))
        entry.rule = QString::fromLatin1(HistoryRule::Exact);
    QFile file(path);
    // A failing QVERIFY returns from this helper only; the calling test goes on, already marked as
    // failed.
    QVERIFY(file.open(QIODevice::Append));
    file.write(FormatHistoryLine(entry));
}

// Copies the bars into a list, so that one QCOMPARE checks their number and each figure.
QList<qreal> Values(const QBarSet *set)
{
    QList<qreal> values;
    for (int i = 0; i < set->count(); ++i)
        values << set->at(i);
    return values;
}

// count zeros with the given figures at their indexes.
QList<qreal> Bars(int count, const QList<QPair<int, qreal>> &figures)
{
    // Bars(24, {{22, 1}, {23, 1}}) is 22 zeros followed by two ones. An index must be below count.
    QList<qreal> values(count, 0);
    for (const auto &[index, value] : figures)
        values[index] = value;
    return values;
}

} // namespace

// init() writes six lines into a fresh folder, and each test then calls Open() for a window over
// them. The tests read the bar sets directly and drive the page through its tabs, radio buttons
// and hover signals.
class HistoryChartTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<HistoryWindow> m_window;
    // Found inside m_window, which destroys it; usable only between Open() and cleanup().
    HistoryChartPage *m_page = nullptr;

    void Open()
    {
        m_window = std::make_unique<HistoryWindow>(m_path);
        m_page = m_window->findChild<HistoryChartPage *>();
        QVERIFY(m_page);
        QCOMPARE(m_window->Tabs()->tabText(m_window->Tabs()->indexOf(m_page)), QStringLiteral("图表"));
        // Set while another tab is in front: the chart counts when it is shown, and must have the
        // fixed time by then.
        m_page->SetClock([] { return Now; });
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void ShowChart() { m_window->Tabs()->setCurrentWidget(m_page); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("history.jsonl"));
        // p/1 recorded, sent and gone this hour; p/2 sent twice in the hour before; p/3 recorded
        // three days ago.
        Append(m_path, HistoryEvent::Suspect, 1, 16, 14, 10);
        Append(m_path, HistoryEvent::Sent, 1, 16, 14, 12);
        Append(m_path, HistoryEvent::Gone, 1, 16, 14, 13);
        Append(m_path, HistoryEvent::Sent, 2, 16, 13, 5);
        Append(m_path, HistoryEvent::Sent, 2, 16, 13, 40);
        Append(m_path, HistoryEvent::Matched, 3, 13, 10, 0);
    }
    void cleanup()
    {
        // The window goes before the folder, whose destructor deletes the file the window reads.
        m_window.reset();
        m_dir.reset();
    }

    void barsHoldTheCountsOfTheLastDay()
    {
        Open();
        // Not drawn until its tab shows.
        QCOMPARE(m_page->SentSet()->count(), 0);
        ShowChart();
        // Topics are counted, not lines: p/2 was sent at 13:05 and again at 13:40, yet bar 22 is
        // 1.
        QCOMPARE(Values(m_page->SentSet()), Bars(24, {{22, 1}, {23, 1}}));
        QCOMPARE(Values(m_page->GoneSet()), Bars(24, {{23, 1}}));
        // p/1 became a suspect at 14:10. p/3, matched three days ago, lies outside these 24 hours.
        QCOMPARE(Values(m_page->QueuedSet()), Bars(24, {{23, 1}}));
        QCOMPARE(m_page->SentSet()->label(), QStringLiteral("已发送"));
        QCOMPARE(m_page->GoneSet()->label(), QStringLiteral("已消失"));
        QCOMPARE(m_page->QueuedSet()->label(), QStringLiteral("待审"));
        const QStringList categories = m_page->CategoryAxis()->categories();
        QCOMPARE(categories.size(), 24);
        // At 14:30 the hour of 14 is the last of the 24 bars, so the first is 15 o'clock of the
        // day before.
        QCOMPARE(categories.front(), QStringLiteral("15"));
        QCOMPARE(categories.back(), QStringLiteral("14"));

        QCOMPARE(m_page->BarText(23), QStringLiteral("12月16日 14时：已发送 1，已消失 1，待审 1"));
        QCOMPARE(m_page->BarText(0), QStringLiteral("12月15日 15时：已发送 0，已消失 0，待审 0"));
        // The signal is emitted by hand in place of a mouse move. Bar 22 of this set is 0, and the
        // tooltip still gives the figures of all three sets.
        emit m_page->GoneSet()->hovered(true, 22);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("12月16日 13时：已发送 1，已消失 0，待审 0"));
        emit m_page->GoneSet()->hovered(false, 22);
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void barsOfTheLastWeek()
    {
        Open();
        ShowChart();
        QTest::mouseClick(m_window->findChild<QRadioButton *>(QStringLiteral("ChartDays")), Qt::LeftButton);
        QCOMPARE(m_page->Span(), ActivitySpan::Days);
        // The seven days run from 10 to 16 December, so index 6 is today with p/1 and p/2, and
        // index 3 is the 13th with p/3.
        QCOMPARE(Values(m_page->SentSet()), Bars(7, {{6, 2}}));
        QCOMPARE(Values(m_page->GoneSet()), Bars(7, {{6, 1}}));
        QCOMPARE(Values(m_page->QueuedSet()), Bars(7, {{3, 1}, {6, 1}}));
        QCOMPARE(m_page->CategoryAxis()->categories().at(3), QStringLiteral("12/13"));
        QCOMPARE(m_page->BarText(6), QStringLiteral("12月16日：已发送 2，已消失 1，待审 1"));

        QTest::mouseClick(m_window->findChild<QRadioButton *>(QStringLiteral("ChartHours")), Qt::LeftButton);
        QCOMPARE(m_page->SentSet()->count(), 24);
    }

    // Lines written while the chart shows are counted at once; while another tab shows, only when
    // the chart is shown again.
    void followsTheHistoryWhileShown()
    {
        Open();
        ShowChart();
        Append(m_path, HistoryEvent::Suspect, 4, 16, 14, 20);
        m_window->Queue()->Refresh();
        // p/1 and now p/4 were queued in this hour. The value is compared without waiting, so the
        // chart must have counted by the time Refresh() returns.
        QCOMPARE(m_page->QueuedSet()->at(23), 2.0);

        m_window->Tabs()->setCurrentWidget(m_window->EventsPage());
        Append(m_path, HistoryEvent::Sent, 4, 16, 14, 25);
        m_window->Queue()->Refresh();
        // Still the old figure, although the queue has already read the new line: the chart is
        // hidden.
        QCOMPARE(m_page->SentSet()->at(23), 1.0);
        ShowChart();
        QCOMPARE(m_page->SentSet()->at(23), 2.0);
        // The queued figure stays 2 although both topics have since been sent: the bar counts what
        // entered the queue in that hour, not what still waits.
        QCOMPARE(m_page->BarText(23), QStringLiteral("12月16日 14时：已发送 2，已消失 1，待审 2"));
    }
};

SORVANE_QTEST_MAIN(HistoryChartTest)
#include "HistoryChartTest.moc"
