// The by-topic tab: its filters, its summary of today and the selected topic's lines.
#include "shell/historywindow/TopicHistoryPage.h"

#include "app/ReviewQueue.h"
#include "shell/RecordTable.h"
#include "shell/historywindow/DecisionUndo.h"
#include "shell/historywindow/TopicHistoryModel.h"

#include "history/HistoryText.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

namespace {

// The order must match the header labels set in the constructor, and EventsColumnCount must stay
// last because the table takes its number of columns from it.
enum EventsColumn { EventTimeColumn, EventNameColumn, EventTextColumn, EventsColumnCount };

// The flags leave out ItemIsEditable, so a cell can be selected but not typed into. The table
// takes ownership of the item through setItem().
QTableWidgetItem *Cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QLabel *Caption(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

} // namespace

// The model is made before the body runs, so its HistoryChanged slot is connected ahead of the
// page's own. Slots run in the order they were connected, so the rows are already up to date when
// the page reads them.
TopicHistoryPage::TopicHistoryPage(ReviewQueue *queue, QWidget *parent)
    : QWidget(parent)
    , m_queue(queue)
    , m_model(new TopicHistoryModel(queue, this))
{
    setObjectName(QStringLiteral("TopicHistoryPage"));

    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("TopicPeriod"));
    // ApplyFilter() goes by the index in this box, so the items must keep the order of LastDay,
    // LastWeek and AllTime.
    m_period->addItems({QStringLiteral("最近一天"), QStringLiteral("最近一周"), QStringLiteral("全部")});
    m_period->setCurrentIndex(AllTime);

    m_keyword = new QComboBox(this);
    m_keyword->setObjectName(QStringLiteral("TopicKeyword"));
    m_keyword->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FillKeywords();

    m_fate = new QComboBox(this);
    m_fate->setObjectName(QStringLiteral("TopicFate"));
    // This item carries no data, and ApplyFilter() takes the invalid value as no filter by fate.
    // The items below carry their fate as an int.
    m_fate->addItem(QStringLiteral("全部"));
    for (const TopicFate fate : {TopicFate::Recorded, TopicFate::Waiting, TopicFate::Gone, TopicFate::GivenUp,
                                 TopicFate::Dismissed}) {
        // TopicFateText() wants a whole record, so an otherwise default one carries the fate to
        // it.
        TopicRecord sample;
        sample.fate = fate;
        m_fate->addItem(TopicFateText(sample), int(fate));
    }

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("TopicFilter"));
    m_text->setPlaceholderText(QStringLiteral("筛选：标题、词汇或地址中含有的文字"));
    m_text->setClearButtonEnabled(true);
    // Each pass reads every topic: wait for a pause in the typing.
    m_filterDelay = new QTimer(this);
    m_filterDelay->setSingleShot(true);
    m_filterDelay->setInterval(FilterDelayMs);
    connect(m_filterDelay, &QTimer::timeout, this, &TopicHistoryPage::ApplyFilter);
    // Each change of the text starts the single-shot timer afresh, so a word typed quickly costs
    // one pass. The empty qOverload picks the start() without an interval, which uses the one set
    // above.
    connect(m_text, &QLineEdit::textChanged, m_filterDelay, qOverload<>(&QTimer::start));
    for (QComboBox *box : {m_period, m_keyword, m_fate})
        connect(box, &QComboBox::currentIndexChanged, this, &TopicHistoryPage::ApplyFilter);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("TopicSummary"));
    m_summary->setTextFormat(Qt::PlainText);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_view = new QTableView(m_splitter);
    m_view->setObjectName(QStringLiteral("TopicTable"));
    m_view->setModel(m_model);
    SetUpRecordTable(m_view);
    m_view->setColumnWidth(TopicHistoryModel::TextColumn, 340);
    m_view->setColumnWidth(TopicHistoryModel::KeywordColumn, 100);
    m_view->setColumnWidth(TopicHistoryModel::RuleColumn, 80);
    m_view->setColumnWidth(TopicHistoryModel::SentColumn, 150);

    m_events = new QTableWidget(0, EventsColumnCount, m_splitter);
    m_events->setObjectName(QStringLiteral("TopicEvents"));
    m_events->setHorizontalHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("事件"), QStringLiteral("链接文字")});
    SetUpRecordTable(m_events);
    m_events->setColumnWidth(EventTimeColumn, 150);
    m_events->setColumnWidth(EventNameColumn, 220);
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_events);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &TopicHistoryPage::ShowMenu);
    // Ctrl+C copies the selected topics, as the events tab copies its lines.
    auto *copy = new QAction(QStringLiteral("复制"), m_view);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the focus is in the topic table, so Ctrl+C in the filter field
    // still copies the text selected there.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &TopicHistoryPage::CopySelectedRows);
    m_view->addAction(copy);

    // These connections must follow setModel(), which gives the view a new selection model. One
    // click can emit both signals; ShowEvents() returns early when the topic is the same.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TopicHistoryPage::ShowEvents);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TopicHistoryPage::ShowEvents);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TopicHistoryPage::ShowEvents);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TopicHistoryPage::ShowEvents);
    connect(m_model, &TopicHistoryModel::KeywordsChanged, this, &TopicHistoryPage::FillKeywords);
    connect(m_queue, &ReviewQueue::HistoryChanged, this, [this](bool rebuilt) {
        // The shown topic gained lines: read them again.
        const std::vector<int> &touched = m_queue->History().Touched();
        // Forgetting the topic makes ShowEvents() read its lines again even though the selection
        // did not change. After a full read the index may mean another topic, so it is dropped in
        // any case.
        if (rebuilt || std::find(touched.begin(), touched.end(), m_eventsTopic) != touched.end())
            m_eventsTopic = -1;
        ShowEvents();
        UpdateSummary();
    });
    // The summary names the queue's length, which can change without a new line in the history.
    connect(m_queue, &ReviewQueue::QueueChanged, this, &TopicHistoryPage::UpdateSummary);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TopicHistoryPage::UpdateSummary);

    auto *filters = new QHBoxLayout;
    filters->addWidget(Caption(QStringLiteral("时间"), m_period));
    filters->addWidget(m_period);
    filters->addWidget(Caption(QStringLiteral("词汇"), m_keyword));
    filters->addWidget(m_keyword);
    filters->addWidget(Caption(QStringLiteral("结果"), m_fate));
    filters->addWidget(m_fate);
    filters->addWidget(m_text, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_summary);
    layout->addWidget(m_splitter, 1);
    UpdateSummary();
}

TopicHistoryPage::~TopicHistoryPage() = default;

void TopicHistoryPage::FillKeywords()
{
    // The choice is remembered by its data, since positions shift when a keyword is inserted.
    // Without the blocker, clearing and filling the box would emit currentIndexChanged and run
    // ApplyFilter() on a half-filled list.
    const QString chosen = m_keyword->currentData().toString();
    const QSignalBlocker quiet(m_keyword);
    m_keyword->clear();
    m_keyword->addItem(QStringLiteral("全部"));
    for (const QString &keyword : m_model->Keywords())
        m_keyword->addItem(OneLine(keyword), keyword);
    // findData() gives -1 for a keyword that is no longer listed, and max() turns that into 0, the
    // entry for all keywords.
    const int again = chosen.isEmpty() ? 0 : m_keyword->findData(chosen);
    m_keyword->setCurrentIndex(std::max(again, 0));
}

void TopicHistoryPage::ApplyFilter()
{
    // This pass reads the text field too, so a pass still waiting for the typing to pause would
    // only repeat it.
    m_filterDelay->stop();
    TopicFilter filter;
    const QDateTime now = QDateTime::currentDateTime();
    switch (m_period->currentIndex()) {
    case LastDay: filter.since = now.addDays(-1); break;
    case LastWeek: filter.since = now.addDays(-7); break;
    default: break;
    }
    filter.keyword = m_keyword->currentData().toString();
    if (const QVariant fate = m_fate->currentData(); fate.isValid())
        filter.fate = TopicFate(fate.toInt());
    filter.text = m_text->text().trimmed();
    m_model->SetFilter(filter);
    UpdateSummary();
}

void TopicHistoryPage::ShowEvents()
{
    const QModelIndex current = m_view->currentIndex();
    // A row can stay current after it was deselected, so being current is not enough for its lines
    // to be shown.
    const bool chosen = current.isValid() && m_view->selectionModel()->isRowSelected(current.row(), {});
    const int topic = chosen ? m_model->TopicAt(current.row()) : -1;
    // The comparison is by topic and not by row: when new lines move the selected topic from row 5
    // to row 0, its events need not be loaded again for that.
    if (topic == m_eventsTopic)
        return;
    m_eventsTopic = topic;
    m_events->setRowCount(0);
    if (topic < 0)
        return;
    const TopicHistory &history = m_queue->History();
    const TopicRecord &record = history.Topics()[std::size_t(topic)];
    const std::vector<qsizetype> lines = history.LinesOf(record);
    m_events->setRowCount(int(lines.size()));
    int row = 0;
    for (const qsizetype line : lines) {
        const QByteArray bytes = history.Reader().Line(line);
        const std::optional<HistoryEntry> entry = ParseHistoryLine(bytes);
        // A line that cannot be parsed still gets its row, with the raw bytes as text and no time,
        // so the table has one row for each line of the topic.
        if (entry) {
            m_events->setItem(row, EventTimeColumn, Cell(ClockText(entry->time)));
            m_events->setItem(row, EventNameColumn, Cell(OneLine(EventSummary(*entry))));
            m_events->setItem(row, EventTextColumn, Cell(OneLine(entry->text)));
        } else {
            m_events->setItem(row, EventNameColumn, Cell(QStringLiteral("（无法读取的行）")));
            m_events->setItem(row, EventTextColumn, Cell(OneLine(QString::fromUtf8(bytes))));
        }
        ++row;
    }
}

QString TopicHistoryPage::SummaryText() const
{
    // Today starts at local midnight. The first three numbers count from there, while the last is
    // the queue as it stands now.
    const TopicDayCounts today = m_model->CountsSince(QDateTime(QDate::currentDate(), QTime(0, 0)));
    return QStringLiteral("今天：已发送 %1，已消失 %2，放弃 %3；待审 %4")
        .arg(today.sent)
        .arg(today.gone)
        .arg(today.givenUp)
        .arg(today.queued);
}

void TopicHistoryPage::UpdateSummary()
{
    const TopicHistory &history = m_queue->History();
    // A problem with the history replaces the whole summary, counts included; notices are only
    // added below it, one to a line.
    if (!history.Problem().isEmpty()) {
        m_summary->setText(history.Problem());
        return;
    }
    const int shown = m_model->rowCount();
    const int all = m_model->TopicCount();
    QString text = SummaryText() + QStringLiteral(" · ");
    text += shown == all ? QStringLiteral("共 %1 个主题").arg(all)
                         : QStringLiteral("显示 %1 个主题，共 %2 个").arg(shown).arg(all);
    for (const QString &notice : history.Notices())
        text += QLatin1Char('\n') + notice;
    m_summary->setText(text);
}

QString TopicHistoryPage::SelectedRowsText() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows() promises no order, so the rows are sorted to copy the topics as they stand in
    // the table.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const int row : rows) {
        QStringList cells;
        for (int column = 0; column < TopicHistoryModel::ColumnCount; ++column)
            cells << OneLine(m_model->index(row, column).data().toString());
        // The address is not a column of the table, so it is added as a sixth field after the five
        // columns.
        cells << m_model->RecordAt(row).Address();
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TopicHistoryPage::CopySelectedRows()
{
    // With nothing selected the clipboard keeps what it had.
    if (const QString text = SelectedRowsText(); !text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Builds the menu for one row without showing it; a row outside the table gives an empty menu. The
// entries only emit TopicActionRequested with the address, apart from the copy, which takes all
// the selected rows.
QMenu *TopicHistoryPage::MenuFor(int row)
{
    auto *menu = new QMenu(this);
    if (row < 0 || row >= m_model->rowCount())
        return menu;
    const int topic = m_model->TopicAt(row);
    const TopicRecord &record = m_model->RecordAt(row);
    // The address is copied into each entry's handler because rows can move while the menu is
    // open; a row number taken now could then lead to another topic.
    const QString address = record.Address();
    const auto add = [this, menu, address](const char *name, const QString &text, TopicAction action) {
        QAction *item = menu->addAction(text);
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this,
                [this, action, address] { emit TopicActionRequested(action, address); });
    };
    const std::vector<int> &queued = m_queue->Queued();
    // Queued() lists topic indices, so the search is for the topic and not the row. The three
    // decisions are offered only for a topic found there.
    if (std::find(queued.begin(), queued.end(), topic) != queued.end()) {
        add("TopicDelete", QStringLiteral("删除"), TopicAction::Delete);
        add("TopicException", QStringLiteral("加入例外…"), TopicAction::AddException);
        add("TopicDismiss", QStringLiteral("不是垃圾"), TopicAction::Dismiss);
        menu->addSeparator();
    }
    // Undo and restore exclude each other: a pending decision that covers this address is undone
    // as a whole, and only without one does a dismissed topic get the entry that puts it back. No
    // undo object may be set, so the pointer is checked first.
    if (m_undo && m_undo->Pending() && m_undo->Pending()->Covers(address))
        add("TopicUndo", m_undo->Pending()->UndoText(), TopicAction::Undo);
    else if (record.fate == TopicFate::Dismissed)
        add("TopicRestore", QStringLiteral("放回待审（撤销“不是垃圾”）"), TopicAction::Restore);
    add("TopicOpen", QStringLiteral("打开"), TopicAction::Open);
    QAction *copy = menu->addAction(QStringLiteral("复制"));
    copy->setObjectName(QStringLiteral("TopicCopy"));
    connect(copy, &QAction::triggered, this, &TopicHistoryPage::CopySelectedRows);
    return menu;
}

void TopicHistoryPage::ShowMenu(const QPoint &position)
{
    const QModelIndex index = m_view->indexAt(position);
    if (!index.isValid())
        return;
    // The menu acts on the row under the pointer: it is the one selected, unless it is one of several.
    if (!m_view->selectionModel()->isRowSelected(index.row(), {}))
        m_view->selectRow(index.row());
    // A click inside a selection of several rows leaves it whole, so the copy takes them all,
    // while the other entries act on the clicked topic alone.
    QMenu *menu = MenuFor(index.row());
    // popup() returns while the menu is still open, so the menu must outlive this call. It deletes
    // itself on closing; otherwise each right click would leave one more child on the page.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_view->viewport()->mapToGlobal(position));
}

} // namespace sorvane
