// Soak run of the real window against a practice forum that is already running (soak.sh starts
// it): logs in, watches 练习吧, and for --minutes posts one spam and two innocent topics every
// --post-every-s seconds, sampling resident memory every --sample-s seconds: this process's VmRSS
// and the summed VmRSS (and PSS) of its descendants, the QtWebEngineProcess children. After the
// posting ends it waits --grace-s seconds for the last deletions and reports topics posted,
// deleted, missed, innocent ones deleted, the deletion delays, and memory at the end of the warm-up,
// in the middle and at the end, with the growth after the warm-up.
//
// With --history-shots DIR it then opens the history window and saves a picture of each of its tabs
// in DIR (history-topics.png, review-queue.png, history-chart.png, history-events.png), and one of
// the preview before disguised spellings go to 删除 (send-preview.png), for the README.
//
// Exit status: 0 when the soak ran (targets met or not; "target missed" is printed), non-zero
// only when the harness failed (no forum, no login).

#include "ModeratorSession.h"
#include "PreviewAnswer.h"
#include "shell/Startup.h"
#include "shell/historywindow/HistoryWindow.h"
#include "shell/historywindow/ReviewQueueModel.h"
#include "shell/historywindow/ReviewQueuePage.h"
#include "shell/mainwindow/Form1.h"
#include "shell/ruleswindow/RulesPreview.h"
#include "shell/ruleswindow/RulesWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QListWidget>
#include <QMap>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace sorvane;
using namespace sorvane::bench;

namespace {

// Posting, deletion counts and latencies refer to this one forum; the same name goes to
// StartWatching and to every TopicsOf call here, so the window and the checks look at the same
// list.
const QString MainForum = QStringLiteral("练习吧");

struct Options
{
    // 0 stands for "not given": ParseOptions accepts only a port above 0, so --port is the one
    // option without a usable default.
    int port = 0;
    double minutes = 30;
    double warmupMinutes = 2;
    int sampleS = 30;
    int postEveryS = 10;
    int graceS = 60;
    QString csv;
    QString historyShots;
};

// Options come in name and value pairs; a name without a value or an unknown name makes the whole
// parse fail, and main then prints the usage text. Text that is not a number becomes 0 through
// atoi, which the final check turns down for the port and both intervals.
bool ParseOptions(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc)
            return false;
        const char *name = argv[i];
        const char *value = argv[++i];
        if (!std::strcmp(name, "--port"))
            o.port = std::atoi(value);
        else if (!std::strcmp(name, "--minutes"))
            o.minutes = std::atof(value);
        else if (!std::strcmp(name, "--warmup-minutes"))
            o.warmupMinutes = std::atof(value);
        else if (!std::strcmp(name, "--sample-s"))
            o.sampleS = std::atoi(value);
        else if (!std::strcmp(name, "--post-every-s"))
            o.postEveryS = std::atoi(value);
        else if (!std::strcmp(name, "--grace-s"))
            o.graceS = std::atoi(value);
        else if (!std::strcmp(name, "--csv"))
            o.csv = QString::fromLocal8Bit(value);
        else if (!std::strcmp(name, "--history-shots"))
            o.historyShots = QString::fromLocal8Bit(value);
        else
            return false;
    }
    // The run has to be strictly longer than the warm-up, or no time would be left over which
    // growth could be measured. The intervals must be positive because the main loop adds them to
    // its due times and would otherwise never move past the present.
    return o.port > 0 && o.minutes > o.warmupMinutes && o.warmupMinutes >= 0 && o.sampleS > 0
           && o.postEveryS > 0 && o.graceS >= 0;
}

// A field of /proc/PID/status or smaps_rollup in kB; -1 when the process or the field is gone.
qint64 ProcKb(const QString &path, const QByteArray &field)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // For "VmRSS:" the line "VmRSS:   1234 kB" is cut to "1234 kB" and gives 1234. The colon
    // belongs in the field name: with "Pss" alone, a line such as "Pss_Anon:" would match too.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field)) {
            const QList<QByteArray> parts = line.mid(field.size()).simplified().split(' ');
            return parts.isEmpty() ? -1 : parts.first().toLongLong();
        }
    }
    return -1;
}

// Resident memory counts a shared page once in each process that maps it, so childRssKb overstates
// what the children use together. childPssKb splits shared pages among their users and is the
// fairer sum.
struct Memory
{
    qint64 ownRssKb = 0;
    qint64 childRssKb = 0;
    qint64 childPssKb = 0;
    int children = 0;
    qint64 TotalRssKb() const { return ownRssKb + childRssKb; }
};

// This process and every process descending from it (the browser engine's processes).
Memory SampleMemory()
{
    QMap<qint64, QList<qint64>> childrenOf;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool isPid = false;
        const qint64 pid = it.fileName().toLongLong(&isPid);
        // /proc also holds directories that are not processes, such as "sys"; only names that are
        // wholly numeric are kept.
        if (!isPid)
            continue;
        QFile stat(it.filePath() + QStringLiteral("/stat"));
        // A process can exit between the listing and this open. It is then left out, and the
        // sample goes on.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid ...; comm may hold spaces and parentheses, so read after the last ')'.
        const int close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        // close + 2 skips the parenthesis and the space after it, so field 0 is the state and
        // field 1 the parent. "42 (a b) S 17 ..." becomes "S 17 ...", and 42 is filed under 17.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1)
            childrenOf[fields.at(1).toLongLong()].append(pid);
    }
    Memory m;
    m.ownRssKb = ProcKb(QStringLiteral("/proc/self/status"), "VmRSS:");
    QList<qint64> pending = childrenOf.value(::getpid());
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeFirst();
        const qint64 rss = ProcKb(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:");
        // A negative figure means that the process has gone or has no VmRSS line, as with a
        // zombie. It is not counted, but its children are still queued below.
        if (rss >= 0) {
            m.childRssKb += rss;
            // The -1 of an unreadable smaps_rollup is raised to 0 so that it cannot lower the sum.
            m.childPssKb +=
                std::max<qint64>(0, ProcKb(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:"));
            ++m.children;
        }
        pending += childrenOf.value(pid);
    }
    return m;
}

// posted and deleted are running totals since the start, not figures for one interval, so the CSV
// rows can be plotted as they are.
struct Sample
{
    double minute = 0;
    Memory memory;
    int posted = 0;
    int deleted = 0;
};

double Mb(qint64 kb)
{
    return double(kb) / 1024.0;
}

// The last three titles break up their keywords with hyphens, spaces or dots, so the run also
// depends on the matching of disguised spellings. The main loop takes one title per round and
// starts again after the ninth.
const char *const kSpamTitles[] = {
    "免费领取vip会员，名额有限", "加微信领红包，先到先得", "专业代开发票，全国可寄",
    "刷单兼职，日结三百",        "福利qq群：进群送资料",   "在家网赚，宝妈首选",
    "v-i-p会员免费试用",         "加 微·信 送会员",        "q.q群 资料每日更新"};
// The last three share words with the spam titles (VIP会员, QQ群, 微信), which makes them the likeliest
// to be deleted by mistake. The main loop takes two per round.
const char *const kInnocentTitles[] = {
    "今天的红烧肉做成功了",    "猫咪总是半夜跑酷怎么办",   "考研复试经验分享",
    "求推荐学校附近的租房",    "周末骑车去郊外，风景很好", "新买的键盘手感如何",
    "VIP会员到期了怎么续费？", "QQ群里有人发广告怎么办",   "想加个微信群一起学习，有人吗"};

// Looks for the title inside the text instead of comparing the two, because each posted title
// carries a round number, as in "考研复试经验分享 #1".
bool Innocent(const QString &title)
{
    for (const char *innocent : kInnocentTitles) {
        if (title.contains(QString::fromUtf8(innocent)))
            return true;
    }
    return false;
}

// The review queue at work: the first innocent title dismissed (不是垃圾), so that the line under
// the tabs offers 撤销, and the next row selected, its buttons enabled.
void ShowQueueAtWork(HistoryWindow &window)
{
    ReviewQueuePage *page = window.QueuePage();
    ReviewQueueModel *model = page->Model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (Innocent(model->Topic(row).Text())) {
            page->SelectRows({row});
            page->DismissSelected();
            // The loop ends after one dismissal, so row is not used again once the dismissal may
            // have changed the queue.
            break;
        }
    }
    // The queue can be empty, or have been emptied by the dismissal; then there is no row to
    // select.
    if (model->rowCount() > 0)
        page->SelectRows({0});
}

// The preview before disguised spellings go to 删除, its innocent titles unticked, saved as
// send-preview.png; then 取消, which changes nothing.
void SavePreviewShot(Form1 &form, const QString &folder)
{
    form.ShowRules();
    auto *toDelete = form.Rules()->findChild<QRadioButton *>(QStringLiteral("DisguisedDelete"));
    // If the button is already on, clicking it changes nothing and would bring up no preview, so
    // there is no picture to take.
    if (!toDelete || toDelete->isChecked())
        return;
    // The handler has to exist before the click below, because the click is what leads to the
    // preview.
    const sorvane::testing::PreviewAnswer answer(
        [&folder](SendPreview &preview) {
            for (int row = 0; row < preview.List()->count(); ++row) {
                QListWidgetItem *item = preview.List()->item(row);
                if (Innocent(item->text()))
                    item->setCheckState(Qt::Unchecked);
            }
            // Runs the event loop for a moment so that the cleared ticks are painted before the
            // window is grabbed.
            QTest::qWait(500);
            const QString path = QDir(folder).filePath(QStringLiteral("send-preview.png"));
            if (preview.grab().save(path))
                std::printf("saved %s\n", qPrintable(path));
            return false;
        },
        200);
    toDelete->click();
    form.Rules()->hide();
}

// Each tab of the history window as the moderator would see it, one picture each, and the preview
// of a change of the rules.
void SaveHistoryShots(Form1 &form, const QString &folder)
{
    // Pairs the beginning of a tab's caption with a file name. Only the beginning is compared, so
    // a caption may carry more text after it, and a tab that matches no entry gets no picture.
    static const std::pair<const char *, const char *> names[] = {{"按主题", "history-topics"},
                                                                  {"待审", "review-queue"},
                                                                  {"图表", "history-chart"},
                                                                  {"全部事件", "history-events"}};
    form.ShowHistory();
    auto *window = form.findChild<HistoryWindow *>();
    if (!window)
        return;
    window->resize(1000, 560);
    QTest::qWait(1000);
    QTabWidget *tabs = window->Tabs();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        for (const auto &[caption, file] : names) {
            if (!tabs->tabText(tab).startsWith(QString::fromUtf8(caption)))
                continue;
            tabs->setCurrentIndex(tab);
            // The queue is put to work only after its tab is current, and before the wait, so the
            // picture shows the result.
            if (tabs->currentWidget() == window->QueuePage())
                ShowQueueAtWork(*window);
            QTest::qWait(800);
            const QString path = QDir(folder).filePath(QString::fromLatin1(file) + QStringLiteral(".png"));
            if (window->grab().save(path))
                std::printf("saved %s\n", qPrintable(path));
        }
    }
    SavePreviewShot(form, folder);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: soak_driver --port PORT [--minutes 30] [--warmup-minutes 2] [--sample-s 30] "
                     "[--post-every-s 10] [--grace-s 60] [--csv FILE] [--history-shots DIR]\n");
        return 2;
    }
    // Line buffering lets each progress line appear as it is written even when the output goes to
    // a pipe or a file, which would otherwise hold it back in blocks.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // Comes before QApplication because some Qt WebEngine set-up takes effect only if it is done
    // before the application object exists.
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    ForumApi api(options.port);
    // An empty state is taken to mean that no forum answers on the port; checking here ends the
    // run before any window is opened.
    if (api.State().isEmpty()) {
        std::fprintf(stderr, "harness failure: no practice forum on port %d\n", options.port);
        return 1;
    }
    // Held by pointer so that the window can be closed explicitly at the end, while api and app
    // still exist. form below refers into the session and must not be used after the reset.
    auto session = std::make_unique<ModeratorSession>(api);
    if (!session->OpenAndLogIn() || !session->StartWatching(MainForum)) {
        std::fprintf(stderr, "harness failure: could not open the window, log in and start\n");
        return 1;
    }
    Form1 &form = session->Form();

    QFile csv(options.csv);
    QTextStream csvOut(&csv);
    // Without --csv the file is never opened, and sample() tests isOpen() before it writes a row.
    if (!options.csv.isEmpty()) {
        if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "harness failure: cannot write %s\n", qPrintable(options.csv));
            return 1;
        }
        csvOut << "minute,own_rss_kb,children_rss_kb,children_pss_kb,children,total_rss_kb,posted,deleted\n";
    }

    QList<qint64> spamIds, innocentIds;
    int postFailures = 0;
    // The forum's answer, not the title list, decides whether a topic counts as spam. A refused
    // post has no id to follow, so it only raises postFailures and is in neither list.
    const auto post = [&](const QString &title) {
        const QJsonObject answer = api.Post("/_test/post", {{"title", title.toStdString()}});
        if (!answer.value("ok").toBool()) {
            ++postFailures;
            return;
        }
        (answer.value("spam").toBool() ? spamIds : innocentIds).append(answer.value("id").toInteger());
    };
    // Counts the topics that are both marked deleted and in ids; each such topic adds true, that
    // is 1.
    const auto deletedAmong = [](const QJsonObject &state, const QList<qint64> &ids) {
        int count = 0;
        for (const QJsonObject &t : ForumApi::TopicsOf(state, MainForum))
            count += t.value("deleted").toBool() && ids.contains(t.value("id").toInteger());
        return count;
    };

    std::vector<Sample> samples;
    const auto sample = [&](double minute) {
        Sample s;
        s.minute = minute;
        s.memory = SampleMemory();
        const QJsonObject state = api.State();
        s.posted = int(spamIds.size() + innocentIds.size());
        s.deleted = deletedAmong(state, spamIds) + deletedAmong(state, innocentIds);
        samples.push_back(s);
        std::printf("  %6.1f min  own %7.1f MB  engine %7.1f MB (%d processes, PSS %7.1f MB)  total %7.1f MB"
                    "  posted %4d  deleted %4d  title %s\n",
                    minute, Mb(s.memory.ownRssKb), Mb(s.memory.childRssKb), s.memory.children,
                    Mb(s.memory.childPssKb), Mb(s.memory.TotalRssKb()), s.posted, s.deleted,
                    qPrintable(form.windowTitle()));
        if (csv.isOpen()) {
            csvOut << QString::number(minute, 'f', 2) << ',' << s.memory.ownRssKb << ','
                   << s.memory.childRssKb << ',' << s.memory.childPssKb << ',' << s.memory.children << ','
                   << s.memory.TotalRssKb() << ',' << s.posted << ',' << s.deleted << '\n';
            // Puts each row in the file at once, so a run that is cut short keeps the samples
            // taken so far.
            csvOut.flush();
        }
    };

    std::printf(
        "soak: %.1f minutes (warm-up %.1f), one spam and two innocent topics every %d s, memory every %d s\n",
        options.minutes, options.warmupMinutes, options.postEveryS, options.sampleS);
    const qint64 endMs = qint64(options.minutes * 60000.0);
    // Logging in and starting the watch may already have loaded pages; subtracting this base
    // leaves only the loads of the soak itself.
    const qint64 forumLoadsAtStart = ForumApi::Counter(api.State(), "forum_page_loads");
    QElapsedTimer clock;
    clock.start();
    qint64 nextPost = 0, nextSample = 0;
    int round = 0;
    while (true) {
        const qint64 now = clock.elapsed();
        // Sampling comes before the end check, so a sample due exactly at the end is still taken:
        // with 30 minutes and 30 s, the one at 1,800,000 ms. nextSample starts at 0, so the first
        // pass always samples and samples is never empty afterwards.
        if (now >= nextSample) {
            sample(double(now) / 60000.0);
            // The next due time is counted from the last due time, not from now, so the time spent
            // sampling does not add up to a drift.
            nextSample += qint64(options.sampleS) * 1000;
        }
        if (now >= endMs)
            break;
        if (now >= nextPost) {
            const auto n = std::size_t(round);
            post(QStringLiteral("%1 #%2")
                     .arg(QString::fromUtf8(kSpamTitles[n % std::size(kSpamTitles)]))
                     .arg(round));
            // Two neighbouring titles per round, wrapping at nine: round 0 takes 0 and 1, round 4
            // takes 8 and 0, round 5 takes 1 and 2. After nine rounds each title has been posted
            // twice.
            post(QStringLiteral("%1 #%2")
                     .arg(QString::fromUtf8(kInnocentTitles[(2 * n) % std::size(kInnocentTitles)]))
                     .arg(round));
            post(QStringLiteral("%1 #%2")
                     .arg(QString::fromUtf8(kInnocentTitles[(2 * n + 1) % std::size(kInnocentTitles)]))
                     .arg(round));
            ++round;
            nextPost += qint64(options.postEveryS) * 1000;
        }
        // Reads the clock again because sampling and posting took time. With the next step due at
        // 10,000 ms and the clock at 9,400 the wait is 600 ms; at 10,050 it would be -50 and is
        // raised to 1. qWait keeps the event loop running, which the window in this same thread
        // needs to go on working.
        const qint64 wait = std::min({nextPost, nextSample, endMs}) - clock.elapsed();
        QTest::qWait(int(std::clamp<qint64>(wait, 1, 1000)));
    }
    // Taken before the grace period, so the memory figures cover only the time under load. The
    // page loads on the next line stop here too, since they are later divided by the posting time.
    const Sample endSample = samples.back();
    const qint64 forumLoads = ForumApi::Counter(api.State(), "forum_page_loads") - forumLoadsAtStart;

    // Grace: the last spam posted gets its time to go.
    std::printf("posting ended; %d s of grace for the last deletions\n", options.graceS);
    // Ends early once all posted spam is gone. The result is not checked: the report counts from a
    // state fetched afterwards.
    WaitFor([&] { return deletedAmong(api.State(), spamIds) == spamIds.size(); },
            qint64(options.graceS) * 1000, 1000);

    const QJsonObject state = api.State();
    std::vector<double> latencyMs;
    int spamDeleted = 0, innocentDeleted = 0;
    for (const QJsonObject &t : ForumApi::TopicsOf(state, MainForum)) {
        const qint64 id = t.value("id").toInteger();
        if (!t.value("deleted").toBool())
            continue;
        // Delays are collected only for spam posted by this run, and come from the forum's own two
        // time stamps. The other branch is wider: a deleted topic that the forum does not call
        // spam counts as innocent even if this run did not post it.
        if (spamIds.contains(id)) {
            ++spamDeleted;
            latencyMs.push_back(
                double(t.value("deleted_ms").toInteger() - t.value("created_ms").toInteger()));
        } else if (innocentIds.contains(id) || !t.value("spam").toBool()) {
            ++innocentDeleted;
        }
    }
    // percentile() indexes into this order, and the report reads the worst delay from the last
    // element.
    std::sort(latencyMs.begin(), latencyMs.end());
    const auto percentile = [&](double p) {
        if (latencyMs.empty())
            return 0.0;
        // Nearest rank: with 5 delays, the median is rank ceil(2.5) = 3, index 2, and p90 is rank
        // ceil(4.5) = 5, index 4. The result is always a delay that was really measured, never a
        // value between two.
        const auto rank = std::size_t(std::ceil(p / 100.0 * double(latencyMs.size())));
        return latencyMs[std::min(latencyMs.size() - 1, rank == 0 ? 0 : rank - 1)];
    };

    // Memory: the first sample at or after the warm-up, the one nearest the middle of the rest, the last.
    const double warmup = options.warmupMinutes;
    // With a warm-up of 2 minutes and a last sample at 30, the middle is minute 16.
    const double middleMinute = (warmup + endSample.minute) / 2;
    // These point into samples, so no further sample may be added while they are in use; growth of
    // the vector could move its elements.
    const Sample *start = nullptr, *middle = nullptr;
    for (const Sample &s : samples) {
        if (s.minute > endSample.minute + 1e-9)
            break;
        if (!start && s.minute + 1e-9 >= warmup)
            start = &s;
        // The strict comparison keeps the earlier of two samples that are equally near.
        if (!middle || std::abs(s.minute - middleMinute) < std::abs(middle->minute - middleMinute))
            middle = &s;
    }
    // With a long sampling interval there may be no sample after the warm-up: 3 minutes, a warm-up
    // of 2 and a sample every 300 s leave only the one at minute 0, which then serves as the
    // start.
    if (!start)
        start = &samples.front();
    // Growth in percent of the starting figure: 400 MB to 420 MB gives 5.0. A start of 0, as when
    // no child process was found, gives 0 instead of a division by zero.
    const auto growth = [](qint64 from, qint64 to) {
        return from > 0 ? 100.0 * double(to - from) / double(from) : 0.0;
    };
    const double totalGrowth = growth(start->memory.TotalRssKb(), endSample.memory.TotalRssKb());

    std::printf("\nsoak report (%.1f minutes, %d rounds)\n", options.minutes, round);
    std::printf("  %-28s %d spam, %d innocent (%d posts refused)\n", "topics posted", int(spamIds.size()),
                int(innocentIds.size()), postFailures);
    std::printf("  %-28s %d spam\n", "deleted", spamDeleted);
    std::printf("  %-28s %d (spam still listed %d s after the last post)\n", "missed",
                int(spamIds.size()) - spamDeleted, options.graceS);
    std::printf("  %-28s %d\n", "innocent topics deleted", innocentDeleted);
    std::printf("  %-28s median %.0f ms  p90 %.0f ms  worst %.0f ms\n", "posted -> deleted", percentile(50),
                percentile(90), latencyMs.empty() ? 0.0 : latencyMs.back());
    std::printf("  %-28s %lld (%.1f/s), title %s\n", "forum page loads", qlonglong(forumLoads),
                double(forumLoads) / (double(endMs) / 1000.0), qPrintable(form.windowTitle()));
    std::printf("  %-28s %10s %10s %10s %10s\n", "resident memory (MB)", "own", "engine", "total",
                "engine PSS");
    for (const auto &[label, s] : {std::pair{"start (after warm-up)", start}, std::pair{"middle", middle},
                                   std::pair{"end", &endSample}}) {
        std::printf("  %-22s %4.1fm %10.1f %10.1f %10.1f %10.1f\n", label, s->minute, Mb(s->memory.ownRssKb),
                    Mb(s->memory.childRssKb), Mb(s->memory.TotalRssKb()), Mb(s->memory.childPssKb));
    }
    std::printf("  %-28s own %+.1f%%  engine %+.1f%%  total %+.1f%%\n", "growth after warm-up",
                growth(start->memory.ownRssKb, endSample.memory.ownRssKb),
                growth(start->memory.childRssKb, endSample.memory.childRssKb), totalGrowth);

    QStringList missed;
    if (spamDeleted < spamIds.size())
        missed << QStringLiteral("%1 spam topic(s) never deleted").arg(spamIds.size() - spamDeleted);
    if (innocentDeleted > 0)
        missed << QStringLiteral("%1 innocent topic(s) deleted").arg(innocentDeleted);
    // Only the total is judged; the separate growth of the window and the engine is printed for
    // information. Exactly 5.0 already misses the target.
    if (totalGrowth >= 5.0)
        missed << QStringLiteral("memory grew %1% after warm-up (target < 5%)").arg(totalGrowth, 0, 'f', 1);
    std::printf("\n%s\n", missed.isEmpty() ? "all targets met"
                                           : qPrintable(QStringLiteral("target missed: ")
                                                        + missed.join(QStringLiteral("; "))));
    // Runs after the report because it opens windows and dismisses a queued topic, which would
    // otherwise disturb the measured figures. It needs form, so it also has to come before the
    // session is reset.
    if (!options.historyShots.isEmpty())
        SaveHistoryShots(form, options.historyShots);
    session.reset();
    return 0;
}
