#pragma once

// The rules window's first page: disguised spellings, sound-alikes, watch-only, the exceptions, and the
// entries the disguised comparison leaves alone.

#include "shell/ruleswindow/RulesPreview.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sorvane {

class MatchRules;
class ReviewQueue;
class RuleMatcher;

// Every control changes the model at once (which saves and signals); the page shows the model.
// A change that would send topics the tool only recorded (disguised spellings or sound-alikes to
// 删除, watch-only off, an exception removed) first shows them in the preview (SendGate);
// cancelled, nothing changes.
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

    // The queue whose topics a change is previewed on (none: nothing is asked).
    void SetReviewQueue(ReviewQueue *queue);
    // The preview a change that would send topics goes through: how the unticked are dismissed,
    // and (tests) who answers it.
    void SetSendGate(SendGate gate);

private:
    void SettingsEdited();
    void AddException();
    void RemoveExceptions();
    void ShowFoldProblems();
    // Whether to go ahead with a change to candidate, described by change («改为删除»).
    bool ConfirmSending(const RuleMatcher &candidate, const QString &change);

    MatchRules &m_rules;
    QPointer<ReviewQueue> m_queue;
    SendGate m_gate;
    QButtonGroup *m_disguised = nullptr;
    QButtonGroup *m_soundAlike = nullptr;
    QCheckBox *m_watchOnly = nullptr;
    QListWidget *m_exceptionList = nullptr;
    QLineEdit *m_exceptionText = nullptr;
    QPushButton *m_addException = nullptr;
    QPushButton *m_removeException = nullptr;
    QLabel *m_exceptionRefused = nullptr;
    QLabel *m_foldProblems = nullptr;
};

} // namespace sorvane
