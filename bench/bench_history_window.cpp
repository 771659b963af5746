// Opening a long history: 100,000 lines written once into a temporary folder, as the program
// writes them (sent, clicked, gone and now and then undeletable, Chinese titles of varied length,
// about 25 MB; rotation left out so that one file holds them all).
//
//   BM_ReadFileBytes   QFile::readAll of the file: the floor any reader pays.
//   BM_OpenModel       HistoryModel on the file, and the cells of the first 40 rows (what the
//                      window shows first).
//   BM_OpenWindow      HistoryWindow on the file, shown and painted once (offscreen). Only the
//                      opening is timed; the window is destroyed with the timing paused.
//   BM_FilterAll/0     the first filter typed into an open window: every line is parsed and searched.
//   BM_FilterAll/1     a filter typed after another one: the lines are parsed already.
//
// The summary gives the absolute times and model/read and window/read, from the times of this run.
// Target: the window opens well under a second.

#include "RecordingReporter.h"
#include "history/HistoryLog.h"
#include "history/TopicHistory.h"
#include "shell/HistoryModel.h"
#include "shell/HistoryWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace sorvane;

constexpr int kLines = 100000;

const QString kCommon =
    QStringLiteral("免费领取会员红包兼职日结返利推广链接扫码私聊加群优惠折扣秒杀彩票贷款套现今天"
                   "大家讨论一下这个问题新人报到求助分享经验楼主好人一生平安的了是在不有和人这中");

QByteArray MakeHistory()
{
    std::mt19937 random(20261216);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    QDateTime time(QDate(2026, 1, 1), QTime(8, 0), QTimeZone(8 * 3600));
    QByteArray bytes;
    bytes.reserve(kLines * 260);
    const char *const cycle[] = {HistoryEvent::Sent, HistoryEvent::Clicked, HistoryEvent::Gone};
    for (int i = 0; i < kLines; ++i) {
        HistoryEntry entry;
        time = time.addMSecs(200 + pick(30000));
        entry.time = time;
        entry.event = QString::fromLatin1(cycle[i % 3]);
        if (i % 3 == 2 && pick(20) == 0) {
            entry.event = QString::fromLatin1(HistoryEvent::Undeletable);
            entry.reason = QString::fromLatin1(HistoryReason::StillListed);
        }
        entry.forum = QStringLiteral("练习吧");
        entry.address = QStringLiteral("https://forum.example.com/p/%1").arg(7000000000LL + i / 3);
        for (int n = 6 + pick(40); n > 0; --n)
            entry.text += kCommon.at(pick(int(kCommon.size())));
        entry.keyword = kCommon.mid(pick(int(kCommon.size()) - 4), 2 + pick(3));
        bytes += FormatHistoryLine(entry);
    }
    return bytes;
}

QString g_path;

void BM_ReadFileBytes(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(g_path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the history");
            break;
        }
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_OpenModel(benchmark::State &state)
{
    for (auto _ : state) {
        HistoryModel model(g_path);
        if (model.rowCount() != kLines) {
            state.SkipWithError("the model does not hold every line");
            break;
        }
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < HistoryModel::ColumnCount; ++column)
                benchmark::DoNotOptimize(model.index(row, column).data());
    }
}

void BM_OpenWindow(benchmark::State &state)
{
    for (auto _ : state) {
        auto window = std::make_unique<HistoryWindow>(g_path);
        window->show();
        QCoreApplication::processEvents();
        if (window->Proxy()->rowCount() != kLines) {
            state.SkipWithError("the window does not show every line");
            break;
        }
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_FilterAll(benchmark::State &state)
{
    const bool parsedBefore = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<HistoryWindow>(g_path);
        if (parsedBefore) {
            window->FilterBox()->setText(QStringLiteral("会员"));
            window->ApplyFilter();
        }
        state.ResumeTiming();
        window->FilterBox()->setText(QStringLiteral("红包"));
        window->ApplyFilter();
        benchmark::DoNotOptimize(window->Proxy()->rowCount());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.SetLabel(parsedBefore ? "next filter" : "first filter");
}

void BM_FoldTopics(benchmark::State &state)
{
    for (auto _ : state) {
        TopicHistory history(g_path);
        benchmark::DoNotOptimize(history.Topics().size());
    }
}

void BM_ReadParseLines(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(g_path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the history");
            break;
        }
        const QByteArray bytes = file.readAll();
        int parsed = 0;
        for (qsizetype start = 0; start < bytes.size();) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            parsed += ParseHistoryLine(QByteArrayView(bytes.constData() + start, end - start)) ? 1 : 0;
            start = end + 1;
        }
        benchmark::DoNotOptimize(parsed);
    }
}

BENCHMARK(BM_FoldTopics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadParseLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenModel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir dir;
    g_path = dir.path() + QStringLiteral("/history.jsonl");
    {
        QFile file(g_path);
        const QByteArray bytes = MakeHistory();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(g_path));
            return 1;
        }
    }
    std::printf("history: %d lines, %lld bytes\n", kLines, qlonglong(QFile(g_path).size()));

    sorvane::bench::RecordingReporter reporter(sorvane::bench::RecordingReporter::Clock::Wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double read = reporter.Seconds("BM_ReadFileBytes");
    const double model = reporter.Seconds("BM_OpenModel");
    const double window = reporter.Seconds("BM_OpenWindow");
    const double filter = reporter.Seconds("BM_FilterAll/0");
    const double refilter = reporter.Seconds("BM_FilterAll/1");
    if (read > 0 && model > 0 && window > 0) {
        std::printf("\n%d lines, wall time:\n", kLines);
        std::printf("  read the file's bytes      %9.1f ms\n", read * 1e3);
        std::printf("  open the model             %9.1f ms  (%.2f x the read)\n", model * 1e3, model / read);
        std::printf("  open and show the window   %9.1f ms  (%.2f x the read)\n", window * 1e3,
                    window / read);
        if (filter > 0 && refilter > 0)
            std::printf("  filter, first / next       %9.1f ms / %.1f ms\n", filter * 1e3, refilter * 1e3);
        std::printf("%s\n", window < 0.5 ? "window open target met (< 0.5 s)"
                                         : "target missed: the window does not open well under a second");
    } else {
        std::printf("\nsummary left out: a benchmark was filtered out or failed\n");
    }
    return 0;
}
