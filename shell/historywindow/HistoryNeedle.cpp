// The events tab's filter over raw history lines: what the bytes of a line tell about its row.
#include "shell/historywindow/HistoryNeedle.h"

#include "history/HistoryLog.h"
#include "history/HistoryText.h"
#include "shell/historywindow/HistoryModel.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace sorvane {

namespace {

// The texts an event cell is made of besides the line's own values (EventSummary's names, reasons
// and marks): a needle with none of their characters can only be found in a value of the line.
QString FixedEventCharacters()
{
    QString texts;
    HistoryEntry entry;
    entry.count = 2;
    for (const char *event :
         {HistoryEvent::Sent, HistoryEvent::Clicked, HistoryEvent::Gone, HistoryEvent::Undeletable,
          HistoryEvent::Warning, HistoryEvent::KeywordsNotSaved, HistoryEvent::Suspect, HistoryEvent::Matched,
          HistoryEvent::Dismissed, HistoryEvent::Restored}) {
        entry.event = QString::fromLatin1(event);
        for (const char *rule :
             {"", HistoryRule::Exact, HistoryRule::Disguised, HistoryRule::SoundAlike, HistoryRule::Manual}) {
            entry.rule = QString::fromLatin1(rule);
            entry.reason.clear();
            texts += EventSummary(entry);
            for (const char *reason :
                 {HistoryReason::NoDeleteLink, HistoryReason::StillListed, HistoryReason::LeftForum,
                  HistoryReason::NeverLoaded, HistoryReason::Moved, HistoryReason::RulesChanged}) {
                entry.reason = QString::fromLatin1(reason);
                texts += EventSummary(entry);
            }
        }
    }
    // The count's digits are the line's own (a line with a count is read in full); the colon
    // before a message is EventSummary's.
    texts.remove(QRegularExpression(QStringLiteral("[0-9]")));
    return texts + QStringLiteral("：") + HistoryModel::DamagedText();
}

bool NeedleFitsClock(const QString &needle)
{
    static constexpr char Shape[] = "dddd-dd-dd dd:dd:dd";
    const qsizetype length = qsizetype(sizeof Shape - 1);
    for (qsizetype at = 0; at + needle.size() <= length; ++at) {
        bool fits = true;
        for (qsizetype i = 0; fits && i < needle.size(); ++i) {
            const char16_t c = needle.at(i).unicode();
            fits = Shape[at + i] == 'd' ? (c >= u'0' && c <= u'9') : c == char16_t(Shape[at + i]);
        }
        if (fits)
            return true;
    }
    return false;
}

// Whether c, in a needle, is found in a value's UTF-8 exactly where the value's cell holds it:
// characters without case (ASCII letters aside, compared in either case) that a cell shows as
// they are written.
bool SameInBytes(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u > u' '; // a space may be a line break of the value; control characters never show
    const QChar::Category category = c.category();
    return !c.isSurrogate() && u != 0xFFFD && category != QChar::Letter_Uppercase
           && category != QChar::Letter_Lowercase && category != QChar::Letter_Titlecase
           && c.toCaseFolded() == c && c.toUpper() == c && c.toLower() == c
           && OneLine(QString(c)) == QString(c);
}

// The keys a line written by the history may hold without being read in full: "message" and
// "count" are left out (warnings and their count lines are read in full).
enum Field {
    TimeField,
    EventField,
    ForumField,
    AddressField,
    TextField,
    KeywordField,
    ReasonField,
    RuleField
};
constexpr std::array<const char *, 8> FieldKeys{"time", "event",   "forum",  "address",
                                                "text", "keyword", "reason", "rule"};

int FieldOf(QByteArrayView key)
{
    for (std::size_t i = 0; i < FieldKeys.size(); ++i) {
        if (key == QByteArrayView(FieldKeys[i]))
            return int(i);
    }
    return -1;
}

// The length of the UTF-8 character at p (*p >= 0x80), or 0 for a byte that starts none: a
// broken, overlong or surrogate form, or a byte order mark (which Qt's JSON reader drops at the
// start of a value).
qsizetype Utf8Length(const uchar *p, const uchar *end)
{
    const auto follows = [p, end](qsizetype i, uchar low = 0x80, uchar high = 0xBF) {
        return end - p > i && p[i] >= low && p[i] <= high;
    };
    const uchar b = *p;
    if (b >= 0xC2 && b <= 0xDF)
        return follows(1) ? 2 : 0;
    if (b == 0xE0)
        return follows(1, 0xA0) && follows(2) ? 3 : 0;
    if (b == 0xED)
        return follows(1, 0x80, 0x9F) && follows(2) ? 3 : 0;
    if (b == 0xEF && follows(1, 0xBB, 0xBB) && follows(2, 0xBF, 0xBF))
        return 0;
    if (b >= 0xE1 && b <= 0xEF)
        return follows(1) && follows(2) ? 3 : 0;
    if (b == 0xF0)
        return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3)
        return follows(1) && follows(2) && follows(3) ? 4 : 0;
    if (b == 0xF4)
        return follows(1, 0x80, 0x8F) && follows(2) && follows(3) ? 4 : 0;
    return 0;
}

// A line as the history writes it: {"key":"value",...} with no space, each key one of Field's at
// most once, each value a string of valid UTF-8 with no escape and no control character, which
// Qt's JSON reader reads as these very characters.
struct PlainLine
{
    std::array<QByteArrayView, FieldKeys.size()> values;
    unsigned present = 0;

    bool Has(Field field) const { return present & (1u << field); }
    QByteArrayView Value(Field field) const { return values[std::size_t(field)]; }
};

bool ReadPlainLine(QByteArrayView line, PlainLine *out)
{
    if (line.endsWith('\r'))
        line.chop(1);
    const auto *p = reinterpret_cast<const uchar *>(line.data());
    const uchar *const end = p + line.size();
    if (p == end || *p != '{')
        return false;
    ++p;
    for (;;) {
        if (p == end || *p != '"')
            return false;
        const uchar *const key = ++p;
        while (p != end && *p >= 'a' && *p <= 'z')
            ++p;
        if (end - p < 3 || p[0] != '"' || p[1] != ':' || p[2] != '"')
            return false;
        const int field = FieldOf(QByteArrayView(key, p - key));
        if (field < 0 || (out->present & (1u << field)))
            return false;
        p += 3;
        const uchar *const value = p;
        while (p != end && *p != '"') {
            if (*p < 0x80) {
                if (*p < 0x20 || *p == '\\')
                    return false;
                ++p;
                continue;
            }
            const qsizetype length = Utf8Length(p, end);
            if (length == 0)
                return false;
            p += length;
        }
        if (p == end)
            return false;
        out->values[std::size_t(field)] = QByteArrayView(value, p - value);
        out->present |= 1u << field;
        if (++p == end)
            return false;
        if (*p == '}')
            return p + 1 == end;
        if (*p != ',')
            return false;
        ++p;
    }
}

// Whether piece is in bytes: its first byte found by memchr, then compared. Most pieces looked for
// here are a few bytes long, in lines of a few hundred, where this beats a general search.
bool Holds(QByteArrayView bytes, QByteArrayView piece)
{
    return std::string_view(bytes.data(), std::size_t(bytes.size()))
               .find(std::string_view(piece.data(), std::size_t(piece.size())))
           != std::string_view::npos;
}

// The Kelvin sign and the long s fold into k and s.
bool HoldsFoldingIntoAscii(QByteArrayView bytes)
{
    return Holds(bytes, "\xE2\x84\xAA") || Holds(bytes, "\xC5\xBF");
}

} // namespace

HistoryNeedle::HistoryNeedle(const QString &needle)
    : m_needle(needle)
    , m_utf8(needle.toUtf8().toLower()) // ASCII letters only
    , m_clock(NeedleFitsClock(needle))
{
    static const QString fixed = FixedEventCharacters();
    m_valueBytes = !needle.isEmpty() && std::all_of(needle.begin(), needle.end(), SameInBytes);
    m_letters =
        std::any_of(needle.begin(), needle.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetter(); });
    for (qsizetype at = 0; at < m_utf8.size();) {
        const auto letter = [this](qsizetype i) {
            const char c = m_utf8.at(i);
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        };
        qsizetype end = at;
        while (end < m_utf8.size() && !letter(end))
            ++end;
        if (end - at > m_anchor.size())
            m_anchor = m_utf8.mid(at, end - at);
        at = end + 1;
    }
    m_lineBytes = m_valueBytes && !m_clock
                  && std::none_of(needle.begin(), needle.end(), [](QChar c) { return fixed.contains(c); });
}

bool HistoryNeedle::BytesHold(QByteArrayView bytes) const
{
    if (!m_letters)
        return Holds(bytes, m_utf8);
    // Bytes that hold the needle hold its longest piece without ASCII letters as it is.
    if (!m_anchor.isEmpty() && !Holds(bytes, m_anchor))
        return false;
    const qsizetype length = m_utf8.size();
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (qsizetype at = 0; at + length <= bytes.size(); ++at) {
        qsizetype i = 0;
        while (i < length && lower(bytes.at(at + i)) == m_utf8.at(i))
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

bool HistoryNeedle::ValueHolds(QByteArrayView value) const
{
    if (m_valueBytes && !(m_letters && HoldsFoldingIntoAscii(value)))
        return BytesHold(value);
    return OneLine(QString::fromUtf8(value)).contains(m_needle, Qt::CaseInsensitive);
}

const HistoryNeedle::EventCell *HistoryNeedle::EventCellOf(QByteArrayView line, QByteArrayView event,
                                                           QByteArrayView rule, QByteArrayView reason) const
{
    for (const EventCell &cell : m_events) {
        if (cell.event == event && cell.rule == rule && cell.reason == reason)
            return &cell;
    }
    // The first line of a combination is read in full: the cell is what the history's own reader
    // makes of these values.
    const std::optional<HistoryEntry> entry = ParseHistoryLine(line);
    if (!entry)
        return nullptr;
    EventCell cell;
    cell.event = event.toByteArray();
    cell.rule = rule.toByteArray();
    cell.reason = reason.toByteArray();
    cell.holds = OneLine(EventSummary(*entry)).contains(m_needle, Qt::CaseInsensitive);
    cell.topic = IsTopicEvent(entry->event);
    cell.undeletable = entry->event == QLatin1String(HistoryEvent::Undeletable);
    // A history of made-up events is not kept cell by cell without end; past the limit the last
    // one stands for them all, made again for each line.
    if (m_events.size() == MaxEventCells)
        m_events.pop_back();
    m_events.push_back(std::move(cell));
    return &m_events.back();
}

HistoryNeedle::Verdict HistoryNeedle::Decide(QByteArrayView line) const
{
    if (m_needle.isEmpty())
        return Verdict::Present;
    if (m_lineBytes) {
        // Nothing of the event cell or the time can hold the needle: a line whose bytes do not hold
        // it has no cell that does, unless an escape or a count's number stands for its characters.
        const bool mayHold = line.contains('\\') || Holds(line, "\"count\"")
                             || (m_letters && HoldsFoldingIntoAscii(line)) || BytesHold(line);
        if (!mayHold)
            return Verdict::Absent;
    }
    PlainLine plain;
    if (!ReadPlainLine(line, &plain) || !plain.Has(TimeField) || !plain.Has(EventField))
        return Verdict::Unknown;
    const EventCell *cell =
        EventCellOf(line, plain.Value(EventField), plain.Value(RuleField), plain.Value(ReasonField));
    if (!cell)
        return Verdict::Unknown;
    // What the history's reader asks of every line of this event.
    const bool topicKeys =
        plain.Has(ForumField) && plain.Has(AddressField) && plain.Has(TextField) && plain.Has(KeywordField);
    if ((cell->topic && !topicKeys) || (cell->undeletable && !plain.Has(ReasonField)))
        return Verdict::Unknown;
    const QDateTime time = ParseHistoryTime(QString::fromUtf8(plain.Value(TimeField)));
    if (!time.isValid())
        return Verdict::Unknown;

    if (cell->holds)
        return Verdict::Present;
    if (m_clock && ClockText(time).contains(m_needle, Qt::CaseInsensitive))
        return Verdict::Present;
    for (const Field field : {TextField, KeywordField, AddressField}) {
        if (plain.Has(field) && ValueHolds(plain.Value(field)))
            return Verdict::Present;
    }
    return Verdict::Absent;
}

} // namespace sorvane
