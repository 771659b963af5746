// A topic line read from its bytes: one flat JSON object of plain strings.
#include "history/TopicLine.h"

#include "history/HistoryLog.h"

#include <QDate>
#include <QTime>

#include <cstring>

namespace sorvane {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of a JSON string without escapes that starts at p (after its opening quote): its closing
// quote, or nullptr when the string has an escape or a control character, is cut short, or is not
// well-formed UTF-8 as the JSON parser demands (no overlong forms, no surrogates, nothing past
// U+10FFFF). One pass over the bytes.
const char *PlainStringEnd(const char *p, const char *end)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    const auto *const stop = reinterpret_cast<const unsigned char *>(end);
    while (u < stop) {
        const unsigned char c = *u;
        if (c < 0x80) {
            if (c == '"')
                return reinterpret_cast<const char *>(u);
            if (c == '\\' || c < 0x20)
                return nullptr;
            ++u;
            continue;
        }
        // The common case of a CJK title: three-byte forms that need no closer look.
        if (c >= 0xE1 && c <= 0xEC && stop - u > 2 && (u[1] & 0xC0) == 0x80 && (u[2] & 0xC0) == 0x80) {
            u += 3;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return nullptr;
        }
        if (stop - u <= more || u[1] < low || u[1] > high)
            return nullptr;
        for (int i = 2; i <= more; ++i)
            if (u[i] < 0x80 || u[i] > 0xBF)
                return nullptr;
        u += more + 1;
    }
    return nullptr;
}

// "2026-12-16T17:30:05.123+08:00", as FormatHistoryTime writes it; any other form through
// ParseHistoryTime.
QDateTime TimeOf(QByteArrayView text)
{
    static constexpr char Shape[] = "dddd-dd-ddTdd:dd:dd.ddd*dd:dd";
    bool plain = text.size() == qsizetype(sizeof Shape - 1);
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const char c = text[i];
        const char want = Shape[i];
        plain = want == 'd' ? (c >= '0' && c <= '9') : want == '*' ? (c == '+' || c == '-') : c == want;
    }
    if (!plain)
        return ParseHistoryTime(QString::fromUtf8(text));
    const auto number = [&text](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    const int offsetHours = number(24, 2);
    const int offsetMinutes = number(27, 2);
    if (!date.isValid() || !time.isValid() || offsetHours > 23 || offsetMinutes > 59)
        return ParseHistoryTime(QString::fromUtf8(text));
    const int offset = (text[23] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

bool IsTopicEventName(QByteArrayView event)
{
    for (const char *name :
         {HistoryEvent::Sent, HistoryEvent::Clicked, HistoryEvent::Gone, HistoryEvent::Undeletable,
          HistoryEvent::Suspect, HistoryEvent::Matched, HistoryEvent::Dismissed})
        if (event == QByteArrayView(name))
            return true;
    return false;
}

enum Key { Time, Event, Forum, Address, Text, Keyword, Reason, Rule, KeyCount };

// Which of the keys read here name is, or -1.
int KeyOf(QByteArrayView name)
{
    const auto is = [&name](const char *key, qsizetype size) {
        return name.size() == size && std::memcmp(name.data(), key, std::size_t(size)) == 0;
    };
    switch (name.size()) {
    case 4: return is("time", 4) ? Time : is("text", 4) ? Text : is("rule", 4) ? Rule : -1;
    case 5: return is("event", 5) ? Event : is("forum", 5) ? Forum : -1;
    case 6: return is("reason", 6) ? Reason : -1;
    case 7: return is("address", 7) ? Address : is("keyword", 7) ? Keyword : -1;
    default: return -1;
    }
}

} // namespace

TopicLineScan ScanTopicLine(QByteArrayView line, TopicLineView *view)
{
    QByteArrayView values[KeyCount];
    bool seen[KeyCount] = {};

    const char *p = line.data();
    const char *const end = p + line.size();
    const auto skipSpace = [&p, end] {
        while (p < end && IsSpace(*p))
            ++p;
    };
    // A string without escapes, p at its opening quote.
    const auto plainString = [&p, end](QByteArrayView *out) {
        const char *const start = p + 1;
        const char *const close = PlainStringEnd(start, end);
        if (!close)
            return false;
        *out = QByteArrayView(start, close - start);
        p = close + 1;
        return true;
    };

    skipSpace();
    if (p == end || *p != '{')
        return TopicLineScan::Unsure;
    ++p;
    skipSpace();
    if (p < end && *p == '}')
        return TopicLineScan::NotTopic; // {}: no time, no event
    for (;;) {
        QByteArrayView name;
        QByteArrayView value;
        if (p == end || *p != '"' || !plainString(&name))
            return TopicLineScan::Unsure;
        skipSpace();
        if (p == end || *p != ':')
            return TopicLineScan::Unsure;
        ++p;
        skipSpace();
        if (p == end || *p != '"' || !plainString(&value))
            return TopicLineScan::Unsure; // numbers, nested values, escapes: the JSON parser's
        if (name == QByteArrayView("count"))
            return TopicLineScan::Unsure; // a number when it is one of ours: the parser checks it
        const int key = KeyOf(name);
        if (key >= 0) {
            if (seen[key])
                return TopicLineScan::Unsure; // which one counts is the parser's business
            seen[key] = true;
            values[key] = value;
        }
        skipSpace();
        if (p < end && *p == ',') {
            ++p;
            skipSpace();
            continue;
        }
        if (p < end && *p == '}') {
            ++p;
            break;
        }
        return TopicLineScan::Unsure;
    }
    skipSpace();
    if (p != end)
        return TopicLineScan::Unsure;

    // What ParseHistoryLine asks of a topic line; anything short of it is stepped over.
    if (!seen[Time] || !seen[Event] || !IsTopicEventName(values[Event]))
        return TopicLineScan::NotTopic;
    if (!seen[Forum] || !seen[Address] || !seen[Text] || !seen[Keyword] || values[Address].isEmpty())
        return TopicLineScan::NotTopic;
    if (values[Event] == QByteArrayView(HistoryEvent::Undeletable) && !seen[Reason])
        return TopicLineScan::NotTopic;
    view->time = TimeOf(values[Time]);
    if (!view->time.isValid())
        return TopicLineScan::NotTopic;
    view->event = values[Event];
    view->address = values[Address];
    view->text = values[Text];
    view->keyword = values[Keyword];
    view->reason = values[Reason];
    view->rule = values[Rule];
    return TopicLineScan::Topic;
}

namespace {

bool IsUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

bool IsPlainHost(QByteArrayView host)
{
    // IPv4 numbers, IDNA names and odd labels are left to QUrl, which rewrites some of them.
    if (host.isEmpty() || host.contains(QByteArrayView("xn--")))
        return false;
    bool letter = false; // in the current label
    qsizetype labelStart = 0;
    for (qsizetype i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (i == labelStart || host[labelStart] == '-' || host[i - 1] == '-')
                return false;
            if (i == host.size())
                return letter; // a last label of digits alone reads as an IPv4 number
            labelStart = i + 1;
            letter = false;
            continue;
        }
        const char c = host[i];
        if (c >= 'a' && c <= 'z')
            letter = true;
        else if (!(c >= '0' && c <= '9') && c != '-')
            return false;
    }
    return false;
}

bool IsPlainPath(QByteArrayView path)
{
    qsizetype segmentStart = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const QByteArrayView segment = path.sliced(segmentStart, i - segmentStart);
            if (segment == QByteArrayView(".") || segment == QByteArrayView(".."))
                return false;
            segmentStart = i + 1;
            continue;
        }
        if (!IsUnreserved(path[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> PlainTopicKey(QByteArrayView address)
{
    qsizetype at = 0;
    if (address.startsWith(QByteArrayView("https://")))
        at = 8;
    else if (address.startsWith(QByteArrayView("http://")))
        at = 7;
    else
        return std::nullopt;
    qsizetype hostEnd = at;
    while (hostEnd < address.size() && address[hostEnd] != '/' && address[hostEnd] != '?'
           && address[hostEnd] != '#')
        ++hostEnd;
    const QByteArrayView host = address.sliced(at, hostEnd - at);
    if (!IsPlainHost(host))
        return std::nullopt;
    qsizetype pathEnd = hostEnd;
    while (pathEnd < address.size() && address[pathEnd] != '?' && address[pathEnd] != '#')
        ++pathEnd;
    if (!IsPlainPath(address.sliced(hostEnd, pathEnd - hostEnd)))
        return std::nullopt;
    qsizetype queryEnd = pathEnd;
    if (queryEnd < address.size() && address[queryEnd] == '?') {
        for (++queryEnd; queryEnd < address.size() && address[queryEnd] != '#'; ++queryEnd) {
            const char c = address[queryEnd];
            if (!IsUnreserved(c) && c != '=' && c != '&')
                return std::nullopt;
        }
    }
    // The fragment is no part of the key, but QUrl must find it well formed too.
    for (qsizetype i = queryEnd + 1; i < address.size(); ++i)
        if (!IsUnreserved(address[i]) && address[i] != '=' && address[i] != '&' && address[i] != '/')
            return std::nullopt;
    return QString::fromLatin1(address.sliced(at, queryEnd - at));
}

} // namespace sorvane
