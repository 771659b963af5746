// OpenCC's traditional-to-simplified conversion as the fold's Chinese step.
#include "engine/ChineseStep.h"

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

#include <unicode/utf16.h>

#include <algorithm>
#include <exception>
#include <list>
#include <string>
#include <utility>

namespace sorvane {

namespace {

constexpr char32_t CodePointCount = 0x110000;

std::u32string Utf32(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU32String();
}

} // namespace

ChineseStep::ChineseStep(const QString &config)
{
    Load(config);
}

bool ChineseStep::HasWitness(const icu::UnicodeString &text) const
{
    if (!m_converter)
        return false;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (m_witness[std::size_t(c)])
            return true;
        i += U16_LENGTH(c);
    }
    return false;
}

void ChineseStep::Load(const QString &config)
{
    const QByteArray path = QFile::encodeName(config);
    try {
        opencc::Config loader;
        m_converter = loader.NewFromFile(path.toStdString());
        const std::list<opencc::ConversionPtr> conversions =
            m_converter->GetConversionChain()->GetConversions();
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
                        m_phrases[key[0]].push_back(key);
                    else if (key.size() == 1)
                        m_single.emplace(key[0], icu::UnicodeString::fromUTF8(entry->GetDefault()));
                    if (key == value || key.empty())
                        continue;
                    if (key.size() == 1 && key[0] < CodePointCount)
                        traditional[key[0]] = true;
                    changing.emplace_back(std::move(key), std::move(value));
                }
            }
        }
        m_witness.assign(CodePointCount, false);
        for (const auto &[key, value] : changing) {
            const auto isTraditional = [&](char32_t c) { return c < CodePointCount && traditional[c]; };
            auto chosen = std::find_if(key.begin(), key.end(), isTraditional);
            if (chosen == key.end()) {
                const auto differ = std::mismatch(key.begin(), key.end(), value.begin(), value.end());
                chosen = differ.first != key.end() ? differ.first : key.begin();
            }
            if (*chosen < CodePointCount)
                m_witness[*chosen] = true;
        }
        m_singleSteps = conversions.size() == 1;
        return;
    } catch (const opencc::Exception &e) {
        m_problem = QString::fromLocal8Bit(e.what());
    } catch (const std::exception &e) {
        m_problem = QString::fromLocal8Bit(e.what());
    } catch (...) {
        m_problem = QStringLiteral("unknown error");
    }
    m_converter.reset();
    m_witness.clear();
    m_phrases.clear();
    m_single.clear();
}

bool ChineseStep::HoldsPhrase(const std::u32string &text) const
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto found = m_phrases.find(text[i]);
        if (found == m_phrases.end())
            continue;
        for (const std::u32string &key : found->second) {
            if (text.compare(i, key.size(), key) == 0)
                return true;
        }
    }
    return false;
}

void ChineseStep::ToSimplified(icu::UnicodeString &text) const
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
    if (m_singleSteps && !HoldsPhrase(codePoints)) {
        icu::UnicodeString result;
        for (char32_t c : codePoints) {
            const auto found = m_single.find(c);
            if (found != m_single.end())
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
        text = icu::UnicodeString::fromUTF8(m_converter->Convert(utf8));
    } catch (...) {
        // Left traditional: this text is compared as it is.
    }
}

} // namespace sorvane
