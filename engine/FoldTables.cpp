// The per-character tables of the fold, worked out once per process from ICU's data.
#include "engine/FoldTables.h"

#include "engine/TextMatch.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cmath>
#include <map>
#include <string>

namespace sorvane {

namespace {

constexpr int BmpSize = 0x10000;

// Values of the last step's table. No folded text ever holds U+0000 or U+FFFF: both are dropped as
// non-letters.
constexpr char16_t Drop = 0;
constexpr char16_t Special = 0xFFFF; // a number of more than one digit

// What the last step does to one code point of the case-folded, simplified text.
enum class Kind { Drop, Keep, Number };

Kind KindOf(UChar32 c)
{
    // Letters and symbols drawn blank are put between characters like zero-width ones.
    if (IsInvisible(char32_t(c)))
        return Kind::Drop;
    const auto mask = U_MASK(u_charType(c));
    if (mask & (U_GC_L_MASK | U_GC_ND_MASK | U_GC_NL_MASK))
        return Kind::Keep;
    if (mask & U_GC_NO_MASK) {
        const double value = u_getNumericValue(c);
        if (value != U_NO_NUMERIC_VALUE && value >= 0 && value < 1e9 && value == std::floor(value))
            return Kind::Number;
    }
    return Kind::Drop;
}

// Cyrillic and Greek letters that ICU's confusable data cannot tell from a Latin letter a-z.
// Folding has already made every letter lowercase, so a letter whose own skeleton is no Latin
// letter's is also tried in its uppercase form: folded «н» came as often from «Н», which looks
// like H.
std::map<char32_t, char16_t> LatinLookAlikes()
{
    std::map<char32_t, char16_t> result;
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker *checker = uspoof_open(&status);
    if (U_FAILURE(status))
        return result;
    auto skeleton = [checker](UChar32 c) {
        UChar in[2];
        int32_t length = 0;
        U16_APPEND_UNSAFE(in, length, c);
        UChar out[32];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t got = uspoof_getSkeleton(checker, 0, in, length, out, 32, &error);
        return U_SUCCESS(error) ? std::u16string(out, out + got) : std::u16string();
    };
    std::map<std::u16string, char16_t> latin;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        latin.emplace(skeleton(UChar32(c - u'a' + u'A')), c);
    // A lowercase letter's own skeleton wins over an uppercase one («l» and «I» share one).
    for (char16_t c = u'a'; c <= u'z'; ++c)
        latin[skeleton(c)] = c;

    for (UChar32 c = 0x370; c < BmpSize; ++c) {
        UErrorCode error = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &error);
        if (U_FAILURE(error) || (script != USCRIPT_CYRILLIC && script != USCRIPT_GREEK) || !u_isalpha(c))
            continue;
        auto found = latin.find(skeleton(c));
        if (found == latin.end())
            found = latin.find(skeleton(u_toupper(c)));
        if (found != latin.end())
            result.emplace(char32_t(c), found->second);
    }
    uspoof_close(checker);
    return result;
}

bool FoldsToItself(char16_t unit)
{
    UChar folded[4];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(folded, 4, &unit, 1, U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && length == 1 && folded[0] == unit;
}

FoldedClass ClassOfCodePoint(char32_t c)
{
    if (u_hasBinaryProperty(UChar32(c), UCHAR_IDEOGRAPHIC))
        return FoldedClass::Ideograph;
    UErrorCode error = U_ZERO_ERROR;
    if (u_isalpha(UChar32(c)) && uscript_getScript(UChar32(c), &error) == USCRIPT_LATIN && U_SUCCESS(error))
        return FoldedClass::Latin;
    return FoldedClass::Other;
}

std::uint32_t ClauseFlags(char16_t unit)
{
    switch (unit) {
    case u',':
    case u'.':
    case u'!':
    case u'?':
    case u';':
    case u':': return ClauseEndBeforeSpace;
    case u'\u3001': // 、
    case u'\u3002': // 。
    case u'\uFF01': // ！
    case u'\uFF0C': // ，
    case u'\uFF1A': // ：
    case u'\uFF1B': // ；
    case u'\uFF1F': // ？
    case u'\uFF61': // ｡
    case u'\uFF64': // ､
    case u'\uFE50': // small forms: ﹐﹑﹒﹔﹕﹖﹗
    case u'\uFE51':
    case u'\uFE52':
    case u'\uFE54':
    case u'\uFE55':
    case u'\uFE56':
    case u'\uFE57': return ClauseEnd;
    default: return 0;
    }
}

// The unit a fast entry gives, with its class among the flags.
std::uint32_t OutFlags(const FoldTables &t, char16_t unit)
{
    switch (t.folded[unit]) {
    case FoldedClass::Latin: return unit | LatinOut;
    case FoldedClass::Ideograph: return unit | IdeographOut;
    case FoldedClass::Other: break;
    }
    return unit;
}

} // namespace

void AppendCodePoint(QString &out, char32_t c)
{
    if (c < 0x10000) {
        out.append(QChar(char16_t(c)));
    } else {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    }
}

void FoldTables::AppendFinal(QString &out, char32_t c) const
{
    if (c < BmpSize) {
        const char16_t unit = finalUnit[std::size_t(c)];
        if (unit == Drop)
            return;
        if (unit != Special) {
            out.append(QChar(unit));
            return;
        }
    }
    switch (KindOf(UChar32(c))) {
    case Kind::Drop: return;
    case Kind::Keep: AppendCodePoint(out, c); return;
    case Kind::Number: out.append(QString::number(qint64(u_getNumericValue(UChar32(c))))); return;
    }
}

icu::UnicodeString FoldTables::Decompose(const icu::UnicodeString &text) const
{
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    if (nfkc)
        result = nfkc->normalize(text, status);
    if (!nfkc || U_FAILURE(status))
        result = text;
    result.foldCase(U_FOLD_CASE_DEFAULT);
    return result;
}

FoldedClass FoldTables::ClassOf(char32_t c) const
{
    return c < BmpSize ? folded[std::size_t(c)] : ClassOfCodePoint(c);
}

bool FoldTables::EndsClause(const char16_t *p, const char16_t *end) const
{
    const std::uint32_t flags = ClauseFlags(*p);
    if (flags & ClauseEnd)
        return true;
    return (flags & ClauseEndBeforeSpace) && p + 1 != end && QChar::isSpace(p[1]);
}

const FoldTables &FoldTables::Get()
{
    static const FoldTables tables = [] {
        FoldTables t;
        UErrorCode status = U_ZERO_ERROR;
        t.nfkc = icu::Normalizer2::getNFKCInstance(status);
        if (U_FAILURE(status))
            t.nfkc = nullptr;

        const std::map<char32_t, char16_t> lookAlikes = LatinLookAlikes();
        t.finalUnit.assign(BmpSize, Drop);
        // Only letters and digits are ever written out: the class of anything else is never asked.
        t.folded.assign(BmpSize, FoldedClass::Other);
        for (UChar32 c = 1; c < BmpSize; ++c) {
            switch (KindOf(c)) {
            case Kind::Drop: break;
            case Kind::Keep: {
                t.folded[std::size_t(c)] = ClassOfCodePoint(char32_t(c));
                const auto latin = lookAlikes.find(char32_t(c));
                t.finalUnit[std::size_t(c)] = latin != lookAlikes.end() ? latin->second : char16_t(c);
                break;
            }
            case Kind::Number: {
                const double value = u_getNumericValue(c);
                t.finalUnit[std::size_t(c)] = value < 10 ? char16_t(u'0' + int(value)) : Special;
                break;
            }
            }
        }

        t.fast.assign(BmpSize, SlowUnit);
        if (!t.nfkc)
            return t;
        QString result;
        for (UChar32 u = 0; u < BmpSize; ++u) {
            if (U16_IS_SURROGATE(u))
                continue;
            std::uint32_t entry = (t.nfkc->hasBoundaryBefore(u) ? BoundaryBefore : 0)
                                  | (t.nfkc->hasBoundaryAfter(u) ? BoundaryAfter : 0)
                                  | ClauseFlags(char16_t(u));
            // Most characters are their own NFKC form and their own case folding: working either
            // out for each would cost start-up time.
            // (Full case folding itself is asked: the property for it looks at the NFD form, and
            // «ǰ», NFD «ǰ», folds to «ǰ».)
            if (u_getIntPropertyValue(u, UCHAR_NFKC_QUICK_CHECK) == UNORM_YES && FoldsToItself(char16_t(u))
                && t.finalUnit[std::size_t(u)] != Special) {
                t.fast[std::size_t(u)] = entry | OutFlags(t, t.finalUnit[std::size_t(u)]);
                continue;
            }
            icu::UnicodeString folded(u);
            if (u_getIntPropertyValue(u, UCHAR_NFKC_QUICK_CHECK) != UNORM_YES)
                folded = t.nfkc->normalize(folded, status);
            folded.foldCase(U_FOLD_CASE_DEFAULT);
            if (U_FAILURE(status))
                return t; // every unit stays slow
            if (folded.length() != 1 || folded.charAt(0) != u)
                t.changed.emplace(char16_t(u), folded);

            result.clear();
            for (int32_t i = 0; i < folded.length();) {
                const UChar32 c = folded.char32At(i);
                t.AppendFinal(result, char32_t(c));
                i += U16_LENGTH(c);
            }
            if (result.size() == 1) {
                entry |= OutFlags(t, result.at(0).unicode());
            } else if (result.size() > 1) {
                entry |= Multi | std::uint32_t(t.extras.size());
                t.extras.push_back(result);
            }
            t.fast[std::size_t(u)] = entry;
        }
        return t;
    }();
    return tables;
}

} // namespace sorvane
