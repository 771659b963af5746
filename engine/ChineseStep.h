#pragma once

// The fold's traditional-to-simplified step: OpenCC's converter, with a shortcut past its
// segmentation for the texts that hold no phrase of its dictionaries.

#include <QString>

#include <unicode/unistr.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace opencc {
class Converter;
}

namespace sorvane {

class ChineseStep
{
public:
    // When config cannot be loaded, Loaded() is false, ToSimplified changes nothing and
    // Problem() says why.
    explicit ChineseStep(const QString &config);

    bool Loaded() const { return m_converter != nullptr; }
    const QString &Problem() const { return m_problem; }

    // Whether the step may change a text holding this code point, or this text.
    bool IsWitness(char32_t c) const { return c < m_witness.size() && m_witness[c]; }
    bool HasWitness(const icu::UnicodeString &text) const;

    // Converts text in place, as OpenCC's converter would.
    void ToSimplified(icu::UnicodeString &text) const;

private:
    void Load(const QString &config);
    bool HoldsPhrase(const std::u32string &text) const;

    QString m_problem;
    std::shared_ptr<opencc::Converter> m_converter;
    // Per code point: whether the traditional-to-simplified step may change a text holding it.
    // Every dictionary entry that changes something has one such character in its key, so a text
    // without any is left as it is, and the dictionaries are only asked about the rest.
    std::vector<bool> m_witness;
    // The keys longer than one character, by their first character. A text holding none of them
    // is converted character by character, as OpenCC would convert it, without OpenCC's
    // segmentation (which costs microseconds a text, and every keyword is folded at start-up).
    std::unordered_map<char32_t, std::vector<std::u32string>> m_phrases;
    // What each character alone becomes: the first dictionary holding it decides, as in a group.
    std::unordered_map<char32_t, icu::UnicodeString> m_single;
    bool m_singleSteps = false; // one conversion in the chain: the shortcut above holds
};

} // namespace sorvane
