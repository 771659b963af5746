#pragma once

// The matching rules' files beside data.dat: sorvane.conf (the settings) and exceptions.txt.

#include "engine/MatchSettings.h"
#include "files/SafeFile.h"
#include "keywords/KeywordFileLocation.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

// The list's matching settings and exceptions live beside its data.dat: sorvane.conf (INI:
// matching/disguised = ignore | record | delete, matching/soundAlike = ignore | record | delete,
// matching/watchOnly = true | false, also 1/0, yes/no, on/off in any case) and exceptions.txt (one phrase per
// line, UTF-8, or GB18030 as data.dat is).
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

// true/false, 1/0, yes/no, on/off, any case, blanks around; nothing for any other word.
std::optional<bool> WatchOnlyFromName(const QString &name);

// What was read, and a notice for the status line when something could not be understood or read;
// empty when all is well. A missing file gives the defaults and no notice. When in doubt the tool
// records instead of deleting: a watch-only value not understood, or a file that cannot be read or
// parsed, turns watch-only on; a disguised or sound-alike value not understood means record.
struct LoadedMatchSettings
{
    MatchSettings settings;
    QString notice;
    // The file is there but could not be read or parsed: writing over it would lose what the
    // moderator wrote (SetAsideSettingsFile keeps it).
    bool damaged = false;
};
LoadedMatchSettings LoadMatchSettings(const QString &path);

// The shape of the forum's topic addresses, [forum] topicPath in sorvane.conf, as written (blanks
// around it aside); empty when the file or the key is missing, or the file cannot be read or parsed
// (LoadMatchSettings tells of that). What it means is the watcher's (TopicPath).
std::optional<QString> LoadTopicPathSetting(const QString &path);

// Moves a damaged sorvane.conf aside (to sorvane.conf.bad, or .bad.2, .bad.3… when taken) so a
// new one can be written without losing it. The name it now has, or nothing with why.
std::optional<QString> SetAsideSettingsFile(const QString &path, QString *why = nullptr);

enum class TextEncoding { Utf8, Gb18030 };

struct LoadedExceptions
{
    QStringList phrases; // trimmed, blank lines and repeats left out, in file order
    QString notice;
    // The encoding the file was read in, which a save keeps.
    TextEncoding encoding = TextEncoding::Utf8;
    // The file could not be read, or was neither UTF-8 nor GB18030 (what could be made out of it
    // is in phrases): it must not be written over.
    bool readWithErrors = false;
};
LoadedExceptions LoadExceptions(const QString &path);
// Trims, drops blanks and repeats, as LoadExceptions would read them back.
QStringList TidyExceptions(const QStringList &phrases);

// Replace the file in one step (WriteFileSafely): on any failure the old file stays as it was and
// why says what went wrong (a sentence for the window). The folder is made when missing; a
// read-only file is never rewritten. SaveMatchSettings keeps keys of the file it does not know.
bool SaveMatchSettings(const QString &path, const MatchSettings &settings, QString *why = nullptr);
bool SaveExceptions(const QString &path, const QStringList &phrases, QString *why = nullptr);
// The same with the encoding kept, and a file read with errors refused; the result says why.
FileWriteResult SaveExceptions(const QString &path, const QStringList &phrases, TextEncoding encoding,
                               bool readWithErrors);

} // namespace sorvane
