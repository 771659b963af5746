#pragma once

// The matching rule for one link text and one banned word: the text normalised, both upper-cased
// unit for unit, and the word looked for in the text.

#include <QString>

namespace sorvane {

// Strips a topic link's text down to what takes part in matching: every character from U+0000 to
// U+00FF goes except a-z and 0-9; everything from U+0100 up stays in place. Idempotent.
QString NormaliseLinkText(const QString &text);

// Whether NormaliseLinkText keeps this unit: a-z, 0-9, or anything from U+0100 up.
bool IsKeptByNormalisation(char16_t unit);

// Whether a character shows nothing: white space, control and format characters (zero-width ones
// among them), and the letters and symbols that are drawn blank (the Hangul fillers U+115F,
// U+1160, U+3164, U+FFA0 and the braille blank U+2800).
bool IsInvisible(char32_t codePoint);

// The code point that starts at text[i], moving i past it; a lone surrogate half stands for itself.
char32_t NextCodePoint(const QString &text, qsizetype &i);

// Whether a keyword is empty or shows nothing at all. Such a keyword never matches.
bool IsBlankKeyword(const QString &keyword);

// 1-based start of the last occurrence of keyword in text (occurrences may overlap), or 0.
// The empty keyword sits at every position: it gives text.size(), and 0 for an empty text.
int LastMatchPosition(const QString &keyword, const QString &text);

// Upper-cases unit for unit with the simple (one-to-one) case mapping: the length never changes,
// and surrogate halves stay as they are.
QString UpperCaseUnits(const QString &text);

// The mapping UpperCaseUnits applies to each unit.
char16_t UpperCaseUnit(char16_t unit);

// Whether the upper-cased keyword occurs in the upper-cased, already normalised link text. A blank
// keyword (IsBlankKeyword) never matches.
bool KeywordMatches(const QString &keyword, const QString &normalisedText);

} // namespace sorvane
