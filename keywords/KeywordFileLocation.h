#pragma once

// Where data.dat is read and saved: beside the program, or in the user's data folder.

#include "keywords/KeywordFile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

// Where the keyword list is read at start-up and where every save goes. They differ only for an
// installed copy that finds an old data.dat beside itself and has not saved one of its own yet.
struct KeywordFileLocation
{
    QString load;
    QString save;
    // Where saves go instead when the folder of save turns out not to take the file after all (a
    // read-only mount, an ACL); empty when there is no other place.
    QString fallback;
};

// Whether the user may create files in this folder, judged by its mode bits (write and search)
// against the effective uid and groups: owner bits when the user owns it, group bits when one of
// the user's groups does, else the other bits; and the system must agree (access()), which a
// read-only mount or an ACL that forbids it does not. False when the folder cannot be examined.
bool FolderWritableByUser(const QString &folder);

// The user's own folder for the list: $XDG_DATA_HOME/sorvane, which also holds the browser login.
QString KeywordDataFolder();

// data.dat beside the program when the user may write that folder (a portable copy), with the one
// in dataFolder as its fallback; otherwise in dataFolder. Until dataFolder holds one, an old
// data.dat beside the program is what is read.
KeywordFileLocation LocateKeywordFile(const QString &programFolder, const QString &dataFolder);
// The same for the running program and the user's data folder.
KeywordFileLocation LocateKeywordFile();

struct KeywordSaveOutcome
{
    KeywordSaveResult saved; // the save that counts: to the fallback when it was tried
    // The save that the folder refused, when the list was then saved to the fallback instead.
    std::optional<KeywordSaveResult> refused;
};

// Saves the list to location->save. When that folder refuses the file and there is a fallback, the
// list is saved there instead and, once that works, location->save becomes the fallback (which is
// then used up), so every later save goes there too. A list read with errors (readWithErrors) is
// saved nowhere.
KeywordSaveOutcome SaveKeywords(KeywordFileLocation *location, const QStringList &entries,
                                bool readWithErrors = false);

} // namespace sorvane
