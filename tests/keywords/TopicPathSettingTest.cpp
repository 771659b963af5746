// [forum] topicPath in sorvane.conf: read as written, kept by the rules window's saves, and nothing
// when it is not there to be read.
#include "Files.h"
#include "keywords/MatchRulesFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace sorvane;
using sorvane::testing::WriteAll;

TEST(TopicPathSetting, ReadAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sorvane.conf"));
    const struct
    {
        const char *file;
        // Three outcomes are told apart: a text, an empty text when the key stands there without a
        // value, and nullopt when the key is absent or the file cannot be read.
        std::optional<QString> pattern;
    } cases[] = {
        {"[forum]\ntopicPath=/p/#\n", QStringLiteral("/p/#")},
        {"[matching]\nwatchOnly=false\n[forum]\ntopicPath = /thread-#-1-1.html \n",
         QStringLiteral("/thread-#-1-1.html")},
        {"[forum]\ntopicPath=\"/viewthread.php?tid=#&extra=page\"\n",
         QStringLiteral("/viewthread.php?tid=#&extra=page")},
        {"[forum]\ntopicPath=\n", QString()},
        {"[matching]\ndisguised=record\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteAll(path, c.file));
        // The patterns hold #, ? and &, and one is quoted; they must arrive whole, with the quotes
        // and the outer blanks gone.
        EXPECT_EQ(LoadTopicPathSetting(path), c.pattern) << c.file;
    }
    EXPECT_EQ(LoadTopicPathSetting(dir.filePath(QStringLiteral("missing.conf"))), std::nullopt);
    ASSERT_TRUE(WriteAll(dir.filePath(QStringLiteral("file")), "x"));
    EXPECT_EQ(LoadTopicPathSetting(dir.filePath(QStringLiteral("file/sorvane.conf"))), std::nullopt);
}

TEST(TopicPathSetting, KeptWhenTheRulesWindowSaves)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sorvane.conf"));
    ASSERT_TRUE(WriteAll(path, "[forum]\ntopicPath=/t/#.html\n"));
    // MatchSettings has no field for the topic path, so the value survives only if the save leaves
    // the foreign group in place.
    ASSERT_TRUE(SaveMatchSettings(path, MatchSettings{DisguisedAction::Delete, true}));
    EXPECT_EQ(LoadTopicPathSetting(path), QStringLiteral("/t/#.html"));
}

} // namespace
