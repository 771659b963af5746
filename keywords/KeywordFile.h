#pragma once

// data.dat: its format (a count line, then one word per line), reading it, and saving it safely.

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

// Why a save of the list did not happen.
enum class KeywordSaveError {
    None,
    NotAFile,     // a folder or a special file has the file's name
    ReadOnlyFile, // the file has no write permission, and so keeps its content
    Folder,       // the folder takes no new file: no permission, a read-only disk, no such folder
    Write,        // the new file could not be written out: disk full, an I/O error
};

struct KeywordSaveResult
{
    KeywordSaveError error = KeywordSaveError::None;
    QString path; // the file the save was for
    QString reason; // why it failed, in plain words («磁盘已满», «没有写入权限»…); empty when saved

    bool Saved() const { return error == KeywordSaveError::None; }
    explicit operator bool() const { return Saved(); }
};

// An errno value in the plain words a moderator reads: «磁盘已满», «没有写入权限», «文件夹不存在»…
QString FileErrorText(int error);
// The reason and the file, for the status line and the history: «没有写入权限（/opt/x/data.dat）».
QString SaveFailureText(const KeywordSaveResult &result);

// Entries stored at path, in file order; empty when there is no file or it cannot be read.
QStringList LoadKeywords(const QString &path);
// Replaces the file at path with these entries, creating its folder when missing. The old file stays
// as it was on any failure, and a file without write permission is never rewritten. Says whether
// the new file is in place, and if not, why.
KeywordSaveResult SaveKeywords(const QString &path, const QStringList &entries);

} // namespace sorvane
