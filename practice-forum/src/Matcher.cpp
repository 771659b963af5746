// The plain matching rules of link texts against banned words, and the word list's parser.
#include "Matcher.h"

#include "Assets.h"

namespace practice_forum {

const std::string &DefaultBannedWordsText()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and later calls do no copying.
    static const std::string text(Asset("banned-words.txt"));
    return text;
}

// Each pass handles either one ASCII byte, one complete sequence or one bad byte. A truncated E4
// B8 at the end of the input therefore gives two U+FFFD units.
std::u16string Utf8ToUtf16(const std::string &in)
{
    std::u16string out;
    out.reserve(in.size());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        // Smallest code point that needs this many bytes. It rejects overlong forms: C0 80 decodes
        // to 0, which is below 0x80.
        char32_t min = 0;
        if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        // The length is checked before the continuation bytes are read, so a sequence cut off by
        // the end of the input is never read past it.
        bool ok = len != 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char b = static_cast<unsigned char>(in[i + k]);
            if ((b & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (b & 0x3F);
        }
        // Surrogate values are refused here because they would otherwise look like halves of a
        // pair in the UTF-16 output.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Skip only the lead byte, so that a good character after it survives: E4 41 gives
            // U+FFFD and then "A".
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Split into a surrogate pair: U+1F600 leaves 0xF600, whose top ten bits give D83D and
            // low ten bits DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string &in)
{
    std::string out;
    // Three bytes per unit is the upper bound, since a surrogate pair takes four bytes for two
    // units.
    out.reserve(in.size() * 3);
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string SanitiseUtf8(const std::string &utf8)
{
    return Utf16ToUtf8(Utf8ToUtf16(utf8));
}

std::u16string Normalise(const std::u16string &text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Capital ASCII letters are dropped, not folded: "Ab1 c" becomes "b1c". Upper-casing must
        // therefore come after this step, or the letters a-z would be lost as well.
        const bool kept = c > 0xFF || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (kept)
            out.push_back(c);
    }
    return out;
}

static char16_t UpperUnit(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xB5)
        return 0x039C; // micro sign
    // 0xF7 is the division sign; subtracting 0x20 would turn it into the multiplication sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x0178;
    // Must precede the range test below, where this odd value would map to 0x0130.
    if (c == 0x0131)
        return u'I'; // dotless i
    // Pairs here have the capital on the even value and the small letter on the odd one.
    if (c >= 0x0100 && c <= 0x0137 && (c & 1))
        return static_cast<char16_t>(c - 1);
    // From 0x0139 the parity flips: 0x013A goes to 0x0139. It flips back at 0x014A.
    if (c >= 0x0139 && c <= 0x0148 && !(c & 1))
        return static_cast<char16_t>(c - 1);
    if (c >= 0x014A && c <= 0x0177 && (c & 1))
        return static_cast<char16_t>(c - 1);
    if (c == 0x017A || c == 0x017C || c == 0x017E)
        return static_cast<char16_t>(c - 1);
    if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0x03C2)
        return 0x03A3; // final sigma
    if (c >= 0x0430 && c <= 0x044F)
        return static_cast<char16_t>(c - 0x20);
    // This block lies 0x50 above its capitals, so 0x0451 becomes 0x0401.
    if (c >= 0x0450 && c <= 0x045F)
        return static_cast<char16_t>(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A)
        return static_cast<char16_t>(c - 0x20); // full-width a-z
    return c;
}

std::u16string UpperUnits(const std::u16string &text)
{
    std::u16string out(text);
    for (char16_t &c : out)
        c = UpperUnit(c);
    return out;
}

// Every start is tried and a later hit overwrites an earlier one: "AA" in "AAAA" gives 3. A
// keyword longer than the text gives 0.
int LastMatchPosition(const std::u16string &keyword, const std::u16string &text)
{
    int result = 0;
    const size_t k = keyword.size();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.size() - i >= k && text.compare(i, k, keyword) == 0)
            result = static_cast<int>(i + 1);
    }
    return result;
}

// The keyword is upper-cased but not normalised, while the text is expected to have been through
// Normalise already.
bool KeywordMatches(const std::u16string &keyword, const std::u16string &normalisedText)
{
    return LastMatchPosition(UpperUnits(keyword), UpperUnits(normalisedText)) != 0;
}

std::vector<std::string> ParseWordList(const std::string &text)
{
    std::vector<std::string> words;
    size_t start = 0;
    // Left in place, the BOM would become part of the first word.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    // Start may equal the size, which yields one empty line that is skipped. A last line without a
    // newline sets start to size + 1 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only empty lines are skipped; a line of spaces is kept as a word.
        if (!line.empty())
            words.push_back(SanitiseUtf8(line));
        start = end + 1;
    }
    return words;
}

Matcher::Matcher(std::vector<std::string> words)
    : words_(std::move(words))
{
    // Reads the member, because the parameter has been moved from. Upper-casing once here spares
    // IsSpam from repeating it for each link text.
    for (const auto &w : words_)
        upperWords_.push_back(UpperUnits(Utf8ToUtf16(w)));
}

bool Matcher::IsSpam(const std::string &linkTextUtf8) const
{
    // The order matters: decode, then normalise, then upper-case. A text with nothing left after
    // normalising matches no word, not even an empty one.
    const std::u16string text = UpperUnits(Normalise(Utf8ToUtf16(linkTextUtf8)));
    for (const auto &w : upperWords_) {
        if (LastMatchPosition(w, text) != 0)
            return true;
    }
    return false;
}

} // namespace practice_forum
