// Builds the rules (keywords and exceptions folded once, one automaton for both comparisons) and
// classifies link texts with them.
#include "engine/RuleMatcher.h"

#include "engine/TextMatch.h"

#include <utility>

namespace sorvane {

MatchAction ActionFor(MatchRule rule, bool spared, const MatchSettings &settings)
{
    if (spared)
        return MatchAction::None;
    if (rule == MatchRule::Disguised || rule == MatchRule::SoundAlike) {
        switch (rule == MatchRule::Disguised ? settings.disguised : settings.soundAlike) {
        case DisguisedAction::Ignore: return MatchAction::None;
        case DisguisedAction::Record: return MatchAction::RecordSuspect;
        case DisguisedAction::Delete: break;
        }
    }
    return settings.watchOnly ? MatchAction::RecordMatched : MatchAction::Send;
}

QString FoldProblemText(FoldProblem problem)
{
    switch (problem) {
    case FoldProblem::None: return {};
    case FoldProblem::Blank: return QStringLiteral("空白：什么也不显示，不会匹配任何标题");
    case FoldProblem::FoldsToNothing:
        return QStringLiteral("只有符号、标点或表情：去掉伪装后什么也不剩，不参与伪装写法比对");
    case FoldProblem::TooShort:
        return QStringLiteral("去掉伪装后不足两个字母、数字或汉字：伪装写法比对会误中太多标题，不参与");
    }
    return {};
}

namespace {

// A keyword matched across a clause break in every gap is at least this long: a break between the
// two characters of a word is far more often a clause ending on one and the next starting.
constexpr int ClauseBreakMinLength = 3;

// Letters, digits and ideographs of a folded form (the marks the fold sets between words are
// none of these).
int FoldedLength(const QString &folded)
{
    int count = 0;
    for (qsizetype i = 0; i < folded.size();) {
        if (QChar::isLetterOrNumber(NextCodePoint(folded, i)))
            ++count;
    }
    return count;
}

FoldProblem ProblemOf(const QString &phrase, const QString &folded)
{
    if (IsBlankKeyword(phrase))
        return FoldProblem::Blank;
    const int length = FoldedLength(folded);
    if (length == 0)
        return FoldProblem::FoldsToNothing;
    return length < 2 ? FoldProblem::TooShort : FoldProblem::None;
}

} // namespace

FoldProblem RuleMatcher::PhraseFoldProblem(const QString &phrase, const TextFolder &folder)
{
    return ProblemOf(phrase, folder.Fold(phrase));
}

struct RuleMatcher::Tables
{
    std::shared_ptr<const TextFolder> folder;
    // The keywords as they stand (FirstMatch) and folded (FirstSecondFormMatch), in one automaton.
    KeywordMatcher matcher;
    SoundMatcher sound;
    std::shared_ptr<const FoldedList> keywords;
};

namespace {

// Every link text of every page is folded: its storage is kept from one text to the next.
QString &FoldScratch()
{
    thread_local QString scratch;
    return scratch;
}

} // namespace

std::shared_ptr<RuleMatcher::FoldedList> RuleMatcher::FoldList(const QStringList &phrases,
                                                               const TextFolder &folder, ListKind kind)
{
    auto list = std::make_shared<FoldedList>();
    list->phrases = phrases;
    list->folded.reserve(phrases.size());
    list->problems.reserve(std::size_t(phrases.size()));
    for (int i = 0; i < int(phrases.size()); ++i) {
        const QString whole = folder.Fold(phrases[i]);
        // A keyword's own clause marks are noise; the text's count (FirstDisguisedMatch).
        QString folded = kind == ListKind::Exceptions ? TextFolder::WithoutMarks(whole)
                                                      : QString(whole).remove(QChar(TextFolder::ClauseBreak));
        const FoldProblem problem = ProblemOf(phrases[i], folded);
        list->problems.push_back(problem);
        // An empty form would match every text, a one-letter one nearly every title.
        if (problem == FoldProblem::None) {
            list->matched.append(folded);
            list->indexOf.push_back(i);
        }
        list->folded.append(std::move(folded));
    }
    return list;
}

namespace {

int ListIndex(int found, const std::vector<int> &indexOf)
{
    return found < 0 ? -1 : indexOf[std::size_t(found)];
}

} // namespace

RuleMatcher::RuleMatcher()
    : RuleMatcher({}, {}, MatchSettings{})
{}

RuleMatcher::RuleMatcher(const QStringList &keywords, const QStringList &exceptions, MatchSettings settings,
                         std::shared_ptr<const TextFolder> folder)
    : m_settings(settings)
{
    auto tables = std::make_shared<Tables>();
    tables->folder = folder ? std::move(folder) : TextFolder::Shared();
    auto folded = FoldList(keywords, *tables->folder, ListKind::Keywords);
    // Per keyword, the folded form compared, and where it is long enough, the same with a clause
    // break in every gap between ideographs: «加，微，信» is one disguise, «出发，票» no «发票».
    QStringList compared;
    QStringList broken;
    compared.reserve(keywords.size());
    broken.reserve(keywords.size());
    for (int i = 0; i < int(keywords.size()); ++i) {
        const bool takesPart = folded->problems[std::size_t(i)] == FoldProblem::None;
        const QString &form = folded->folded[i];
        compared.append(takesPart ? form : QString());
        const bool longEnough = takesPart && FoldedLength(form) >= ClauseBreakMinLength;
        broken.append(longEnough ? TextFolder::WithClauseBreaks(form) : QString());
    }
    tables->matcher = KeywordMatcher(keywords, compared, broken);
    tables->sound = SoundMatcher(compared);
    tables->keywords = std::move(folded);
    m_tables = std::move(tables);
    m_exceptions = FoldExceptions(exceptions);
}

std::shared_ptr<const RuleMatcher::FoldedList>
RuleMatcher::FoldExceptions(const QStringList &exceptions) const
{
    auto list = FoldList(exceptions, *m_tables->folder, ListKind::Exceptions);
    list->matcher = KeywordMatcher(list->matched);
    return list;
}

RuleMatcher RuleMatcher::WithExceptions(const QStringList &exceptions) const
{
    RuleMatcher copy = *this;
    copy.m_exceptions = FoldExceptions(exceptions);
    return copy;
}

RuleMatcher RuleMatcher::WithSettings(MatchSettings settings) const
{
    RuleMatcher copy = *this;
    copy.m_settings = settings;
    return copy;
}

MatchVerdict RuleMatcher::Classify(const QString &linkText, const QString &normalisedText) const
{
    const Tables &t = *m_tables;
    MatchVerdict verdict;
    QString &folded = FoldScratch();
    const bool bySound = m_settings.soundAlike != DisguisedAction::Ignore;
    if (m_settings.disguised == DisguisedAction::Ignore) {
        verdict.keyword = t.matcher.FirstMatch(normalisedText);
        if (verdict.keyword < 0 && !bySound)
            return verdict;
        if (verdict.keyword < 0 || !m_exceptions->indexOf.empty())
            t.folder->FoldInto(linkText, folded);
        if (verdict.keyword < 0) {
            verdict.keyword = t.sound.FirstMatch(folded);
            if (verdict.keyword < 0)
                return verdict;
            verdict.rule = MatchRule::SoundAlike;
        }
    } else {
        // Most texts match neither way: both comparisons are made, in one go (the folded one only
        // until the exact one, which comes first, has found a keyword).
        t.folder->FoldInto(linkText, folded);
        int disguised = -1;
        t.matcher.FirstMatches(normalisedText, folded, &verdict.keyword, &disguised);
        if (verdict.keyword < 0) {
            if (disguised >= 0) {
                verdict.keyword = disguised;
                verdict.rule = MatchRule::Disguised;
            } else {
                verdict.keyword = bySound ? t.sound.FirstMatch(folded) : -1;
                if (verdict.keyword < 0)
                    return verdict;
                verdict.rule = MatchRule::SoundAlike;
            }
        }
    }
    if (!m_exceptions->indexOf.empty())
        verdict.exception = FirstException(folded);
    verdict.action = ActionFor(verdict.rule, verdict.exception >= 0, m_settings);
    return verdict;
}

MatchExplanation RuleMatcher::Explain(const QString &linkText) const
{
    MatchExplanation e;
    e.normalised = NormaliseLinkText(linkText);
    e.folded = m_tables->folder->Fold(linkText);
    e.exactKeyword = m_tables->matcher.FirstMatch(e.normalised);
    e.disguisedKeyword = FirstDisguisedMatch(e.folded);
    e.sound = m_tables->sound.Explain(e.folded);
    e.exception = FirstException(e.folded);
    e.verdict = Classify(linkText, e.normalised);
    return e;
}

int RuleMatcher::FirstDisguisedMatch(const QString &foldedText) const
{
    return m_tables->matcher.FirstSecondFormMatch(foldedText);
}

int RuleMatcher::FirstSoundMatch(const QString &foldedText) const
{
    return m_tables->sound.FirstMatch(foldedText);
}

int RuleMatcher::FirstException(const QString &foldedText) const
{
    if (m_exceptions->indexOf.empty())
        return -1;
    // Asked for every match the watcher finds: the plain text's storage is kept from one to the next.
    thread_local QString plain;
    TextFolder::WithoutMarksInto(foldedText, plain);
    return ListIndex(m_exceptions->matcher.FirstMatch(plain), m_exceptions->indexOf);
}

const QStringList &RuleMatcher::Keywords() const
{
    return m_tables->keywords->phrases;
}

const QStringList &RuleMatcher::Exceptions() const
{
    return m_exceptions->phrases;
}

QString RuleMatcher::FoldedKeyword(int index) const
{
    return m_tables->keywords->folded.value(index);
}

QString RuleMatcher::FoldedException(int index) const
{
    return m_exceptions->folded.value(index);
}

FoldProblem RuleMatcher::KeywordFoldProblem(int index) const
{
    const auto &problems = m_tables->keywords->problems;
    return index >= 0 && std::size_t(index) < problems.size() ? problems[std::size_t(index)]
                                                              : FoldProblem::None;
}

FoldProblem RuleMatcher::ExceptionFoldProblem(int index) const
{
    const auto &problems = m_exceptions->problems;
    return index >= 0 && std::size_t(index) < problems.size() ? problems[std::size_t(index)]
                                                              : FoldProblem::None;
}

const KeywordMatcher &RuleMatcher::ExactMatcher() const
{
    return m_tables->matcher;
}

const TextFolder &RuleMatcher::Folder() const
{
    return *m_tables->folder;
}

} // namespace sorvane
