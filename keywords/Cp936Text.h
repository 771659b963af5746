#pragma once

// The keyword file's text encoding: code page 936, with GB18030 for what 936 cannot hold.

#include <QByteArray>
#include <QString>

namespace sorvane {

// Code page 936 text as the original Windows program wrote it; what 936 cannot hold goes as GB18030
// so that it reads back unchanged.
QByteArray EncodeKeywordText(const QString &text);
QString DecodeKeywordText(const QByteArray &bytes);

} // namespace sorvane
