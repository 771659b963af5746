// The events tab: the history's lines in a table, the filter and the copy action.
#include "shell/historywindow/HistoryEventsPage.h"

#include "shell/RecordTable.h"
#include "shell/historywindow/HistoryModel.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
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

HistoryEventsPage::HistoryEventsPage(const QString &historyPath, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HistoryEventsPage"));
    m_model = new HistoryModel(historyPath, this);
    m_proxy = new HistoryFilter(m_model, this);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("HistoryFilter"));
    m_filter->setPlaceholderText(QStringLiteral("筛选：时间、事件、标题、词汇或地址中含有的文字"));
    m_filter->setClearButtonEnabled(true);
    // Each filter pass reads every row: wait for a pause in the typing.
    m_filterDelay = new QTimer(this);
    m_filterDelay->setSingleShot(true);
    m_filterDelay->setInterval(FilterDelayMs);
    connect(m_filterDelay, &QTimer::timeout, this, &HistoryEventsPage::ApplyFilter);
    connect(m_filter, &QLineEdit::textChanged, m_filterDelay, qOverload<>(&QTimer::start));

    m_view = new QTableView(this);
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
    connect(copy, &QAction::triggered, this, &HistoryEventsPage::CopySelectedRows);
    m_view->addAction(copy);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &HistoryEventsPage::UpdateCount);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &HistoryEventsPage::UpdateCount);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_count);
    layout->setContentsMargins(0, 0, 0, 0);
    UpdateCount();
}

void HistoryEventsPage::SetFollowing(bool following)
{
    m_model->SetFollowing(following);
}

void HistoryEventsPage::ApplyFilter()
{
    m_filterDelay->stop();
    static_cast<HistoryFilter *>(m_proxy)->SetNeedle(m_filter->text());
    UpdateCount();
}

void HistoryEventsPage::UpdateCount()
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

QString HistoryEventsPage::SelectedRowsText() const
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

void HistoryEventsPage::CopySelectedRows()
{
    const QString text = SelectedRowsText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

} // namespace sorvane
