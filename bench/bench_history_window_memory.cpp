// The memory a week's history holds in the program, for bench_history_window: a week of a busy
// forum written as rotation leaves it, then the program's RSS and heap in use with that history and
// with none, each side measured in a process of its own (this benchmark started again with
// --memory-of), so that nothing the benchmark made before is in the heap.

#include "bench_history_window_memory.h"

#include "app/ReviewQueue.h"
#include "history/HistoryLog.h"
#include "shell/historywindow/HistoryEventsPage.h"
#include "shell/historywindow/HistoryWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace sorvane::bench {

const QString kTitleCharacters =
    QStringLiteral("免费领取会员红包兼职日结返利推广链接扫码私聊加群优惠折扣秒杀彩票贷款套现今天"
                   "大家讨论一下这个问题新人报到求助分享经验楼主好人一生平安的了是在不有和人这中");

namespace {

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
            entry.text += kTitleCharacters.at(pick(int(kTitleCharacters.size())));
        entry.keyword = kTitleCharacters.mid(pick(int(kTitleCharacters.size()) - 4), 2 + pick(3));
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

} // namespace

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

namespace {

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

} // namespace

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

} // namespace sorvane::bench
