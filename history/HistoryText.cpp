// The Chinese texts of the history's events and reasons, and OneLine.
#include "history/HistoryText.h"

#include <cstdio>

namespace sorvane {

// The fields are read as the value holds them, in its own zone. Zero padding gives four-digit
// years a fixed 19-character text, which fits the buffer with its terminator, and such texts sort
// in time order.
QString ClockText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    const QDate date = time.date();
    const QTime clock = time.time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                  clock.hour(), clock.minute(), clock.second());
    return QString::fromLatin1(text);
}

// Matching is exact and case-sensitive. An event without a branch here falls through to its raw
// name, so a new event needs its own line to read as Chinese.
QString EventName(const QString &event)
{
    if (event == QLatin1String(HistoryEvent::Sent))
        return QStringLiteral("已发送删除");
    if (event == QLatin1String(HistoryEvent::Clicked))
        return QStringLiteral("已点击删除");
    if (event == QLatin1String(HistoryEvent::Gone))
        return QStringLiteral("已删除");
    if (event == QLatin1String(HistoryEvent::Undeletable))
        return QStringLiteral("无法删除");
    if (event == QLatin1String(HistoryEvent::Warning))
        return QStringLiteral("警告");
    if (event == QLatin1String(HistoryEvent::KeywordsNotSaved))
        return QStringLiteral("词汇未保存");
    if (event == QLatin1String(HistoryEvent::Suspect))
        return QStringLiteral("疑似变形写法");
    if (event == QLatin1String(HistoryEvent::Matched))
        return QStringLiteral("命中（只记录）");
    if (event == QLatin1String(HistoryEvent::Dismissed))
        return QStringLiteral("不是垃圾");
    if (event == QLatin1String(HistoryEvent::Restored))
        return QStringLiteral("放回待审");
    return event;
}

// EventSummary and TopicFateText both put this text inside full-width brackets, so it has to read
// well there and bring none of its own.
QString ReasonText(const QString &reason)
{
    if (reason == QLatin1String(HistoryReason::NoDeleteLink))
        return QStringLiteral("主题页没有删除链接");
    if (reason == QLatin1String(HistoryReason::StillListed))
        return QStringLiteral("点击删除后仍在列表中");
    if (reason == QLatin1String(HistoryReason::LeftForum))
        return QStringLiteral("主题页离开了论坛");
    if (reason == QLatin1String(HistoryReason::NeverLoaded))
        return QStringLiteral("主题页始终未能打开");
    if (reason == QLatin1String(HistoryReason::Moved))
        return QStringLiteral("主题页变成了另一个主题");
    if (reason == QLatin1String(HistoryReason::RulesChanged))
        return QStringLiteral("点击前规则已改为不删除");
    return reason;
}

QString EventNameOf(const HistoryEntry &entry)
{
    // Only a suspect changes its name for the sound-alike rule; a topic sent under that rule keeps
    // the plain sent name.
    if (entry.event == QLatin1String(HistoryEvent::Suspect)
        && entry.rule == QLatin1String(HistoryRule::SoundAlike))
        return QStringLiteral("疑似读音相近");
    if (entry.event == QLatin1String(HistoryEvent::Sent) && entry.rule == QLatin1String(HistoryRule::Manual))
        return EventName(entry.event) + QStringLiteral("（手动）");
    return EventName(entry.event);
}

QString EventSummary(const HistoryEntry &entry)
{
    QString name = EventNameOf(entry);
    // A count of 0 or 1 adds nothing, so an ordinary line shows no number.
    if (entry.count > 1)
        name += QStringLiteral("（共 %1 次）").arg(entry.count);
    // The reason wins: an entry with both a reason and a message shows only the reason.
    if (!entry.reason.isEmpty())
        return name + QStringLiteral("（") + ReasonText(entry.reason) + QStringLiteral("）");
    // The message is joined on rather than passed through arg, so a "%1" inside it stays as
    // written.
    if (!entry.message.isEmpty())
        return name + QStringLiteral("：") + entry.message;
    return name;
}

// Works on its own copy, so the caller's string is unchanged. Each character is replaced one for
// one, which keeps length and positions: "a\r\nb" becomes "a", two spaces, "b".
QString OneLine(QString text)
{
    for (QChar &c : text) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\t':
        case u'\v':
        case u'\f':
        case 0x85:   // next line
        case 0x2028: // line separator
        case 0x2029: // paragraph separator
            c = QLatin1Char(' ');
            break;
        default: break;
        }
    }
    return text;
}

} // namespace sorvane
