// Where data.dat lives, and saves moved to the user's folder when the program's folder refuses them.
#include "keywords/KeywordFileLocation.h"
#include "keywords/KeywordFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace sorvane {

namespace {

bool InUserGroups(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int k = 0; k < got; ++k) {
        if (groups[static_cast<std::size_t>(k)] == gid)
            return true;
    }
    return false;
}

} // namespace

bool FolderWritableByUser(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The mode bits, not access(), as for data.dat itself: root passes access() everywhere, while
    // the bits judge it like any other owner.
    mode_t needed = S_IWOTH | S_IXOTH;
    if (st.st_uid == ::geteuid())
        needed = S_IWUSR | S_IXUSR;
    else if (InUserGroups(st.st_gid))
        needed = S_IWGRP | S_IXGRP;
    // The bits alone miss a read-only mount and an ACL; access() sees both (and, for root, the
    // mount alone), so a copy on a read-only stick keeps its list in the user's folder.
    return (st.st_mode & needed) == needed
           && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString KeywordDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/sorvane");
}

KeywordFileLocation LocateKeywordFile(const QString &programFolder, const QString &dataFolder)
{
    const QString beside = DataFilePathIn(programFolder);
    // Without a home for user data there is nowhere else to go.
    if (dataFolder.isEmpty())
        return {beside, beside, {}};
    const QString own = DataFilePathIn(dataFolder);
    if (FolderWritableByUser(programFolder))
        return {beside, beside, own};
    const bool useOld = !QFileInfo::exists(own) && QFileInfo::exists(beside);
    return {useOld ? beside : own, own, {}};
}

KeywordFileLocation LocateKeywordFile()
{
    return LocateKeywordFile(QCoreApplication::applicationDirPath(), KeywordDataFolder());
}

KeywordSaveOutcome SaveKeywords(KeywordFileLocation *location, const QStringList &entries,
                                bool readWithErrors)
{
    KeywordSaveOutcome outcome;
    outcome.saved = SaveKeywords(location->save, entries, readWithErrors);
    if (outcome.saved.error != KeywordSaveError::Folder || location->fallback.isEmpty()
        || location->fallback == location->save)
        return outcome;
    outcome.refused = outcome.saved;
    outcome.saved = SaveKeywords(location->fallback, entries);
    if (outcome.saved) {
        location->save = location->fallback;
        location->fallback.clear();
    }
    return outcome;
}

} // namespace sorvane
