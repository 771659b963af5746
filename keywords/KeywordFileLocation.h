#pragma once

#include <QString>

namespace sorvane {

// Where the keyword list is read at start-up and where every save goes. They differ only for an
// installed copy that finds an old data.dat beside itself and has not saved one of its own yet.
struct KeywordFileLocation
{
    QString load;
    QString save;
};

// Whether the user may create files in this folder, judged by its mode bits (write and search)
// against the effective uid and groups: owner bits when the user owns it, group bits when one of
// the user's groups does, else the other bits. False when the folder cannot be examined.
bool FolderWritableByUser(const QString &folder);

// The user's own folder for the list: $XDG_DATA_HOME/sorvane, which also holds the browser login.
QString KeywordDataFolder();

// data.dat beside the program when the user may write that folder (a portable copy), otherwise in
// dataFolder; until dataFolder holds one, an old data.dat beside the program is what is read.
KeywordFileLocation LocateKeywordFile(const QString &programFolder, const QString &dataFolder);
// The same for the running program and the user's data folder.
KeywordFileLocation LocateKeywordFile();

} // namespace sorvane
