#pragma once

// MatchRules: the list's matching rules as one model, owned by the window and read by the watcher.

#include "engine/ForumLinks.h"
#include "engine/MatchSettings.h"
#include "engine/RuleMatcher.h"
#include "keywords/MatchRulesFiles.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <thread>

namespace sorvane {

// The settings, the exceptions and the keywords, and the RuleMatcher built from them. Reads
// sorvane.conf and exceptions.txt at construction; every change is saved at once and signalled.
// Files read with errors are never written over: a damaged sorvane.conf is set aside as
// sorvane.conf.bad at the first change, an exceptions.txt that could not be decoded is not saved.
class MatchRules : public QObject
{
    Q_OBJECT
public:
    // folder: the one the rules fold with (the program's by default).
    explicit MatchRules(const MatchRulesLocation &files, QObject *parent = nullptr,
                        std::shared_ptr<const TextFolder> folder = nullptr);
    ~MatchRules() override;

    const MatchSettings &Settings() const { return m_settings; }
    const QStringList &Exceptions() const { return m_exceptions; }
    const QStringList &Keywords() const { return m_keywords; }
    const MatchRulesLocation &Files() const { return m_files; }
    const TextFolder &Folder() const { return *m_folder; }
    // The shape of the forum's topic addresses, read from sorvane.conf ([forum] topicPath) at
    // construction: TopicPath's default when it is not set or not understood (Notice says so).
    const TopicPath &Topics() const { return m_topicPath; }

    // The rules in force. Until the first keywords are built they hold no keyword (nothing is
    // matched); while a build started by LoadKeywords runs, the ones before it.
    const RuleMatcher &Rules() const { return m_rules; }
    // A build started by LoadKeywords has not finished yet.
    bool Building() const { return m_building; }
    // Processes events until the rules are built or timeoutMs passed; says whether they are.
    bool WaitUntilBuilt(int timeoutMs);

    // The list as read at start-up: the rules are built on a thread of their own, and RulesChanged
    // comes when they are in force.
    void LoadKeywords(const QStringList &keywords);
    // The list after an edit: built now.
    void SetKeywords(const QStringList &keywords);

    void SetSettings(const MatchSettings &settings);
    // Adds a phrase (tidied as the file keeps it). Empty when added or already there; otherwise why
    // it was refused.
    QString AddException(const QString &phrase);
    void RemoveExceptions(const QStringList &phrases);

    // Why a phrase makes no exception (RuleMatcher::PhraseFoldProblem: blank, nothing or a single
    // character left once folded, which would spare every title holding it). Empty when it makes one.
    QString ExceptionProblem(const QString &phrase) const;

    // From now on the rules are saved to save (data.dat moved there): what is in force is written
    // there at once, so the files stay together with the list.
    void MoveSaves(const MatchRulesPaths &save);

    // What the status line should say about the rules: files that could not be read or saved,
    // values that were not understood, traditional characters not converted. Empty when all is well.
    QString Notice() const;

signals:
    // Rules() changed: new settings, exceptions or keywords are in force. They are in force even
    // when saving them failed (Notice() then says so).
    void RulesChanged();
    void NoticeChanged(const QString &notice);
    // A build started by LoadKeywords came back: put in force (RulesChanged came first), or dropped
    // because the list changed while it ran.
    void BuildEnded();

private:
    void SaveSettings();
    void SaveExceptionList();
    void ExceptionsEdited(const QStringList &exceptions);
    void BuildFinished(unsigned generation, const std::shared_ptr<RuleMatcher> &rules);
    void UpdateNotice();
    void JoinBuilder();

    MatchRulesLocation m_files;
    std::shared_ptr<const TextFolder> m_folder;
    MatchSettings m_settings;
    QStringList m_exceptions;
    QStringList m_keywords;
    TopicPath m_topicPath;
    RuleMatcher m_rules;
    bool m_building = false;
    unsigned m_generation = 0; // counts keyword changes; a build for an older list is dropped
    std::thread m_builder;

    // The files as read: a sorvane.conf not understood, and exceptions.txt's encoding and errors.
    bool m_settingsDamaged = false;
    TextEncoding m_exceptionsEncoding = TextEncoding::Utf8;
    bool m_exceptionsReadWithErrors = false;

    // Problems, each shown until it goes away.
    std::optional<QString> m_settingsProblem;
    std::optional<QString> m_exceptionsProblem;
    std::optional<QString> m_topicPathProblem;
    QString m_shownNotice;
};

} // namespace sorvane
