// Arbitrary bytes as a short keyword list and a link text of raw UTF-16 code units (lone surrogates
// included). KeywordMatcher must give the answer of the literal loop over KeywordMatches, for the
// text as it is and for its normalised form; NormaliseLinkText must agree with the walk that
// replaces each dropped character by a placeholder everywhere and then removes the placeholders,
// and must change nothing the second time; LastMatchPosition must agree with a plain scan; a keyword
// that shows nothing (blank) never matches; with second forms beside the entries, both walks at once
// (FirstMatches) must give the first loop's answer, and the second's where the first finds nothing.
//
// Input layout: one byte for the number of entries (0 to 16), two bytes for the text length in
// units, the text, then per entry a header byte. Header bit 7 set: the entry is a piece of the text
// (start from the next byte, up to 15 units long), bit 6 then flips the case of ASCII letters in
// it. Bit 7 clear: the entry is the next (header & 31) units. A unit is one byte picking from the
// small alphabet below, or 0xFF followed by two bytes for any code unit.

#include "FuzzCheck.h"
#include "engine/KeywordMatcher.h"
#include "engine/TextMatch.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

using sorvane::fuzz::Show;

// Units that matter to normalisation and upper-casing: ASCII letters of both cases, digits, the
// placeholder and punctuation, Latin-1 (dropped, some with capitals above U+00FF), letters whose
// capital is ASCII (dotless i, long s, Kelvin sign), Greek and full-width forms, CJK, surrogates.
constexpr char16_t Alphabet[] = {
    u'a',   u'b',   u'c',   u'i',   u's',   u'k',   u'A',   u'B',   u'C',   u'I',   u'S',   u'K',   u'0',
    u'1',   u'9',   u'*',   u' ',   u'-',   u'!',   u'\t',  0x00,   0x7F,   0x80,   0xA0,   0xB5,   0xB7,
    0xC9,   0xE9,   0xDF,   0xFF,   0x100,  0x101,  0x131,  0x130,  0x178,  0x17F,  0x212A, 0x1E9E, 0x3A3,
    0x3C3,  0x3C2,  0x39C,  0x3BC,  0xFF21, 0xFF41, 0xFF10, 0x4F1A, 0x5458, 0x514D, 0xFF0C, 0xD83D, 0xDE00,
    0xDBFF, 0xDC00, 0xFFFD, 0xFFFF, 0x8000, 0x7FFF, 0x1C4,  0x1C5,  0x1C6,  0x10D0, 0x1C90, 0xA7C0,
};
constexpr std::size_t AlphabetSize = sizeof(Alphabet) / sizeof(Alphabet[0]);

class Reader
{
public:
    Reader(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {}

    bool AtEnd() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    char16_t Unit()
    {
        const std::uint8_t b = Byte();
        if (b != 0xFF)
            return Alphabet[b % AlphabetSize];
        const std::uint8_t lo = Byte();
        return char16_t(lo | Byte() << 8);
    }

    QString Units(std::size_t count)
    {
        QString text;
        for (std::size_t k = 0; k < count && !AtEnd(); ++k)
            text.append(QChar(Unit()));
        return text;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The walk as the original program does it: every character of U+0000..U+00FF that is not a-z,
// 0-9 or the asterisk turns into an asterisk wherever it occurs, at its first sighting; the
// asterisks then go.
QString ReferenceNormalise(const QString &text)
{
    QString t = text;
    for (qsizetype k = 0; k < t.size(); ++k) {
        const char16_t c = t.at(k).unicode();
        const auto asSigned = std::int16_t(c);
        if (asSigned < 0 || asSigned > 255)
            continue;
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'*';
        if (kept)
            continue;
        for (qsizetype j = 0; j < t.size(); ++j) {
            if (t.at(j).unicode() == c)
                t[j] = QChar(u'*');
        }
    }
    QString out;
    for (QChar c : t) {
        if (c != u'*')
            out.append(c);
    }
    return out;
}

// For i from 1 to the text's length, the piece at i as long as the keyword (shorter at the end);
// the last i where it equals the keyword.
int ReferenceLastMatch(const QString &keyword, const QString &text)
{
    int result = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        if (text.mid(i - 1, keyword.size()) == keyword)
            result = int(i);
    }
    return result;
}

int LiteralLoop(const QStringList &entries, const QString &text)
{
    for (qsizetype j = 0; j < entries.size(); ++j) {
        if (sorvane::KeywordMatches(entries.at(j), text))
            return int(j);
    }
    return -1;
}

QString FlipAsciiCase(QString text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text.at(k).unicode();
        if (c >= u'a' && c <= u'z')
            text[k] = QChar(char16_t(c - 32));
        else if (c >= u'A' && c <= u'Z')
            text[k] = QChar(char16_t(c + 32));
    }
    return text;
}

void CheckUpperCase(const QString &text)
{
    const QString upper = sorvane::UpperCaseUnits(text);
    FUZZ_CHECK(upper.size() == text.size(), "text: " + Show(text) + "\nupper: " + Show(upper));
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text.at(k).unicode();
        const char16_t u = upper.at(k).unicode();
        FUZZ_CHECK(u == sorvane::UpperCaseUnit(c), "text: " + Show(text) + "\nupper: " + Show(upper));
        if (c >= u'a' && c <= u'z')
            FUZZ_CHECK(u == c - 32, "text: " + Show(text) + "\nupper: " + Show(upper));
        else if (c < 0x80 || QChar::isSurrogate(c))
            FUZZ_CHECK(u == c, "text: " + Show(text) + "\nupper: " + Show(upper));
    }
}

// A keyword that shows nothing never matches: every character of it white space, a control or
// format character, or one of the letters and symbols drawn blank.
bool ShowsNothing(const QString &keyword)
{
    for (const char32_t c : keyword.toUcs4()) {
        const bool blank = QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control
                           || QChar::category(c) == QChar::Other_Format || c == 0x115F || c == 0x1160
                           || c == 0x2800 || c == 0x3164 || c == 0xFFA0;
        if (!blank)
            return false;
    }
    return true;
}

void CheckSearch(const QString &keyword, const QString &text)
{
    const int position = sorvane::LastMatchPosition(keyword, text);
    const int expected = ReferenceLastMatch(keyword, text);
    FUZZ_CHECK(position == expected, "keyword: " + Show(keyword) + "\ntext:    " + Show(text)
                                         + "\nLastMatchPosition: " + QByteArray::number(position)
                                         + "\nexpected: " + QByteArray::number(expected));

    const bool matches = sorvane::KeywordMatches(keyword, text);
    const bool expectedMatch =
        !ShowsNothing(keyword)
        && ReferenceLastMatch(sorvane::UpperCaseUnits(keyword), sorvane::UpperCaseUnits(text)) != 0;
    FUZZ_CHECK(matches == expectedMatch, "keyword: " + Show(keyword) + "\ntext:    " + Show(text)
                                             + "\nKeywordMatches: " + QByteArray::number(matches));
}

void CheckFirstMatch(const sorvane::KeywordMatcher &matcher, const QStringList &entries, const QString &text)
{
    const int first = matcher.FirstMatch(text);
    const int expected = LiteralLoop(entries, text);
    FUZZ_CHECK(first == expected, "entries: " + Show(entries) + "\ntext:    " + Show(text)
                                      + "\nFirstMatch: " + QByteArray::number(first)
                                      + "\nliteral loop: " + QByteArray::number(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Reader in(data, size);
    const int entryCount = in.Byte() % 17;
    const std::uint8_t lo = in.Byte();
    const std::size_t textLength = (lo | in.Byte() << 8) & 0x3FF;
    const QString text = in.Units(textLength);

    QStringList entries;
    for (int k = 0; k < entryCount; ++k) {
        const std::uint8_t header = in.Byte();
        if (header & 0x80) {
            const qsizetype start = in.Byte() % (text.size() + 1);
            QString piece = text.mid(start, header & 0x0F);
            entries.append((header & 0x40) ? FlipAsciiCase(piece) : piece);
        } else {
            entries.append(in.Units(header & 0x1F));
        }
    }

    const QString normalised = sorvane::NormaliseLinkText(text);
    const QString expectedNormalised = ReferenceNormalise(text);
    FUZZ_CHECK(normalised == expectedNormalised, "text: " + Show(text) + "\nnormalised: " + Show(normalised)
                                                     + "\nexpected:   " + Show(expectedNormalised));
    const QString twice = sorvane::NormaliseLinkText(normalised);
    FUZZ_CHECK(twice == normalised, "normalised: " + Show(normalised) + "\nagain:      " + Show(twice));
    for (QChar c : normalised)
        FUZZ_CHECK(sorvane::IsKeptByNormalisation(c.unicode()), "normalised: " + Show(normalised));

    CheckUpperCase(text);
    for (const QString &entry : entries)
        CheckUpperCase(entry);

    for (const QString &entry : entries) {
        CheckSearch(entry, text);
        CheckSearch(entry, normalised);
        CheckSearch(text, entry);
    }

    const sorvane::KeywordMatcher matcher(entries);
    FUZZ_CHECK(matcher.Size() == entries.size(), "entries: " + Show(entries));
    CheckFirstMatch(matcher, entries, text);
    CheckFirstMatch(matcher, entries, normalised);
    // A copy shares the tables and answers alike.
    const sorvane::KeywordMatcher copy = matcher;
    CheckFirstMatch(copy, entries, normalised);
    // Every entry against itself and against the upper-cased text, so that long matches and the
    // texts the automaton builds from occur often.
    for (const QString &entry : entries)
        CheckFirstMatch(matcher, entries, entry);
    CheckFirstMatch(matcher, entries, sorvane::UpperCaseUnits(normalised));

    // Second forms beside the entries (each entry's neighbour in the list), and both walks at
    // once over two texts that are much the same: the normalised text and the text itself.
    QStringList seconds;
    for (qsizetype k = 0; k < entries.size(); ++k)
        seconds.append(entries.at((k + 1) % entries.size()));
    const sorvane::KeywordMatcher both(entries, seconds);
    for (const QString &second : {text, sorvane::UpperCaseUnits(text), normalised}) {
        int first = -2;
        int secondFound = -2;
        both.FirstMatches(normalised, second, &first, &secondFound);
        const int expectedFirst = LiteralLoop(entries, normalised);
        const int expectedSecond = LiteralLoop(seconds, second);
        FUZZ_CHECK(first == expectedFirst && secondFound == (expectedFirst >= 0 ? -1 : expectedSecond),
                   "entries: " + Show(entries) + "\nnormalised: " + Show(normalised)
                       + "\nsecond text: " + Show(second) + "\nFirstMatches: " + QByteArray::number(first)
                       + ", " + QByteArray::number(secondFound) + "\nliteral loops: "
                       + QByteArray::number(expectedFirst) + ", " + QByteArray::number(expectedSecond));
    }
    return 0;
}
