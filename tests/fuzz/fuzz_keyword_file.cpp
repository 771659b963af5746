// Arbitrary bytes as a keyword file. The parser must neither crash nor hang, must load exactly the
// lines a plain reading of the file gives (the count line's number of them, at most
// MaxKeywordEntries, fewer when the file runs out), and whatever it loaded must come back unchanged
// through a written file image. The same bytes read as UTF-16 code units check that any text comes
// back through the file encoding, lone surrogates (which nothing can store) as question marks.

#include "FuzzCheck.h"
#include "keywords/KeywordFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using sorvane::fuzz::Show;

// Lines as the file format defines them: CR or CR LF ends a line, a lone LF is text, the last line
// may lack its end, and a final line end opens no further line.
std::vector<QByteArray> SplitLines(const QByteArray &image)
{
    std::vector<QByteArray> lines;
    QByteArray current;
    bool open = false;
    for (qsizetype i = 0; i < image.size(); ++i) {
        const char b = image.at(i);
        if (b == '\r') {
            lines.push_back(current);
            current.clear();
            open = false;
            if (i + 1 < image.size() && image.at(i + 1) == '\n')
                ++i;
        } else {
            current.append(b);
            open = true;
        }
    }
    if (open)
        lines.push_back(current);
    return lines;
}

QStringList ExpectedEntries(const QByteArray &image)
{
    const std::vector<QByteArray> lines = SplitLines(image);
    if (lines.empty())
        return {};
    const std::int64_t count = sorvane::CountFromLine(sorvane::DecodeKeywordText(lines.front()));
    const std::int64_t wanted = std::min<std::int64_t>(
        {std::max<std::int64_t>(count, 0), sorvane::MaxKeywordEntries, std::int64_t(lines.size()) - 1});
    QStringList entries;
    for (std::int64_t k = 1; k <= wanted; ++k)
        entries.append(sorvane::DecodeKeywordText(lines[std::size_t(k)]));
    return entries;
}

void CheckFile(const QByteArray &image)
{
    const QStringList entries = sorvane::ParseKeywordFile(image);
    FUZZ_CHECK(entries.size() <= sorvane::MaxKeywordEntries,
               "entries: " + QByteArray::number(entries.size()));

    const QStringList expected = ExpectedEntries(image);
    FUZZ_CHECK(entries == expected, "parsed:   " + Show(entries) + "\nexpected: " + Show(expected));

    // Written back, the file holds a count line and one line per entry, and reads back the same.
    const QByteArray written = sorvane::KeywordFileImage(entries);
    const QByteArray countLine = QByteArray::number(entries.size()) + "\r\n";
    FUZZ_CHECK(written.startsWith(countLine) && written.endsWith("\r\n"),
               "image: " + written.left(200).toHex(' '));
    if (entries.isEmpty())
        FUZZ_CHECK(written == "0\r\n\r\n", "image of no entries: " + written.toHex(' '));
    else
        FUZZ_CHECK(written.count('\r') == entries.size() + 1,
                   "image has " + QByteArray::number(written.count('\r')) + " line ends for "
                       + QByteArray::number(entries.size()) + " entries: " + written.left(400).toHex(' '));
    const QStringList reread = sorvane::ParseKeywordFile(written);
    FUZZ_CHECK(reread == entries, "loaded:  " + Show(entries) + "\nreread:  " + Show(reread)
                                      + "\nimage:   " + written.left(400).toHex(' '));
}

void CheckTextEncoding(const std::uint8_t *data, std::size_t size)
{
    QString text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.append(QChar(char16_t(data[i] | data[i + 1] << 8)));

    QString storable = text;
    for (qsizetype i = 0; i < storable.size(); ++i) {
        const QChar c = storable.at(i);
        if (c.isHighSurrogate() && i + 1 < storable.size() && storable.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            storable[i] = u'?';
    }

    const QByteArray bytes = sorvane::EncodeKeywordText(text);
    const QString back = sorvane::DecodeKeywordText(bytes);
    FUZZ_CHECK(back == storable,
               "text:    " + Show(text) + "\nbytes:   " + bytes.toHex(' ') + "\ndecoded: " + Show(back));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray image(reinterpret_cast<const char *>(data), qsizetype(size));
    CheckFile(image);
    CheckTextEncoding(data, size);

    // A count line right at the list's capacity: the same file with enough further lines to reach
    // past it, so that the cap is tested on more than small files. (Only near the capacity: a file
    // this size takes a good part of a second here, and larger counts take the same path.)
    const std::vector<QByteArray> lines = SplitLines(image);
    const std::int32_t count =
        lines.empty() ? 0 : sorvane::CountFromLine(sorvane::DecodeKeywordText(lines.front()));
    if (count >= sorvane::MaxKeywordEntries - 1 && count <= sorvane::MaxKeywordEntries + 1) {
        QByteArray big = image;
        if (!big.endsWith('\r'))
            big += "\r\n";
        const int missing = sorvane::MaxKeywordEntries + 2 - int(lines.size());
        big.reserve(big.size() + 3 * std::max(missing, 0));
        for (int k = 0; k < missing; ++k)
            big += "k\r\n";
        CheckFile(big);
    }
    return 0;
}
