// Arbitrary bytes, read as UTF-8 and as Latin-1, as the count line of a keyword file. CountFromLine
// must agree with the plain reading below wherever that reading is exact, which is whenever the
// number has at most 36 significant digits (any exponent).
//
// The count rule: blanks, tabs and line feeds are ignored anywhere; then an optional sign, digits
// with an optional period and fraction, an optional exponent (E or e, optional sign, digits; a
// bare E adds nothing); reading stops at anything else. No digit gives 0. The value is rounded to
// the nearest whole number, halves to the even neighbour, and a result outside the signed 32-bit
// range gives 0.

#include "FuzzCheck.h"
#include "keywords/KeywordFile.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

using Int128 = __int128;

constexpr std::int64_t ExponentCap = 1'000'000'000'000; // far beyond anything that could fit
constexpr std::size_t MaxExactDigits = 36;              // 10^36 < 2^127 with room for * 10^1

Int128 PowerOfTen(int n)
{
    Int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The count for this line, or nothing where the number is too long to work out here.
std::optional<std::int32_t> ReferenceCount(const QString &line)
{
    std::u16string s;
    for (QChar c : line) {
        if (c != u' ' && c != u'\t' && c != u'\n')
            s.push_back(c.unicode());
    }
    const std::size_t n = s.size();
    std::size_t i = 0;

    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';

    std::string mantissa;
    bool sawDigit = false;
    bool inFraction = false;
    std::int64_t fractionDigits = 0;
    for (; i < n; ++i) {
        if (IsDigit(s[i])) {
            sawDigit = true;
            mantissa.push_back(char(s[i]));
            fractionDigits += inFraction ? 1 : 0;
        } else if (s[i] == u'.' && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    if (!sawDigit)
        return 0;

    std::int64_t exponent = 0;
    if (i < n && (s[i] == u'E' || s[i] == u'e')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            exponentNegative = s[i++] == u'-';
        for (; i < n && IsDigit(s[i]); ++i)
            exponent = std::min(ExponentCap, exponent * 10 + (s[i] - u'0'));
        if (exponentNegative)
            exponent = -exponent;
    }

    // value = mantissa * 10^scale, with the mantissa stripped of leading and trailing zeros.
    std::int64_t scale = exponent - fractionDigits;
    const std::size_t first = mantissa.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    mantissa.erase(0, first);
    while (mantissa.back() == '0') {
        mantissa.pop_back();
        ++scale;
    }
    if (mantissa.size() > MaxExactDigits)
        return std::nullopt;
    Int128 m = 0;
    for (char d : mantissa)
        m = m * 10 + (d - '0');

    const Int128 limit = Int128(1) << 31; // magnitude of INT32_MIN
    Int128 magnitude;
    if (scale >= 0) {
        if (scale > 10 || m > limit)
            return 0;
        magnitude = m * PowerOfTen(int(scale));
    } else if (-scale > 37) {
        magnitude = 0; // below 10^36 * 10^-38
    } else {
        const Int128 unit = PowerOfTen(int(-scale));
        magnitude = m / unit;
        const Int128 twiceRest = 2 * (m % unit);
        if (twiceRest > unit || (twiceRest == unit && magnitude % 2 == 1))
            ++magnitude;
    }
    if (magnitude > limit || (!negative && magnitude == limit))
        return 0;
    return std::int32_t(negative ? -std::int64_t(magnitude) : std::int64_t(magnitude));
}

void Check(const QString &line)
{
    const std::int32_t count = sorvane::CountFromLine(line);
    const std::optional<std::int32_t> expected = ReferenceCount(line);
    if (expected)
        FUZZ_CHECK(count == *expected, "line:      " + sorvane::fuzz::Show(line)
                                           + "\nCountFromLine: " + QByteArray::number(count)
                                           + "\nexpected:  " + QByteArray::number(*expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Check(QString::fromUtf8(bytes));
    Check(QString::fromLatin1(bytes));
    return 0;
}
