#pragma once

// The rules window's first page: disguised spellings, watch-only, the exceptions, and the entries
// the disguised comparison leaves alone.

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace sorvane {

class MatchRules;

// Every control changes the model at once (which saves and signals); the page shows the model.
class RulesPage : public QWidget
{
    Q_OBJECT
public:
    // Keywords and exceptions the disguised comparison leaves alone are listed up to this many.
    static constexpr int MaxFoldProblemsShown = 100;

    RulesPage(MatchRules &rules, QWidget *parent);

    // Shows the model's settings, exceptions and the entries left to the exact comparison.
    void ShowRules();
    // The setting and the switch alone: cheap, so kept current even while the window is hidden.
    void ShowSettings();

private:
    void SettingsEdited();
    void AddException();
    void RemoveExceptions();
    void ShowFoldProblems();

    MatchRules &m_rules;
    QButtonGroup *m_disguised = nullptr;
    QRadioButton *m_record = nullptr;
    QRadioButton *m_delete = nullptr;
    QRadioButton *m_ignore = nullptr;
    QCheckBox *m_watchOnly = nullptr;
    QListWidget *m_exceptionList = nullptr;
    QLineEdit *m_exceptionText = nullptr;
    QPushButton *m_addException = nullptr;
    QPushButton *m_removeException = nullptr;
    QLabel *m_exceptionRefused = nullptr;
    QLabel *m_foldProblems = nullptr;
};

} // namespace sorvane
