#include "KeywordFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <limits>
#include <string>

namespace sorvane {

namespace {

constexpr char FileName[] = "data.dat";
constexpr char Codepage936[] = "windows-936";
constexpr char Gb18030[] = "GB18030";
constexpr char16_t Replacement = 0xFFFD;

// ---------------------------------------------------------------------------------------------
// Text encoding
//
// The file is code page 936, as the Windows program wrote it. Characters 936 cannot hold are
// written as GB18030 four-byte sequences, a form 936 never produces (its trail bytes start at
// 0x40), so old files read exactly as before and the extra characters come back unchanged.

bool IsLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}
bool IsTrailByte936(unsigned char b)
{
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}
bool IsFourByteDigit(unsigned char b)
{
    return b >= 0x30 && b <= 0x39;
}

QString DecodeWhole(const char *codec, const QByteArray &bytes, bool *ok)
{
    QStringDecoder decoder(codec);
    QString text = decoder.decode(bytes);
    // A decoder left holding a partial sequence has not produced the character either.
    *ok = decoder.isValid() && !decoder.hasError() && !text.isEmpty();
    return text;
}

QByteArray EncodeWhole(const char *codec, const QString &text, bool *ok)
{
    QStringEncoder encoder(codec);
    QByteArray bytes = encoder.encode(text);
    *ok = encoder.isValid() && !encoder.hasError() && !bytes.isEmpty();
    return bytes;
}

// Code page 936 for the single bytes 0x80..0xFF (index = byte) and the byte pairs (index =
// lead << 8 | trail); 0 marks a byte or pair 936 does not map. Built once, on first use.
const std::array<char16_t, 0x10000> &Table936()
{
    static const std::array<char16_t, 0x10000> table = [] {
        std::array<char16_t, 0x10000> t{};
        auto decodeInto = [&t](const QByteArray &bytes, int index) {
            bool ok = false;
            const QString text = DecodeWhole(Codepage936, bytes, &ok);
            if (ok && text.size() == 1 && text.at(0).unicode() != Replacement)
                t[index] = text.at(0).unicode();
        };
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (!IsLeadByte(static_cast<unsigned char>(b)))
                decodeInto(QByteArray(1, static_cast<char>(b)), b);
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (!IsTrailByte936(static_cast<unsigned char>(trail)))
                    continue;
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                decodeInto(QByteArray(pair, 2), lead << 8 | trail);
            }
        }
        return t;
    }();
    return table;
}

// The one- or two-byte 936 code of a BMP character, empty when 936 cannot hold it. Only a code
// that 936 decodes back to the same character counts: best-fit substitutes do not.
QByteArray Encode936(char16_t c)
{
    if (c < 0x80)
        return QByteArray(1, static_cast<char>(c));
    bool ok = false;
    QByteArray bytes = EncodeWhole(Codepage936, QString(QChar(c)), &ok);
    if (!ok)
        return {};
    const auto &table = Table936();
    const auto b0 = static_cast<unsigned char>(bytes.at(0));
    if (bytes.size() == 1 && b0 >= 0x80 && !IsLeadByte(b0) && table[b0] == c)
        return bytes;
    if (bytes.size() == 2 && IsLeadByte(b0) && table[b0 << 8 | static_cast<unsigned char>(bytes.at(1))] == c)
        return bytes;
    return {};
}

// GB18030 gives a few characters two-byte codes that 936 reads as private-use characters
// (U+1E3F at A8BC is 936's U+E7C7, the FE5x radicals, ...). Such a character takes the four-byte
// code of its private-use partner instead, which is free because the partner is written with 936.
// Returns the character that 'partner', read from a four-byte code, stands for.
char32_t SwappedFourByteMeaning(char32_t partner)
{
    if (partner >= 0x10000)
        return partner;
    const QByteArray pair = Encode936(static_cast<char16_t>(partner));
    if (pair.size() != 2)
        return partner;
    bool ok = false;
    const QString gb = DecodeWhole(Gb18030, pair, &ok);
    if (!ok || gb.size() != 1 || gb.at(0) == QChar(char16_t(partner)) || gb.at(0).isSurrogate())
        return partner;
    if (!Encode936(gb.at(0).unicode()).isEmpty())
        return partner;
    return gb.at(0).unicode();
}

// QString::fromUcs4 would drop U+FEFF as a byte-order mark.
QString FromCodePoint(char32_t cp)
{
    if (!QChar::requiresSurrogates(cp))
        return QString(QChar(char16_t(cp)));
    const QChar pair[2] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
    return QString(pair, 2);
}

QByteArray EncodeCodePoint(char32_t cp)
{
    if (cp < 0x10000) {
        QByteArray bytes = Encode936(static_cast<char16_t>(cp));
        if (!bytes.isEmpty())
            return bytes;
    }
    bool ok = false;
    QByteArray gb = EncodeWhole(Gb18030, FromCodePoint(cp), &ok);
    if (!ok)
        return QByteArrayLiteral("?");
    if (gb.size() == 2) {
        // See SwappedFourByteMeaning.
        const auto partner =
            Table936()[static_cast<unsigned char>(gb.at(0)) << 8 | static_cast<unsigned char>(gb.at(1))];
        if (partner == 0)
            return QByteArrayLiteral("?");
        gb = EncodeWhole(Gb18030, QString(QChar(partner)), &ok);
        if (!ok || SwappedFourByteMeaning(partner) != cp)
            return QByteArrayLiteral("?");
    }
    return gb.size() == 4 ? gb : QByteArrayLiteral("?");
}

void AppendCodePoint(QString &text, char32_t cp)
{
    if (QChar::requiresSurrogates(cp)) {
        text.append(QChar(QChar::highSurrogate(cp)));
        text.append(QChar(QChar::lowSurrogate(cp)));
    } else {
        text.append(QChar(static_cast<char16_t>(cp)));
    }
}

// ---------------------------------------------------------------------------------------------
// File lines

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

QByteArray EncodeKeywordText(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            bytes.append(static_cast<char>(c.unicode()));
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes.append(EncodeCodePoint(QChar::surrogateToUcs4(c, text.at(i + 1))));
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            // A lone surrogate is no character; nothing can store it.
            bytes.append('?');
            continue;
        }
        bytes.append(EncodeCodePoint(c.unicode()));
    }
    return bytes;
}

QString DecodeKeywordText(const QByteArray &bytes)
{
    const auto &table = Table936();
    QString text;
    text.reserve(bytes.size());
    const qsizetype n = bytes.size();
    auto at = [&bytes](qsizetype k) { return static_cast<unsigned char>(bytes.at(k)); };
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = at(i);
        if (b < 0x80) {
            text.append(QChar(char16_t(b)));
            ++i;
        } else if (!IsLeadByte(b)) {
            text.append(QChar(table[b] ? table[b] : Replacement));
            ++i;
        } else if (i + 1 < n && IsTrailByte936(at(i + 1))) {
            const char16_t c = table[b << 8 | at(i + 1)];
            text.append(QChar(c ? c : Replacement));
            i += 2;
        } else if (i + 3 < n && IsFourByteDigit(at(i + 1)) && IsLeadByte(at(i + 2))
                   && IsFourByteDigit(at(i + 3))) {
            bool ok = false;
            const QString gb = DecodeWhole(Gb18030, bytes.mid(i, 4), &ok);
            const QList<uint> ucs4 = gb.toUcs4();
            if (ok && ucs4.size() == 1 && ucs4.front() != Replacement)
                AppendCodePoint(text, SwappedFourByteMeaning(ucs4.front()));
            else
                text.append(QChar(Replacement));
            i += 4;
        } else {
            // A lead byte without a proper follower: only the lead byte is lost, the next byte
            // is read on its own.
            text.append(QChar(Replacement));
            ++i;
        }
    }
    return text;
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

QStringList LoadKeywords(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    return ParseKeywordFile(file.readAll());
}

bool SaveKeywords(const QString &path, const QStringList &entries)
{
    const QFileInfo existing(path);
    if (existing.exists()) {
        if (!existing.isFile())
            return false;
        // The mode bits themselves, not access(): root may write anything, yet a file marked
        // read-only must still keep its content.
        constexpr auto AnyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        if (!(existing.permissions() & AnyWrite))
            return false;
    }

    // The new list goes to a temporary file beside the old one and replaces it only once it is
    // complete on disk, so a failed save leaves the old list in place instead of no file at all.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray image = KeywordFileImage(entries);
    if (file.write(image) != image.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace sorvane
