// Normalisation, unit-for-unit upper-casing and the occurrence search the matching rule is made of.
#include "engine/TextMatch.h"

#include <algorithm>

namespace sorvane {

namespace {

inline bool IsSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

} // namespace

// The asterisk is not kept either: the placeholder and any asterisk of the link text are removed
// together, so none is left in the result.
bool IsKeptByNormalisation(char16_t unit)
{
    return unit >= 0x100 || (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9');
}

char16_t UpperCaseUnit(char16_t unit)
{
    if (unit < 0x80)
        return (unit >= u'a' && unit <= u'z') ? char16_t(unit - (u'a' - u'A')) : unit;
    // A half of a pair is not a character: the pair is left as it is, even where its character
    // has an uppercase form.
    if (IsSurrogate(unit))
        return unit;
    return QChar::toUpper(unit);
}

QString NormaliseLinkText(const QString &text)
{
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = begin + text.size();

    // Chinese titles often lose nothing: hand back the shared string then, without copying.
    const char16_t *firstDropped = std::find_if_not(begin, end, IsKeptByNormalisation);
    if (firstDropped == end)
        return text;

    QString result(text.size() - 1, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    out = std::copy(begin, firstDropped, out);
    for (const char16_t *p = firstDropped + 1; p != end; ++p) {
        if (IsKeptByNormalisation(*p))
            *out++ = *p;
    }
    result.truncate(int(out - reinterpret_cast<const char16_t *>(result.constData())));
    return result;
}

bool IsInvisible(char32_t codePoint)
{
    switch (codePoint) {
    case 0x115F:
    case 0x1160:
    case 0x2800:
    case 0x3164:
    case 0xFFA0: return true;
    default: break;
    }
    if (QChar::isSpace(codePoint))
        return true;
    const QChar::Category category = QChar::category(codePoint);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

char32_t NextCodePoint(const QString &text, qsizetype &i)
{
    const char16_t unit = text.at(i++).unicode();
    if (QChar::isHighSurrogate(unit) && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text.at(i++).unicode());
    return unit;
}

bool IsBlankKeyword(const QString &keyword)
{
    for (qsizetype i = 0; i < keyword.size();) {
        if (!IsInvisible(NextCodePoint(keyword, i)))
            return false;
    }
    return true;
}

int LastMatchPosition(const QString &keyword, const QString &text)
{
    const qsizetype m = keyword.size();
    const qsizetype n = text.size();
    // The empty keyword equals the empty piece at every start position, the last being n.
    if (m == 0)
        return int(n);
    if (m > n)
        return 0;

    const QChar *const k = keyword.constData();
    const QChar *const t = text.constData();
    for (qsizetype i = n - m; i >= 0; --i) {
        if (t[i] == k[0] && std::equal(k + 1, k + m, t + i + 1))
            return int(i + 1);
    }
    return 0;
}

QString UpperCaseUnits(const QString &text)
{
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = begin + text.size();

    const char16_t *firstChanged = std::find_if(begin, end, [](char16_t u) { return UpperCaseUnit(u) != u; });
    if (firstChanged == end)
        return text;

    QString result(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    out = std::copy(begin, firstChanged, out);
    for (const char16_t *p = firstChanged; p != end; ++p)
        *out++ = UpperCaseUnit(*p);
    return result;
}

bool KeywordMatches(const QString &keyword, const QString &normalisedText)
{
    return !IsBlankKeyword(keyword)
           && LastMatchPosition(UpperCaseUnits(keyword), UpperCaseUnits(normalisedText)) != 0;
}

} // namespace sorvane
