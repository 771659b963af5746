#pragma once

// The list's matching rules as the watcher uses them: the exact comparison, the disguised one over
// folded texts, the exceptions and the settings, deciding what is done with each link text.

#include "engine/KeywordMatcher.h"
#include "engine/MatchSettings.h"
#include "engine/SoundMatcher.h"
#include "engine/TextFolder.h"
#include "engine/TopicEvent.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace sorvane {

// What the watcher does with one link text.
enum class MatchAction {
    None,          // no keyword, an exception spares it, or a disguised match that is ignored
    Send,          // to the deleting browser
    RecordSuspect, // a disguised or sound-alike match set to DisguisedAction::Record: recorded, not sent
    RecordMatched, // what would be sent while only watching: recorded, not sent
};

// The action for a link text that keyword `rule` caught, spared or not by an exception.
MatchAction ActionFor(MatchRule rule, bool spared, const MatchSettings &settings);

struct MatchVerdict
{
    int keyword = -1; // list index of the keyword that caught the text, or -1
    MatchRule rule = MatchRule::Exact;
    int exception = -1; // index of the exception that spares it, or -1 (only looked up for a match)
    MatchAction action = MatchAction::None;

    bool operator==(const MatchVerdict &other) const
    {
        return keyword == other.keyword && rule == other.rule && exception == other.exception
               && action == other.action;
    }
};

// Why a keyword or an exception takes no part in the disguised comparison. A keyword with a problem
// is still compared exactly (a blank one not even that); an exception with one spares nothing.
enum class FoldProblem {
    None,
    Blank,          // empty, or only spaces and characters that show nothing
    FoldsToNothing, // only symbols, punctuation or emoji: nothing is left once folded
    TooShort,       // folded, fewer than two letters, digits or ideographs (🈶, ①, Ⅴ, 乾)
};

// The reason in a sentence for the moderator; empty for FoldProblem::None.
QString FoldProblemText(FoldProblem problem);

// Everything the rule tester shows about one link text.
struct MatchExplanation
{
    QString normalised;        // the form the exact comparison sees (before upper-casing)
    QString folded;            // the form the disguised comparison sees
    int exactKeyword = -1;     // first keyword by the exact comparison
    int disguisedKeyword = -1; // first keyword by the disguised comparison, whatever the settings
    SoundMatch sound;          // first keyword by sound, whatever the settings, and why
    int exception = -1;        // first exception the folded text holds
    MatchVerdict verdict;      // what the watcher does with it under the settings
};

// The list's matching rules for the watcher: the exact comparison (KeywordMatcher, the list's own
// results, unchanged), then the disguised one over folded texts, then the sound-alike one for a
// text neither catches, exceptions, and the settings.
// Keywords and exceptions are folded once, here; copies share the tables.
class RuleMatcher
{
public:
    RuleMatcher();
    RuleMatcher(const QStringList &keywords, const QStringList &exceptions, MatchSettings settings,
                std::shared_ptr<const TextFolder> folder = TextFolder::Shared());

    // The same keywords (nothing folded again) with other exceptions or settings.
    RuleMatcher WithExceptions(const QStringList &exceptions) const;
    RuleMatcher WithSettings(MatchSettings settings) const;

    // normalisedText is NormaliseLinkText(linkText), which the watcher keeps anyway. The keyword
    // of an exact verdict is KeywordMatcher::FirstMatch(normalisedText), always; the link text is
    // folded at most once, and only when the verdict needs it.
    MatchVerdict Classify(const QString &linkText, const QString &normalisedText) const;
    MatchExplanation Explain(const QString &linkText) const;

    // Index of the first keyword (without a fold problem) whose folded form the folded text holds,
    // or -1. A keyword's folded form keeps its Latin word edges: «av» is not found in «java». A
    // keyword of three or more characters is also found with a clause break in every gap between
    // its ideographs («加，微，信»), but not with one in some gaps only.
    int FirstDisguisedMatch(const QString &foldedText) const;
    // Index of the first exception (without a fold problem) whose folded form the folded text
    // holds, or -1. Exceptions ignore the marks: «java» spares «javascript», «出发票» spares
    // «出发，票». Sparing too much records a topic; sparing too little deletes it.
    int FirstException(const QString &foldedText) const;
    // Index of the first keyword (without a fold problem) that the folded text holds by sound
    // (SoundMatcher), or -1.
    int FirstSoundMatch(const QString &foldedText) const;

    // Why keyword (or exception) `index` of the lists is left out of the disguised comparison;
    // FoldProblem::None for one that takes part, and for an index out of range.
    FoldProblem KeywordFoldProblem(int index) const;
    FoldProblem ExceptionFoldProblem(int index) const;
    // What the rules would make of this phrase as a keyword or an exception, without building them:
    // the rules window refuses an exception with a problem before adding it.
    static FoldProblem PhraseFoldProblem(const QString &phrase, const TextFolder &folder);

    const MatchSettings &CurrentSettings() const { return m_settings; }
    const QStringList &Keywords() const;
    const QStringList &Exceptions() const;
    // The folded forms as compared: a keyword's with its word edges, an exception's without marks.
    QString FoldedKeyword(int index) const;
    QString FoldedException(int index) const;
    // FirstMatch gives the exact comparison's answer, as KeywordMatcher(keywords) would.
    const KeywordMatcher &ExactMatcher() const;
    const TextFolder &Folder() const;

private:
    // Phrases with their folded forms; those with a fold problem are left out of the matcher.
    struct FoldedList
    {
        QStringList phrases;
        QStringList folded;
        std::vector<FoldProblem> problems;
        QStringList matched;      // the folded forms without a problem
        std::vector<int> indexOf; // index among matched -> list index
        KeywordMatcher matcher;   // for exceptions: matched alone
    };
    struct Tables;
    enum class ListKind { Keywords, Exceptions };
    static std::shared_ptr<FoldedList> FoldList(const QStringList &phrases, const TextFolder &folder,
                                                ListKind kind);
    std::shared_ptr<const FoldedList> FoldExceptions(const QStringList &exceptions) const;

    std::shared_ptr<const Tables> m_tables;
    std::shared_ptr<const FoldedList> m_exceptions;
    MatchSettings m_settings;
};

} // namespace sorvane
