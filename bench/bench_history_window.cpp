// Opening a long history: 100,000 lines written once into a temporary folder, as the program
// writes them (sent, clicked, gone and now and then undeletable; one topic in ten only recorded as
// suspect, three times; Chinese titles of varied length, about 25 MB; rotation left out so that
// one file holds them all).
//
//   BM_ReadFileBytes   QFile::readAll of the file: the floor any reader pays.
//   BM_ReadParseLines  the plain read the topic views are measured against: the file read whole,
//                      cut into lines, and every line parsed as the history's JSON
//                      (ParseHistoryLine), keeping nothing.
//   BM_OpenModel       HistoryModel on the file, and the cells of the first 40 rows (what the
//                      window shows first).
//   BM_FoldTopics      TopicHistory on the file: every topic line read and folded into its topic.
//                      As for the views below, only the opening is timed, not the destruction.
//   BM_OpenTopicView   the by-topic tab on its own: the review queue read from the file, the tab
//                      made (its rows sorted newest first), shown and painted once, and the cells
//                      of its first 40 rows.
//   BM_ChartCounts     the chart's counting: TopicHistory on the file, then its stamps (sent, gone,
//                      first recorded) counted per hour over the last 24 hours and per day over
//                      the last 7, counted here with a loop of its own.
//   BM_OpenWindow      HistoryWindow on the file (the by-topic tab, the events tab), shown and
//                      painted once (offscreen). Only the opening is timed; the window is
//                      destroyed with the timing paused.
//   BM_FilterAll/0     the first filter typed into an open window (a word of the titles).
//   BM_FilterAll/1     a filter typed after another one.
//   BM_FilterAll/2-6   first filters of the other kinds of needle: a word of the event names,
//                      a time, a word of a reason, letters with a case beyond ASCII, an address.
//   BM_FilterKeptRows  the first filters as the events tab did them before (every line parsed into
//                      its cells and kept), for comparison in the same run.
//
// Before them, the memory a week's history holds (ReportMemory, bench_history_window_memory.cpp):
// the program's RSS and heap with it and with none, each side measured in a process of its own.
//
// The heavy ones run for at least 2 s each (a single iteration is at the mercy of the machine),
// after one table view shown and destroyed (the style and fonts loaded once for all). The summary
// gives the absolute times and each opening against both reads, from the times of this run. Targets: the
// window opens well under a second; the by-topic view and the chart's counting cost at most 3 x the plain
// read.

#include "RecordingReporter.h"
#include "app/ReviewQueue.h"
#include "bench_history_window_memory.h"
#include "history/HistoryLog.h"
#include "history/HistoryText.h"
#include "history/TopicHistory.h"
#include "shell/historywindow/HistoryEventsPage.h"
#include "shell/historywindow/HistoryModel.h"
#include "shell/historywindow/HistoryWindow.h"
#include "shell/historywindow/TopicHistoryModel.h"
#include "shell/historywindow/TopicHistoryPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace sorvane;
using sorvane::bench::kTitleCharacters;

constexpr int kLines = 100000;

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
        entry.rule = i % 3 == 0 ? QString::fromLatin1(HistoryRule::Exact) : QString();
        if ((i / 3) % 10 == 9) {
            entry.event = QString::fromLatin1(HistoryEvent::Suspect);
            entry.rule = QString::fromLatin1(HistoryRule::Disguised);
        } else if (i % 3 == 2 && pick(20) == 0) {
            entry.event = QString::fromLatin1(HistoryEvent::Undeletable);
            entry.reason = QString::fromLatin1(HistoryReason::StillListed);
        }
        entry.forum = QStringLiteral("练习吧");
        entry.address = QStringLiteral("https://forum.example.com/p/%1").arg(7000000000LL + i / 3);
        for (int n = 6 + pick(40); n > 0; --n)
            entry.text += kTitleCharacters.at(pick(int(kTitleCharacters.size())));
        entry.keyword = kTitleCharacters.mid(pick(int(kTitleCharacters.size()) - 4), 2 + pick(3));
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
        if (window->EventsPage()->Proxy()->rowCount() != kLines) {
            state.SkipWithError("the window does not show every line");
            break;
        }
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The filters typed, by BM_FilterAll's argument: a word of the titles (0, and 1 typed after another
// filter), then first filters of every other kind: a word of the event names (2), which no line's
// bytes hold, a time (3), a word of a reason (4), a word with letters that have a case beyond ASCII
// (5, in no line) and a piece of the addresses (6).
constexpr int kFilterKinds = 7;
QString FilterNeedle(int which)
{
    switch (which) {
    case 2: return QStringLiteral("删除");
    case 3: return QStringLiteral("17:30");
    case 4: return QStringLiteral("仍在列表");
    case 5: return QStringLiteral("Ωmega");
    case 6: return QStringLiteral("p/70000012");
    default: return QStringLiteral("红包");
    }
}

const char *FilterKind(int which)
{
    static const char *const kinds[kFilterKinds] = {
        "a title's word (红包)",      "next filter (红包)",        "an event's word (删除)", "a time (17:30)",
        "a reason's word (仍在列表)", "letters with case (Ωmega)", "an address (p/70000012)"};
    return which >= 0 && which < kFilterKinds ? kinds[which] : "";
}

void BM_FilterAll(benchmark::State &state)
{
    const bool filteredBefore = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<HistoryWindow>(g_path);
        if (filteredBefore) {
            window->EventsPage()->FilterBox()->setText(QStringLiteral("会员"));
            window->EventsPage()->ApplyFilter();
        }
        state.ResumeTiming();
        window->EventsPage()->FilterBox()->setText(FilterNeedle(int(state.range(0))));
        window->EventsPage()->ApplyFilter();
        benchmark::DoNotOptimize(window->EventsPage()->Proxy()->rowCount());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.SetLabel(FilterKind(int(state.range(0))));
}

// The first filter as the events tab did it before, for comparison in the same run: the lines held
// in memory, each parsed into the cells it shows, kept for later filters, and searched. The
// proxy's own work is left out here.
struct KeptRow
{
    bool damaged = false;
    QString cells[HistoryModel::ColumnCount];
};

void BM_FilterKeptRows(benchmark::State &state)
{
    const QString needle = FilterNeedle(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(g_path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the history");
            break;
        }
        const QByteArray bytes = file.readAll();
        std::vector<QByteArrayView> lines;
        for (qsizetype start = 0; start < bytes.size();) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            lines.emplace_back(bytes.constData() + start, end - start);
            start = end + 1;
        }
        std::vector<std::unique_ptr<KeptRow>> rows(lines.size());
        state.ResumeTiming();
        int shown = 0;
        for (std::size_t i = lines.size(); i-- > 0;) {
            auto row = std::make_unique<KeptRow>();
            if (const std::optional<HistoryEntry> entry = ParseHistoryLine(lines[i])) {
                row->cells[HistoryModel::TimeColumn] = ClockText(entry->time);
                row->cells[HistoryModel::EventColumn] = OneLine(EventSummary(*entry));
                row->cells[HistoryModel::TextColumn] = OneLine(entry->text);
                row->cells[HistoryModel::KeywordColumn] = OneLine(entry->keyword);
                row->cells[HistoryModel::AddressColumn] = OneLine(entry->address);
            } else {
                row->damaged = true;
                row->cells[HistoryModel::EventColumn] = HistoryModel::DamagedText();
                row->cells[HistoryModel::TextColumn] = OneLine(QString::fromUtf8(lines[i]));
            }
            shown += std::any_of(std::begin(row->cells), std::end(row->cells),
                                 [&needle](const QString &cell) {
                                     return cell.contains(needle, Qt::CaseInsensitive);
                                 })
                         ? 1
                         : 0;
            rows[i] = std::move(row);
        }
        benchmark::DoNotOptimize(shown);
        state.PauseTiming();
        rows.clear();
        state.ResumeTiming();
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
        if (parsed != kLines) {
            state.SkipWithError("a line did not parse");
            break;
        }
    }
}

void BM_FoldTopics(benchmark::State &state)
{
    for (auto _ : state) {
        auto history = std::make_unique<TopicHistory>(g_path);
        if (history->Topics().size() != std::size_t(kLines / 3) + 1) {
            state.SkipWithError("the topics are not all there");
            break;
        }
        state.PauseTiming();
        history.reset();
        state.ResumeTiming();
    }
}

void BM_OpenTopicView(benchmark::State &state)
{
    for (auto _ : state) {
        auto queue = std::make_unique<ReviewQueue>(g_path);
        auto page = std::make_unique<TopicHistoryPage>(queue.get());
        page->resize(1000, 560);
        page->show();
        QCoreApplication::processEvents();
        const TopicHistoryModel *model = page->Model();
        if (model->rowCount() != kLines / 3 + 1) {
            state.SkipWithError("the view does not show every topic");
            break;
        }
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < TopicHistoryModel::ColumnCount; ++column)
                benchmark::DoNotOptimize(model->index(row, column).data());
        state.PauseTiming();
        page.reset();
        queue.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Sent, gone and first recorded per hour over the 24 hours before now, and per day over the 7 days.
struct ChartCounts
{
    std::array<std::array<int, 3>, 24> hours{};
    std::array<std::array<int, 3>, 7> days{};
};

ChartCounts CountStamps(const std::vector<TopicStamp> &stamps, qint64 nowMs)
{
    constexpr qint64 HourMs = 3600 * 1000;
    ChartCounts counts;
    for (const TopicStamp &stamp : stamps) {
        const qint64 ago = nowMs - stamp.msecs;
        if (ago < 0)
            continue;
        const auto kind = std::size_t(stamp.kind);
        if (ago < 24 * HourMs)
            ++counts.hours[std::size_t(23 - ago / HourMs)][kind];
        if (ago < 7 * 24 * HourMs)
            ++counts.days[std::size_t(6 - ago / (24 * HourMs))][kind];
    }
    return counts;
}

void BM_ChartCounts(benchmark::State &state)
{
    for (auto _ : state) {
        auto history = std::make_unique<TopicHistory>(g_path);
        const std::vector<TopicStamp> &stamps = history->Stamps();
        if (stamps.empty()) {
            state.SkipWithError("no stamps");
            break;
        }
        // The history is dated in the past: its newest line stands for now.
        const ChartCounts counts = CountStamps(stamps, stamps.back().msecs);
        benchmark::DoNotOptimize(counts);
        state.PauseTiming();
        history.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadParseLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenModel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FoldTopics)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenTopicView)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ChartCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FilterAll)
    ->DenseRange(0, kFilterKinds - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_FilterKeptRows)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--memory-of")
        return sorvane::bench::PrintOpening(QString::fromLocal8Bit(argv[2]));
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

    {
        // The first widget shown in a process loads the style and the fonts: paid here, so that it
        // does not fall on whichever benchmark shows a widget first.
        QTableView warmUp;
        warmUp.show();
        QCoreApplication::processEvents();
    }

    // Measured first, in a process that has read no history yet.
    sorvane::bench::ReportMemory(dir.path());

    sorvane::bench::RecordingReporter reporter(sorvane::bench::RecordingReporter::Clock::Wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double read = reporter.Seconds("BM_ReadFileBytes");
    const double plain = reporter.Seconds("BM_ReadParseLines");
    const double model = reporter.Seconds("BM_OpenModel");
    const double fold = reporter.Seconds("BM_FoldTopics");
    const double topics = reporter.Seconds("BM_OpenTopicView");
    const double chart = reporter.Seconds("BM_ChartCounts");
    const double window = reporter.Seconds("BM_OpenWindow");
    const double filter = reporter.Seconds("BM_FilterAll/0");
    const double refilter = reporter.Seconds("BM_FilterAll/1");
    const double filterEvents = reporter.Seconds("BM_FilterAll/2");
    const double keptRows = reporter.Seconds("BM_FilterKeptRows/0");
    const double keptRowsEvents = reporter.Seconds("BM_FilterKeptRows/2");
    if (read > 0 && plain > 0 && model > 0 && fold > 0 && topics > 0 && chart > 0 && window > 0) {
        std::printf("\n%d lines, wall time; against the bytes read (QFile::readAll) and the plain read "
                    "(lines parsed as JSON):\n",
                    kLines);
        const auto line = [read, plain](const char *what, double seconds) {
            std::printf("  %-30s %9.1f ms  %6.2f x bytes  %5.2f x plain read\n", what, seconds * 1e3,
                        seconds / read, seconds / plain);
        };
        line("read the file's bytes", read);
        line("plain read", plain);
        line("open the events model", model);
        line("fold the topics", fold);
        line("open the by-topic view", topics);
        line("chart's counting", chart);
        line("open and show the window", window);
        if (filter > 0 && refilter > 0)
            std::printf("  filter, first / next       %9.1f ms / %.1f ms\n", filter * 1e3, refilter * 1e3);
        if (filter > 0 && filterEvents > 0 && keptRows > 0 && keptRowsEvents > 0) {
            std::printf("  first filter, against the rows parsed and kept as before (same run):\n");
            std::printf("    a title's word (红包)     %9.1f ms against %.1f ms: %.2f x\n", filter * 1e3,
                        keptRows * 1e3, filter / keptRows);
            std::printf("    an event's word (删除)    %9.1f ms against %.1f ms: %.2f x\n",
                        filterEvents * 1e3, keptRowsEvents * 1e3, filterEvents / keptRowsEvents);
        }
        double slowest = 0;
        bool every = true;
        std::printf("  first filter by kind of needle:\n");
        for (int which = 0; which < kFilterKinds; ++which) {
            const double seconds = reporter.Seconds("BM_FilterAll/" + std::to_string(which));
            every = every && seconds > 0;
            if (which != 1)
                slowest = std::max(slowest, seconds);
            std::printf("    %9.1f ms  %s\n", seconds * 1e3, FilterKind(which));
        }
        if (every)
            std::printf("%s\n", slowest <= 0.4 ? "first filter target met (<= 0.4 s for every kind of needle)"
                                               : "target missed: a first filter takes more than 0.4 s");
        std::printf("%s\n", window < 0.5 ? "window open target met (< 0.5 s)"
                                         : "target missed: the window does not open well under a second");
        std::printf("%s\n",
                    topics <= 3 * plain && chart <= 3 * plain
                        ? "topic view and chart target met (<= 3 x the plain read)"
                        : "target missed: the topic view or the chart costs more than 3 x the plain read");
    } else {
        std::printf("\nsummary left out: a benchmark was filtered out or failed\n");
    }
    return 0;
}
