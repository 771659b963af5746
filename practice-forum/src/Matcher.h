#pragma once

// The practice forum's own copy of the link-text matching rules, kept independent of the
// application's engine so that the server can label its topics without linking the app.

#include <string>
#include <vector>

namespace practice_forum {

// UTF-8 -> UTF-16. Malformed sequences become U+FFFD, one per bad byte.
std::u16string Utf8ToUtf16(const std::string &utf8);
// UTF-16 -> UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string &utf16);
// Round trip through UTF-16: any input becomes valid UTF-8.
std::string SanitiseUtf8(const std::string &utf8);

// Drops every code unit U+0000..U+00FF except a-z and 0-9; units from U+0100 up stay in order.
std::u16string Normalise(const std::u16string &text);
// One-for-one upper-casing of each code unit (a-z, Latin-1, Latin Extended-A, Greek, Cyrillic,
// full-width Latin); everything else unchanged. Length never changes.
std::u16string UpperUnits(const std::u16string &text);
// 1-based start of the last (possibly overlapping) occurrence of keyword in text, or 0.
// The empty keyword gives text.size().
int LastMatchPosition(const std::u16string &keyword, const std::u16string &text);
// Upper-cased keyword found in the upper-cased normalised text.
bool KeywordMatches(const std::u16string &keyword, const std::u16string &normalisedText);

// Parses a banned-word list: UTF-8, one word per line, CR LF or LF, optional BOM. Blank lines
// are skipped (an empty keyword would match nearly everything, which is never the intent here).
std::vector<std::string> ParseWordList(const std::string &text);

// The built-in banned-word list (the contents of banned-words.txt, compiled in).
const std::string &DefaultBannedWordsText();

class Matcher
{
public:
    explicit Matcher(std::vector<std::string> words);
    // Whether any banned word matches the link text under the rules above.
    bool IsSpam(const std::string &linkTextUtf8) const;
    const std::vector<std::string> &words() const { return words_; }

private:
    std::vector<std::string> words_;
    std::vector<std::u16string> upperWords_;
};

} // namespace practice_forum
