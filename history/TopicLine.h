#pragma once

// Reading a topic line of the history quickly: the keys the history by topic needs, found in the
// line's bytes without building a JSON document.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace sorvane {

// The keys of a topic line, as they stand between their quotes in the line (no escapes in them).
struct TopicLineView
{
    QDateTime time;
    QByteArrayView event;
    QByteArrayView address;
    QByteArrayView text;
    QByteArrayView keyword;
    QByteArrayView reason; // empty when the line has none
    QByteArrayView rule;   // empty when the line has none
};

enum class TopicLineScan {
    Topic,    // a topic event with an address, as ParseHistoryLine would read it: view is filled
    NotTopic, // a line ParseHistoryLine would refuse, or one about no topic
    Unsure,   // a form this reader leaves to ParseHistoryLine: escapes, numbers, nested values...
};

// The history's own lines are one flat object of strings written by FormatHistoryLine. Such a
// line is read here; any other form is Unsure, and the caller parses it as JSON. What is read here
// is what ParseHistoryLine reads from the same line.
TopicLineScan ScanTopicLine(QByteArrayView line, TopicLineView *view);

// TopicKey of an address of the plainest form, without a URL parse: http or https, a lower-case
// host name (letters, digits, dots, hyphens), no user or port, a path of unreserved characters and a
// query of them with = and &. Nothing for any other form: TopicKey reads those.
std::optional<QString> PlainTopicKey(QByteArrayView address);

} // namespace sorvane
