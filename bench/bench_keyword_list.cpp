// Start-up with a full banned-word list: 32,767 entries (the most the list holds) loaded into the
// window, beside the parts of that work measured alone.
//
//   BM_WindowLoadKeywords   Moderator::LoadKeywords on a fresh window: read and parse data.dat, sort,
//                           fill List1 (one item with a tick box per entry), start building the
//                           rules on their own thread. Only the load is timed: the window is built
//                           before it and destroyed after it with the timing paused. This is what
//                           the window's thread spends before the list shows.
//   BM_WindowLoadWithRules  the same, until the rules built off the window's thread are in force
//                           in the watcher (MatchRules::WaitUntilBuilt).
//   BM_RulesOnWindowThread  MatchRules::SetKeywords on the full list: the rules built on the
//                           window's own thread, which the start-up no longer waits for.
//   BM_ParseKeywordFile     sorvane::LoadKeywords: read and parse data.dat alone.
//   BM_SortKeywords/...     SortKeywords on the entries, in the file's order (the order the program
//                           writes, already sorted) and shuffled (a file written by hand).
//   BM_BuildMatcher         KeywordMatcher built from the sorted entries, as the watcher does.
//
// The words are realistic: Chinese words of 2 to 6 common characters, ASCII words and handles,
// and mixtures of both (vip会员, qq群 with a number...), generated from a fixed seed. The file is
// written once, as the program writes it (sorted, code page 936), into a temporary folder.
//
// The summary at the end gives the absolute times (wall clock) and window-load/parse, from the times
// of this run. Target: the window load well under a second.

#include "RecordingReporter.h"
#include "engine/KeywordMatcher.h"
#include "keywords/KeywordFile.h"
#include "keywords/KeywordOrder.h"
#include "rules/MatchRules.h"
#include "shell/Startup.h"
#include "shell/mainwindow/Form1.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QWebEngineProfile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace sorvane;

constexpr int kEntries = MaxKeywordEntries; // 32,767

const QString kCommon = QStringLiteral(
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而"
    "方"
    "后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应"
    "开它"
    "合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此"
    "变条"
    "只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头"
    "基资"
    "边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保"
    "治北"
    "造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场"
    "身车"
    "例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林"
    "律叫"
    "微博红包免费领取会员刷单网赚代开发票兼职日结返利推广链接扫码私聊加群优惠折扣秒杀彩票博彩贷款套现");

const char *const kAscii[] = {"vip",    "qq",   "wx",   "weixin", "app",  "vpn",   "btc",  "usdt",
                              "taobao", "tb",   "pdd",  "jd",     "dy",   "ks",    "free", "bonus",
                              "casino", "loan", "sex",  "porn",   "hack", "cheat", "sign", "club",
                              "shop",   "game", "gold", "cash",   "bet",  "win"};

// The banned-word list, in no particular order.
QStringList MakeWords()
{
    std::mt19937 random(20240607);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const int asciiCount = int(sizeof kAscii / sizeof *kAscii);
    QStringList words;
    words.reserve(kEntries);
    while (words.size() < kEntries) {
        QString word;
        switch (pick(10)) {
        case 0: // an ASCII word or handle, sometimes with digits
            word = QString::fromLatin1(kAscii[pick(asciiCount)]);
            if (pick(2))
                word += QString::number(pick(100000));
            break;
        case 1:
        case 2: { // ASCII and Chinese mixed: vip会员, qq群123456, 加wx
            const QString ascii = QString::fromLatin1(kAscii[pick(asciiCount)]);
            QString han;
            for (int i = 1 + pick(3); i > 0; --i)
                han += kCommon.at(pick(int(kCommon.size())));
            word = pick(2) ? ascii + han : han + ascii;
            if (!pick(4))
                word += QString::number(pick(1000000));
            break;
        }
        default: // a Chinese word of 2 to 6 characters
            for (int i = 2 + pick(5); i > 0; --i)
                word += kCommon.at(pick(int(kCommon.size())));
            break;
        }
        words.append(word);
    }
    return words;
}

struct Fixture
{
    QTemporaryDir dir;
    QString dataPath;
    QStringList fileOrder; // as read back from data.dat
    QStringList shuffled;
    std::unique_ptr<QWebEngineProfile> profile;
};
Fixture *g_fixture = nullptr;

void BM_WindowLoadKeywords(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<Form1>(
            g_fixture->profile.get(), Settings{QStringLiteral("127.0.0.1:9"), QStringLiteral("127.0.0.1:9")},
            g_fixture->dataPath);
        state.ResumeTiming();
        form->App().LoadKeywords();
        state.PauseTiming();
        const int loaded = form->findChild<QListWidget *>(QStringLiteral("List1"))->count();
        if (loaded != kEntries) {
            state.SkipWithError("List1 does not hold every entry of the file");
            break;
        }
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries"] = kEntries;
}

void BM_WindowLoadWithRules(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<Form1>(
            g_fixture->profile.get(), Settings{QStringLiteral("127.0.0.1:9"), QStringLiteral("127.0.0.1:9")},
            g_fixture->dataPath);
        state.ResumeTiming();
        form->App().LoadKeywords();
        const bool built = form->App().Rules().WaitUntilBuilt(60000);
        state.PauseTiming();
        if (!built || form->App().Watcher().Rules().Keywords().size() != kEntries) {
            state.SkipWithError("the rules did not come into force in the watcher");
            break;
        }
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_RulesOnWindowThread(benchmark::State &state)
{
    QTemporaryDir empty;
    const MatchRulesPaths paths = MatchRulesPathsBeside(DataFilePathIn(empty.path()));
    MatchRules rules(MatchRulesLocation{paths, paths});
    for (auto _ : state) {
        rules.SetKeywords(g_fixture->fileOrder);
        benchmark::DoNotOptimize(rules.Rules());
    }
}

void BM_ParseKeywordFile(benchmark::State &state)
{
    for (auto _ : state) {
        QStringList entries = sorvane::LoadKeywords(g_fixture->dataPath);
        if (entries.size() != kEntries) {
            state.SkipWithError("the file did not give every entry back");
            break;
        }
        benchmark::DoNotOptimize(entries);
    }
}

void BM_SortKeywords(benchmark::State &state)
{
    const QStringList &input = state.range(0) == 0 ? g_fixture->fileOrder : g_fixture->shuffled;
    for (auto _ : state) {
        state.PauseTiming();
        QStringList entries = input;
        entries.detach();
        state.ResumeTiming();
        SortKeywords(entries);
        benchmark::DoNotOptimize(entries);
    }
    state.SetLabel(state.range(0) == 0 ? "file order (sorted)" : "shuffled");
}

void BM_BuildMatcher(benchmark::State &state)
{
    for (auto _ : state) {
        KeywordMatcher matcher(g_fixture->fileOrder);
        benchmark::DoNotOptimize(matcher);
    }
}

BENCHMARK(BM_WindowLoadKeywords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WindowLoadWithRules)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RulesOnWindowThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseKeywordFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortKeywords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildMatcher)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    Fixture fixture;
    g_fixture = &fixture;
    if (!fixture.dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    fixture.dataPath = DataFilePathIn(fixture.dir.path());
    QStringList words = MakeWords();
    SortKeywords(words); // the order the program itself writes the file in
    if (!SaveKeywords(fixture.dataPath, words)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(fixture.dataPath));
        return 1;
    }
    fixture.fileOrder = sorvane::LoadKeywords(fixture.dataPath);
    if (fixture.fileOrder != words) {
        std::fprintf(stderr, "data.dat does not read back as written\n");
        return 1;
    }
    fixture.shuffled = words;
    std::shuffle(fixture.shuffled.begin(), fixture.shuffled.end(), std::mt19937(7));
    fixture.profile = std::make_unique<QWebEngineProfile>();
    std::printf("data.dat: %d entries, %lld bytes\n", kEntries, qlonglong(QFile(fixture.dataPath).size()));

    sorvane::bench::RecordingReporter reporter(sorvane::bench::RecordingReporter::Clock::Wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double window = reporter.Seconds("BM_WindowLoadKeywords");
    const double parse = reporter.Seconds("BM_ParseKeywordFile");
    const double sorted = reporter.Seconds("BM_SortKeywords/0");
    const double shuffled = reporter.Seconds("BM_SortKeywords/1");
    const double matcher = reporter.Seconds("BM_BuildMatcher");
    const double withRules = reporter.Seconds("BM_WindowLoadWithRules");
    const double rulesHere = reporter.Seconds("BM_RulesOnWindowThread");
    if (window > 0 && parse > 0) {
        std::printf("\n%d entries, wall time per load:\n", kEntries);
        std::printf("  window load (Moderator::LoadKeywords) %9.1f ms\n", window * 1e3);
        std::printf("  file parse (sorvane::LoadKeywords)  %9.1f ms\n", parse * 1e3);
        std::printf("  sort, file order / shuffled         %9.1f ms / %.1f ms\n", sorted * 1e3,
                    shuffled * 1e3);
        std::printf("  matcher build                       %9.1f ms\n", matcher * 1e3);
        std::printf("  rest of the window load (List1...)  %9.1f ms\n",
                    (window - parse - sorted - matcher) * 1e3);
        std::printf("  window load / parse                 %9.2f\n", window / parse);
        if (withRules > 0 && rulesHere > 0) {
            std::printf("  rules in force (built off-thread)   %9.1f ms\n", withRules * 1e3);
            std::printf("  rules built on the window's thread  %9.1f ms\n", rulesHere * 1e3);
            std::printf("  list shown / rules in force         %9.2f\n", window / withRules);
            std::printf("  (list + rules on the window's thread) / list shown  %5.2f\n",
                        (window + rulesHere) / window);
            std::printf("%s\n", withRules < 1.0 ? "rules target met (in force < 1 s)"
                                                : "target missed: the rules take a second or more");
        }
        std::printf("%s\n", window < 0.5
                                ? "window load target met (< 0.5 s)"
                                : "target missed: window load is not well under a second (>= 0.5 s)");
    } else {
        std::printf("\nsummary left out: a benchmark was filtered out or failed\n");
    }
    fixture.profile.reset();
    return 0;
}
