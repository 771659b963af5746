#pragma once

// The rules window's page of each keyword's last week, read from the history.

#include <QString>
#include <QWidget>

class QLabel;
class QTableView;

namespace sorvane {

class KeywordStatsModel;
class MatchRules;

// Per keyword of the list: topics sent, of those gone since, topics only recorded, over the last
// KeywordStatsDays of the history; and the keywords that caught nothing.
class KeywordStatsPage : public QWidget
{
    Q_OBJECT
public:
    // The keywords that caught nothing are listed up to this many.
    static constexpr int MaxIdleShown = 200;

    KeywordStatsPage(const MatchRules &rules, QWidget *parent);

    // history.jsonl (its rotated file is read too).
    void SetHistoryPath(const QString &path) { m_historyPath = path; }
    // Reads the history and fills the table now.
    void Refresh();

private:
    const MatchRules &m_rules;
    QString m_historyPath;
    KeywordStatsModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_idle = nullptr;
};

} // namespace sorvane
