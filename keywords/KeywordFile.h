#pragma once

// data.dat: its format (a count line, then one word per line), reading it, and saving it safely.

#include "files/SafeFile.h"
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

// A save of the list fails and says why as any file the program writes does.
using KeywordSaveError = FileWriteError;
using KeywordSaveResult = FileWriteResult;

// The reason and the file, for the status line and the history: «没有写入权限（/opt/x/data.dat）».
inline QString SaveFailureText(const KeywordSaveResult &result)
{
    return FileFailureText(result);
}

// What reading data.dat gave: its entries in file order, and whether a file was there that could
// not be read (then the entries are empty and the file must not be saved over).
struct KeywordLoadResult
{
    QStringList entries;
    bool failed = false;
    QString reason; // why it could not be read, in plain words; empty unless failed
};
KeywordLoadResult LoadKeywordFile(const QString &path);

// Entries stored at path, in file order; empty when there is no file or it cannot be read.
QStringList LoadKeywords(const QString &path);
// Replaces the file at path with these entries (WriteFileSafely), creating its folder when missing.
// The old file stays as it was on any failure, and a file without write permission, or one that was
// read with errors (readWithErrors), is never rewritten. Says whether the new file is in place, and
// if not, why.
KeywordSaveResult SaveKeywords(const QString &path, const QStringList &entries, bool readWithErrors = false);

} // namespace sorvane
