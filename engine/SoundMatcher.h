#pragma once

// The sound-alike comparison: a keyword and a folded text compared by their Mandarin readings,
// with the guard that spares the innocent look-alikes.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace sorvane {

// One piece of the text that stands for a piece of the keyword by its sound: «薇» for «微»,
// «weixin» or «vx» for «微信».
struct SoundChange
{
    QString text;
    QString keyword;
};

struct SoundMatch
{
    int keyword = -1; // index among the keywords, or -1
    QString matched;  // the piece of the folded text that matched, without its marks
    std::vector<SoundChange> changes;
};

// Finds the keywords a folded text holds by sound. The keyword and the text are compared unit by
// unit: a Chinese character, a Latin word, any other letter or digit. A character of the keyword
// is matched by
// - the same character ("kept"),
// - another character that shares a reading with it, tones aside ("replaced": 薇 for 微),
// - a Latin word spelling the readings of one or more characters in a row (weixin for 微信),
// - a Latin word of at most four letters, each the first letter of a reading of one character in
//   a row (wx, fp), v standing for wei (vx for 微信).
// A Latin word of the text is used whole or not at all; a Latin word, digit or other letter of the
// keyword is matched by itself only. A match never runs across a clause break.
//
// The guard: the keyword has at least two Chinese characters; at least one of them is kept; fewer
// than half of the keyword's units (its characters, Latin words, digits) are replaced by other
// Chinese characters; and something is not as in the keyword (otherwise the folded comparison
// decides). So «加薇信», «加vx», «jia微信» are «加微信»; «佳薇新品» and «嘉伟心得» (nothing kept, or
// two of three replaced) are not, nor is «读博» «赌博» (one of two replaced).
class SoundMatcher
{
public:
    SoundMatcher();
    // foldedKeywords as RuleMatcher folds them (word edges kept, clause breaks removed); an empty
    // one takes no part.
    explicit SoundMatcher(const QStringList &foldedKeywords);

    // Index of the first keyword in list order that the folded text holds by sound, or -1.
    int FirstMatch(const QString &foldedText) const;
    // The same, with the piece matched and what stands for what.
    SoundMatch Explain(const QString &foldedText) const;

    // Whether a folded keyword can match by sound at all (two Chinese characters or more).
    static bool TakesPart(const QString &foldedKeyword);

    struct Tables;

private:
    std::shared_ptr<const Tables> m_tables;
};

} // namespace sorvane
