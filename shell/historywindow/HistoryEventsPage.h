#pragma once

// The history window's events tab (全部事件): every line of the history, newest first, a filter
// over every column, and the selected rows copied as tab-separated text (Ctrl+C or 复制 in the
// context menu).

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace sorvane {

class HistoryModel;

class HistoryEventsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FilterDelayMs = 150;

    explicit HistoryEventsPage(const QString &historyPath, QWidget *parent = nullptr);

    // Follows the file while the window shows; reads nothing while it is hidden or minimised.
    void SetFollowing(bool following);
    // The selected rows, top to bottom as shown, one line each, cells separated by tabs.
    QString SelectedRowsText() const;
    void CopySelectedRows();
    // Filters by the filter box's text now rather than after the typing pause.
    void ApplyFilter();

    HistoryModel *Model() const { return m_model; }
    QSortFilterProxyModel *Proxy() const { return m_proxy; }
    QTableView *View() const { return m_view; }
    QLineEdit *FilterBox() const { return m_filter; }

private:
    void UpdateCount();

    HistoryModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QTableView *m_view = nullptr;
    QLineEdit *m_filter = nullptr;
    QLabel *m_count = nullptr;
    QTimer *m_filterDelay = nullptr;
};

} // namespace sorvane
