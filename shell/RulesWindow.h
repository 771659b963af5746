#pragma once

// 匹配规则: the window over the list's matching rules, their tester and each keyword's week.

#include "engine/MatchSettings.h"
#include "engine/RuleMatcher.h"
#include "keywords/MatchRulesFiles.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace sorvane {

class KeywordStatsModel;

// 匹配规则: a window of its own over the list's matching rules. What to do with disguised
// spellings and the watch-only switch (saved to sorvane.conf at once), the exceptions (saved to
// exceptions.txt at once), a tester that shows what the tool would do with a pasted link text,
// and per keyword what it did over the last week of the history. Closing it only hides it.
class RulesWindow : public QWidget
{
    Q_OBJECT
public:
    // The keywords that caught nothing are listed up to this many.
    static constexpr int MaxIdleShown = 200;

    // Reads the settings and the exceptions from files.load; every change is saved to files.save.
    // folder: the one the rules fold with (the program's by default).
    explicit RulesWindow(const MatchRulesLocation &files, QWidget *parent = nullptr,
                         std::shared_ptr<const TextFolder> folder = nullptr);
    ~RulesWindow() override;

    // The banned words in list order, for the tester and the statistics.
    void SetKeywords(const QStringList &keywords);
    // history.jsonl (its rotated file is read too).
    void SetHistoryPath(const QString &path);

    // Shows the window, or brings it to the front; the statistics are read afresh.
    void ShowAndRaise();

    // Turns watch-only on or off, as its switch here does (saved, then RulesChanged).
    void SetWatchOnly(bool on);
    const MatchSettings &CurrentSettings() const { return m_settings; }
    const QStringList &Exceptions() const { return m_exceptions; }
    // The rules as they stand (keywords, exceptions, settings). Built when first asked for after
    // a change of the keywords; later changes of settings or exceptions reuse the folded keywords.
    const RuleMatcher &Rules();
    // What the status line should say about the rules: files that could not be read or saved,
    // values that were not understood, traditional characters not converted. Empty when all is well.
    QString Notice() const;

    // From now on the rules are saved to save (data.dat moved there): what is in force is written
    // there at once, so the files stay together with the list.
    void MoveSaves(const MatchRulesPaths &save);
    // Reads the history and fills the statistics now.
    void RefreshStats();
    // Puts text into the tester and shows the verdict now.
    void Test(const QString &text);

signals:
    // The settings or the exceptions changed. They are in force even when saving them failed
    // (Notice() then says so).
    void RulesChanged(const sorvane::MatchSettings &settings, const QStringList &exceptions);
    void NoticeChanged(const QString &notice);

private:
    QWidget *CreateRulesPage();
    QWidget *CreateTesterPage();
    QWidget *CreateStatsPage();
    void ShowSettings();
    void SettingsEdited();
    // Save what is in force to m_files.save, remembering a failure for the notice.
    void SaveSettings();
    void SaveExceptionList();
    void AddException();
    void RemoveExceptions();
    void ExceptionsEdited(const QStringList &exceptions);
    void UpdateTester();
    void UpdateNotice();
    QString KeywordText(int index, bool folded) const;

    MatchRulesLocation m_files;
    std::shared_ptr<const TextFolder> m_folder;
    MatchSettings m_settings;
    QStringList m_exceptions;
    QStringList m_keywords;
    QString m_historyPath;
    std::optional<RuleMatcher> m_rules; // built on demand

    // Problems, each shown until it goes away.
    std::optional<QString> m_settingsProblem;
    std::optional<QString> m_exceptionsProblem;
    QString m_shownNotice;

    QTabWidget *m_tabs = nullptr;
    QButtonGroup *m_disguised = nullptr;
    QRadioButton *m_record = nullptr;
    QRadioButton *m_delete = nullptr;
    QRadioButton *m_ignore = nullptr;
    QCheckBox *m_watchOnly = nullptr;
    QListWidget *m_exceptionList = nullptr;
    QLineEdit *m_exceptionText = nullptr;
    QPushButton *m_addException = nullptr;
    QPushButton *m_removeException = nullptr;
    QLineEdit *m_testerInput = nullptr;
    QLabel *m_testerNormalised = nullptr;
    QLabel *m_testerFolded = nullptr;
    QLabel *m_testerExact = nullptr;
    QLabel *m_testerDisguised = nullptr;
    QLabel *m_testerException = nullptr;
    QLabel *m_testerVerdict = nullptr;
    KeywordStatsModel *m_statsModel = nullptr;
    QTableView *m_statsView = nullptr;
    QLabel *m_idle = nullptr;
    QLabel *m_notice = nullptr;
};

} // namespace sorvane
