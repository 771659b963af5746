/*
 * Checks that keyword text survives the way through EncodeKeywordText to bytes and through
 * DecodeKeywordText back to text. The byte form is code page 936, with four-byte GB18030 units for
 * characters that 936 cannot hold. Small helpers build byte arrays and single characters; the
 * tests then go from fixed byte values over the whole BMP to supplementary samples, broken input
 * and random bytes. In the BMP test Qt's own windows-936 codec decides which form is right for a
 * character.
 */
#include "keywords/Cp936Text.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <vector>

namespace {

using sorvane::DecodeKeywordText;
using sorvane::EncodeKeywordText;

// Takes unsigned values so that bytes such as 0xD6 can be listed without a cast where char is
// signed.
QByteArray Bytes(std::initializer_list<unsigned char> list)
{
    QByteArray out;
    for (unsigned char b : list)
        out.append(static_cast<char>(b));
    return out;
}

// Gives one QChar for a BMP code point and a surrogate pair above that: U+1F600 becomes D83D DE00.
QString FromCodePoint(char32_t cp)
{
    if (!QChar::requiresSurrogates(cp))
        return QString(QChar(char16_t(cp))); // fromUcs4 would drop U+FEFF
    const QChar pair[2] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
    return QString(pair, 2);
}

bool IsFourByteUnit(const QByteArray &b)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the
    // comparison with 0x81 would fail.
    auto at = [&b](int k) { return static_cast<unsigned char>(b.at(k)); };
    return b.size() == 4 && at(0) >= 0x81 && at(0) <= 0xFE && at(1) >= 0x30 && at(1) <= 0x39 && at(2) >= 0x81
           && at(2) <= 0xFE && at(3) >= 0x30 && at(3) <= 0x39;
}

// A converter made for an unknown name is invalid, so this test tells a missing codec apart from a
// wrong conversion.
TEST(KeywordEncoding, CodecsAreAvailable)
{
    EXPECT_TRUE(QStringEncoder("windows-936").isValid());
    EXPECT_TRUE(QStringDecoder("windows-936").isValid());
    EXPECT_TRUE(QStringEncoder("GB18030").isValid());
    EXPECT_TRUE(QStringDecoder("GB18030").isValid());
}

// Byte values as the Windows program's code page 936 has them.
TEST(KeywordEncoding, CodePage936Bytes)
{
    // Each row is checked in both directions. The euro sign is the single byte 0x80, so "€100元"
    // takes six bytes: one for the sign, three digits and two for the last character.
    const struct
    {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("abc 123"), QByteArrayLiteral("abc 123")},
        {QString(QChar(0x20AC)), Bytes({0x80})},
        {QString::fromUtf8("中文"), Bytes({0xD6, 0xD0, 0xCE, 0xC4})},
        {QString::fromUtf8("€100元"), Bytes({0x80, '1', '0', '0', 0xD4, 0xAA})},
        {QString::fromUtf8("·—"), Bytes({0xA1, 0xA4, 0xA1, 0xAA})},
        {QString::fromUtf8("ａ"), Bytes({0xA3, 0xE1})},
        {QStringLiteral("a\nb\tc"), QByteArrayLiteral("a\nb\tc")},
        {QString(), QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EncodeKeywordText(c.text).toHex(' '), c.bytes.toHex(' '));
        EXPECT_EQ(DecodeKeywordText(c.bytes), c.text);
    }
}

TEST(KeywordEncoding, TextOutside936RoundTrips)
{
    const QString cases[] = {
        QString::fromUtf8("😀"),
        QString::fromUtf8("한국어"),
        QString::fromUtf8("中文😀한글 € abc"),
        QString::fromUtf8("Ελληνικά и кириллица"),
        QString::fromUtf8("\u0080\u00FF\u1E3F\u2E81\uFFFD"),
        QString::fromUtf8("𠀀𪚥"),
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray bytes = EncodeKeywordText(text);
        // None of the texts holds a question mark, so one in the bytes would stand for a lost
        // character.
        EXPECT_FALSE(bytes.contains('?'));
        EXPECT_EQ(DecodeKeywordText(bytes), text);
    }
    EXPECT_TRUE(IsFourByteUnit(EncodeKeywordText(QString::fromUtf8("😀"))));
    EXPECT_TRUE(IsFourByteUnit(EncodeKeywordText(QString::fromUtf8("한"))));
}

// Every BMP character is written as one unit that reads back as that character: 936's own code
// when 936 holds it, a two-byte code only when 936 reads it the same way, otherwise four bytes.
TEST(KeywordEncoding, EveryBmpCharacterRoundTrips)
{
    QString all;
    int fourByte = 0;
    // Starts at 1, so U+0000 is not covered; surrogates are skipped because alone they are not
    // characters.
    for (char32_t cp = 1; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QString text = FromCodePoint(cp);
        ASSERT_EQ(text.size(), 1);
        all += text;
        const QByteArray bytes = EncodeKeywordText(text);
        ASSERT_EQ(DecodeKeywordText(bytes), text) << std::hex << "U+" << unsigned(cp);
        if (cp < 0x80) {
            ASSERT_EQ(bytes, QByteArray(1, char(cp)));
        } else if (bytes.size() <= 2) {
            // A new decoder for each character keeps an error or a half-read unit from reaching
            // the next one.
            QStringDecoder cp936("windows-936");
            const QString read = cp936.decode(bytes);
            ASSERT_FALSE(cp936.hasError()) << std::hex << "U+" << unsigned(cp);
            ASSERT_EQ(read, text) << std::hex << "U+" << unsigned(cp);
        } else {
            ASSERT_TRUE(IsFourByteUnit(bytes)) << std::hex << "U+" << unsigned(cp);
            // Only for what 936 cannot hold.
            QStringEncoder cp936("windows-936");
            // Four bytes are right only if 936 reports an error or its bytes read back as a
            // different character.
            const QByteArray own = cp936.encode(text);
            QStringDecoder back("windows-936");
            ASSERT_TRUE(cp936.hasError() || QString(back.decode(own)) != text)
                << std::hex << "U+" << unsigned(cp);
            ++fourByte;
        }
    }
    // Neither everything nor nothing went the GB18030 way.
    EXPECT_GT(fourByte, 30000);
    EXPECT_LT(fourByte, 45000);
    // Joined together, the units also show that the decoder finds where each one ends when lengths
    // of one, two and four bytes stand side by side.
    EXPECT_EQ(DecodeKeywordText(EncodeKeywordText(all)), all);
}

TEST(KeywordEncoding, SupplementaryCharactersRoundTrip)
{
    QString all;
    // The step of 97 samples about 10,800 of the 1,048,576 supplementary code points.
    for (char32_t cp = 0x10000; cp <= 0x10FFFF; cp += 97) {
        const QString text = FromCodePoint(cp);
        all += text;
        const QByteArray bytes = EncodeKeywordText(text);
        ASSERT_TRUE(IsFourByteUnit(bytes)) << std::hex << "U+" << unsigned(cp);
        ASSERT_EQ(DecodeKeywordText(bytes), text) << std::hex << "U+" << unsigned(cp);
    }
    EXPECT_EQ(DecodeKeywordText(EncodeKeywordText(all)), all);
}

TEST(KeywordEncoding, LoneSurrogatesBecomeQuestionMarks)
{
    // The question marks in the template are only places to overwrite. The "b" between the two
    // surrogates keeps them from forming a pair.
    QString text = QStringLiteral("a?b?");
    text[1] = QChar(0xD800);
    text[3] = QChar(0xDC00);
    EXPECT_EQ(EncodeKeywordText(text), QByteArrayLiteral("a?b?"));
}

TEST(KeywordEncoding, BrokenBytesGiveReplacementCharacters)
{
    const QChar r(0xFFFD);
    // A lead byte without a fitting second byte gives one U+FFFD, and the second byte is then read
    // afresh: D6 20 gives U+FFFD and a space. A cut-off four-byte unit falls apart the same way,
    // but the complete unit FE 39 FE 39, which has no character, gives a single U+FFFD.
    const struct
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {Bytes({0x81}), QString(r)},
        {Bytes({'a', 0xD6}), QStringLiteral("a") + r},
        {Bytes({0xD6, ' '}), r + QStringLiteral(" ")},
        {Bytes({0xD6, 'a'}), QString(QChar(0x8B05))},
        {Bytes({0xD6, 0x0D}), r + QStringLiteral("\r")},
        {Bytes({0x81, 0x30}), r + QStringLiteral("0")},
        {Bytes({0x81, 0x30, 0x81}), r + QStringLiteral("0") + r},
        {Bytes({0x81, 0x30, 0x81, 0x29}), r + QStringLiteral("0") + r + QStringLiteral(")")},
        {Bytes({0xFE, 0x39, 0xFE, 0x39, 'x'}), r + QStringLiteral("x")},
        {Bytes({0xD6, 0xD0, 0xD6}), QString::fromUtf8("中") + r},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        EXPECT_EQ(DecodeKeywordText(c.bytes), c.text);
    }
}

// Whatever the bytes, the text read from them is written in a form that reads back the same.
TEST(KeywordEncoding, RandomBytesDecodeStably)
{
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator random(936);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes(1 + random.bounded(24), Qt::Uninitialized);
        for (char &b : bytes)
            b = static_cast<char>(random.bounded(0x30, 0x100));
        const QString text = DecodeKeywordText(bytes);
        // Only the text has to be stable. The bytes may change, since a broken byte is read as
        // U+FFFD and written back as that character.
        ASSERT_EQ(DecodeKeywordText(EncodeKeywordText(text)), text) << bytes.toHex(' ').constData();
    }
}

} // namespace
