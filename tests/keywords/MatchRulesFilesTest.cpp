/*
 * Checks how the matching settings and the exception phrases are read from and written to real
 * files in temporary folders. The fixture tests lay down raw bytes with WriteAll, call a loader or
 * saver, then compare the returned values, or the bytes read back with ReadAll. The loaders give
 * usable values together with a notice, so the tables check both. Table cases share one path, each
 * overwriting the file of the case before. The location test does without the fixture because it
 * needs two folders, to tell the program's from the user's.
 */
#include "keywords/MatchRulesFiles.h"
#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace sorvane;

using sorvane::testing::ReadAll;
using sorvane::testing::WriteAll;

class MatchRulesFiles : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs with paths into a
    // folder that was not created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // gtest builds a new fixture object for each test and QTemporaryDir deletes its folder when
    // destroyed, so files left by one test are not seen by the next.
    QTemporaryDir m_dir;
};

TEST_F(MatchRulesFiles, SettingsRoundTrip)
{
    const QString path = Path("sorvane.conf");
    // Three actions times two flags give six rounds on one file, so from the second round on a
    // save has to replace values already there.
    for (DisguisedAction action :
         {DisguisedAction::Ignore, DisguisedAction::Record, DisguisedAction::Delete}) {
        for (bool watchOnly : {false, true}) {
            SCOPED_TRACE(DisguisedActionName(action).toStdString() + (watchOnly ? " watch-only" : ""));
            QString why;
            // The sound-alike setting on its own: another value than the disguised one.
            const auto sound = DisguisedAction((int(action) + 1) % 3);
            // The expression for sound needs the three enumerators to be 0, 1 and 2: from 2 it
            // gives (2 + 1) % 3 = 0. It therefore differs from action in each round, and a loader
            // or saver that mixed up the two keys would be caught.
            const MatchSettings settings{action, watchOnly, sound};
            ASSERT_TRUE(SaveMatchSettings(path, settings, &why)) << why.toStdString();
            const LoadedMatchSettings loaded = LoadMatchSettings(path);
            EXPECT_EQ(loaded.settings, settings);
            EXPECT_TRUE(loaded.notice.isEmpty()) << loaded.notice.toStdString();
            // The file's own words, readable and editable by hand.
            const QByteArray text = ReadAll(path);
            // The comparison above would pass even if saver and loader agreed on a wrong key name,
            // so the literal spelling in the file is checked as well.
            EXPECT_TRUE(text.contains("[matching]"));
            EXPECT_TRUE(text.contains("disguised=" + DisguisedActionName(action).toUtf8()));
            EXPECT_TRUE(text.contains(watchOnly ? "watchOnly=true" : "watchOnly=false"));
            EXPECT_TRUE(text.contains("soundAlike=" + DisguisedActionName(sound).toUtf8()));
        }
    }
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("sorvane.conf")});
}

struct SettingsFileCase
{
    const char *what;
    QByteArray content;
    // Filled in the order disguised, watchOnly, soundAlike; a row that gives fewer values leaves
    // the rest at the defaults of MatchSettings.
    MatchSettings settings;
    bool notice;
};

TEST_F(MatchRulesFiles, SettingsFileAsFound)
{
    using D = DisguisedAction;
    // What is not understood falls to the cautious side: an action becomes Record, a watchOnly
    // value becomes true, each with a notice, while the other keys still count. A file damaged as
    // a whole, by binary bytes or a broken group line, gives Record and watching even if one of
    // its lines reads well. The binary rows pass their length because they hold a zero byte, at
    // which a plain string would end: 11 bytes for the group line, 17 for the disguised line and 3
    // stray ones make 31.
    const SettingsFileCase cases[] = {
        {"written by hand, other case, blanks",
         "[matching]\r\ndisguised = Delete \r\nwatchOnly=TRUE\r\n",
         {D::Delete, true},
         false},
        {"only one key", "[matching]\nwatchOnly=true\n", {D::Record, true}, false},
        {"empty file", "", {}, false},
        {"other groups only", "[window]\nx=1\n", {}, false},
        {"word not understood means record",
         "[matching]\ndisguised=maybe\nwatchOnly=false\n",
         {D::Record, false},
         true},
        {"yes", "[matching]\ndisguised=ignore\nwatchOnly=yes\n", {D::Ignore, true}, false},
        {"YES", "[matching]\nwatchOnly=YES\n", {D::Record, true}, false},
        {"1", "[matching]\nwatchOnly=1\n", {D::Record, true}, false},
        {"On", "[matching]\nwatchOnly= On \n", {D::Record, true}, false},
        {"no", "[matching]\ndisguised=delete\nwatchOnly=no\n", {D::Delete, false}, false},
        {"0", "[matching]\ndisguised=delete\nwatchOnly=0\n", {D::Delete, false}, false},
        {"OFF", "[matching]\ndisguised=delete\nwatchOnly=OFF\n", {D::Delete, false}, false},
        {"FALSE", "[matching]\ndisguised=delete\nwatchOnly=FALSE\n", {D::Delete, false}, false},
        {"watch-only not understood: watching",
         "[matching]\ndisguised=delete\nwatchOnly=是\n",
         {D::Delete, true},
         true},
        {"watch-only empty: watching", "[matching]\ndisguised=delete\nwatchOnly=\n", {D::Delete, true}, true},
        {"watch-only 2: watching", "[matching]\ndisguised=delete\nwatchOnly=2\n", {D::Delete, true}, true},
        {"two words", "[matching]\ndisguised=delete, ignore\n", {D::Record, false}, true},
        {"binary: watching", QByteArray("\x00\xff\xfe[\x01\x02=\n\x80\x81", 10), {D::Record, true}, true},
        {"binary with a good line: watching",
         QByteArray("[matching]\ndisguised=delete\n\x00\x01\xff", 31),
         {D::Record, true},
         true},
        {"broken group line: watching", "[matching\ndisguised=delete\n", {D::Record, true}, true},
        {"line without a value", "[matching]\ndisguised\nwatchOnly=true\n", {D::Record, true}, false},
        {"sound-alike spellings", "[matching]\nsoundAlike = DELETE \n", {D::Record, false, D::Delete}, false},
        {"sound-alike ignore", "[matching]\nsoundAlike=Ignore\n", {D::Record, false, D::Ignore}, false},
        {"sound-alike record",
         "[matching]\ndisguised=delete\nsoundAlike=record\n",
         {D::Delete, false, D::Record},
         false},
        {"sound-alike not understood means record",
         "[matching]\ndisguised=delete\nsoundAlike=删除\n",
         {D::Delete, false, D::Record},
         true},
        {"sound-alike empty means record", "[matching]\nsoundAlike=\n", {D::Record, false, D::Record}, true},
        {"sound-alike key in another group", "[window]\nsoundAlike=delete\n", {}, false},
    };
    const QString path = Path("sorvane.conf");
    for (const SettingsFileCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteAll(path, c.content));
        const LoadedMatchSettings loaded = LoadMatchSettings(path);
        EXPECT_EQ(loaded.settings, c.settings);
        // Comparing the two flags catches a missing notice as well as one raised without cause.
        EXPECT_EQ(!loaded.notice.isEmpty(), c.notice) << loaded.notice.toStdString();
    }
}

TEST_F(MatchRulesFiles, SettingsThatCannotBeRead)
{
    // A missing file is the normal state before the first save, so it gives the defaults without a
    // notice, unlike the unreadable one below.
    EXPECT_EQ(LoadMatchSettings(Path("missing.conf")).settings, MatchSettings{});
    EXPECT_TRUE(LoadMatchSettings(Path("missing.conf")).notice.isEmpty());

    // A file there that cannot be read (a folder by its name stops root too): only watching.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.conf")));
    const LoadedMatchSettings folder = LoadMatchSettings(Path("folder.conf"));
    // In the table above a file without a watchOnly key gives false; here the user's choice cannot
    // be known, so watching has to be on.
    EXPECT_EQ(folder.settings, (MatchSettings{DisguisedAction::Record, true}));
    EXPECT_TRUE(folder.damaged);
    EXPECT_FALSE(folder.notice.isEmpty());
}

// A damaged file is moved aside, never over an earlier one.
TEST_F(MatchRulesFiles, DamagedSettingsAreSetAside)
{
    const QString path = Path("sorvane.conf");
    ASSERT_TRUE(WriteAll(path, "[matching\nfirst\n"));
    // The return value is the new path. With no earlier copy there, the plain suffix is used.
    EXPECT_EQ(SetAsideSettingsFile(path), path + QStringLiteral(".bad"));
    ASSERT_TRUE(WriteAll(path, "[matching\nsecond\n"));
    // The first copy now holds the plain name, so the numbering goes on with 2; there is no
    // .bad.1.
    EXPECT_EQ(SetAsideSettingsFile(path), path + QStringLiteral(".bad.2"));
    EXPECT_EQ(ReadAll(path + QStringLiteral(".bad")), QByteArray("[matching\nfirst\n"));
    EXPECT_EQ(ReadAll(path + QStringLiteral(".bad.2")), QByteArray("[matching\nsecond\n"));
    // The file is moved, not copied, which leaves the name free for a new settings file.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(MatchRulesFiles, SettingsKeepKeysTheyDoNotKnow)
{
    const QString path = Path("sorvane.conf");
    // One unknown key stands in the saver's own group and one in a foreign group, so a save that
    // wrote the file afresh, or only its own group afresh, would lose at least one of them.
    ASSERT_TRUE(WriteAll(path, "[matching]\ndisguised=ignore\nfuture=42\n[window]\nwidth=640\n"));
    ASSERT_TRUE(SaveMatchSettings(path, MatchSettings{DisguisedAction::Delete, true}));
    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.contains("future=42"));
    EXPECT_TRUE(text.contains("width=640"));
    EXPECT_EQ(LoadMatchSettings(path).settings, (MatchSettings{DisguisedAction::Delete, true}));
}

// Root writes anywhere, so the folders that stop every user are a path under a regular file and a
// file marked read-only; either way the old content stays and the caller learns why.
TEST_F(MatchRulesFiles, SavesThatCannotBeMade)
{
    ASSERT_TRUE(WriteAll(Path("file"), "x"));
    const QString underFile = Path("file") + QStringLiteral("/sorvane.conf");
    QString why;
    EXPECT_FALSE(SaveMatchSettings(underFile, MatchSettings{}, &why));
    EXPECT_FALSE(why.isEmpty());
    // Without this the next check on why would pass on the message left by the first failure.
    why.clear();
    EXPECT_FALSE(
        SaveExceptions(Path("file") + QStringLiteral("/exceptions.txt"), {QStringLiteral("a")}, &why));
    EXPECT_FALSE(why.isEmpty());

    const QString readOnly = Path("sorvane.conf");
    ASSERT_TRUE(WriteAll(readOnly, "[matching]\ndisguised=ignore\n"));
    // The folder itself stays writable, so on Unix a save that replaces the file by renaming could
    // still succeed, and root is not stopped by mode bits at all. The saver has to look at the
    // file's own permissions to refuse.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    why.clear();
    EXPECT_FALSE(SaveMatchSettings(readOnly, MatchSettings{DisguisedAction::Delete, true}, &why));
    EXPECT_TRUE(why.contains(QDir::toNativeSeparators(readOnly))) << why.toStdString();
    EXPECT_EQ(ReadAll(readOnly), QByteArray("[matching]\ndisguised=ignore\n"));

    // Neither folder exists yet, so the saver has to create both levels before it can write.
    EXPECT_TRUE(SaveExceptions(Path("new/folder/exceptions.txt"), {QStringLiteral("会员续费")}));
}

TEST_F(MatchRulesFiles, ExceptionsRoundTrip)
{
    const QString path = Path("exceptions.txt");
    // The blank inside the last phrase has to survive, although blanks around a phrase are dropped
    // on reading, as the table further down shows.
    const QStringList phrases = {QStringLiteral("会员续费"), QStringLiteral("QQ音乐"), QStringLiteral("a b")};
    ASSERT_TRUE(SaveExceptions(path, phrases));
    // The format is fixed to the byte: UTF-8 without a byte order mark, and one LF after each
    // phrase, the last included.
    EXPECT_EQ(ReadAll(path), QStringLiteral("会员续费\nQQ音乐\na b\n").toUtf8());
    const LoadedExceptions loaded = LoadExceptions(path);
    EXPECT_EQ(loaded.phrases, phrases);
    EXPECT_TRUE(loaded.notice.isEmpty());

    // Saving an empty list is a valid request that clears the phrases, not an error.
    ASSERT_TRUE(SaveExceptions(path, {}));
    EXPECT_TRUE(LoadExceptions(path).phrases.isEmpty());
    EXPECT_TRUE(LoadExceptions(Path("missing.txt")).phrases.isEmpty());
    EXPECT_TRUE(LoadExceptions(Path("missing.txt")).notice.isEmpty());
}

struct ExceptionsFileCase
{
    const char *what;
    QByteArray content;
    QStringList phrases;
    bool notice;
};

TEST_F(MatchRulesFiles, ExceptionsFileAsFound)
{
    // The first row starts with the three-byte UTF-8 mark, which must not become part of the first
    // phrase, and ends without a line break. In the broken row the line made of two bad bytes
    // vanishes, while the line with one bad byte in its middle closes up around it, so two phrases
    // and a notice remain.
    const ExceptionsFileCase cases[] = {
        {"CRLF, blank lines, blanks around",
         "\xEF\xBB\xBF 会员续费 \r\n\r\n  \r\nQQ音乐",
         {"会员续费", "QQ音乐"},
         false},
        {"repeats", "会员\n会员\n", {"会员"}, false},
        {"broken UTF-8 keeps the rest", "会员续费\n\xff\xfe\n官方\x80公告\n", {"会员续费", "官方公告"}, true},
        {"one long line", QByteArray(100000, 'a'), {QString(100000, QLatin1Char('a'))}, false},
    };
    const QString path = Path("exceptions.txt");
    for (const ExceptionsFileCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteAll(path, c.content));
        const LoadedExceptions loaded = LoadExceptions(path);
        EXPECT_EQ(loaded.phrases, c.phrases);
        EXPECT_EQ(!loaded.notice.isEmpty(), c.notice) << loaded.notice.toStdString();
    }
}

struct ExceptionsEncodingCase
{
    const char *what;
    QByteArray content;
    QStringList phrases;
    TextEncoding encoding;
    // The caller has to hand this and the encoding back to SaveExceptions, which is how a save
    // learns what the load met.
    bool readWithErrors;
};

// UTF-8 first, then data.dat's GB18030; a save keeps the encoding read, and a file neither can
// decode is not written over.
TEST_F(MatchRulesFiles, ExceptionsKeepTheirEncoding)
{
    // The second and third rows start with 0xBB and 0x81, which cannot begin a UTF-8 character, so
    // the reading falls through to GB18030. The byte 0xFF in the last row is valid in neither;
    // that file is reported as UTF-8 with errors.
    const ExceptionsEncodingCase cases[] = {
        {"UTF-8", "会员续费\n", {"会员续费"}, TextEncoding::Utf8, false},
        {"GBK as beside data.dat",
         "\xBB\xE1\xD4\xB1\xD0\xF8\xB7\xD1\r\n\xB9\xD9\xB7\xBD\n",
         {"会员续费", "官方"},
         TextEncoding::Gb18030,
         false},
        {"GB18030 four-byte",
         "\x81\x30\x81\x30\xB9\xD9\n",
         {QString(QChar(0x80)) + "官"},
         TextEncoding::Gb18030,
         false},
        {"neither", "\xff\xfe\n会员续费\n", {"会员续费"}, TextEncoding::Utf8, true},
    };
    const QString path = Path("exceptions.txt");
    for (const ExceptionsEncodingCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteAll(path, c.content));
        const LoadedExceptions loaded = LoadExceptions(path);
        EXPECT_EQ(loaded.phrases, c.phrases);
        EXPECT_EQ(loaded.encoding, c.encoding);
        EXPECT_EQ(loaded.readWithErrors, c.readWithErrors);
        EXPECT_EQ(!loaded.notice.isEmpty(), c.readWithErrors);

        // The added phrase is Chinese, so its bytes differ between the two encodings and a save in
        // the wrong one would show when the file is read again.
        const QStringList edited = loaded.phrases + QStringList{QStringLiteral("新增")};
        const FileWriteResult saved = SaveExceptions(path, edited, loaded.encoding, loaded.readWithErrors);
        if (c.readWithErrors) {
            EXPECT_EQ(saved.error, FileWriteError::ReadWithErrors);
            // The phrases that could be read are only part of the file, so a refused save must
            // leave its bytes untouched.
            EXPECT_EQ(ReadAll(path), c.content);
            continue;
        }
        ASSERT_TRUE(saved) << saved.reason.toStdString();
        const LoadedExceptions again = LoadExceptions(path);
        EXPECT_EQ(again.phrases, edited);
        EXPECT_EQ(again.encoding, c.encoding);
    }
}

TEST(MatchRulesLocation, FollowsDataDat)
{
    QTemporaryDir program;
    QTemporaryDir data;
    ASSERT_TRUE(program.isValid() && data.isValid());
    // The first path is the one beside the program, the second decides where saves go; here they
    // are the same, while in moved they lie in different folders.
    const KeywordFileLocation sameFolder{program.filePath(QStringLiteral("data.dat")),
                                         program.filePath(QStringLiteral("data.dat")), QString()};
    const KeywordFileLocation moved{program.filePath(QStringLiteral("data.dat")),
                                    data.filePath(QStringLiteral("data.dat")), QString()};

    MatchRulesLocation located = LocateMatchRules(sameFolder);
    EXPECT_EQ(located.save.settings, program.filePath(QStringLiteral("sorvane.conf")));
    EXPECT_EQ(located.save.exceptions, program.filePath(QStringLiteral("exceptions.txt")));
    EXPECT_EQ(located.load.settings, located.save.settings);

    // Nothing anywhere: read from where saves go (and find nothing).
    located = LocateMatchRules(moved);
    EXPECT_EQ(located.load.settings, data.filePath(QStringLiteral("sorvane.conf")));
    // Old files beside the program are read until the user's folder has its own.
    ASSERT_TRUE(WriteAll(program.filePath(QStringLiteral("sorvane.conf")), "[matching]\n"));
    ASSERT_TRUE(WriteAll(program.filePath(QStringLiteral("exceptions.txt")), "a\n"));
    ASSERT_TRUE(WriteAll(data.filePath(QStringLiteral("exceptions.txt")), "b\n"));
    located = LocateMatchRules(moved);
    EXPECT_EQ(located.load.settings, program.filePath(QStringLiteral("sorvane.conf")));
    // Each file is looked up on its own: sorvane.conf exists only beside the program and is read
    // there, while exceptions.txt exists in both folders and the user's copy wins. Saves go to the
    // user's folder in both cases.
    EXPECT_EQ(located.load.exceptions, data.filePath(QStringLiteral("exceptions.txt")));
    EXPECT_EQ(located.save.settings, data.filePath(QStringLiteral("sorvane.conf")));

    // The test does not create this folder, so the paths must come from the given name alone.
    EXPECT_EQ(MatchRulesPathsBeside(QStringLiteral("/opt/论坛/data.dat")).settings,
              QStringLiteral("/opt/论坛/sorvane.conf"));
}

} // namespace
