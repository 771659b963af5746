// The quick reading of topic lines against the JSON parser and the URL parse it stands in for.
#include "history/TopicLine.h"
#include "engine/ForumAddress.h"
#include "history/HistoryLog.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <optional>
#include <string>

using namespace sorvane;

namespace {

// A line, without its newline, and how far the quick reader may decide on it: Topic means it took
// the fields itself, NotTopic that the line is surely about no topic, and Unsure that the JSON
// parser has to decide.
struct LineCase
{
    const char *name;
    std::string line;
    TopicLineScan expected; // what the quick reader makes of it
};

// A line exactly as the program writes it, with a query in the address and milliseconds in the
// time.
std::string Written(const char *event, const QString &text = QStringLiteral("加微信领红包"),
                    const char *rule = "exact")
{
    HistoryEntry entry;
    entry.time = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 5, 123), QTimeZone(8 * 3600));
    entry.event = QString::fromLatin1(event);
    entry.forum = QStringLiteral("练习吧");
    entry.address = QStringLiteral("https://forum.example.com/p/12?fr=list");
    entry.text = text;
    entry.keyword = QStringLiteral("加微信");
    entry.rule = QString::fromLatin1(rule);
    // The reader turns down an undeletable line that has no reason, so the case could not come out
    // as Topic.
    if (entry.event == QLatin1String(HistoryEvent::Undeletable))
        entry.reason = QString::fromLatin1(HistoryReason::NoDeleteLink);
    QByteArray line = FormatHistoryLine(entry);
    // Drops the newline that ends a formatted line, since the readers are given the line alone.
    line.chop(1);
    return line.toStdString();
}

// Has every key once with a short value, so that each case can change one thing. It has to be
// defined above LineCases, which is filled from it at startup.
const std::string Plain =
    R"({"time":"2026-12-16T09:30:05.123+08:00","event":"sent","forum":"f","address":"http://h.example/p/1","text":"t","keyword":"k","rule":"exact"})";

// Changes the first match in a copy, so Plain itself stays as it is. The text looked for must be
// there: otherwise find gives npos and replace throws, during startup and before any test runs.
// Quotes keep a match exact, as "t" in quotes finds the value and not the start of "text".
std::string Replace(std::string line, const std::string &from, const std::string &to)
{
    line.replace(line.find(from), from.size(), to);
    return line;
}

using S = TopicLineScan;

// Valid JSON can still be Unsure: escapes, a count, a nested value or a repeated key are left to
// the parser. An unknown key with a plain string value is passed over and the line stays a Topic.
// Among the broken texts, one stops after two bytes of a three-byte character.
const LineCase LineCases[] = {
    {"sent as written", Written(HistoryEvent::Sent), S::Topic},
    {"suspect as written",
     Written(HistoryEvent::Suspect, QStringLiteral("ＶＩＰ会员限时免费领"), "disguised"), S::Topic},
    {"undeletable as written", Written(HistoryEvent::Undeletable), S::Topic},
    {"dismissed as written", Written(HistoryEvent::Dismissed), S::Topic},
    {"spaces between tokens", Replace(Replace(Plain, R"(,"text")", R"( , "text")"), "{", "{ "), S::Topic},
    {"a carriage return at the end", Plain + "\r", S::Topic},
    {"a key of a later version", Replace(Plain, R"("rule")", R"("later":"x","rule")"), S::Topic},
    {"a time in another form", Replace(Plain, "2026-12-16T09:30:05.123+08:00", "2026-12-16T01:30:05Z"),
     S::Topic},
    {"an address without a number", Replace(Plain, "/p/1", "/about"), S::Topic},
    {"a warning", R"({"time":"2026-12-16T09:30:05.123+08:00","event":"warning","forum":"f","message":"m"})",
     S::NotTopic},
    {"no address key", Replace(Plain, R"("address":"http://h.example/p/1",)", ""), S::NotTopic},
    {"an empty address", Replace(Plain, "http://h.example/p/1", ""), S::NotTopic},
    {"no forum key", Replace(Plain, R"("forum":"f",)", ""), S::NotTopic},
    {"undeletable without a reason", Replace(Plain, R"("sent")", R"("undeletable")"), S::NotTopic},
    {"a time that does not read", Replace(Plain, "2026-12-16T09:30:05.123+08:00", "yesterday"), S::NotTopic},
    {"a date that does not exist", Replace(Plain, "2026-12-16", "2026-02-30"), S::NotTopic},
    {"an event of a later version", Replace(Plain, R"("sent")", R"("archived")"), S::NotTopic},
    {"an empty object", "{}", S::NotTopic},
    {"escapes in the text", Written(HistoryEvent::Sent, QStringLiteral("say \"hi\"\\ now")), S::Unsure},
    {"a count", Replace(Plain, R"("rule")", R"("count":2,"rule")"), S::Unsure},
    {"a count of the wrong type", Replace(Plain, R"("rule")", R"("count":"2","rule")"), S::Unsure},
    {"a text of the wrong type", Replace(Plain, R"("t")", "7"), S::Unsure},
    {"a nested value", Replace(Plain, R"("rule")", R"("x":{"a":"b"},"rule")"), S::Unsure},
    {"a key twice", Replace(Plain, R"("rule")", R"("text":"u","rule")"), S::Unsure},
    {"garbage after the object", Plain + "x", S::Unsure},
    {"cut short", Plain.substr(0, 60), S::Unsure},
    {"not JSON", "{not json", S::Unsure},
    {"an empty line", "", S::Unsure},
    {"invalid UTF-8 in the text", Replace(Plain, R"("t")", "\"\xE5\x8A\""), S::Unsure},
    {"an overlong form", Replace(Plain, R"("t")", "\"\xC0\xAF\""), S::Unsure},
    {"a control character in the text", Replace(Plain, R"("t")", "\"a\tb\""), S::Unsure},
};

class TopicLineReading : public testing::TestWithParam<LineCase>
{};

// Whatever the quick reader takes is what the JSON parser reads; what it refuses the parser
// refuses or finds about no topic.
TEST_P(TopicLineReading, AgreesWithTheJsonParser)
{
    const LineCase &c = GetParam();
    // The length is given with the bytes, so the line needs no terminator and is not copied.
    const QByteArrayView bytes(c.line.data(), qsizetype(c.line.size()));
    TopicLineView view;
    const TopicLineScan scan = ScanTopicLine(bytes, &view);
    EXPECT_EQ(scan, c.expected);
    const std::optional<HistoryEntry> entry = ParseHistoryLine(bytes);
    // The entry is looked into only if there is one; a line counts as a topic's when its event is
    // a topic event and its address is not empty.
    const bool parsedTopic = entry && IsTopicEvent(entry->event) && !entry->address.isEmpty();
    if (scan == TopicLineScan::NotTopic) {
        // NotTopic is final, so a topic found by the parser here would be lost. Unsure promises
        // nothing either way: the line with escapes does parse, and "{not json" does not.
        EXPECT_FALSE(parsedTopic);
    }
    if (scan != TopicLineScan::Topic)
        return;
    // Stops the test on failure, because the entry is used from here on.
    ASSERT_TRUE(parsedTopic);
    EXPECT_EQ(view.time, entry->time);
    // Equal times may differ in offset, so it is compared too: the case ending in Z has to give 0
    // and the others 28800 seconds.
    EXPECT_EQ(view.time.offsetFromUtc(), entry->time.offsetFromUtc());
    EXPECT_EQ(QString::fromUtf8(view.event), entry->event);
    EXPECT_EQ(QString::fromUtf8(view.address), entry->address);
    EXPECT_EQ(QString::fromUtf8(view.text), entry->text);
    EXPECT_EQ(QString::fromUtf8(view.keyword), entry->keyword);
    EXPECT_EQ(QString::fromUtf8(view.rule), entry->rule);
    // The reason is compared only where the event has one to give; for the other events nothing is
    // expected of the view's reason.
    if (entry->event == QLatin1String(HistoryEvent::Undeletable)) {
        EXPECT_EQ(QString::fromUtf8(view.reason), entry->reason);
    }
}

// Turns a case name into one googletest accepts, such as a_key_twice. Two names that differ only
// in spaces or punctuation would clash.
std::string NameOf(const testing::TestParamInfo<LineCase> &info)
{
    std::string name = info.param.name;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, TopicLineReading, testing::ValuesIn(LineCases), NameOf);

// The key of a plain address is TopicKey's; every other form is left to TopicKey.
TEST(PlainTopicKey, AgreesWithTopicKey)
{
    // The refused forms are ones a URL parser can rewrite or reject: capitals in the host, ports,
    // user names, numeric hosts, dot segments, percent escapes and spaces. A query or fragment by
    // itself does not make an address less plain.
    const struct
    {
        const char *address;
        bool plain;
    } cases[] = {
        {"https://forum.example.com/p/7000000123", true},
        {"http://forum.example.com/p/1#top", true},
        {"https://forum.example.com/viewthread.php?tid=77&page=2", true},
        {"http://forum.example.com", true},
        {"http://forum.example.com/", true},
        {"http://forum.example.com?x=1", true},
        {"http://forum.example.com/p/1?", true},
        {"http://a-b.example.com/x_y~z/1.html", true},
        {"https://FORUM.example.com/p/1", false},
        {"https://forum.example.com:8443/p/1", false},
        {"https://forum.example.com:443/p/1", false},
        {"https://user@forum.example.com/p/1", false},
        {"http://127.0.0.1/p/1", false},
        {"http://127.1/p/1", false},
        {"http://xn--fiqs8s.example/p/1", false},
        {"http://forum..example.com/p/1", false},
        {"http://-forum.example.com/p/1", false},
        {"http://forum.example.com/a/../p/1", false},
        {"http://forum.example.com/./p/1", false},
        {"http://forum.example.com/p/%E4%B8%AD", false},
        {"http://forum.example.com/p/中文", false},
        {"http://forum.example.com/p/1?q=a b", false},
        {"http://forum.example.com/p/1#a b", false},
        {"ftp://forum.example.com/p/1", false},
        {"HTTP://forum.example.com/p/1", false},
        {"/p/1", false},
        {"", false},
    };
    for (const auto &c : cases) {
        // An empty result says only that the quick way does not apply, not that the address has no
        // key.
        const std::optional<QString> plain = PlainTopicKey(QByteArrayView(c.address));
        EXPECT_EQ(plain.has_value(), c.plain) << c.address;
        // The check above does not stop the loop, so the key is read only if there is one. It must
        // equal TopicKey's, or one topic would be split in two depending on which way its address
        // was read.
        if (plain) {
            EXPECT_EQ(*plain, TopicKey(QString::fromUtf8(c.address))) << c.address;
        }
    }
}

} // namespace
