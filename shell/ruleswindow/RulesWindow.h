#pragma once

// 匹配规则: the window over the list's matching rules (MatchRules), their tester and each
// keyword's week.

#include <QString>
#include <QWidget>

class QLabel;
class QTabWidget;

namespace sorvane {

class KeywordStatsPage;
class MatchRules;
class ReviewQueue;
class RulesPage;
class RuleTesterPage;
struct SendGate;

// 匹配规则: a window of its own over the list's matching rules. A view: the rules, their files and
// their notices are the model's (MatchRules), which Form1 owns and the watcher follows whether
// this window was ever opened or not. Pages: the rules (RulesPage), the tester (RuleTesterPage),
// the week (KeywordStatsPage). Closing it only hides it.
class RulesWindow : public QWidget
{
    Q_OBJECT
public:
    explicit RulesWindow(MatchRules &rules, QWidget *parent = nullptr);
    ~RulesWindow() override;

    MatchRules &Model() const { return m_rules; }

    // history.jsonl (its rotated file is read too).
    void SetHistoryPath(const QString &path);
    // The review queue a change of the rules is previewed on before it sends any of its topics.
    void SetReviewQueue(ReviewQueue *queue);
    // How the preview of such a change dismisses the topics left unticked, and who answers it.
    void SetSendGate(const SendGate &gate);

    // Shows the window, or brings it to the front; the statistics are read afresh.
    void ShowAndRaise();
    // Reads the history and fills the statistics now.
    void RefreshStats();
    // Puts text into the tester and shows the verdict now.
    void Test(const QString &text);

private:
    void RulesChanged();
    void ShowNotice(const QString &notice);

    MatchRules &m_rules;
    QTabWidget *m_tabs = nullptr;
    RulesPage *m_rulesPage = nullptr;
    RuleTesterPage *m_testerPage = nullptr;
    KeywordStatsPage *m_statsPage = nullptr;
    QLabel *m_notice = nullptr;
};

} // namespace sorvane
