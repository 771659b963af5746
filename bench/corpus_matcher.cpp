// How often the folded comparison catches innocent human-written Chinese: every line of a plain-text
// corpus (Debian's Chinese manual pages, rendered by corpus_matcher.sh) goes through the exact
// comparison and the folded one with a spam word list of the kind a moderator keeps. A line that
// only the folded comparison catches is an innocent topic deleted under "delete"; the rate of
// those is the figure (target: at most 0.02% of the lines), with every disguise of the engine
// tests' table still caught.
//
// Beside it, the same lines through the folded comparison without the marks between words and with
// every keyword folded (no word edges, no clause breaks, one-character folds kept): the rule before.
//
//   corpus_matcher CORPUS.txt [--show N]
//
// Prints lines, exact matches, folded-only matches and their rate, then the folded-only lines
// (at most N, 50 by default) with the keyword that caught each. A missed target is printed as
// "target missed: ..."; the exit status is non-zero only when the corpus cannot be read.

#include "DisguiseTable.h"
#include "SoundAlikeTable.h"
#include "engine/KeywordMatcher.h"
#include "engine/RuleMatcher.h"
#include "engine/TextFolder.h"
#include "engine/TextMatch.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace sorvane;

constexpr double TargetPercent = 0.02;

// A moderator's list against the usual forum spam: contact details, invoices, gambling, adult
// content, loans and fake goods. Bare words and phrases, a few Latin words.
QStringList SpamWords()
{
    return {
        QStringLiteral("加微信"), QStringLiteral("加我微信"), QStringLiteral("微信号"),
        QStringLiteral("加群"),   QStringLiteral("代开发票"), QStringLiteral("发票"),
        QStringLiteral("成人"),   QStringLiteral("约炮"),     QStringLiteral("裸聊"),
        QStringLiteral("一夜情"), QStringLiteral("援交"),     QStringLiteral("上门服务"),
        QStringLiteral("赌博"),   QStringLiteral("博彩"),     QStringLiteral("六合彩"),
        QStringLiteral("时时彩"), QStringLiteral("百家乐"),   QStringLiteral("彩票"),
        QStringLiteral("网赚"),   QStringLiteral("刷单"),     QStringLiteral("日赚"),
        QStringLiteral("日结"),   QStringLiteral("兼职"),     QStringLiteral("贷款"),
        QStringLiteral("套现"),   QStringLiteral("代孕"),     QStringLiteral("办证"),
        QStringLiteral("私服"),   QStringLiteral("外挂"),     QStringLiteral("色情"),
        QStringLiteral("迷药"),   QStringLiteral("免费领取"), QStringLiteral("点击领取"),
        QStringLiteral("高仿"),   QStringLiteral("代写论文"), QStringLiteral("av"),
        QStringLiteral("vip"),    QStringLiteral("qq"),       QStringLiteral("vx"),
        QStringLiteral("wx"),     QStringLiteral("qq群"),     QStringLiteral("vip会员"),
    };
}

struct Counts
{
    long lines = 0;
    long exact = 0;
    long foldedOnly = 0;
    long foldedOnlyBefore = 0;
    long soundOnly = 0;
};

double Percent(long part, long whole)
{
    return whole == 0 ? 0.0 : 100.0 * double(part) / double(whole);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: corpus_matcher CORPUS.txt [--show N]\n");
        return 2;
    }
    long show = 50;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--show") == 0)
            show = std::atol(argv[++i]);
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 2;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');

    const QStringList words = SpamWords();
    const RuleMatcher rules(words, {},
                            MatchSettings{DisguisedAction::Delete, false, DisguisedAction::Delete});
    const TextFolder &folder = rules.Folder();
    // The rule before: every keyword's fold without marks, in the text's fold without marks.
    QStringList plainForms;
    for (const QString &word : words)
        plainForms << TextFolder::WithoutMarks(folder.Fold(word));
    const KeywordMatcher before(words, plainForms);

    Counts counts;
    std::vector<std::pair<QString, QString>> foldedOnly; // keyword, line
    std::vector<std::pair<QString, QString>> soundOnly;
    QString folded;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        ++counts.lines;
        const QString normalised = NormaliseLinkText(line);
        const MatchVerdict verdict = rules.Classify(line, normalised);
        if (verdict.keyword >= 0 && verdict.rule == MatchRule::Exact) {
            ++counts.exact;
            continue;
        }
        if (verdict.keyword >= 0 && verdict.rule == MatchRule::Disguised) {
            ++counts.foldedOnly;
            foldedOnly.emplace_back(words[verdict.keyword], line);
        } else if (verdict.keyword >= 0) {
            ++counts.soundOnly;
            const SoundMatch why = rules.Explain(line).sound;
            QStringList changes;
            for (const SoundChange &change : why.changes)
                changes << change.text + QStringLiteral("→") + change.keyword;
            soundOnly.emplace_back(words[verdict.keyword] + QStringLiteral("：") + why.matched
                                       + QStringLiteral("，") + changes.join(QStringLiteral("、")),
                                   line);
        }
        folder.FoldInto(line, folded);
        if (before.FirstSecondFormMatch(TextFolder::WithoutMarks(folded)) >= 0)
            ++counts.foldedOnlyBefore;
    }

    int caught = 0;
    const auto &disguises = testsupport::Disguises();
    for (const testsupport::Disguise &d : disguises) {
        const RuleMatcher one({d.keyword}, {}, MatchSettings{DisguisedAction::Delete, false});
        const MatchVerdict verdict = one.Classify(d.linkText, NormaliseLinkText(d.linkText));
        if (verdict.keyword == 0 && verdict.rule == MatchRule::Disguised)
            ++caught;
        else
            std::printf("disguise missed: %s (%s in %s)\n", d.kind, qPrintable(d.keyword),
                        qPrintable(d.linkText));
    }

    const MatchSettings soundDeleted{DisguisedAction::Delete, false, DisguisedAction::Delete};
    int soundCaught = 0;
    const auto &sounds = testsupport::SoundAlikes();
    for (const testsupport::SoundAlike &d : sounds) {
        const RuleMatcher one({d.keyword}, {}, soundDeleted);
        const MatchVerdict verdict = one.Classify(d.linkText, NormaliseLinkText(d.linkText));
        if (verdict.keyword == 0 && verdict.rule == MatchRule::SoundAlike
            && verdict.action == MatchAction::Send)
            ++soundCaught;
        else
            std::printf("sound-alike missed: %s (%s in %s)\n", d.kind, qPrintable(d.keyword),
                        qPrintable(d.linkText));
    }
    int innocentsCaught = 0;
    const auto &innocents = testsupport::SoundInnocents();
    for (const testsupport::SoundInnocent &d : innocents) {
        const RuleMatcher one({d.keyword}, {}, soundDeleted);
        if (one.Classify(d.linkText, NormaliseLinkText(d.linkText)).keyword >= 0) {
            ++innocentsCaught;
            std::printf("innocent caught: %s in %s\n", qPrintable(d.keyword), qPrintable(d.linkText));
        }
    }

    const double rate = Percent(counts.foldedOnly, counts.lines);
    const double soundRate = Percent(counts.soundOnly, counts.lines);
    std::printf("spam words: %lld\n", static_cast<long long>(words.size()));
    std::printf("lines: %ld\n", counts.lines);
    std::printf("exact matches: %ld (%.3f%%)\n", counts.exact, Percent(counts.exact, counts.lines));
    std::printf("folded-only matches: %ld (%.4f%% of lines; target <= %.2f%%)\n", counts.foldedOnly, rate,
                TargetPercent);
    std::printf("folded-only without word edges, clause breaks or the two-character floor: %ld (%.4f%%)\n",
                counts.foldedOnlyBefore, Percent(counts.foldedOnlyBefore, counts.lines));
    std::printf("disguises of the engine tests' table caught: %d of %zu\n", caught, disguises.size());
    std::printf("sound-only matches: %ld (%.4f%% of lines; target <= %.2f%%)\n", counts.soundOnly, soundRate,
                TargetPercent);
    std::printf(
        "sound-alikes of the engine tests' table caught under delete: %d of %zu (%.1f%%; target >= 90%%)\n",
        soundCaught, sounds.size(), Percent(soundCaught, long(sounds.size())));
    std::printf("innocent look-alikes caught: %d of %zu (target 0)\n", innocentsCaught, innocents.size());
    if (soundRate > TargetPercent)
        std::printf("target missed: sound-only %.4f%% > %.2f%%\n", soundRate, TargetPercent);
    if (10 * soundCaught < 9 * int(sounds.size()))
        std::printf("target missed: fewer than 90%% of the sound-alikes caught\n");
    if (innocentsCaught > 0)
        std::printf("target missed: %d innocent look-alikes caught\n", innocentsCaught);
    if (rate > TargetPercent)
        std::printf("target missed: folded-only %.4f%% > %.2f%%\n", rate, TargetPercent);
    if (caught != int(disguises.size()))
        std::printf("target missed: %zu disguises not caught\n", disguises.size() - std::size_t(caught));
    std::printf("folded-only lines:\n");
    for (long i = 0; i < long(foldedOnly.size()) && i < show; ++i)
        std::printf("  [%s] %s\n", qPrintable(foldedOnly[std::size_t(i)].first),
                    qPrintable(foldedOnly[std::size_t(i)].second));
    std::printf("sound-only lines:\n");
    for (long i = 0; i < long(soundOnly.size()) && i < show; ++i)
        std::printf("  [%s] %s\n", qPrintable(soundOnly[std::size_t(i)].first),
                    qPrintable(soundOnly[std::size_t(i)].second));
    return 0;
}
