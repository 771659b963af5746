#pragma once

#include "keywords/Cp936Text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace sorvane {

inline constexpr int MaxKeywordEntries = 32767;

// Full path of data.dat in the given folder: one separator between them, never two.
QString DataFilePathIn(const QString &programFolder);
// data.dat beside the running executable.
QString DataFilePath();

// The count line's leading number (blanks and line feeds ignored anywhere, optional sign, fraction
// and exponent, half-to-even rounding); 0 when there is no number or it does not fit 32 bits.
std::int32_t CountFromLine(const QString &line);

// The whole file image for these entries, and the entries a file image holds (at most
// MaxKeywordEntries; a file that runs out early gives the lines it has).
QByteArray KeywordFileImage(const QStringList &entries);
QStringList ParseKeywordFile(const QByteArray &image);

// Entries stored at path, in file order; empty when there is no file or it cannot be read.
QStringList LoadKeywords(const QString &path);
// Replaces the file at path with these entries, creating its folder when missing. The old file stays
// as it was on any failure, and a file without write permission is never rewritten. Returns whether
// the new file is in place.
bool SaveKeywords(const QString &path, const QStringList &entries);

} // namespace sorvane
