#pragma once

// How the history reads to the moderator: Chinese names for its events and reasons, and page text
// kept to one line.

#include "history/HistoryLog.h"

#include <QDateTime>
#include <QString>

namespace sorvane {

// Chinese names for what the history holds, shared by the status line and the history window.
// Names the program does not know are shown as they are in the file.
QString EventName(const QString &event);
QString ReasonText(const QString &reason);
// The event's name with how the topic was matched: «疑似读音相近» for a suspect by sound,
// «已发送删除（手动）» for a topic the moderator sent.
QString EventNameOf(const HistoryEntry &entry);
// That name with its reason or message: «无法删除（主题页没有删除链接）», «警告：…», a repeated
// warning's count line «警告（共 120 次）：…», and a topic the moderator sent «已发送删除（手动）».
QString EventSummary(const HistoryEntry &entry);
// A line's time as the tables show it, «2026-12-16 17:30:05»: the clock as it read where the line
// was written (no conversion to today's zone, which would also cost a look at the zone files per
// line). Empty for an invalid time.
QString ClockText(const QDateTime &time);
// Titles and addresses come from web pages: every line or paragraph break in them (and a tab)
// becomes a space, so that a label line or a table row stays one line.
QString OneLine(QString text);

} // namespace sorvane
