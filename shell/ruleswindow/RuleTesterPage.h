#pragma once

// The rules window's tester: what the tool would do with a pasted link text, and why.

#include <QWidget>

class QLabel;
class QLineEdit;

namespace sorvane {

class MatchRules;
class RuleMatcher;
struct SoundMatch;

// A link text in, and what each comparison sees, which keyword and exception apply, and the
// verdict under the rules in force.
class RuleTesterPage : public QWidget
{
    Q_OBJECT
public:
    RuleTesterPage(const MatchRules &rules, QWidget *parent);

    // Puts text into the tester and shows the verdict now.
    void Test(const QString &text);
    // Shows the verdict again under the rules as they now stand.
    void Update();

    // Why a title matched by sound: «「加微信」，薇→微».
    static QString SoundText(const RuleMatcher &rules, const SoundMatch &match);

private:
    QString KeywordText(int index, bool folded) const;

    const MatchRules &m_rules;
    QLineEdit *m_input = nullptr;
    QLabel *m_normalised = nullptr;
    QLabel *m_folded = nullptr;
    QLabel *m_exact = nullptr;
    QLabel *m_disguised = nullptr;
    QLabel *m_soundAlike = nullptr;
    QLabel *m_exception = nullptr;
    QLabel *m_verdict = nullptr;
};

} // namespace sorvane
