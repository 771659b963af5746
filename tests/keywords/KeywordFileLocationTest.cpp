/*
 * Checks where the keyword list is read from and saved to, using real folders and permission bits
 * in a temporary tree. The tests build on each other: FolderWritableByUser judges a folder,
 * LocateKeywordFile chooses the load, save and fallback paths, and SaveKeywords writes the list
 * and may move the save path to the fallback. The fixture supplies a program folder that exists
 * and a data folder path that does not exist yet. The last test checks the data folder's own path,
 * which follows an environment variable.
 */
#include "keywords/KeywordFileLocation.h"
#include "Files.h"
#include "keywords/KeywordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

using namespace sorvane;

using sorvane::testing::ReadAll;
using sorvane::testing::WriteAll;

bool SetMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The effective group is compared first because getgroups need not list it.
bool InOwnGroups(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    // Called with size 0, getgroups only returns the number of groups; a failure (-1) counts as
    // none.
    std::vector<gid_t> groups(static_cast<std::size_t>(qMax(0, ::getgroups(0, nullptr))));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    // The search covers just the entries the second call filled in, and none if it failed.
    return std::find(groups.begin(), groups.begin() + qMax(0, n), gid) != groups.begin() + qMax(0, n);
}

// Each test gets its own tree, removed together with m_dir, so modes and files do not carry over
// between tests.
class KeywordFileLocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a folder.
        ASSERT_TRUE(m_dir.isValid());
        m_program = m_dir.filePath(QStringLiteral("usr/bin"));
        m_data = m_dir.filePath(QStringLiteral("home/.local/share/sorvane"));
        ASSERT_TRUE(QDir().mkpath(m_program));
    }
    // Lets QTemporaryDir clean up when the test is not run as root.
    void TearDown() override { SetMode(m_program, 0755); }

    // Hidden entries are listed too, so a leftover temporary file with a leading dot would show
    // up.
    QStringList ProgramFolderEntries() const
    {
        return QDir(m_program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_data;
};

// Only the class of bits that applies to the user counts, as the kernel would judge a non-root user.
TEST_F(KeywordFileLocationTest, FolderWritabilityFollowsTheModeBits)
{
    const uid_t me = ::geteuid();
    // The user need not exist, as chown takes plain numbers: root uses 1, anyone else the number
    // after their own.
    const uid_t someoneElse = me == 0 ? 1 : me + 1;
    gid_t foreignGroup = ::getegid() + 1000;
    // Moves up until it meets a group the user does not belong to; otherwise the Foreign rows
    // would be judged by the group bits.
    while (InOwnGroups(foreignGroup))
        ++foreignGroup;

    enum class Owner { Me, SomeoneElse };
    enum class Group { Mine, Foreign };
    // Writable means both the write and the search bit in the one digit that applies. Take 0757 on
    // someone else's folder: with the user's group the middle digit 5 applies and lacks write, so
    // the answer is false; with a foreign group the last digit 7 applies and the answer is true.
    const struct
    {
        Owner owner;
        Group group;
        mode_t mode;
        bool writable;
    } cases[] = {
        {Owner::Me, Group::Mine, 0755, true},
        {Owner::Me, Group::Mine, 0300, true},
        {Owner::Me, Group::Mine, 0555, false},
        {Owner::Me, Group::Mine, 0655, false}, // writable but not searchable
        {Owner::Me, Group::Mine, 0577, false}, // the owner bits rule, even when others may write
        {Owner::SomeoneElse, Group::Mine, 0575, true},
        {Owner::SomeoneElse, Group::Mine, 0757, false},
        {Owner::SomeoneElse, Group::Foreign, 0757, true},
        {Owner::SomeoneElse, Group::Foreign, 0775, false},
        {Owner::SomeoneElse, Group::Foreign, 0555, false},
    };
    const QByteArray folder = QFile::encodeName(m_program);
    int needRoot = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "owner " << int(c.owner) << ", group " << int(c.group)
                                          << ", mode " << std::oct << c.mode);
        const uid_t uid = c.owner == Owner::Me ? me : someoneElse;
        const gid_t gid = c.group == Group::Mine ? ::getegid() : foreignGroup;
        // An ordinary user can still set their own user and group, so the five rows with Owner::Me
        // run for everyone.
        if (::chown(folder.constData(), uid, gid) != 0) {
            ASSERT_NE(me, 0u) << "root can give the folder away";
            ++needRoot; // only root can hand a folder to someone else
            continue;
        }
        ASSERT_TRUE(SetMode(m_program, c.mode));
        EXPECT_EQ(FolderWritableByUser(m_program), c.writable);
    }
    // The folder must belong to the user again, or TearDown could not reset its mode for the
    // cleanup.
    ASSERT_EQ(::chown(folder.constData(), me, ::getegid()), 0);
    // The skip comes after the loop, so the rows that could be checked have been, and their
    // failures still count.
    if (needRoot > 0)
        GTEST_SKIP() << needRoot << " of " << std::size(cases)
                     << " rows not checked: only root can give the folder to another owner or group";
}

TEST_F(KeywordFileLocationTest, OnlyAnExistingFolderCanBeWritable)
{
    const QString file = m_dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(WriteAll(file, "x"));
    // A regular file, a path below it, a missing folder and an empty name all give false; the
    // empty name must not stand for the current folder.
    EXPECT_FALSE(FolderWritableByUser(file));
    EXPECT_FALSE(FolderWritableByUser(file + QStringLiteral("/below")));
    EXPECT_FALSE(FolderWritableByUser(m_dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(FolderWritableByUser(QString()));
}

TEST_F(KeywordFileLocationTest, PicksTheFilesByFolderAndWhatExists)
{
    // Beside is the program folder, Own the data folder, and Nowhere an empty fallback path.
    enum Where { Beside, Own, Nowhere };
    // The program folder's mode decides first. If it is writable, load and save stay there even
    // when the data folder holds a list, and the data folder is just the fallback. If not, saves
    // go to the data folder, and the list beside the program is loaded only while the data folder
    // has none.
    const struct
    {
        const char *name;
        mode_t programMode;
        bool fileBeside;
        bool fileOwn;
        Where load;
        Where save;
        Where fallback;
    } cases[] = {
        {"portable, no list yet", 0755, false, false, Beside, Beside, Own},
        {"portable, the data folder's list is not its own", 0755, true, true, Beside, Beside, Own},
        {"installed, no list yet", 0555, false, false, Own, Own, Nowhere},
        {"installed, an old list beside the program", 0555, true, false, Beside, Own, Nowhere},
        {"installed, its own list saved already", 0555, true, true, Own, Own, Nowhere},
        {"installed, only its own list", 0555, false, true, Own, Own, Nowhere},
    };
    const QString beside = DataFilePathIn(m_program);
    const QString own = DataFilePathIn(m_data);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left the folder at 0555, where an ordinary user can neither
        // remove nor create files.
        ASSERT_TRUE(SetMode(m_program, 0755));
        QFile::remove(beside);
        QFile::remove(own);
        if (c.fileBeside) {
            ASSERT_TRUE(WriteAll(beside, "0\r\n\r\n"));
        }
        if (c.fileOwn) {
            ASSERT_TRUE(QDir().mkpath(m_data) && WriteAll(own, "0\r\n\r\n"));
        }
        // Set last, because the list beside the program could not be written once the folder is
        // closed.
        ASSERT_TRUE(SetMode(m_program, c.programMode));

        const KeywordFileLocation location = LocateKeywordFile(m_program, m_data);
        EXPECT_EQ(location.load, c.load == Beside ? beside : own);
        EXPECT_EQ(location.save, c.save == Beside ? beside : own);
        EXPECT_EQ(location.fallback, c.fallback == Nowhere ? QString() : own);
    }
}

// Without a data folder (no home) the list stays beside the program, as before.
TEST_F(KeywordFileLocationTest, NoDataFolderKeepsTheListBesideTheProgram)
{
    ASSERT_TRUE(SetMode(m_program, 0555));
    // The missing data folder outweighs the mode: both paths stay in the program folder although
    // it is not writable.
    const KeywordFileLocation location = LocateKeywordFile(m_program, QString());
    EXPECT_EQ(location.load, DataFilePathIn(m_program));
    EXPECT_EQ(location.save, DataFilePathIn(m_program));
    EXPECT_TRUE(location.fallback.isEmpty());
}

// An installed copy reads the list it finds beside itself, saves the first change to a data folder
// it creates, leaves its own folder alone and reads the new list from then on.
TEST_F(KeywordFileLocationTest, InstalledCopyMovesItsListToTheDataFolder)
{
    const QString old = DataFilePathIn(m_program);
    const QByteArray oldImage = KeywordFileImage({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(WriteAll(old, oldImage));
    ASSERT_TRUE(SetMode(m_program, 0555));
    // Makes sure that the data folder seen further down was created by the save.
    ASSERT_FALSE(QFileInfo::exists(m_data));

    const KeywordFileLocation first = LocateKeywordFile(m_program, m_data);
    QStringList entries = LoadKeywords(first.load);
    EXPECT_EQ(entries, (QStringList{"a", "b"}));
    entries.append(QString::fromUtf8("代练"));
    ASSERT_TRUE(SaveKeywords(first.save, entries));

    EXPECT_EQ(ReadAll(old), oldImage);
    EXPECT_EQ(ProgramFolderEntries(), QStringList{QStringLiteral("data.dat")});
    // Exactly one entry, hidden ones included: the save leaves no temporary file behind.
    EXPECT_EQ(QDir(m_data).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.dat")});

    // The same two folders now give another load path, because the data folder has a list of its
    // own. The old list is still there but no longer counts.
    const KeywordFileLocation next = LocateKeywordFile(m_program, m_data);
    EXPECT_EQ(next.load, DataFilePathIn(m_data));
    EXPECT_EQ(next.save, DataFilePathIn(m_data));
    EXPECT_EQ(LoadKeywords(next.load), entries);
}

// A folder beside the program that refuses the file after all (here: it is a regular file, which
// stops root too) sends the list to the fallback, and every later save with it. A refusal that is
// the file's own (read-only, a folder in its place) is respected: nothing goes elsewhere.
TEST_F(KeywordFileLocationTest, ASaveTheProgramFolderRefusesGoesToTheFallback)
{
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(WriteAll(blocker, "x"));
    const QString own = DataFilePathIn(m_data);
    const struct
    {
        const char *name;
        QString save;
        bool movesToFallback;
    } cases[] = {
        {"folder refuses", blocker + QStringLiteral("/data.dat"), true},
        {"read-only file", DataFilePathIn(m_program), false},
        {"folder in its place", m_dir.filePath(QStringLiteral("taken/data.dat")), false},
    };
    ASSERT_TRUE(WriteAll(DataFilePathIn(m_program), "0\r\n\r\n"));
    ASSERT_TRUE(SetMode(DataFilePathIn(m_program), 0444));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("taken/data.dat"))));
    const QStringList entries{QStringLiteral("刷单"), QStringLiteral("加微信")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the list an earlier row may have left, so its existence below speaks for this
        // row alone.
        QFile::remove(own);
        KeywordFileLocation location{c.save, c.save, own};
        // The location is passed by pointer because a save that ends up in the fallback rewrites
        // it: save becomes the fallback path and fallback becomes empty.
        const KeywordSaveOutcome outcome = SaveKeywords(&location, entries);
        // The member refused is filled only when the first place turned the list away and the
        // fallback was tried. When the file itself is the obstacle, saved is false and refused
        // stays empty.
        EXPECT_EQ(bool(outcome.saved), c.movesToFallback);
        EXPECT_EQ(outcome.refused.has_value(), c.movesToFallback);
        EXPECT_EQ(QFileInfo::exists(own), c.movesToFallback);
        if (!c.movesToFallback) {
            EXPECT_EQ(location.save, c.save);
            EXPECT_EQ(location.fallback, own) << "a later save may still need it";
            continue;
        }
        EXPECT_EQ(outcome.refused->error, KeywordSaveError::Folder);
        EXPECT_EQ(outcome.refused->path, c.save);
        EXPECT_EQ(outcome.saved.path, own);
        EXPECT_EQ(location.save, own);
        EXPECT_TRUE(location.fallback.isEmpty());
        EXPECT_EQ(LoadKeywords(own), entries);
        // The file standing where a folder was expected must not be replaced or changed by the
        // attempt.
        EXPECT_EQ(ReadAll(blocker), QByteArray("x"));

        // Later saves go straight there.
        const KeywordSaveOutcome later = SaveKeywords(&location, {QStringLiteral("刷单")});
        EXPECT_TRUE(later.saved);
        EXPECT_FALSE(later.refused.has_value());
        EXPECT_EQ(LoadKeywords(own), QStringList{QStringLiteral("刷单")});
    }
}

// When the fallback refuses the file too, nothing moves: the next save tries both again.
TEST_F(KeywordFileLocationTest, AFallbackThatFailsTooKeepsBothPlaces)
{
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(WriteAll(blocker, "x"));
    const QString save = blocker + QStringLiteral("/data.dat");
    // Both paths lie below a regular file, so neither folder can be created and both attempts
    // fail.
    const QString fallback = blocker + QStringLiteral("/sorvane/data.dat");
    KeywordFileLocation location{save, save, fallback};
    const KeywordSaveOutcome outcome = SaveKeywords(&location, {QStringLiteral("a")});
    EXPECT_FALSE(outcome.saved);
    ASSERT_TRUE(outcome.refused.has_value());
    // After a double failure, refused describes the first place and saved the last attempt, with
    // the reason the fallback gave.
    EXPECT_EQ(outcome.refused->path, save);
    EXPECT_EQ(outcome.saved.path, fallback);
    EXPECT_EQ(outcome.saved.reason, QStringLiteral("文件夹不存在"));
    EXPECT_EQ(location.save, save);
    EXPECT_EQ(location.fallback, fallback);
}

TEST(KeywordDataFolder, FollowsXdgDataHome)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The environment belongs to the whole process, so the old value is kept and put back for
    // later tests. A null array means the variable was not set, which is different from set but
    // empty.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    // An EXPECT rather than an ASSERT, so the variable is restored even when the comparison fails.
    EXPECT_EQ(KeywordDataFolder(), home.path() + QStringLiteral("/sorvane"));
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

} // namespace
