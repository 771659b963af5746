// Encoding and decoding the keyword file's text (code page 936 with GB18030 sequences) through Qt.
#include "keywords/Cp936Text.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace sorvane {

namespace {

constexpr char Codepage936[] = "windows-936";
constexpr char Gb18030[] = "GB18030";
constexpr char16_t Replacement = 0xFFFD;

// The keyword file is code page 936, as the Windows program wrote it. Characters 936 cannot hold are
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
} // namespace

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

} // namespace sorvane
