// How long deciding one forum page takes: 300 link texts against lists of 10, 1,000 and 32,767
// banned words, with the matcher, with the keyword-by-keyword loop, and with no matching at all
// (normalising and upper-casing only, the least any way of deciding has to do).
//
// Most texts match nothing, so the loop walks the whole list for them; the few words that do occur
// sit at the end of the list. The summary printed at the end gives loop/matcher and matcher/floor
// from the times of this run.
//
// The same page through the whole matching rules (BM_Rules: the exact comparison, the folded one
// for every text the exact one leaves, the exceptions for the matches) against the exact
// comparison alone (BM_Matcher), side by side: target rules/matcher <= 2 at 32,767 words. And what
// the rules add to start-up: OpenCC's dictionaries loaded (the first time with the per-character
// tables) and the words folded into the matcher, against loading the list itself (data.dat read
// and parsed, its matcher built).

#include "RecordingReporter.h"
#include "engine/KeywordMatcher.h"
#include "engine/RuleMatcher.h"
#include "engine/TextFolder.h"
#include "engine/TextMatch.h"
#include "keywords/KeywordFile.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

using sorvane::KeywordMatcher;

constexpr int kPageSize = 300;
const int kListSizes[] = {10, 1000, 32767};

// Characters of everyday forum titles.
const QString kCommon =
    QStringLiteral("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能"
                   "下过子说产种面而方"
                   "后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点"
                   "从业本去把性好应开它"
                   "合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或"
                   "但质气第向道命此变条"
                   "只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设"
                   "及管特件长求老头基资"
                   "边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处"
                   "队南给色光门即保治北"
                   "造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切"
                   "打白教速花带安场身车"
                   "例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广"
                   "石记需段研界拉林律叫"
                   "且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般"
                   "史感劳便团往酸历市克"
                   "何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育"
                   "厂京识适属圆包火住调"
                   "满县局照参红细引听该铁价严龙飞帖吧楼主求助分享游戏手机电脑下载视频图片学生考试");

// Characters that no generated title uses: every banned word holds at least one of them, so that
// the long lists match next to nothing and the loop has to run to their end.
QString RareCharacters()
{
    QString rare;
    for (char16_t u = 0x4E00; u < 0x9FA5; ++u) {
        if (!kCommon.contains(QChar(u)))
            rare += QChar(u);
    }
    return rare;
}

QChar Pick(const QString &from, std::mt19937 &random)
{
    return from[std::uniform_int_distribution<qsizetype>(0, from.size() - 1)(random)];
}

QString LinkText(std::mt19937 &random)
{
    static const char *const ascii[] = {"iPhone", "Win10", "GTA5", "PS5", "QQ", "vip", "mp4",        "Re: ",
                                        "2024",   "1080p", "bug",  "APP", "ok", "666", "hello world"};
    static const QString punctuation = QStringLiteral("【】！？，。：、（）《》……~!?:-_()[]# ");
    QString text;
    const int length = std::uniform_int_distribution<int>(8, 30)(random);
    while (text.size() < length) {
        const int kind = std::uniform_int_distribution<int>(0, 19)(random);
        if (kind < 14)
            text += Pick(kCommon, random);
        else if (kind < 16)
            text += Pick(punctuation, random);
        else if (kind < 18)
            text += QString::number(std::uniform_int_distribution<int>(0, 9999)(random));
        else
            text += QLatin1String(ascii[std::uniform_int_distribution<int>(0, std::size(ascii) - 1)(random)]);
    }
    return text;
}

QStringList Page()
{
    std::mt19937 random(2024);
    QStringList page;
    for (int i = 0; i < kPageSize; ++i)
        page << LinkText(random);
    return page;
}

QStringList BannedWords(int count)
{
    // Words that do occur in some titles, kept at the end of the list as they would often be.
    static const QStringList occurring = {QStringLiteral("vip"), QStringLiteral("qq"),
                                          QStringLiteral("免费领取"), QStringLiteral("加微信")};
    static const QString rare = RareCharacters();
    std::mt19937 random(7 + unsigned(count));
    QStringList words;
    const int invented = count - int(occurring.size());
    for (int i = 0; i < invented; ++i) {
        QString word;
        if (i % 16 == 0) {
            // A few ASCII words: "vip" and "qq" with something rare around them.
            word = (i % 32 == 0 ? QStringLiteral("vip") : QStringLiteral("qq")) + Pick(rare, random);
        } else {
            const int length = std::uniform_int_distribution<int>(2, 6)(random);
            const int rareAt = std::uniform_int_distribution<int>(0, length - 1)(random);
            for (int k = 0; k < length; ++k)
                word += k == rareAt ? Pick(rare, random) : Pick(kCommon, random);
        }
        words << word;
    }
    words << occurring.mid(0, count - invented);
    return words;
}

const QStringList &ThePage()
{
    static const QStringList page = Page();
    return page;
}

void BM_Matcher(benchmark::State &state)
{
    const QStringList &page = ThePage();
    const KeywordMatcher matcher(BannedWords(int(state.range(0))));
    int matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const QString &text : page)
            matched += matcher.FirstMatch(sorvane::NormaliseLinkText(text)) >= 0;
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = matched;
}

void BM_Loop(benchmark::State &state)
{
    const QStringList &page = ThePage();
    const QStringList words = BannedWords(int(state.range(0)));
    int matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const QString &text : page) {
            const QString normalised = sorvane::NormaliseLinkText(text);
            for (const QString &word : words) {
                if (sorvane::KeywordMatches(word, normalised)) {
                    ++matched;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = matched;
}

void BM_Floor(benchmark::State &state)
{
    const QStringList &page = ThePage();
    for (auto _ : state) {
        qsizetype units = 0;
        for (const QString &text : page)
            units += sorvane::UpperCaseUnits(sorvane::NormaliseLinkText(text)).size();
        benchmark::DoNotOptimize(units);
    }
}

void BM_Build(benchmark::State &state)
{
    const QStringList words = BannedWords(int(state.range(0)));
    for (auto _ : state) {
        KeywordMatcher matcher(words);
        benchmark::DoNotOptimize(matcher);
    }
}

const QStringList kExceptions = {QStringLiteral("会员续费"), QStringLiteral("QQ音乐"),
                                 QStringLiteral("官方公告")};

void RunRules(benchmark::State &state, const sorvane::MatchSettings &settings)
{
    const QStringList &page = ThePage();
    const sorvane::RuleMatcher rules(BannedWords(int(state.range(0))), kExceptions, settings);
    int matched = 0;
    int disguised = 0;
    for (auto _ : state) {
        matched = 0;
        disguised = 0;
        for (const QString &text : page) {
            const sorvane::MatchVerdict verdict = rules.Classify(text, sorvane::NormaliseLinkText(text));
            matched += verdict.keyword >= 0;
            disguised += verdict.keyword >= 0 && verdict.rule == sorvane::MatchRule::Disguised;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = matched;
    state.counters["disguised"] = disguised;
}

// The defaults: the sound-alike comparison on (recorded).
void BM_Rules(benchmark::State &state)
{
    RunRules(state, sorvane::MatchSettings{});
}

// The rules as before the sound-alike comparison: it set to ignore.
void BM_RulesNoSound(benchmark::State &state)
{
    RunRules(state, sorvane::MatchSettings{sorvane::DisguisedAction::Record, false,
                                           sorvane::DisguisedAction::Ignore});
}

// The sound-alike comparison alone, over the texts of the page the other two leave, one after the
// other: its tables stay in the caches, as they do not between the automaton's walks in BM_Rules.
// Side by side with what the comparison adds there, how much of that the caches make.
void BM_SoundOnly(benchmark::State &state)
{
    const QStringList &page = ThePage();
    const sorvane::RuleMatcher rules(BannedWords(int(state.range(0))), kExceptions, sorvane::MatchSettings{});
    std::vector<QString> folded;
    for (const QString &text : page) {
        if (rules.Classify(text, sorvane::NormaliseLinkText(text)).keyword < 0)
            folded.push_back(rules.Folder().Fold(text));
    }
    int matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const QString &f : folded)
            matched += rules.FirstSoundMatch(f) >= 0;
        benchmark::DoNotOptimize(matched);
    }
    state.counters["texts"] = folded.size();
}

// Folding alone, every text of the page.
void BM_Fold(benchmark::State &state)
{
    const QStringList &page = ThePage();
    const auto folder = sorvane::TextFolder::Shared();
    QString folded;
    for (auto _ : state) {
        qsizetype units = 0;
        for (const QString &text : page) {
            folder->FoldInto(text, folded);
            units += folded.size();
        }
        benchmark::DoNotOptimize(units);
    }
}

void BM_BuildRules(benchmark::State &state)
{
    const QStringList words = BannedWords(int(state.range(0)));
    const auto folder = sorvane::TextFolder::Shared();
    for (auto _ : state) {
        sorvane::RuleMatcher rules(words, kExceptions, sorvane::MatchSettings{}, folder);
        benchmark::DoNotOptimize(rules);
    }
}

// OpenCC's configuration and dictionaries, and the characters that may change, once per folder.
void BM_LoadFolder(benchmark::State &state)
{
    for (auto _ : state) {
        sorvane::TextFolder folder;
        benchmark::DoNotOptimize(folder);
    }
}

QString g_dataPath; // data.dat of the 32,767 words, written by main

// The list as the program loads it, short of the window: data.dat read and parsed, the matcher built.
void BM_LoadList(benchmark::State &state)
{
    for (auto _ : state) {
        const QStringList entries = sorvane::LoadKeywords(g_dataPath);
        KeywordMatcher matcher(entries);
        benchmark::DoNotOptimize(matcher);
    }
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Matcher)->Arg(10)->Arg(1000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Loop)->Arg(10)->Arg(1000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Build)->Arg(10)->Arg(1000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rules)->Arg(10)->Arg(1000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RulesNoSound)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoundOnly)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildRules)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadList)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The first folder also works out the per-character tables, once per process: start-up pays
    // for that, so it is timed here, before any benchmark has made a folder.
    QElapsedTimer coldTimer;
    coldTimer.start();
    const bool convertsChinese = sorvane::TextFolder::Shared()->ConvertsChinese();
    const double coldFolder = double(coldTimer.nsecsElapsed()) * 1e-9;

    QTemporaryDir dir;
    g_dataPath = sorvane::DataFilePathIn(dir.path());
    if (!dir.isValid() || !sorvane::SaveKeywords(g_dataPath, BannedWords(32767))) {
        std::fprintf(stderr, "cannot write data.dat for the list load\n");
        return 1;
    }

    sorvane::bench::RecordingReporter reporter(sorvane::bench::RecordingReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double floor = reporter.Seconds("BM_Floor");
    std::printf("\n%8s  %12s  %12s  %12s  %12s  %14s\n", "words", "matcher us", "loop us", "build us",
                "loop/matcher", "matcher/floor");
    for (int size : kListSizes) {
        const std::string arg = "/" + std::to_string(size);
        const double matcher = reporter.Seconds("BM_Matcher" + arg);
        const double loop = reporter.Seconds("BM_Loop" + arg);
        const double build = reporter.Seconds("BM_Build" + arg);
        std::printf("%8d  %12.1f  %12.1f  %12.1f  %12.1f  %14.2f\n", size, matcher * 1e6, loop * 1e6,
                    build * 1e6, matcher > 0 ? loop / matcher : 0.0, floor > 0 ? matcher / floor : 0.0);
    }
    std::printf("floor (normalise and upper-case the page): %.1f us\n", floor * 1e6);

    std::printf("\n%8s  %12s  %12s  %14s\n", "words", "matcher us", "rules us", "rules/matcher");
    for (int size : kListSizes) {
        const std::string arg = "/" + std::to_string(size);
        const double matcher = reporter.Seconds("BM_Matcher" + arg);
        const double rules = reporter.Seconds("BM_Rules" + arg);
        std::printf("%8d  %12.1f  %12.1f  %14.2f\n", size, matcher * 1e6, rules * 1e6,
                    matcher > 0 ? rules / matcher : 0.0);
    }
    std::printf("folding the page alone: %.1f us\n", reporter.Seconds("BM_Fold") * 1e6);
    const double noSound = reporter.Seconds("BM_RulesNoSound/32767");
    const double withSound = reporter.Seconds("BM_Rules/32767");
    const double matcherAll = reporter.Seconds("BM_Matcher/32767");
    std::printf("32767 words: rules without sound-alikes %.1f us (%.2f x matcher), with them %.1f us (%.2f x "
                "matcher; target <= 3)\n",
                noSound * 1e6, matcherAll > 0 ? noSound / matcherAll : 0.0, withSound * 1e6,
                matcherAll > 0 ? withSound / matcherAll : 0.0);
    std::printf(
        "the sound-alike comparison alone, its tables in the caches: %.1f us; within the rules it adds "
        "%.1f us\n",
        reporter.Seconds("BM_SoundOnly/32767") * 1e6, (withSound - noSound) * 1e6);
    if (matcherAll > 0 && withSound / matcherAll > 3.0)
        std::printf("target missed: rules with sound-alikes %.2f x matcher at 32767 words (target <= 3)\n",
                    withSound / matcherAll);
    const double matcherFull = reporter.Seconds("BM_Matcher/32767");
    const double ratio = matcherFull > 0 ? noSound / matcherFull : 0.0;
    if (ratio > 2.0)
        std::printf("target missed: rules without sound-alikes/matcher %.2f at 32767 words (target <= 2)\n",
                    ratio);

    const double loadFolder = reporter.Seconds("BM_LoadFolder");
    const double buildRules = reporter.Seconds("BM_BuildRules/32767");
    const double buildExact = reporter.Seconds("BM_Build/32767");
    const double loadList = reporter.Seconds("BM_LoadList");
    const double added = coldFolder + (buildRules - buildExact);
    std::printf("\nstart-up with 32767 words%s\n", convertsChinese ? "" : " (OpenCC could not be loaded!)");
    std::printf("  first folder (tables and OpenCC), once: %8.2f ms\n", coldFolder * 1e3);
    std::printf("  a later folder (OpenCC alone):          %8.2f ms\n", loadFolder * 1e3);
    std::printf("  rules built (their exact matcher too):  %8.2f ms\n", buildRules * 1e3);
    std::printf("  exact matcher alone:                    %8.2f ms\n", buildExact * 1e3);
    std::printf("  list load (read, parse, matcher):       %8.2f ms\n", loadList * 1e3);
    std::printf("  added by the rules: %.2f ms = %.2f x the list load\n", added * 1e3,
                loadList > 0 ? added / loadList : 0.0);
    return 0;
}
