// The history window: its table, filter, copy action and following of the file.
#include "shell/historywindow/HistoryWindow.h"
#include "app/ReviewQueue.h"
#include "shell/RecordTable.h"
#include "shell/historywindow/DecisionUndo.h"
#include "shell/historywindow/HistoryChartPage.h"
#include "shell/historywindow/HistoryModel.h"
#include "shell/historywindow/ReviewQueuePage.h"
#include "shell/historywindow/TopicHistoryPage.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

namespace sorvane {

namespace {

// Filters with one layout change for the whole table. QSortFilterProxyModel's own filters remove
// the rows that no longer match range by range, and a view takes each removal in time of the
// table's length: minutes for a long history with scattered matches. The lines are searched all at
// once (HistoryModel::LinesContaining), when the proxy first asks after a new needle or after the
// model read the files again; lines added since are looked at one by one.
class HistoryFilter : public QSortFilterProxyModel
{
public:
    HistoryFilter(HistoryModel *model, QObject *parent)
        : QSortFilterProxyModel(parent)
        , m_model(model)
    {
        setSourceModel(model);
    }

    void SetNeedle(const QString &needle)
    {
        if (needle == m_needle)
            return;
        m_needle = needle;
        m_found.clear();
        m_foundFor.reset();
        invalidate();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        if (sourceParent.isValid() || m_needle.isEmpty())
            return true;
        if (m_foundFor != m_model->Generation()) {
            m_found = m_model->LinesContaining(m_needle);
            m_foundFor = m_model->Generation();
        }
        const qsizetype line = m_model->LineOf(sourceRow);
        if (line >= 0 && line < qsizetype(m_found.size()))
            return m_found[std::size_t(line)];
        return m_model->RowContains(sourceRow, m_needle);
    }

private:
    HistoryModel *m_model;
    QString m_needle;
    // Whether each line holds the needle, by the reader's index, for the model's generation.
    mutable std::vector<bool> m_found;
    mutable std::optional<unsigned> m_foundFor;
};

} // namespace

HistoryWindow::HistoryWindow(const QString &historyPath, ReviewQueue *queue, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_queue(queue ? queue : new ReviewQueue(historyPath, this))
{
    setObjectName(QStringLiteral("HistoryWindow"));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("HistoryTabs"));
    m_eventsPage = new QWidget(m_tabs);
    m_model = new HistoryModel(historyPath, this);
    m_proxy = new HistoryFilter(m_model, this);

    m_filter = new QLineEdit(m_eventsPage);
    m_filter->setObjectName(QStringLiteral("HistoryFilter"));
    m_filter->setPlaceholderText(QStringLiteral("筛选：时间、事件、标题、词汇或地址中含有的文字"));
    m_filter->setClearButtonEnabled(true);
    // Each filter pass reads every row: wait for a pause in the typing.
    m_filterDelay = new QTimer(this);
    m_filterDelay->setSingleShot(true);
    m_filterDelay->setInterval(FilterDelayMs);
    connect(m_filterDelay, &QTimer::timeout, this, &HistoryWindow::ApplyFilter);
    connect(m_filter, &QLineEdit::textChanged, m_filterDelay, qOverload<>(&QTimer::start));

    m_view = new QTableView(m_eventsPage);
    m_view->setObjectName(QStringLiteral("HistoryTable"));
    m_view->setModel(m_proxy);
    SetUpRecordTable(m_view);
    // The time and every topic event with its reason fit; a warning's message is cut short there,
    // whole in the row's tooltip.
    FitColumn(m_view, HistoryModel::TimeColumn, {QStringLiteral("0000-00-00 00:00:00")});
    FitColumn(m_view, HistoryModel::EventColumn, HistoryModel::TopicEventTexts());
    m_view->setColumnWidth(HistoryModel::TextColumn, 300);
    m_view->setColumnWidth(HistoryModel::KeywordColumn, 100);

    auto *copy = new QAction(QStringLiteral("复制"), m_view);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &HistoryWindow::CopySelectedRows);
    m_view->addAction(copy);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_count = new QLabel(m_eventsPage);
    m_count->setTextFormat(Qt::PlainText);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &HistoryWindow::UpdateCount);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &HistoryWindow::UpdateCount);

    // What the tool records or deletes is set in the rules window: one step away from the record.
    auto *rules = new QPushButton(QStringLiteral("匹配规则…"), m_tabs);
    rules->setObjectName(QStringLiteral("HistoryRules"));
    rules->setAutoDefault(false);
    connect(rules, &QPushButton::clicked, this, &HistoryWindow::RulesRequested);
    m_tabs->setCornerWidget(rules);

    auto *events = new QVBoxLayout(m_eventsPage);
    events->addWidget(m_filter);
    events->addWidget(m_view, 1);
    events->addWidget(m_count);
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
    UpdateCount();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::ActOnTopic(int action, const QString &address)
{
    using Action = TopicHistoryPage::TopicAction;
    switch (Action(action)) {
    case Action::Open: emit OpenRequested(address); return;
    case Action::Undo: m_undo->Undo(); return;
    case Action::Restore: {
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
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->SetFollowing(true);
    m_queue->Refresh();
}

void HistoryWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->SetFollowing(false);
}

void HistoryWindow::ApplyFilter()
{
    m_filterDelay->stop();
    static_cast<HistoryFilter *>(m_proxy)->SetNeedle(m_filter->text());
    UpdateCount();
}

void HistoryWindow::UpdateCount()
{
    const int shown = m_proxy->rowCount();
    const int all = m_model->rowCount();
    if (!m_model->Problem().isEmpty()) {
        m_count->setText(m_model->Problem());
        return;
    }
    const QString path = QDir::toNativeSeparators(m_model->Path());
    QString text = shown == all ? QStringLiteral("共 %1 条 · %2").arg(all).arg(path)
                                : QStringLiteral("显示 %1 条，共 %2 条 · %3").arg(shown).arg(all).arg(path);
    // Rotated files that could not be read: the rows above are all there is of them.
    for (const QString &notice : m_model->Notices())
        text += QLatin1Char('\n') + notice;
    m_count->setText(text);
}

QString HistoryWindow::SelectedRowsText() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        rows << m_proxy->mapToSource(index).row();
    // Top to bottom as shown: the proxy keeps the model's order.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const int row : rows)
        lines << m_model->RowText(row);
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void HistoryWindow::CopySelectedRows()
{
    const QString text = SelectedRowsText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

} // namespace sorvane
