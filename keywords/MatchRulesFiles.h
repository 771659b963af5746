#pragma once

// The matching rules' files beside data.dat: sorvane.conf (the settings) and exceptions.txt.

#include "engine/MatchSettings.h"
#include "keywords/KeywordFileLocation.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

// The list's matching settings and exceptions live beside its data.dat: sorvane.conf (INI:
// matching/disguised = ignore | record | delete, matching/watchOnly = true | false) and
// exceptions.txt (UTF-8, one phrase per line).
inline constexpr char MatchSettingsFileName[] = "sorvane.conf";
inline constexpr char ExceptionsFileName[] = "exceptions.txt";

struct MatchRulesPaths
{
    QString settings;   // sorvane.conf
    QString exceptions; // exceptions.txt
};

// The two files in the folder of dataFilePath.
MatchRulesPaths MatchRulesPathsBeside(const QString &dataFilePath);

// Where the files are read and where saves go, following data.dat: saves go beside the data.dat
// that is saved to; each file is read from there once it exists there, and until then from beside
// the data.dat that was read (an old copy beside the program).
struct MatchRulesLocation
{
    MatchRulesPaths load;
    MatchRulesPaths save;
};
MatchRulesLocation LocateMatchRules(const KeywordFileLocation &keywordFile);

// "ignore", "record", "delete": the file's words for the settings.
QString DisguisedActionName(DisguisedAction action);
// Any case, blanks around allowed; nothing for a word that is none of the three.
std::optional<DisguisedAction> DisguisedActionFromName(const QString &name);

// What was read, and a notice for the status line when something could not be understood (the
// default was used instead) or read; empty when all is well. A missing file gives the defaults
// and no notice.
struct LoadedMatchSettings
{
    MatchSettings settings;
    QString notice;
};
LoadedMatchSettings LoadMatchSettings(const QString &path);

struct LoadedExceptions
{
    QStringList phrases; // trimmed, blank lines and repeats left out, in file order
    QString notice;
};
LoadedExceptions LoadExceptions(const QString &path);
// Trims, drops blanks and repeats, as LoadExceptions would read them back.
QStringList TidyExceptions(const QStringList &phrases);

// Replace the file in one step: on any failure the old file stays as it was and why says what went
// wrong (a sentence for the window). The folder is made when missing; a read-only file is never
// rewritten. SaveMatchSettings keeps keys of the file it does not know.
bool SaveMatchSettings(const QString &path, const MatchSettings &settings, QString *why = nullptr);
bool SaveExceptions(const QString &path, const QStringList &phrases, QString *why = nullptr);

} // namespace sorvane
