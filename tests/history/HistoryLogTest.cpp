/*
 * Checks the history log from three sides: the text of a single line, the file that HistoryLog
 * appends to and rotates, and the refusal of a path that is no regular file. To check a written
 * file, a test appends entries made by Topic in a temporary folder, takes the raw bytes through
 * ReadAll and Lines, and judges each line with ParseHistoryLine, so that writer and parser are
 * held against each other. The number given to Topic ties a line found in a file to the append
 * that made it. Two tests need a second process: one to kill a writer at work, the other to put a
 * deadline on calls that might block.
 */
#include "history/HistoryLog.h"
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "history/HistoryReader.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <chrono>
#include <csignal>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sorvane;

namespace {

// A file that cannot be opened gives the same empty array as an empty file. Lines turns that into
// an empty list, so a missing file shows up in the callers' line counts, which all expect at least
// one line.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's lines without their '\n'; the text after the last '\n' (if any) goes to *tail.
QList<QByteArray> Lines(const QByteArray &bytes, QByteArray *tail = nullptr)
{
    QList<QByteArray> lines = bytes.split('\n');
    // split() returns at least one part even for empty input, so there is always a last one to
    // take. "a\nb\n" splits into "a", "b" and "", and the tail is empty; "a\nb" leaves "b" as the
    // tail, a line that was never ended.
    const QByteArray last = lines.takeLast();
    if (tail)
        *tail = last;
    return lines;
}

// Depends on its arguments alone, so a test can call it again to get the entry it expects instead
// of keeping the first one. Both the address and the text hold n, so formatted lines have equal
// sizes only while the event and the number of digits in n stay the same; the rotation tests count
// on that.
HistoryEntry Topic(const char *event, int n)
{
    HistoryEntry entry;
    // A fixed offset instead of local time keeps the formatted line the same on every machine. n
    // moves the time on by whole seconds: 1 gives 17:30:06.123+08:00.
    entry.time = QDateTime(QDate(2026, 12, 16), QTime(17, 30, 5, 123), QTimeZone(8 * 3600)).addSecs(n);
    entry.event = QString::fromLatin1(event);
    entry.forum = QStringLiteral("练习吧");
    entry.address = QStringLiteral("http://forum.example.com/p/%1").arg(n);
    entry.text = QStringLiteral("免费领取vip会员 %1").arg(n);
    entry.keyword = QStringLiteral("VIP会员");
    // The parser rejects an undeletable line without a reason, so such an entry needs one to be
    // read back.
    if (entry.event == QLatin1String(HistoryEvent::Undeletable))
        entry.reason = QString::fromLatin1(HistoryReason::StillListed);
    return entry;
}

using sorvane::child::Blocked;
using sorvane::child::RunInChild;

// A set forgets the order, so the tests fix which keys a line carries and not how they are
// arranged. A line that is no JSON object gives the empty set.
QSet<QString> Keys(const QByteArray &line)
{
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    const QStringList keys = object.keys();
    return {keys.begin(), keys.end()};
}

} // namespace

// Each case is formatted once and then checked two ways: its keys must be exactly the listed ones,
// so a field left unset may not add a key of its own, and the parsed line must equal the entry it
// came from.
TEST(HistoryLine, EachEventCarriesItsKeysAndReadsBack)
{
    HistoryEntry awkward = Topic(HistoryEvent::Gone, 1);
    // Holds the characters JSON has to escape, and one outside the basic plane, which QString
    // stores as two units. The space after \x01 ends the hex escape; without it the "c" of "ctrl"
    // would be read as a further digit.
    awkward.text = QStringLiteral("say \"hi\" \\ back\nslash\ttab\x01 ctrl 会员 😀");
    HistoryEntry undeletable = Topic(HistoryEvent::Undeletable, 2);
    undeletable.reason = QString::fromLatin1(HistoryReason::NoDeleteLink);
    HistoryEntry bareWarning;
    bareWarning.time = QDateTime::currentDateTime();
    bareWarning.event = QString::fromLatin1(HistoryEvent::Warning);
    bareWarning.forum = QStringLiteral("练习吧");
    bareWarning.message = QStringLiteral("连续 3 个主题没有删除链接");
    HistoryEntry topicWarning = Topic(HistoryEvent::Warning, 3);
    topicWarning.message = QStringLiteral("主题页打不开");
    HistoryEntry notSaved;
    notSaved.time = QDateTime::currentDateTime();
    notSaved.event = QString::fromLatin1(HistoryEvent::KeywordsNotSaved);
    notSaved.message = QStringLiteral("data.dat: Permission denied");
    // The other warnings leave count at its default and must show no count key; this one differs
    // from bareWarning in nothing else.
    HistoryEntry repeated = bareWarning; // the count line of a warning that came 120 times
    repeated.count = 120;
    // The review queue's decisions and what it shows: a topic sent by hand, one dismissed, the
    // comparison that caught a recorded one.
    const auto withRule = [](const char *event, int n, const char *rule) {
        HistoryEntry entry = Topic(event, n);
        entry.rule = QString::fromLatin1(rule);
        return entry;
    };

    const QSet<QString> topicKeys{"time", "event", "forum", "address", "text", "keyword"};
    const struct
    {
        HistoryEntry entry;
        QSet<QString> keys;
    } cases[] = {
        {Topic(HistoryEvent::Sent, 0), topicKeys},
        {Topic(HistoryEvent::Clicked, 0), topicKeys},
        {awkward, topicKeys},
        {undeletable, topicKeys + QSet<QString>{"reason"}},
        {bareWarning, {"time", "event", "forum", "message"}},
        {topicWarning, topicKeys + QSet<QString>{"message"}},
        {notSaved, {"time", "event", "forum", "message"}},
        {repeated, {"time", "event", "forum", "message", "count"}},
        {withRule(HistoryEvent::Sent, 4, HistoryRule::Manual), topicKeys + QSet<QString>{"rule"}},
        {Topic(HistoryEvent::Dismissed, 5), topicKeys},
        {Topic(HistoryEvent::Restored, 8), topicKeys},
        {withRule(HistoryEvent::Suspect, 6, HistoryRule::Disguised), topicKeys + QSet<QString>{"rule"}},
        {withRule(HistoryEvent::Matched, 7, HistoryRule::Exact), topicKeys + QSet<QString>{"rule"}},
    };
    // Anchored at both ends with fixed digit counts, so a missing millisecond digit or a "Z" in
    // place of the offset fails.
    const QRegularExpression isoTime(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d\d\d[+-]\d\d:\d\d$)"));
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.entry.event + QLatin1Char(' ') + c.entry.text));
        const QByteArray line = FormatHistoryLine(c.entry);
        ASSERT_TRUE(line.endsWith('\n'));
        // The newline at the end must be the only one, because readers split the file at '\n': an
        // unescaped break in the title would turn one entry into two damaged lines.
        EXPECT_EQ(line.count('\n'), 1) << "a title's line break must be escaped";
        EXPECT_EQ(Keys(line), c.keys);
        const QString time = QJsonDocument::fromJson(line).object().value(QStringLiteral("time")).toString();
        EXPECT_TRUE(isoTime.match(time).hasMatch()) << qPrintable(time);
        // UTF-8 as is, not \u escapes, so grep and jq users see the words.
        if (!c.entry.text.isEmpty()) {
            // Topic's text and the awkward one both contain this word; a new case with a text of
            // its own needs it too.
            EXPECT_TRUE(line.contains(QStringLiteral("会员").toUtf8()));
        }
        const std::optional<HistoryEntry> back = ParseHistoryLine(line);
        // Stops the test here, since the next line dereferences the optional, which is undefined
        // when it is empty.
        ASSERT_TRUE(back.has_value()) << line.constData();
        EXPECT_EQ(*back, c.entry);
    }
}

// Lines written before recorded topics carried their rule: a suspect was only ever caught by the
// disguised comparison; of a matched or sent one nothing is known.
TEST(HistoryLine, LinesWithoutARuleReadAsBeforeItWasKept)
{
    const struct
    {
        const char *event;
        const char *rule;
    } cases[] = {
        {HistoryEvent::Suspect, HistoryRule::Disguised},
        {HistoryEvent::Matched, ""},
        {HistoryEvent::Sent, ""},
        {HistoryEvent::Dismissed, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event);
        // Written out by hand because the absent rule key is the point. It has no '\n' at the end
        // either, which the parser must accept, since Lines strips it.
        const QByteArray line =
            QByteArray(R"({"address":"http://forum.example.com/p/1","event":")") + c.event
            + R"(","forum":"练习吧","keyword":"vip会员","text":"ＶＩＰ会员","time":"2026-12-16T17:30:05.123+08:00"})";
        const std::optional<HistoryEntry> entry = ParseHistoryLine(line);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->rule, QLatin1String(c.rule));
        // The keyword must come back exactly as written, although the text spells it with
        // full-width letters.
        EXPECT_EQ(entry->keyword, QStringLiteral("vip会员"));
    }
}

TEST(HistoryLine, TimeHasMillisecondsAndANumericOffset)
{
    const QDate date(2026, 12, 16);
    const QTime time(17, 30, 5, 123);
    EXPECT_EQ(FormatHistoryTime(QDateTime(date, time, QTimeZone(8 * 3600))),
              QStringLiteral("2026-12-16T17:30:05.123+08:00"));
    // The offset is -12600 seconds. The sign belongs to hours and minutes together: rounding the
    // hours down on their own would give -4 with 30 minutes left over, and so the wrong text
    // "-04:30".
    EXPECT_EQ(FormatHistoryTime(QDateTime(date, time, QTimeZone(-(3 * 3600 + 1800)))),
              QStringLiteral("2026-12-16T17:30:05.123-03:30"));
    EXPECT_EQ(FormatHistoryTime(QDateTime(date, time, QTimeZone::utc())),
              QStringLiteral("2026-12-16T17:30:05.123+00:00"));
    // Local time says where it was: the offset of the local zone, never "Z".
    const QDateTime local(date, QTime(17, 30, 5, 7), Qt::LocalTime);
    const QString text = FormatHistoryTime(local);
    // Seven milliseconds must be padded to three digits; ".7" would read as 700.
    EXPECT_TRUE(text.startsWith(QStringLiteral("2026-12-16T17:30:05.007"))) << qPrintable(text);
    // One side holds local time and the other a plain offset; they compare equal because QDateTime
    // compares the instants.
    EXPECT_EQ(QDateTime::fromString(text, Qt::ISODateWithMs), local);

    // The quick reader agrees with Qt's on our form, and hands every other form to Qt.
    const char *const times[] = {
        "2026-12-16T17:30:05.123+08:00", "2026-12-16T17:30:05.123-03:30", "2026-12-31T23:59:59.999+14:00",
        "2024-02-29T00:00:00.000+00:00", "2026-02-29T10:00:00.000+08:00", "2026-13-01T10:00:00.000+08:00",
        "2026-12-16T24:00:00.000+08:00", "2026-12-16T17:30:05.123+24:00", "2026-12-16T17:30:05.123Z",
        "2026-12-16T17:30:05+08:00",     "2026-12-16 17:30:05.123+08:00", "2026-12-16T17:30:05.123+0８:00",
    };
    // The table does not say which times are valid: Qt's answer decides, and the quick reader has
    // to match it, for impossible dates and offsets as well as for other spellings.
    for (const char *time : times) {
        // Must be UTF-8, as the last time contains a full-width digit, which a check for Unicode
        // digits would let through.
        const QString text = QString::fromUtf8(time);
        const QDateTime quick = ParseHistoryTime(text);
        const QDateTime qt = QDateTime::fromString(text, Qt::ISODateWithMs);
        EXPECT_EQ(quick.isValid(), qt.isValid()) << time;
        if (qt.isValid()) {
            EXPECT_EQ(quick, qt) << time;
            // Equal instants are not enough: 17:30+08:00 equals 09:30+00:00, so a reader that
            // dropped the offset would pass the comparison above.
            EXPECT_EQ(quick.offsetFromUtc(), qt.offsetFromUtc()) << time;
        }
    }
}

TEST(HistoryLine, DamagedLinesAreRejectedWholeOnesAccepted)
{
    // Ends in "}\n". The longest cut form tried below has size - 2 bytes and so has just lost its
    // brace; one byte more would be a whole line without its newline, which is accepted.
    const QByteArray good = FormatHistoryLine(Topic(HistoryEvent::Undeletable, 1));
    const QByteArray goodWarning =
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"warning","message":"m"})";
    // After the inputs that are no JSON object come objects that break a rule: a required key
    // missing (a topic event without its keyword, undeletable without a reason, a warning without
    // a message), a value of the wrong type, a second object after the first, or a count that is
    // not a whole number above zero.
    const char *const damaged[] = {
        "",
        "\n",
        "not json",
        "[1,2]",
        "{}",
        R"({"time":"2026-12-16T17:30:05.123+08:00"})",
        R"({"time":"yesterday","event":"warning","message":"m"})",
        R"({"time":17,"event":"warning","message":"m"})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"gone","forum":"f","address":"a","text":"t"})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"gone","forum":"f","address":"a","text":5,"keyword":"k"})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"undeletable","forum":"f","address":"a","text":"t","keyword":"k"})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"suspect","forum":"f","address":"a","text":"t","keyword":"k","rule":1})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"dismissed","forum":"f","address":"a","text":"t"})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"warning"})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"warning","message":"m","text":null})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"warning","message":"m"}{"x":1})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"warning","message":"m","count":0})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"warning","message":"m","count":2.5})",
        R"({"time":"2026-12-16T17:30:05.123+08:00","event":"warning","message":"m","count":"3"})",
    };
    for (const char *line : damaged)
        EXPECT_FALSE(ParseHistoryLine(QByteArrayView(line)).has_value()) << line;
    // Every cut-short form of a good line is damaged, never a shorter good line.
    for (qsizetype n = 0; n + 1 < good.size(); ++n)
        EXPECT_FALSE(ParseHistoryLine(QByteArrayView(good).first(n)).has_value()) << n;

    EXPECT_TRUE(ParseHistoryLine(good).has_value());
    // A line ended the Windows way is still whole.
    EXPECT_TRUE(ParseHistoryLine(good.chopped(1) + "\r\n").has_value());
    EXPECT_TRUE(ParseHistoryLine(goodWarning).has_value());
    // Chopping two bytes takes off "}\n" so that another key can be added. An unknown key must not
    // make the line damaged, or this program could not read lines that carry keys added later.
    EXPECT_TRUE(ParseHistoryLine(good.chopped(2) + R"(,"later":"key"})").has_value());
    // goodWarning has no newline, so chopping one byte removes just the brace.
    EXPECT_EQ(ParseHistoryLine(goodWarning.chopped(1) + R"(,"count":3})")->count, 3);
}

TEST(HistoryFile, PathIsInTheDataFolderBesideTheLogin)
{
    QTemporaryDir dir;
    // The environment belongs to the whole process, so the old value is put back for the tests
    // that run after this one.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    EXPECT_EQ(HistoryFilePath(), dir.path() + QStringLiteral("/sorvane/history.jsonl"));
    qputenv("XDG_DATA_HOME", saved);
}

TEST(HistoryFile, TwoWritersAppendInOrderIntoAFolderMadeOnDemand)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/new/sorvane/history.jsonl");
    // Both writers stay alive on one path and take turns, first writing the even numbers and
    // second the odd ones. Each must add at the file's present end: one that kept its own position
    // would overwrite the other's lines.
    HistoryLog first(path);
    HistoryLog second(path);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE((i % 2 ? second : first).Append(Topic(HistoryEvent::Sent, i)))
            << qPrintable(first.LastError());
    // A later run: a new writer on the same file.
    ASSERT_TRUE(HistoryLog(path).Append(Topic(HistoryEvent::Gone, 6)));

    const QList<QByteArray> lines = Lines(ReadAll(path));
    ASSERT_EQ(lines.size(), 7);
    for (int i = 0; i < 7; ++i) {
        const std::optional<HistoryEntry> entry = ParseHistoryLine(lines[i]);
        ASSERT_TRUE(entry.has_value()) << i;
        // Compares addresses only, because they depend on the number alone while the last line has
        // a different event.
        EXPECT_EQ(entry->address, Topic(HistoryEvent::Sent, i).address);
    }
}

TEST(HistoryFile, RotatesAtTheThresholdMovingEachOlderFileUpOne)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/history.jsonl");
    const QString rotated = RotatedHistoryPath(path);
    // The lines written below are numbered 10 to 18, all with two digits, so each has exactly this
    // size and the threshold falls right at the end of a fourth line.
    const qint64 lineSize = FormatHistoryLine(Topic(HistoryEvent::Gone, 10)).size();
    HistoryLog log(path, 4 * lineSize); // four lines reach it

    int written = 0;
    // written runs on from call to call, so the numbers never repeat. An ASSERT in here leaves
    // only the lambda, not the test, and needs it to return void.
    const auto append = [&](int count) {
        for (int i = 0; i < count; ++i, ++written)
            ASSERT_TRUE(log.Append(Topic(HistoryEvent::Gone, 10 + written))) << qPrintable(log.LastError());
    };
    // The file now has exactly the threshold size and still stays in place: the size is acted on
    // by the next append, before its line goes in.
    append(4);
    EXPECT_FALSE(QFile::exists(rotated)) << "a file is rotated only once it has reached the size";
    append(1);
    ASSERT_TRUE(QFile::exists(rotated));
    EXPECT_EQ(Lines(ReadAll(rotated)).size(), 4);
    EXPECT_EQ(Lines(ReadAll(path)).size(), 1);

    append(4); // the fifth to ninth lines: the first rotated file moves up to .2
    const QList<QByteArray> oldest = Lines(ReadAll(RotatedHistoryPath(path, 2)));
    const QList<QByteArray> older = Lines(ReadAll(rotated));
    const QList<QByteArray> current = Lines(ReadAll(path));
    ASSERT_EQ(oldest.size(), 4);
    ASSERT_EQ(older.size(), 4);
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(ParseHistoryLine(oldest.first())->address, Topic(HistoryEvent::Gone, 10).address);
    EXPECT_EQ(ParseHistoryLine(older.first())->address, Topic(HistoryEvent::Gone, 14).address);
    EXPECT_EQ(ParseHistoryLine(current.first())->address, Topic(HistoryEvent::Gone, 18).address);
    // The current file and two rotated ones; nothing else may be left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(HistoryFile, AFolderThatCannotBeWrittenFailsQuietly)
{
    QTemporaryDir dir;
    // A plain file standing where a folder is needed makes creating the path fail with ENOTDIR
    // even for root, whom missing permissions would not stop.
    const QString blocker = dir.path() + QStringLiteral("/plain-file");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    HistoryLog log(blocker + QStringLiteral("/sorvane/history.jsonl"));
    // Tried twice, so that the second failure is seen to be reported in full like the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(log.Append(Topic(HistoryEvent::Gone, attempt)));
        // Reported as every other file of the moderator's: the kind, the file and the plain reason.
        const FileWriteResult &failure = log.LastFailure();
        EXPECT_EQ(failure.error, FileWriteError::Folder);
        EXPECT_EQ(failure.path, log.Path());
        EXPECT_EQ(failure.reason, FileErrorText(ENOTDIR));
        EXPECT_EQ(log.LastError(), FileFailureText(failure));
    }
    EXPECT_EQ(QFileInfo(blocker).size(), 0);

    // The same log works again once the folder can be written.
    QFile::remove(blocker);
    // A failure must not stick to the log object: the next append tries the folder again, and its
    // success clears the earlier error.
    EXPECT_TRUE(log.Append(Topic(HistoryEvent::Gone, 2))) << qPrintable(log.LastError());
    EXPECT_TRUE(log.LastError().isEmpty());
    EXPECT_TRUE(log.LastFailure().Saved());
}

TEST(HistoryFile, ALineCutShortEarlierDoesNotSwallowTheNextOne)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/history.jsonl");
    const QByteArray whole = FormatHistoryLine(Topic(HistoryEvent::Sent, 0));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole + whole.left(whole.size() / 2)); // as a full disk leaves it
    }
    // The new writer can learn of the cut line only from the file. It has to end that line before
    // adding its own, which gives three lines: the whole one, the half and the new one. Otherwise
    // the half and the new entry would run together and both be lost.
    ASSERT_TRUE(HistoryLog(path).Append(Topic(HistoryEvent::Gone, 1)));
    const QList<QByteArray> lines = Lines(ReadAll(path));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(ParseHistoryLine(lines[0]).has_value());
    EXPECT_FALSE(ParseHistoryLine(lines[1]).has_value());
    EXPECT_EQ(ParseHistoryLine(lines[2]), Topic(HistoryEvent::Gone, 1));
}

// Each line is one write, and the next append starts on a line of its own. Killed, a writer leaves
// whole lines but for the one it was writing, which Linux may have cut where a page of the file
// ends (it checks for a fatal signal between the pages of a write): at most one cut line a kill,
// each ending on a page boundary and kept apart from the next line.
TEST(HistoryFile, AWriterKilledMidRunCutsAtMostTheLineItWasWriting)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/history.jsonl");
    // Kept in a variable because argv points into its bytes until the helper has been started.
    const QByteArray nativePath = QFile::encodeName(path);
    // Several kills at different moments, each adding to the same file.
    for (int run = 0; run < 3; ++run) {
        // Zero in the first run, when the file does not exist yet.
        const qint64 before = QFileInfo(path).size();
        std::string helper = sorvane::testing::build::AppendHelper;
        char *argv[] = {helper.data(), const_cast<char *>(nativePath.constData()), nullptr};
        pid_t pid = 0;
        // posix_spawn returns the error number itself, so zero means the helper was started.
        ASSERT_EQ(::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ), 0);
        // Until it has written a good deal (at most 10 s), plus a little that differs per run.
        for (int i = 0; i < 1000 && QFileInfo(path).size() < before + 256 * 1024; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * run));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // kill() also succeeds on a child that has ended but has not been waited for, so only the
        // status shows that the signal really ended it.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended before it was killed: " << status;
    }

    // The last kill may have left a cut line at the end; this append has to close it, which is why
    // no tail may remain.
    ASSERT_TRUE(HistoryLog(path).Append(Topic(HistoryEvent::Gone, 99)));
    QByteArray tail;
    const QList<QByteArray> lines = Lines(ReadAll(path), &tail);
    EXPECT_TRUE(tail.isEmpty()) << "the file ends inside a line";
    ASSERT_GT(lines.size(), 100);
    constexpr qint64 Page = 4096;
    int cut = 0;
    qint64 offset = 0;
    for (const QByteArray &line : lines) {
        // Taken before the newline is counted, so offset is where the line's text ends. A line
        // that starts at 4000 and is cut after 96 bytes ends at 4096, a page boundary.
        offset += line.size();
        if (!ParseHistoryLine(line)) {
            ++cut;
            EXPECT_TRUE(line.startsWith('{'))
                << "a cut line holds the start of another: " << line.left(80).constData();
            EXPECT_EQ(offset % Page, 0) << "a line cut short where no page ends, at " << offset;
        }
        offset += 1; // its newline
    }
    // One for each of the three kills; fewer is fine, since a kill can fall between two writes.
    EXPECT_LE(cut, 3);
    EXPECT_EQ(ParseHistoryLine(lines.last()), Topic(HistoryEvent::Gone, 99));
}

TEST(HistoryFile, ARefusedRotationKeepsTheLineAndIsTriedAgain)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/history.jsonl");
    const QString rotated = RotatedHistoryPath(path);
    const QString last = RotatedHistoryPath(path, MaxRotatedHistories);
    const qint64 lineSize = FormatHistoryLine(Topic(HistoryEvent::Gone, 0)).size();
    // The numbers 0 to 6 used here have one digit each, so again four lines reach the threshold
    // and the fifth append is the first to try a rotation.
    HistoryLog log(path, 4 * lineSize);
    // A folder with something in it as the last rotated file: it must go to make room, and removing
    // it is refused, for root too.
    {
        QFile file(rotated);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(FormatHistoryLine(Topic(HistoryEvent::Sent, 0)));
    }
    ASSERT_TRUE(QDir().mkpath(last + QStringLiteral("/inside")));

    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(log.Append(Topic(HistoryEvent::Gone, i))) << qPrintable(log.LastError());
    // The first refused rotation says so in the file, once; no line is lost to it.
    const QList<QByteArray> lines = Lines(ReadAll(path));
    // Six entries and one warning: 0 to 3 fill the file, the fifth append is refused its rotation
    // and writes the warning ahead of entry 4, and entry 5 follows without a second warning.
    ASSERT_EQ(lines.size(), 7);
    const std::optional<HistoryEntry> warning = ParseHistoryLine(lines[4]);
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(warning->event, QString::fromLatin1(HistoryEvent::Warning));
    EXPECT_EQ(warning->message, log.RotationError());
    EXPECT_EQ(ParseHistoryLine(lines[5]), Topic(HistoryEvent::Gone, 4));
    // The obstacle is at the far end of the chain, so a refusal there must leave the nearer files
    // where they are; moving the current file anyway would destroy this line.
    EXPECT_EQ(Lines(ReadAll(rotated)).size(), 1) << "the rotated file is not replaced";
    EXPECT_TRUE(log.RotationError().contains(QDir::toNativeSeparators(last)))
        << qPrintable(log.RotationError());
    EXPECT_TRUE(QFileInfo(last).isDir());

    ASSERT_TRUE(QDir(last).removeRecursively());
    // With the obstacle gone the rotation goes through: the single older line moves to the second
    // place, the seven lines gathered meanwhile to the first, and entry 6 starts the new file.
    ASSERT_TRUE(log.Append(Topic(HistoryEvent::Gone, 6)));
    EXPECT_TRUE(log.RotationError().isEmpty());
    EXPECT_EQ(Lines(ReadAll(RotatedHistoryPath(path, 2))).size(), 1);
    EXPECT_EQ(Lines(ReadAll(rotated)).size(), 7);
    const QList<QByteArray> current = Lines(ReadAll(path));
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(ParseHistoryLine(current.first()), Topic(HistoryEvent::Gone, 6));
}

// A FIFO opened the ordinary way blocks until its other end is opened; each case runs in a child
// process that is killed if it blocks, so the test itself never hangs.
TEST(HistoryFile, APathThatIsNoRegularFileIsRefusedWithoutBlocking)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        std::function<bool(const QString &)> make;
    } cases[] = {
        {"fifo",
         [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; }},
        {"folder", [](const QString &path) { return QDir().mkpath(path); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name)) + QStringLiteral(".jsonl");
        ASSERT_TRUE(c.make(path));
        // The exit status is all that comes back from the child, where a failed EXPECT would go
        // unnoticed, so the body returns 0 for a refusal and 1 otherwise. Blocked is -1, which no
        // exit status can be. The child leaves through _exit, so its copy of dir is not destroyed
        // and the folder stays for the parent.
        const int written = RunInChild(
            [&path] {
                HistoryLog log(path);
                // Failing is not enough: the message must name the reason, so that another error
                // does not pass for a refusal.
                const bool refused = !log.Append(Topic(HistoryEvent::Sent, 1))
                                     && log.LastError().contains(NotRegularFileText());
                return refused ? 0 : 1;
            },
            std::chrono::seconds(10));
        EXPECT_EQ(written, 0) << (written == Blocked ? "the writer blocked" : "the writer did not refuse it");
        const int read = RunInChild(
            [&path] {
                HistoryReader reader(path);
                reader.Reload();
                const bool refused =
                    reader.LineCount() == 0 && reader.Problem().contains(NotRegularFileText());
                // After the refused reload nothing has changed on disk, so Look must report no
                // change; otherwise a caller that reloads on each change would do so without end.
                return refused && reader.Look() == HistoryReader::Change::None ? 0 : 1;
            },
            std::chrono::seconds(10));
        EXPECT_EQ(read, 0) << (read == Blocked ? "the reader blocked" : "the reader did not refuse it");
    }
}
