#pragma once

// How the history window's tables look and select: one line per row, whole rows selected.

class QTableView;

namespace sorvane {

// Read-only, whole rows selected (several at once), one text line per row of fixed height, cells
// cut short with an ellipsis, no row numbers, the last column taking the rest of the width.
void SetUpRecordTable(QTableView *view);

} // namespace sorvane
