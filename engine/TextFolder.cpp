// The fold itself: the per-character table for everyday text, step by step for the rest, and
// the marks between words.
#include "engine/TextFolder.h"

#include "engine/ChineseStep.h"
#include "engine/FoldTables.h"

#include <QFile>

#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#ifndef SORVANE_OPENCC_T2S
#define SORVANE_OPENCC_T2S "/usr/share/opencc/t2s.json"
#endif

namespace sorvane {

namespace {

// Where the marks go, character by character of the folded text.
struct Marks
{
    FoldedClass previous = FoldedClass::Other;
    bool clauseEnded = false; // a clause-ending mark since the last character

    // The mark to set before a character of class next, or 0.
    char16_t Before(FoldedClass next)
    {
        char16_t mark = 0;
        if ((next == FoldedClass::Latin) != (previous == FoldedClass::Latin))
            mark = TextFolder::WordEdge;
        else if (clauseEnded && next == FoldedClass::Ideograph && previous == FoldedClass::Ideograph)
            mark = TextFolder::ClauseBreak;
        previous = next;
        clauseEnded = false;
        return mark;
    }
    char16_t AtEnd() const { return previous == FoldedClass::Latin ? TextFolder::WordEdge : 0; }
};

} // namespace

struct TextFolder::Impl
{
    QString config;
    ChineseStep chinese;
    // FoldTables::fast, with Chinese on the units whose folded form holds a witness, and Plain.
    std::vector<std::uint32_t> fast;
    // A bit per unit: a plain ideograph that the fold leaves as it is. The commonest units of all,
    // told by 8 KB that stay in the first-level cache where the table's entries would not.
    std::vector<std::uint64_t> keptIdeographs = std::vector<std::uint64_t>(0x10000 / 64);

    bool KeptIdeograph(char16_t unit) const { return (keptIdeographs[unit >> 6] >> (unit & 63)) & 1; }

    explicit Impl(const QString &chineseConfig)
        : config(chineseConfig)
        , chinese(chineseConfig)
    {}
};

TextFolder::TextFolder(const QString &chineseConfig)
    : m_impl(std::make_unique<Impl>(chineseConfig))
{
    const FoldTables &base = FoldTables::Get();
    m_impl->fast = base.fast;
    const bool chinese = m_impl->chinese.Loaded();
    for (int u = 0; u < 0x10000; ++u) {
        std::uint32_t &entry = m_impl->fast[std::size_t(u)];
        if (entry == SlowUnit)
            continue;
        // What decides is the unit after NFKC and case folding: «Ａ» is no witness because «A» is not.
        if (chinese) {
            const auto changed = base.changed.find(char16_t(u));
            if (changed != base.changed.end() ? m_impl->chinese.HasWitness(changed->second)
                                              : m_impl->chinese.IsWitness(char32_t(u)))
                entry |= Chinese;
        }
        if ((entry & BoundaryBefore) && (entry & UnitMask) != 0
            && !(entry & (Multi | Chinese | ClauseEnd | ClauseEndBeforeSpace)))
            entry |= Plain;
        if (entry == (std::uint32_t(u) | BoundaryBefore | BoundaryAfter | IdeographOut | Plain))
            m_impl->keptIdeographs[std::size_t(u) >> 6] |= std::uint64_t(1) << (u & 63);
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
    return m_impl->chinese.Loaded();
}

QString TextFolder::ChineseProblem() const
{
    if (m_impl->chinese.Loaded())
        return {};
    return QStringLiteral("繁体字不会转换为简体：无法载入 OpenCC 配置 %1（%2）")
        .arg(m_impl->config, m_impl->chinese.Problem());
}

QString TextFolder::WithoutMarks(const QString &folded)
{
    if (!folded.contains(WordEdge) && !folded.contains(ClauseBreak))
        return folded;
    QString plain;
    WithoutMarksInto(folded, plain);
    return plain;
}

void TextFolder::WithoutMarksInto(QStringView folded, QString &out)
{
    out.resize(folded.size());
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *w = begin;
    for (const QChar unit : folded) {
        if (unit.unicode() != WordEdge && unit.unicode() != ClauseBreak)
            *w++ = unit.unicode();
    }
    out.truncate(w - begin);
}

QString TextFolder::WithClauseBreaks(const QString &folded)
{
    const FoldTables &base = FoldTables::Get();
    QString result;
    result.reserve(2 * folded.size());
    FoldedClass previous = FoldedClass::Other;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar unit = folded.at(i);
        if (unit == QChar(ClauseBreak))
            continue;
        char32_t c = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < folded.size() && folded.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(unit, folded.at(i + 1));
        const FoldedClass next = base.ClassOf(c);
        if (next == FoldedClass::Ideograph && previous == FoldedClass::Ideograph)
            result.append(QChar(ClauseBreak));
        result.append(unit);
        if (c >= 0x10000)
            result.append(folded.at(++i));
        previous = next;
    }
    return result;
}

QString TextFolder::ToSimplified(QStringView text) const
{
    icu::UnicodeString converted(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    m_impl->chinese.ToSimplified(converted);
    return QString(reinterpret_cast<const QChar *>(converted.getBuffer()), converted.length());
}

QString TextFolder::FoldStepByStep(QStringView text) const
{
    QString out;
    FoldClauses(text, out, true);
    return out;
}

void TextFolder::FoldClauses(QStringView text, QString &out, bool decompose) const
{
    const FoldTables &base = FoldTables::Get();
    const auto *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const auto *const end = begin + text.size();

    out.clear();
    out.reserve(2 * text.size() + 1);
    Marks marks;
    QString last; // what the last step makes of one code point
    const char16_t *clause = begin;
    for (const char16_t *p = begin;; ++p) {
        const bool atEnd = p == end;
        if (!atEnd && !base.EndsClause(p, end))
            continue;
        icu::UnicodeString folded;
        if (decompose) {
            folded = base.Decompose(
                icu::UnicodeString(false, reinterpret_cast<const UChar *>(clause), int32_t(p - clause)));
        } else {
            // Units that NFKC handles one by one: the text before the Chinese step is their own
            // folded forms side by side, without asking ICU again.
            for (const char16_t *q = clause; q != p; ++q) {
                const auto changed = base.changed.find(*q);
                if (changed != base.changed.end())
                    folded.append(changed->second);
                else
                    folded.append(UChar(*q));
            }
        }
        m_impl->chinese.ToSimplified(folded);
        for (int32_t i = 0; i < folded.length();) {
            const UChar32 c = folded.char32At(i);
            i += U16_LENGTH(c);
            last.clear();
            base.AppendFinal(last, char32_t(c));
            for (qsizetype j = 0; j < last.size(); ++j) {
                char32_t kept = last.at(j).unicode();
                if (QChar::isHighSurrogate(kept) && j + 1 < last.size())
                    kept = QChar::surrogateToUcs4(last.at(j).unicode(), last.at(j + 1).unicode());
                const qsizetype length = kept >= 0x10000 ? 2 : 1;
                if (const char16_t mark = marks.Before(base.ClassOf(kept)))
                    out.append(QChar(mark));
                out.append(QStringView(last).mid(j, length));
                j += length - 1;
            }
        }
        if (atEnd)
            break;
        marks.clauseEnded = true;
        clause = p + 1;
    }
    if (const char16_t mark = marks.AtEnd())
        out.append(QChar(mark));
}

void TextFolder::FoldInto(QStringView text, QString &out) const
{
    const std::uint32_t *const fast = m_impl->fast.data();
    const auto *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const auto *const end = begin + text.size();

    // Each unit gives at most one unit and one mark; longer results make room for themselves.
    out.resize(2 * text.size() + 8);
    char16_t *buffer = reinterpret_cast<char16_t *>(out.data());
    char16_t *w = buffer;
    bool boundaryAfterPrevious = true;
    std::uint32_t seen = 0; // every entry's flags together
    // LatinOut or IdeographOut of the last unit written (or 0), with ClauseEnd when a clause has
    // ended since: a unit of the same class right after another needs no mark, the usual case.
    std::uint32_t previous = 0;
    // The marks as Marks::Before sets them, on the entries' own class bits.
    const auto write = [&w, &previous](char16_t unit, std::uint32_t kind) {
        if (kind != previous) {
            if ((kind ^ previous) & LatinOut)
                *w++ = WordEdge;
            else if ((previous & ClauseEnd) && (kind & previous & IdeographOut))
                *w++ = ClauseBreak;
            previous = kind;
        }
        *w++ = unit;
    };
    // Most units are plain, as Latin as the last one written, with no clause ended since: they
    // are only copied, a run at a time (previous never holds Plain or SlowBit, so this is the one
    // case where only Plain differs).
    constexpr std::uint32_t CopiedMask = Plain | SlowBit | LatinOut | ClauseEnd;
    const Impl &impl = *m_impl;
    for (const char16_t *p = begin; p != end; ++p) {
        // Such a unit that is a kept ideograph, told without the table.
        if (!(previous & (LatinOut | ClauseEnd)) && impl.KeptIdeograph(*p)) {
            *w++ = *p;
            previous = IdeographOut;
            boundaryAfterPrevious = true;
            continue;
        }
        std::uint32_t entry = fast[*p];
        if (((entry ^ previous) & CopiedMask) == Plain) {
            for (;;) {
                *w++ = char16_t(entry & UnitMask);
                previous = entry & (LatinOut | IdeographOut);
                if (p + 1 == end)
                    break;
                const std::uint32_t next = fast[p[1]];
                if (((next ^ previous) & CopiedMask) != Plain)
                    break;
                entry = next;
                ++p;
            }
            boundaryAfterPrevious = (entry & BoundaryAfter) != 0;
            continue;
        }
        if (entry == SlowUnit) {
            // A lone surrogate half is no character: it joins nothing, and the last step drops it.
            const bool lone =
                QChar::isLowSurrogate(*p)
                || (QChar::isHighSurrogate(*p) && (p + 1 == end || !QChar::isLowSurrogate(p[1])));
            if (!lone) {
                FoldClauses(text, out, true);
                return;
            }
            boundaryAfterPrevious = true;
            continue;
        }
        if (!boundaryAfterPrevious && !(entry & BoundaryBefore)) {
            FoldClauses(text, out, true);
            return;
        }
        boundaryAfterPrevious = (entry & BoundaryAfter) != 0;
        seen |= entry;
        if (!(entry & (Multi | ClauseEnd | ClauseEndBeforeSpace))) {
            if (entry & UnitMask)
                write(char16_t(entry & UnitMask), entry & (LatinOut | IdeographOut));
            continue;
        }
        if ((entry & ClauseEnd) || ((entry & ClauseEndBeforeSpace) && p + 1 != end && QChar::isSpace(p[1])))
            previous |= ClauseEnd;
        if (entry & Multi) {
            const FoldTables &base = FoldTables::Get();
            const QString &more = base.extras[entry & UnitMask];
            const qsizetype written = w - buffer;
            if (written + 2 * more.size() + 2 * (end - p) + 1 > out.size()) {
                out.resize(2 * (out.size() + more.size()));
                buffer = reinterpret_cast<char16_t *>(out.data());
                w = buffer + written;
            }
            for (const QChar unit : more) {
                const FoldedClass kind = base.folded[unit.unicode()];
                write(unit.unicode(), kind == FoldedClass::Latin       ? LatinOut
                                      : kind == FoldedClass::Ideograph ? IdeographOut
                                                                       : 0);
            }
        } else if (entry & UnitMask) {
            write(char16_t(entry & UnitMask), entry & (LatinOut | IdeographOut));
        }
    }
    if (seen & Chinese) {
        FoldClauses(text, out, false);
        return;
    }
    if (previous & LatinOut)
        *w++ = WordEdge;
    out.truncate(w - buffer);
}

QString TextFolder::Fold(QStringView text) const
{
    QString out;
    FoldInto(text, out);
    return out;
}

} // namespace sorvane
