// Reading and writing data.dat: the count line, the lines, and a save that never leaves half a file.
#include "keywords/KeywordFile.h"
#include "keywords/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <limits>
#include <string>

namespace sorvane {

namespace {

constexpr char FileName[] = "data.dat";

// Splits the image into lines: CR or CR LF ends a line, a lone LF is text. A line end directly
// before the end of the image does not start another, empty, line.
template <typename Visit> void ForEachLine(const QByteArray &image, Visit visit)
{
    qsizetype pos = 0;
    const qsizetype size = image.size();
    while (pos < size) {
        qsizetype end = image.indexOf('\r', pos);
        if (end < 0)
            end = size;
        if (!visit(image.mid(pos, end - pos)))
            return;
        pos = end + 1;
        if (pos < size && image.at(pos) == '\n')
            ++pos;
    }
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString DataFilePathIn(const QString &programFolder)
{
    if (programFolder.isEmpty())
        return QString::fromLatin1(FileName);
    // A root folder ("/", "C:/") already ends with its separator.
    const bool endsWithSeparator = programFolder.endsWith(u'/')
#ifdef Q_OS_WIN
                                   || programFolder.endsWith(u'\\')
#endif
        ;
    return endsWithSeparator ? programFolder + QLatin1String(FileName)
                             : programFolder + u'/' + QLatin1String(FileName);
}

QString DataFilePath()
{
    return DataFilePathIn(QCoreApplication::applicationDirPath());
}

std::int32_t CountFromLine(const QString &line)
{
    // Worked out on the decimal digits themselves, so no digit string is too long to round
    // exactly and no locale can change the period.
    qsizetype i = 0;
    const qsizetype n = line.size();
    auto skipBlanks = [&] {
        while (i < n && IsBlank(line.at(i)))
            ++i;
    };
    auto takeSign = [&](bool *negative) {
        skipBlanks();
        if (i < n && (line.at(i) == u'+' || line.at(i) == u'-')) {
            *negative = line.at(i) == u'-';
            ++i;
        }
    };

    bool negative = false;
    takeSign(&negative);

    std::string digits; // mantissa digits without leading zeros
    qint64 fractionDigits = 0;
    bool sawDigit = false;
    bool inFraction = false;
    for (skipBlanks(); i < n; ++i, skipBlanks()) {
        const QChar c = line.at(i);
        if (IsDigit(c)) {
            sawDigit = true;
            if (!digits.empty() || c != u'0')
                digits.push_back(static_cast<char>(c.unicode()));
            if (inFraction)
                ++fractionDigits;
        } else if (c == u'.' && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    if (!sawDigit || digits.empty())
        return 0;

    // An exponent letter without digits adds nothing: "1e" and "1e+" read as 1.
    qint64 exponent = 0;
    if (i < n && (line.at(i) == u'E' || line.at(i) == u'e')) {
        ++i;
        bool exponentNegative = false;
        takeSign(&exponentNegative);
        constexpr qint64 ExponentCap = 1'000'000'000; // far past any value that could fit
        for (skipBlanks(); i < n && IsDigit(line.at(i)); ++i, skipBlanks())
            exponent = qMin(ExponentCap, exponent * 10 + (line.at(i).unicode() - u'0'));
        if (exponentNegative)
            exponent = -exponent;
    }

    // The value is 0.<digits> * 10^integerDigits.
    const qint64 length = static_cast<qint64>(digits.size());
    const qint64 integerDigits = length - fractionDigits + exponent;
    if (integerDigits > 10) // at least 10^10
        return 0;
    quint64 magnitude = 0;
    for (qint64 k = 0; k < integerDigits; ++k)
        magnitude = magnitude * 10 + (k < length ? digits[k] - '0' : 0);

    bool roundUp = false;
    if (integerDigits >= 0 && integerDigits < length) {
        const char first = digits[integerDigits];
        if (first > '5') {
            roundUp = true;
        } else if (first == '5') {
            const bool moreThanHalf = digits.find_first_not_of('0', integerDigits + 1) != std::string::npos;
            roundUp = moreThanHalf || (magnitude % 2 == 1);
        }
    }
    if (roundUp)
        ++magnitude;

    const qint64 value = negative ? -static_cast<qint64>(magnitude) : static_cast<qint64>(magnitude);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

QByteArray KeywordFileImage(const QStringList &entries)
{
    // The list never holds more; anything past that would not load back anyway.
    const qsizetype count = qMin<qsizetype>(entries.size(), MaxKeywordEntries);
    QByteArray image = QByteArray::number(count) + "\r\n";
    if (count == 0)
        return image + "\r\n";
    // Entries go out as held, unescaped; one holding a CR (the entry box never produces one)
    // would read back as two lines.
    for (qsizetype k = 0; k < count; ++k)
        image += EncodeKeywordText(entries.at(k)) + "\r\n";
    return image;
}

QStringList ParseKeywordFile(const QByteArray &image)
{
    QStringList entries;
    bool countRead = false;
    std::int32_t count = 0;
    ForEachLine(image, [&](const QByteArray &line) {
        if (!countRead) {
            countRead = true;
            count = CountFromLine(DecodeKeywordText(line));
            // Entries past the list's capacity are left in the file unread.
            count = qMin<std::int32_t>(count, MaxKeywordEntries);
            return count > 0;
        }
        entries.append(DecodeKeywordText(line));
        return entries.size() < count;
    });
    return entries;
}

KeywordLoadResult LoadKeywordFile(const QString &path)
{
    KeywordLoadResult loaded;
    const FileReadResult read = ReadFileWhole(path);
    if (read.Failed()) {
        qCWarning(lcKeywords) << "cannot read" << path << read.reason;
        loaded.failed = true;
        loaded.reason = read.reason;
        return loaded;
    }
    loaded.entries = ParseKeywordFile(read.bytes);
    return loaded;
}

QStringList LoadKeywords(const QString &path)
{
    return LoadKeywordFile(path).entries;
}

KeywordSaveResult SaveKeywords(const QString &path, const QStringList &entries, bool readWithErrors)
{
    FileWriteOptions options;
    options.readWithErrors = readWithErrors;
    KeywordSaveResult result = WriteFileSafely(path, KeywordFileImage(entries), options);
    if (!result)
        qCWarning(lcKeywords) << "not saved:" << result.path << result.reason;
    return result;
}

} // namespace sorvane
