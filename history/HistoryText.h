#pragma once

// How the history reads to the moderator: Chinese names for its events and reasons, and page text
// kept to one line.

#include "history/HistoryLog.h"

#include <QString>

namespace sorvane {

// Chinese names for what the history holds, shared by the status line and the history window.
// Names the program does not know are shown as they are in the file.
QString EventName(const QString &event);
QString ReasonText(const QString &reason);
// The event with its reason or message: «无法删除（主题页没有删除链接）», «警告：…», a repeated
// warning's count line «警告（共 120 次）：…», and a topic the moderator sent «已发送删除（手动）».
QString EventSummary(const HistoryEntry &entry);
// Titles and addresses come from web pages: every line or paragraph break in them (and a tab)
// becomes a space, so that a label line or a table row stays one line.
QString OneLine(QString text);

} // namespace sorvane
