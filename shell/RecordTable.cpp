// The history window's tables, set up alike.
#include "shell/RecordTable.h"

#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace sorvane {

void SetUpRecordTable(QTableView *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    // Rows of one height: a long table is laid out without measuring each row.
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
}

void FitColumn(QTableView *view, int column, const QStringList &texts)
{
    // The item delegate keeps a focus-frame margin and one pixel on either side of a cell's text.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int width = view->horizontalHeader()->sectionSizeHint(column);
    for (const QString &text : texts)
        width = std::max(width, view->fontMetrics().horizontalAdvance(text) + 2 * margin + 2);
    view->setColumnWidth(column, width);
}

} // namespace sorvane
