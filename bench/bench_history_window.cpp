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
//   BM_FilterAll/2     a first filter with a word of the event names: every line read in full.
//   BM_FilterKeptRows  the first filters as the events tab did them before (every line parsed into
//                      its cells and kept), for comparison in the same run.
//
// Before them, the memory a week's history holds (ReportMemory): the program's RSS and heap with
// it and with none, each side measured in a process of its own.
//
// The heavy ones run for at least 2 s each (a single iteration is at the mercy of the machine),
// after one table view shown and destroyed (the style and fonts loaded once for all). The summary
// gives the absolute times and each opening against both reads, from the times of this run. Targets: the
// window opens well under a second; the by-topic view and the chart's counting cost at most 3 x the plain
// read.

#include "RecordingReporter.h"
#include "app/ReviewQueue.h"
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
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <malloc.h>
#include <unistd.h>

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

// The filters typed: a word of the titles, and one of the event names, which no line's bytes hold.
QString FilterNeedle(int which)
{
    return which == 2 ? QStringLiteral("删除") : QStringLiteral("红包");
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
    state.SetLabel(filteredBefore ? "next filter" : "first filter");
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

// A week of a busy forum, as the memory measure reads it: 187,230 topics over 7 days in the current
// file and 8 rotated ones. Nine topics in twenty are sent, clicked and gone (one in twenty of those
// given up instead), the rest recorded once; about 1.9 lines a topic, as in the week measured on a
// moderator's machine.
constexpr int kWeekTopics = 187230;
constexpr int kWeekFiles = 9;

struct WeekSize
{
    qint64 lines = 0;
    qint64 bytes = 0;
};

WeekSize WriteWeek(const QString &path)
{
    std::mt19937 random(20261218);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), QTimeZone(8 * 3600));
    const qint64 stepMs = 7LL * 24 * 3600 * 1000 / kWeekTopics;
    std::vector<QByteArray> lines;
    lines.reserve(std::size_t(kWeekTopics) * 2);
    for (int topic = 0; topic < kWeekTopics; ++topic) {
        HistoryEntry entry;
        entry.forum = QStringLiteral("练习吧");
        entry.address = QStringLiteral("https://forum.example.com/p/%1").arg(8000000000LL + topic);
        for (int n = 6 + pick(40); n > 0; --n)
            entry.text += kCommon.at(pick(int(kCommon.size())));
        entry.keyword = kCommon.mid(pick(int(kCommon.size()) - 4), 2 + pick(3));
        entry.time = start.addMSecs(topic * stepMs);
        if (topic % 20 >= 9) {
            entry.event = QString::fromLatin1(HistoryEvent::Suspect);
            entry.rule = QString::fromLatin1(HistoryRule::Disguised);
            lines.push_back(FormatHistoryLine(entry));
            continue;
        }
        entry.event = QString::fromLatin1(HistoryEvent::Sent);
        entry.rule = QString::fromLatin1(HistoryRule::Exact);
        lines.push_back(FormatHistoryLine(entry));
        entry.rule.clear();
        entry.time = entry.time.addMSecs(800);
        entry.event = QString::fromLatin1(HistoryEvent::Clicked);
        lines.push_back(FormatHistoryLine(entry));
        entry.time = entry.time.addMSecs(2000);
        if (pick(20) == 0) {
            entry.event = QString::fromLatin1(HistoryEvent::Undeletable);
            entry.reason = QString::fromLatin1(HistoryReason::StillListed);
        } else {
            entry.event = QString::fromLatin1(HistoryEvent::Gone);
        }
        lines.push_back(FormatHistoryLine(entry));
    }
    WeekSize size;
    size.lines = qint64(lines.size());
    const std::size_t perFile = (lines.size() + kWeekFiles - 1) / kWeekFiles;
    for (int file = 0; file < kWeekFiles; ++file) {
        // The oldest lines in the highest number, the newest in the file being written.
        const int number = kWeekFiles - 1 - file;
        QFile out(number == 0 ? path : path + QStringLiteral(".%1").arg(number));
        if (!out.open(QIODevice::WriteOnly))
            return {};
        const std::size_t end = std::min(lines.size(), (std::size_t(file) + 1) * perFile);
        for (std::size_t i = std::size_t(file) * perFile; i < end; ++i)
            out.write(lines[i]);
        size.bytes += out.size();
    }
    return size;
}

// Bytes the allocator has handed out and not taken back, and the resident set.
struct Memory
{
    qint64 heap = 0;
    qint64 rss = 0;
};

Memory MemoryNow()
{
    Memory memory;
    const struct mallinfo2 info = mallinfo2();
    memory.heap = qint64(info.uordblks + info.hblkhd);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1)
            memory.rss = fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
    }
    return memory;
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// What the program holds at each step, with a history or none: the review queue read at start (on
// its thread, as the window reads it), then the history window opened on it and shown, then the
// events tab's first filter. Measured in a process of its own (MeasureInChild), so that nothing
// this benchmark made before is in the heap.
struct Opening
{
    Memory queue;
    Memory window;
    Memory filter;
    double readCpu = 0;
    int topics = 0;
};

Opening MeasureOpening(const QString &path)
{
    Opening opening;
    const double cpu = ProcessCpuSeconds();
    auto queue = std::make_unique<ReviewQueue>(path, nullptr, ReviewQueue::Reading::InBackground);
    queue->WaitUntilRead(600000);
    opening.readCpu = ProcessCpuSeconds() - cpu;
    opening.topics = int(queue->History().Topics().size());
    opening.queue = MemoryNow();
    auto window = std::make_unique<HistoryWindow>(path, queue.get());
    window->show();
    window->Tabs()->setCurrentWidget(window->EventsPage());
    QCoreApplication::processEvents();
    opening.window = MemoryNow();
    window->EventsPage()->FilterBox()->setText(QStringLiteral("红包"));
    window->EventsPage()->ApplyFilter();
    QCoreApplication::processEvents();
    opening.filter = MemoryNow();
    return opening;
}

// The child's side: measures the opening of path and prints it on one line.
int PrintOpening(const QString &path)
{
    {
        // What every window of a process loads once (styles, fonts), on both sides alike.
        HistoryWindow warmUp(path + QStringLiteral(".none"));
        warmUp.show();
        QCoreApplication::processEvents();
    }
    const Opening o = MeasureOpening(path);
    std::printf("%lld %lld %lld %lld %lld %lld %.3f %d\n", qlonglong(o.queue.heap), qlonglong(o.queue.rss),
                qlonglong(o.window.heap), qlonglong(o.window.rss), qlonglong(o.filter.heap),
                qlonglong(o.filter.rss), o.readCpu, o.topics);
    return 0;
}

std::optional<Opening> MeasureInChild(const QString &path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-of"), path});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (fields.size() != 8)
        return std::nullopt;
    Opening o;
    o.queue = {fields[0].toLongLong(), fields[1].toLongLong()};
    o.window = {fields[2].toLongLong(), fields[3].toLongLong()};
    o.filter = {fields[4].toLongLong(), fields[5].toLongLong()};
    o.readCpu = fields[6].toDouble();
    o.topics = fields[7].toInt();
    return o;
}

void ReportMemory(const QString &folder)
{
    const QString none = folder + QStringLiteral("/none/history.jsonl");
    const QString week = folder + QStringLiteral("/week/history.jsonl");
    QDir(folder).mkpath(QStringLiteral("none"));
    QDir(folder).mkpath(QStringLiteral("week"));
    const WeekSize size = WriteWeek(week);
    const std::optional<Opening> empty = MeasureInChild(none);
    const std::optional<Opening> full = MeasureInChild(week);
    if (size.lines == 0 || !empty || !full) {
        std::printf("memory: not measured (the week's history could not be written or read)\n");
        return;
    }
    const auto mb = [](qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); };
    std::printf("\nmemory: a week's history, %d files, %lld lines, %.1f MB, %d topics; against no history\n",
                kWeekFiles, qlonglong(size.lines), mb(size.bytes), full->topics);
    std::printf("  %-40s %12s %12s %12s\n", "the process", "no history", "week", "difference");
    const auto row = [&mb](const char *what, qint64 without, qint64 with) {
        std::printf("  %-40s %9.1f MB %9.1f MB %9.1f MB\n", what, mb(without), mb(with), mb(with - without));
    };
    row("RSS, the review queue read", empty->queue.rss, full->queue.rss);
    row("RSS, + the history window shown", empty->window.rss, full->window.rss);
    row("RSS, + the events tab's first filter", empty->filter.rss, full->filter.rss);
    row("heap in use, the review queue read", empty->queue.heap, full->queue.heap);
    row("heap in use, + the history window shown", empty->window.heap, full->window.heap);
    row("heap in use, + the first filter", empty->filter.heap, full->filter.heap);
    const qint64 held = full->queue.rss - empty->queue.rss;
    std::printf("  read at start: %.2f s of CPU; RSS held: %.2f x the files' size, %.0f bytes a topic\n",
                full->readCpu, double(held) / double(size.bytes), double(held) / double(full->topics));
    std::printf("%s\n", held <= 60LL * 1024 * 1024
                            ? "memory target met (<= 60 MB over no history once the queue has read it)"
                            : "target missed: the history read holds more than 60 MB over no history");
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadParseLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenModel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FoldTopics)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenTopicView)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ChartCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FilterAll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FilterKeptRows)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--memory-of")
        return PrintOpening(QString::fromLocal8Bit(argv[2]));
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
    ReportMemory(dir.path());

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
            std::printf("%s\n", filter <= 0.4 ? "first filter target met (<= 0.4 s)"
                                              : "target missed: the first filter takes more than 0.4 s");
        }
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
