// The fold itself: per-character tables for everyday text, ICU and OpenCC for the rest.
#include "engine/TextFolder.h"

#include <QFile>

#include <opencc/Config.hpp>
#include <opencc/Conversion.hpp>
#include <opencc/ConversionChain.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Dict.hpp>
#include <opencc/DictEntry.hpp>
#include <opencc/DictGroup.hpp>
#include <opencc/Exception.hpp>
#include <opencc/Lexicon.hpp>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#ifndef SORVANE_OPENCC_T2S
#define SORVANE_OPENCC_T2S "/usr/share/opencc/t2s.json"
#endif

namespace sorvane {

namespace {

constexpr int BmpSize = 0x10000;
constexpr char32_t CodePointCount = 0x110000;

// Values of the last step's table. No folded text ever holds U+0000 or U+FFFF: both are dropped as
// non-letters.
constexpr char16_t Drop = 0;
constexpr char16_t Special = 0xFFFF; // a number of more than one digit

// What the last step does to one code point of the case-folded, simplified text.
enum class Kind { Drop, Keep, Number };

Kind KindOf(UChar32 c)
{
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

std::u32string Utf32(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU32String();
}

void AppendCodePoint(QString &out, char32_t c)
{
    if (c < 0x10000) {
        out.append(QChar(char16_t(c)));
    } else {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    }
}

// Fast table entries: what the whole fold makes of one BMP unit on its own, and whether NFKC may
// join it to its neighbours. SlowUnit: the unit needs the step-by-step fold.
constexpr std::uint32_t SlowUnit = 0xFFFFFFFFu;
constexpr std::uint32_t UnitMask = 0xFFFFu;        // the unit it becomes (0: none), or an index
constexpr std::uint32_t Multi = 1u << 16;          // it becomes extras[index]
constexpr std::uint32_t BoundaryBefore = 1u << 17; // NFKC never joins it to what comes before
constexpr std::uint32_t BoundaryAfter = 1u << 18;  // NFKC never joins it to what follows
constexpr std::uint32_t Chinese = 1u << 19;        // the Chinese step may change it

// Everything about folding that does not depend on OpenCC, worked out once per process.
struct BaseTables
{
    const icu::Normalizer2 *nfkc = nullptr;
    // Per BMP code point of the folded, simplified text: Drop, Special, or the unit it becomes.
    std::vector<char16_t> finalUnit;
    // Per BMP unit of a raw text. A text whose every pair of neighbours has a boundary between
    // them is folded unit by unit through this table; anything else goes step by step.
    std::vector<std::uint32_t> fast;
    std::vector<QString> extras; // results longer than one unit (㎏ gives kg)
    // Units that NFKC or case folding change, with what they become before the Chinese step.
    std::unordered_map<char16_t, icu::UnicodeString> changed;

    void AppendFinal(QString &out, UChar32 c) const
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
        switch (KindOf(c)) {
        case Kind::Drop: return;
        case Kind::Keep: AppendCodePoint(out, char32_t(c)); return;
        case Kind::Number: out.append(QString::number(qint64(u_getNumericValue(c)))); return;
        }
    }

    // NFKC, then case folding: the steps before the Chinese one.
    icu::UnicodeString Decompose(const icu::UnicodeString &text) const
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
};

const BaseTables &Base()
{
    static const BaseTables tables = [] {
        BaseTables t;
        UErrorCode status = U_ZERO_ERROR;
        t.nfkc = icu::Normalizer2::getNFKCInstance(status);
        if (U_FAILURE(status))
            t.nfkc = nullptr;

        const std::map<char32_t, char16_t> lookAlikes = LatinLookAlikes();
        t.finalUnit.assign(BmpSize, Drop);
        for (UChar32 c = 1; c < BmpSize; ++c) {
            switch (KindOf(c)) {
            case Kind::Drop: break;
            case Kind::Keep: {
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
                                  | (t.nfkc->hasBoundaryAfter(u) ? BoundaryAfter : 0);
            // Most characters are their own NFKC form and their own case folding: working either
            // out for each would cost start-up time.
            // (Full case folding itself is asked: the property for it looks at the NFD form, and
            // «ǰ», NFD «ǰ», folds to «ǰ».)
            if (u_getIntPropertyValue(u, UCHAR_NFKC_QUICK_CHECK) == UNORM_YES && FoldsToItself(char16_t(u))
                && t.finalUnit[std::size_t(u)] != Special) {
                t.fast[std::size_t(u)] = entry | t.finalUnit[std::size_t(u)];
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
                t.AppendFinal(result, c);
                i += U16_LENGTH(c);
            }
            if (result.size() == 1) {
                entry |= result.at(0).unicode();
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

} // namespace

struct TextFolder::Impl
{
    QString config;
    QString problem;
    opencc::ConverterPtr converter;
    // Per code point: whether the traditional-to-simplified step may change a text holding it.
    // Every dictionary entry that changes something has one such character in its key, so a text
    // without any is left as it is, and the dictionaries are only asked about the rest.
    std::vector<bool> witness;
    // The keys longer than one character, by their first character. A text holding none of them
    // is converted character by character, as OpenCC would convert it, without OpenCC's
    // segmentation (which costs microseconds a text, and every keyword is folded at start-up).
    std::unordered_map<char32_t, std::vector<std::u32string>> phrases;
    // What each character alone becomes: the first dictionary holding it decides, as in a group.
    std::unordered_map<char32_t, icu::UnicodeString> single;
    bool singleSteps = false; // one conversion in the chain: the shortcut above holds
    // Base().fast, with Chinese on the units whose folded form holds a witness.
    std::vector<std::uint32_t> fast;

    bool HasWitness(const icu::UnicodeString &text) const
    {
        if (!converter)
            return false;
        for (int32_t i = 0; i < text.length();) {
            const UChar32 c = text.char32At(i);
            if (witness[std::size_t(c)])
                return true;
            i += U16_LENGTH(c);
        }
        return false;
    }

    void LoadChinese()
    {
        const QByteArray path = QFile::encodeName(config);
        try {
            opencc::Config loader;
            converter = loader.NewFromFile(path.toStdString());
            const std::list<opencc::ConversionPtr> conversions =
                converter->GetConversionChain()->GetConversions();
            // A witness is best a character that simplified text never holds. The traditional
            // characters are the keys of the one-character entries that change something; a
            // phrase's witness is one of them where it has one («麼» in «么麼», not «么»).
            std::vector<std::pair<std::u32string, std::u32string>> changing;
            std::vector<bool> traditional(CodePointCount, false);
            for (const opencc::ConversionPtr &conversion : conversions) {
                // The dictionaries of a group one by one: the group's own lexicon would be a copy
                // of them all. For one character, the first dictionary that has it decides, as in
                // the group's own prefix match.
                std::list<opencc::DictPtr> parts{conversion->GetDict()};
                if (const auto group = std::dynamic_pointer_cast<opencc::DictGroup>(parts.front()))
                    parts = group->GetDicts();
                for (const opencc::DictPtr &part : parts) {
                    const opencc::LexiconPtr lexicon = part->GetLexicon();
                    for (const auto &entry : *lexicon) {
                        std::u32string key = Utf32(entry->Key());
                        std::u32string value = Utf32(entry->GetDefault());
                        if (key.size() > 1)
                            phrases[key[0]].push_back(key);
                        else if (key.size() == 1)
                            single.emplace(key[0], icu::UnicodeString::fromUTF8(entry->GetDefault()));
                        if (key == value || key.empty())
                            continue;
                        if (key.size() == 1 && key[0] < CodePointCount)
                            traditional[key[0]] = true;
                        changing.emplace_back(std::move(key), std::move(value));
                    }
                }
            }
            witness.assign(CodePointCount, false);
            for (const auto &[key, value] : changing) {
                const auto isTraditional = [&](char32_t c) { return c < CodePointCount && traditional[c]; };
                auto chosen = std::find_if(key.begin(), key.end(), isTraditional);
                if (chosen == key.end()) {
                    const auto differ = std::mismatch(key.begin(), key.end(), value.begin(), value.end());
                    chosen = differ.first != key.end() ? differ.first : key.begin();
                }
                if (*chosen < CodePointCount)
                    witness[*chosen] = true;
            }
            singleSteps = conversions.size() == 1;
            return;
        } catch (const opencc::Exception &e) {
            problem = QString::fromLocal8Bit(e.what());
        } catch (const std::exception &e) {
            problem = QString::fromLocal8Bit(e.what());
        } catch (...) {
            problem = QStringLiteral("unknown error");
        }
        converter.reset();
        witness.clear();
        phrases.clear();
        single.clear();
    }

    bool HoldsPhrase(const std::u32string &text) const
    {
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            const auto found = phrases.find(text[i]);
            if (found == phrases.end())
                continue;
            for (const std::u32string &key : found->second) {
                if (text.compare(i, key.size(), key) == 0)
                    return true;
            }
        }
        return false;
    }

    void ToSimplified(icu::UnicodeString &text) const
    {
        if (!HasWitness(text))
            return;
        std::u32string codePoints;
        codePoints.reserve(std::size_t(text.length()));
        for (int32_t i = 0; i < text.length();) {
            const UChar32 c = text.char32At(i);
            codePoints.push_back(char32_t(c));
            i += U16_LENGTH(c);
        }
        if (singleSteps && !HoldsPhrase(codePoints)) {
            icu::UnicodeString result;
            for (char32_t c : codePoints) {
                const auto found = single.find(c);
                if (found != single.end())
                    result.append(found->second);
                else
                    result.append(UChar32(c));
            }
            text = result;
            return;
        }
        std::string utf8;
        text.toUTF8String(utf8);
        // OpenCC reads its input up to the first NUL; NUL goes in the last step anyway.
        utf8.erase(std::remove(utf8.begin(), utf8.end(), '\0'), utf8.end());
        try {
            text = icu::UnicodeString::fromUTF8(converter->Convert(utf8));
        } catch (...) {
            // Left traditional: this text is compared as it is.
        }
    }
};

TextFolder::TextFolder(const QString &chineseConfig)
    : m_impl(std::make_unique<Impl>())
{
    const BaseTables &base = Base();
    m_impl->config = chineseConfig;
    m_impl->LoadChinese();
    m_impl->fast = base.fast;
    if (!m_impl->converter)
        return;
    // What decides is the unit after NFKC and case folding: «Ａ» is no witness because «A» is not.
    for (int u = 0; u < BmpSize; ++u) {
        std::uint32_t &entry = m_impl->fast[std::size_t(u)];
        if (entry == SlowUnit)
            continue;
        const auto changed = base.changed.find(char16_t(u));
        if (changed != base.changed.end() ? m_impl->HasWitness(changed->second)
                                          : bool(m_impl->witness[std::size_t(u)]))
            entry |= Chinese;
    }
}

TextFolder::~TextFolder() = default;

QString TextFolder::DefaultChineseConfig()
{
    return QFile::decodeName(SORVANE_OPENCC_T2S);
}

std::shared_ptr<const TextFolder> TextFolder::Shared()
{
    static const std::shared_ptr<const TextFolder> folder = std::make_shared<const TextFolder>();
    return folder;
}

bool TextFolder::ConvertsChinese() const
{
    return m_impl->converter != nullptr;
}

QString TextFolder::ChineseProblem() const
{
    if (m_impl->converter)
        return {};
    return QStringLiteral("繁体字不会转换为简体：无法载入 OpenCC 配置 %1（%2）")
        .arg(m_impl->config, m_impl->problem);
}

QString TextFolder::ToSimplified(QStringView text) const
{
    icu::UnicodeString converted(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    m_impl->ToSimplified(converted);
    return QString(reinterpret_cast<const QChar *>(converted.getBuffer()), converted.length());
}

QString TextFolder::FoldStepByStep(QStringView text) const
{
    const BaseTables &base = Base();
    icu::UnicodeString folded = base.Decompose(
        icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size())));
    m_impl->ToSimplified(folded);

    QString out;
    out.reserve(folded.length());
    for (int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        base.AppendFinal(out, c);
        i += U16_LENGTH(c);
    }
    return out;
}

void TextFolder::FoldInto(QStringView text, QString &out) const
{
    const BaseTables &base = Base();
    const std::uint32_t *const fast = m_impl->fast.data();
    const auto *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const auto *const end = begin + text.size();

    out.resize(text.size() + 8);
    qsizetype written = 0;
    char16_t *buffer = reinterpret_cast<char16_t *>(out.data());
    bool boundaryAfterPrevious = true;
    bool chinese = false;
    for (const char16_t *p = begin; p != end; ++p) {
        const std::uint32_t entry = fast[*p];
        if (entry == SlowUnit) {
            // A lone surrogate half is no character: it joins nothing, and the last step drops it.
            const bool lone =
                QChar::isLowSurrogate(*p)
                || (QChar::isHighSurrogate(*p) && (p + 1 == end || !QChar::isLowSurrogate(p[1])));
            if (!lone) {
                out = FoldStepByStep(text);
                return;
            }
            boundaryAfterPrevious = true;
            continue;
        }
        if (!boundaryAfterPrevious && !(entry & BoundaryBefore)) {
            out = FoldStepByStep(text);
            return;
        }
        boundaryAfterPrevious = (entry & BoundaryAfter) != 0;
        chinese = chinese || (entry & Chinese) != 0;
        if (entry & Multi) {
            const QString &more = base.extras[entry & UnitMask];
            if (written + more.size() > out.size()) {
                out.resize(2 * out.size() + more.size());
                buffer = reinterpret_cast<char16_t *>(out.data());
            }
            std::copy(more.utf16(), more.utf16() + more.size(), buffer + written);
            written += more.size();
        } else if (entry & UnitMask) {
            if (written == out.size()) {
                out.resize(2 * out.size());
                buffer = reinterpret_cast<char16_t *>(out.data());
            }
            buffer[written++] = char16_t(entry & UnitMask);
        }
    }
    if (!chinese) {
        out.truncate(written);
        return;
    }

    // Traditional characters among units that NFKC handles one by one: the text before the
    // Chinese step is the units' own folded forms side by side, without asking ICU again.
    icu::UnicodeString folded;
    for (const char16_t *p = begin; p != end; ++p) {
        const auto changed = base.changed.find(*p);
        if (changed != base.changed.end())
            folded.append(changed->second);
        else
            folded.append(UChar(*p));
    }
    m_impl->ToSimplified(folded);
    out.clear();
    for (int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        base.AppendFinal(out, c);
        i += U16_LENGTH(c);
    }
}

QString TextFolder::Fold(QStringView text) const
{
    QString out;
    FoldInto(text, out);
    return out;
}

} // namespace sorvane
