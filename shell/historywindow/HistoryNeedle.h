#pragma once

// The events tab's filter text, looked for in the history's lines as they are read from the files.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace sorvane {

// Whether the events tab's row of a line holds a needle (any cell as shown, case ignored), decided
// from the line's bytes where they tell. A line written as the history writes it (one object of
// plain strings: no escapes, no count, no message, no keys of its own) shows its values as they
// are, so its text, keyword and address cells are searched in its bytes, its time is read only
// when the needle may be in a time, and its event cell depends on the event, rule and reason
// alone: each combination's cell is made and searched once, from the first line that has it.
// Everything else (escapes, warnings, count lines, damage) is left to a full reading of the line.
class HistoryNeedle
{
public:
    enum class Verdict { Absent, Present, Unknown };

    explicit HistoryNeedle(const QString &needle);

    // Unknown: the line must be parsed and its cells made to tell.
    Verdict Decide(QByteArrayView line) const;
    // Whether the needle could be found in a time cell, "yyyy-MM-dd HH:mm:ss" with any digits.
    bool FitsClock() const { return m_clock; }

private:
    // The event cell of each combination of event, rule and reason met so far.
    struct EventCell
    {
        QByteArray event, rule, reason;
        bool holds = false;       // the cell holds the needle
        bool topic = false;       // the event is about a topic: forum, address, text and keyword required
        bool undeletable = false; // a reason required
    };
    static constexpr std::size_t MaxEventCells = 64;

    // The cell of a plain line's event, rule and reason; nullptr when the line does not read.
    const EventCell *EventCellOf(QByteArrayView line, QByteArrayView event, QByteArrayView rule,
                                 QByteArrayView reason) const;
    bool ValueHolds(QByteArrayView value) const;
    // The needle in the bytes, ASCII letters in either case.
    bool BytesHold(QByteArrayView bytes) const;

    QString m_needle;
    QByteArray m_utf8; // ASCII letters in lower case
    // The longest piece of m_utf8 without ASCII letters: a quick look before comparing letters.
    QByteArray m_anchor;
    bool m_clock = false;
    // The needle's UTF-8 in a value's bytes says whether its cell holds the needle.
    bool m_valueBytes = false;
    bool m_letters = false; // ASCII letters in the needle
    // The needle's UTF-8 missing from a whole line says its row does not hold it: the needle can be
    // in no event cell and no time.
    bool m_lineBytes = false;
    mutable std::vector<EventCell> m_events;
};

} // namespace sorvane
