#pragma once

// How the history window's tables look and select: one line per row, whole rows selected.

#include <QStringList>

class QTableView;

namespace sorvane {

// Read-only, whole rows selected (several at once), one text line per row of fixed height, cells
// cut short with an ellipsis, no row numbers, the last column taking the rest of the width.
void SetUpRecordTable(QTableView *view);

// Sets a column wide enough for its header and for every one of texts, as the view draws them: a
// column of known values (times, event names, yes or no) is never cut short.
void FitColumn(QTableView *view, int column, const QStringList &texts);

} // namespace sorvane
