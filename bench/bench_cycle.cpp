// The watch, match and delete cycle against a live practice forum, measured end to end.
//
// Starts the practice forum (30 seeded topics), opens the real window offscreen with the forum's
// banned words, logs in, starts watching 练习吧 and lets the seeded spam be cleared. Then N spam
// topics are posted at a steady rate (one every --interval-ms, an innocent one between each two)
// and the run waits, at most --timeout-s, until they are all deleted.
//
// Conditions of a live service can be added: --delete-delay-ms N (an accepted deletion takes effect
// N ms later), --pinned-stallers N (pinned matching topics without a delete link, on top) and
// --refused-stallers N (pinned matching topics whose delete link the server refuses, on top).
//
// Before the flood, the CPU the program and its page processes use is measured over windows of
// --quiet-s seconds: the window logged in and doing nothing (not started, later stopped), and the
// window watching a quiet forum (nothing to delete, one read a second) twice, side by side: every
// read a full reload of the page, and the reads that only ask the service whether the page changed
// (the program as it runs). --rounds times in turn, the order of the two swapped every round.
//
// Reported, all from this one run:
//   - time from posting to deletion of each flooded spam topic (the server's created_ms and
//     deleted_ms): median, 90th percentile, worst;
//   - spam deleted and missed, innocent topics deleted (must be 0);
//   - CPU of the process tree on a quiet forum (full reloads, and checked reads) and doing
//     nothing, in % of one core, their ratios and CPU per forum read. Target: quiet forum, as the
//     program runs, <= 5% of one core;
//   - the program's own share of the cycle during the flood: (page reads of both browsers + the
//     watcher's scanning) / (the same + the engine's page loading in both browsers). Target: < 5%.
//
// Exit status: 0 when the measurement ran, targets met or not ("target missed" is printed);
// non-zero only when the harness itself failed (server, window or login).

#include "ModeratorSession.h"
#include "PracticeForum.h"
#include "ProcessCpu.h"
#include "QuietCpu.h"
#include "app/ReviewQueue.h"
#include "history/TopicHistory.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace sorvane;
using namespace sorvane::bench;

namespace {

const QString MainForum = QStringLiteral("练习吧");
// Time for the pages to settle after login, Stop or Start before a CPU window.
constexpr qint64 SettleMs = 3000;
// The program and its page processes on a quiet forum, in % of one core.
constexpr double QuietCoreTargetPercent = 5.0;

struct Options
{
    int spam = 20;
    int intervalMs = 500;
    int timeoutS = 300;
    int deleteDelayMs = 0;
    int pinnedStallers = 0;
    int refusedStallers = 0;
    int quietS = 30;
    int rounds = 2;
    int quietSpellS = 0;
    bool fullReloads = false;
    bool hiddenView = false;
    bool verbose = false;
    bool trace = false;
};

bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const auto value = [&](int &out) {
            if (i + 1 >= argc)
                return false;
            out = std::atoi(argv[++i]);
            return true;
        };
        bool ok = false;
        if (!std::strcmp(argv[i], "--trace"))
            ok = options.trace = true;
        else if (!std::strcmp(argv[i], "--verbose"))
            ok = options.verbose = true;
        else if (!std::strcmp(argv[i], "--spam"))
            ok = value(options.spam) && options.spam >= 0;
        else if (!std::strcmp(argv[i], "--interval-ms"))
            ok = value(options.intervalMs) && options.intervalMs >= 2;
        else if (!std::strcmp(argv[i], "--quiet-s"))
            ok = value(options.quietS) && options.quietS >= 0 && options.quietS <= 3600;
        else if (!std::strcmp(argv[i], "--hidden-view"))
            ok = options.hiddenView = true;
        else if (!std::strcmp(argv[i], "--full-reloads"))
            ok = options.fullReloads = true;
        else if (!std::strcmp(argv[i], "--quiet-spell-s"))
            ok = value(options.quietSpellS) && options.quietSpellS >= 0 && options.quietSpellS <= 3600;
        else if (!std::strcmp(argv[i], "--rounds"))
            ok = value(options.rounds) && options.rounds >= 1 && options.rounds <= 20;
        else if (!std::strcmp(argv[i], "--timeout-s"))
            ok = value(options.timeoutS) && options.timeoutS > 0;
        else if (!std::strcmp(argv[i], "--delete-delay-ms"))
            ok =
                value(options.deleteDelayMs) && options.deleteDelayMs >= 0 && options.deleteDelayMs <= 600000;
        else if (!std::strcmp(argv[i], "--pinned-stallers"))
            ok = value(options.pinnedStallers) && options.pinnedStallers >= 0 && options.pinnedStallers <= 40;
        else if (!std::strcmp(argv[i], "--refused-stallers"))
            ok = value(options.refusedStallers) && options.refusedStallers >= 0
                 && options.refusedStallers <= 40;
        if (!ok) {
            std::fprintf(
                stderr,
                "usage: bench_cycle [--spam N (20; 0: no flood)] [--interval-ms MS between spam topics "
                "(500)] "
                "[--timeout-s S to wait for the deletions (300)] [--delete-delay-ms N (0)] "
                "[--pinned-stallers N (0)] [--refused-stallers N (0)] [--quiet-s S of a quiet forum (30)] "
                "[--rounds N of doing nothing and a quiet forum (2)] "
                "[--quiet-spell-s S of quiet before the flood (0)] "
                "[--full-reloads: the flood with every read a full reload, as before the checks] "
                "[--hidden-view: each round also measures full reloads into a hidden WebBrowser1] "
                "[--verbose: every flooded topic] "
                "[--trace: every load on stderr]\n");
            return false;
        }
    }
    return true;
}

// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    const auto rank = std::size_t(std::ceil(p / 100.0 * double(sorted.size())));
    return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// Whether the window's history has the topic at address given up on, its latest fate.
bool GivenUp(const Form1 &form, const QString &address)
{
    const TopicHistory &history = form.App().Review().History();
    const int topic = history.Find(address);
    return topic >= 0 && history.Topics()[std::size_t(topic)].fate == TopicFate::GivenUp;
}

double Ms(qint64 ns)
{
    return double(ns) / 1e6;
}

void PrintTimes(const char *label, const CycleTimes &t)
{
    std::printf("  %-14s %6d loads  load %9.1f ms  read %8.1f ms  scan %8.1f ms  own share %6.2f%%\n", label,
                t.loads, Ms(t.loadNs), Ms(t.readNs), Ms(t.scanNs), t.OwnSharePercent());
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;

    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    QElapsedTimer runClock;
    runClock.start();

    sorvane::testing::PracticeForum server({QStringLiteral("--topics"), QStringLiteral("30"),
                                            QStringLiteral("--delete-delay-ms"),
                                            QString::number(options.deleteDelayMs)});
    if (!server.Start()) {
        std::fprintf(stderr, "harness failure: the practice forum did not start\n");
        return 1;
    }
    ForumApi api(server.Port());
    auto session = std::make_unique<ModeratorSession>(api);
    if (!session->OpenAndLogIn()) {
        std::fprintf(stderr, "harness failure: could not open the window and log in\n");
        return 1;
    }
    Form1 &form = session->Form();
    if (options.trace)
        session->Trace(stderr);
    std::printf("window open and logged in after %.1f s\n", double(runClock.elapsed()) / 1000.0);

    // Stallers lie on top of the list for the whole run: pinned, matching, never deleted.
    QStringList stallers;
    const auto postStaller = [&](const QString &title, bool refused) {
        httplib::Params fields{{"title", title.toStdString()}, {"pinned", "1"}};
        if (refused)
            fields.emplace("protected", "1");
        const qint64 id = api.Post("/_test/post", fields).value("id").toInteger();
        stallers.append(QStringLiteral("http://%1/p/%2").arg(api.Host()).arg(id));
        return id > 0;
    };
    for (int i = 0; i < options.pinnedStallers; ++i) {
        if (!postStaller(QStringLiteral("置顶：加微信进群 %1").arg(i + 1), false)) {
            std::fprintf(stderr, "harness failure: a staller could not be posted\n");
            return 1;
        }
    }
    for (int i = 0; i < options.refusedStallers; ++i) {
        if (!postStaller(QStringLiteral("置顶：代开发票咨询 %1").arg(i + 1), true)) {
            std::fprintf(stderr, "harness failure: a staller could not be posted\n");
            return 1;
        }
    }
    std::printf("deletions take effect %d ms late; %d pinned staller(s) without a link, %d refused\n",
                options.deleteDelayMs, options.pinnedStallers, options.refusedStallers);

    // The window logged in and doing nothing: what the tool costs before it is started.
    const ProcessTreeCpu tree({QStringLiteral("sorvane-practice-forum").left(15)});
    std::vector<CpuRound> cpuRounds;
    if (options.quietS > 0) {
        WaitFor([] { return false; }, SettleMs);
        cpuRounds.emplace_back();
        cpuRounds.back().idle = MeasureCpu(tree, options.quietS);
        std::printf("doing nothing (not started): %.2f CPU s in %.1f s, %.2f%% of one core\n",
                    cpuRounds.back().idle.cpuS, cpuRounds.back().idle.wallS,
                    cpuRounds.back().idle.CorePercent());
    }

    const CycleTimes atStart = CycleTimes::Of(form);
    if (!session->StartWatching(MainForum)) {
        std::fprintf(stderr, "harness failure: Start did not set the window running\n");
        return 1;
    }
    QElapsedTimer phase;
    phase.start();
    const bool seededCleared =
        WaitFor([&] { return ForumApi::DeletableSpamLeft(api.State(), MainForum) == 0; }, 120000);
    const double seededS = double(phase.elapsed()) / 1000.0;
    std::printf("seeded spam %s after %.1f s\n", seededCleared ? "cleared" : "NOT cleared", seededS);

    // The seeded protected spam topic and the stallers are sent, their deletion refused or their
    // link missing, and from then on passed over once the watcher gives them up; the flood starts
    // once that has happened, in the steady state.
    QStringList protectedSpam = stallers;
    for (const QJsonObject &t : ForumApi::TopicsOf(api.State(), MainForum)) {
        if (t.value("spam").toBool() && t.value("protected").toBool() && !t.value("pinned").toBool())
            protectedSpam.append(
                QStringLiteral("http://%1/p/%2").arg(api.Host()).arg(t.value("id").toInteger()));
    }
    phase.restart();
    const bool givenUp = WaitFor(
        [&] {
            return std::all_of(protectedSpam.begin(), protectedSpam.end(),
                               [&](const QString &a) { return GivenUp(form, a); });
        },
        60000);
    std::printf("%lld protected spam topic(s) and staller(s) %s after another %.1f s\n",
                qlonglong(protectedSpam.size()), givenUp ? "passed over" : "NOT yet passed over",
                double(phase.elapsed()) / 1000.0);

    // A quiet forum: nothing to delete, the window just watches. How often does it ask for the
    // page, and what does watching cost against doing nothing, with full reloads and with checked
    // reads? Each way starts afresh with Start; later rounds stop the window for the baseline.
    int quietLoads = 0;
    double quietS = 0;
    const auto measureQuiet = [&](bool checks, CpuWindow &window, bool hidden = false) {
        form.Browser1()->SetChangeChecks(checks);
        form.Browser1()->setVisible(!hidden);
        if (!session->StartWatching(MainForum))
            return false;
        WaitFor([] { return false; }, SettleMs);
        const int loadsBefore = ForumApi::Counter(api.State(), "forum_page_loads");
        const int checksBefore = form.Browser1()->LoadTimings().checks;
        window = MeasureCpu(tree, options.quietS);
        window.loads = ForumApi::Counter(api.State(), "forum_page_loads") - loadsBefore;
        window.checks = form.Browser1()->LoadTimings().checks - checksBefore;
        form.Browser1()->setVisible(true);
        if (checks) {
            quietLoads += window.loads;
            quietS += window.wallS;
        }
        return true;
    };
    for (int round = 0; round < options.rounds && options.quietS > 0; ++round) {
        if (round > 0) {
            if (!session->StopWatching()) {
                std::fprintf(stderr, "harness failure: Stop did not stop the window\n");
                return 1;
            }
            WaitFor([] { return false; }, SettleMs);
            cpuRounds.emplace_back();
            cpuRounds.back().idle = MeasureCpu(tree, options.quietS);
        }
        CpuRound &r = cpuRounds.back();
        const bool checkedFirst = round % 2 == 1;
        if (!measureQuiet(checkedFirst, checkedFirst ? r.checked : r.full)
            || !measureQuiet(!checkedFirst, checkedFirst ? r.full : r.checked)
            || (options.hiddenView && !measureQuiet(false, r.hidden, true))) {
            std::fprintf(stderr, "harness failure: Start did not set the window running\n");
            return 1;
        }
        std::printf(
            "round %d: doing nothing %.2f%% of one core, quiet forum with full reloads %.2f%% (%d reads), "
            "checked %.2f%% (%d reads, %d unchanged)\n",
            round + 1, r.idle.CorePercent(), r.full.CorePercent(), r.full.loads, r.checked.CorePercent(),
            r.checked.loads, r.checked.checks);
    }
    form.Browser1()->SetChangeChecks(!options.fullReloads);
    // The flood meets the program as it runs (or, --full-reloads, as before the checks): started
    // afresh when the last quiet window read the other way.
    if (options.quietS > 0 && ((options.rounds % 2 == 0 || options.hiddenView) != options.fullReloads)) {
        if (!session->StartWatching(MainForum)) {
            std::fprintf(stderr, "harness failure: Start did not set the window running\n");
            return 1;
        }
        WaitFor([] { return false; }, SettleMs);
    }
    const double quietRate = quietS > 0 ? quietLoads / quietS : 0.0;
    std::printf("quiet forum (checked reads): %d forum page loads in %.1f s (%.2f/s)\n", quietLoads, quietS,
                quietRate);
    if (options.spam == 0) {
        ReportCpu(cpuRounds);
        const bool over = std::any_of(cpuRounds.begin(), cpuRounds.end(), [](const CpuRound &r) {
            return r.checked.CorePercent() > QuietCoreTargetPercent;
        });
        std::printf("\n%s\n", over ? "target missed: quiet forum above 5% of one core" : "all targets met");
        session.reset();
        server.Stop();
        return 0;
    }

    // A forum quiet for a while before the first flooded topic: how long does that one take?
    if (options.quietSpellS > 0) {
        std::printf("quiet for %d s before the flood\n", options.quietSpellS);
        WaitFor([] { return false; }, qint64(options.quietSpellS) * 1000);
    }

    // The flood: 2N topics, every second one spam, one every interval/2 ms.
    QJsonObject state = api.State();
    QSet<qint64> before;
    for (const QJsonObject &t : ForumApi::TopicsOf(state, MainForum))
        before.insert(t.value("id").toInteger());
    const int innocentDeletedBefore = ForumApi::InnocentDeleted(state, MainForum);
    const int forumLoadsBefore = ForumApi::Counter(state, "forum_page_loads");
    const int dispatchesBefore = form.App().SentCount();
    const CycleTimes atFlood = CycleTimes::Of(form);
    phase.restart();
    const QJsonObject flood =
        api.Post("/_test/flood", {{"count", std::to_string(2 * options.spam)},
                                  {"interval_ms", std::to_string(options.intervalMs / 2)},
                                  {"spam_every", "2"}});
    if (!flood.value("ok").toBool()) {
        std::fprintf(stderr, "harness failure: the flood request was refused\n");
        return 1;
    }

    QList<QJsonObject> floodTopics;
    const auto collect = [&] {
        state = api.State();
        floodTopics.clear();
        for (const QJsonObject &t : ForumApi::TopicsOf(state, MainForum)) {
            if (!before.contains(t.value("id").toInteger()))
                floodTopics.append(t);
        }
    };
    const auto allSpamGone = [&] {
        collect();
        if (floodTopics.size() < 2 * options.spam)
            return false;
        return std::none_of(floodTopics.begin(), floodTopics.end(), [](const QJsonObject &t) {
            return t.value("spam").toBool() && !t.value("deleted").toBool();
        });
    };
    const bool finished = WaitFor(allSpamGone, qint64(options.timeoutS) * 1000);
    const CycleTimes floodTimes = CycleTimes::Of(form) - atFlood;
    const double floodS = double(phase.elapsed()) / 1000.0;
    const CycleTimes wholeRun = CycleTimes::Of(form) - atStart;
    collect();

    std::vector<double> latencyMs;
    double firstSpamMs = -1; // the first flooded spam topic, after the quiet before the flood
    qint64 firstSpamCreated = -1;
    for (const QJsonObject &t : std::as_const(floodTopics)) {
        const qint64 created = t.value("created_ms").toInteger();
        if (t.value("spam").toBool() && t.value("deleted").toBool()
            && (firstSpamCreated < 0 || created < firstSpamCreated)) {
            firstSpamCreated = created;
            firstSpamMs = double(t.value("deleted_ms").toInteger() - created);
        }
    }
    int spamPosted = 0, spamMissed = 0, innocentPosted = 0, innocentDeleted = 0;
    for (const QJsonObject &t : std::as_const(floodTopics)) {
        const bool deleted = t.value("deleted").toBool();
        if (t.value("spam").toBool()) {
            ++spamPosted;
            if (deleted)
                latencyMs.push_back(
                    double(t.value("deleted_ms").toInteger() - t.value("created_ms").toInteger()));
            else
                ++spamMissed;
        } else {
            ++innocentPosted;
            innocentDeleted += deleted;
        }
    }
    const int innocentDeletedAll = ForumApi::InnocentDeleted(state, MainForum);
    std::sort(latencyMs.begin(), latencyMs.end());
    const int forumLoads = ForumApi::Counter(state, "forum_page_loads") - forumLoadsBefore;
    const int dispatches = form.App().SentCount() - dispatchesBefore;

    std::printf("\ncycle against the practice forum: %d spam among %d topics, one spam every %d ms\n",
                spamPosted, spamPosted + innocentPosted, options.intervalMs);
    std::printf("  %-34s %s after %.1f s\n", "flood", finished ? "all spam deleted" : "TIMED OUT", floodS);
    std::printf("  %-34s %d deleted, %d missed\n", "spam", int(latencyMs.size()), spamMissed);
    std::printf("  %-34s %d of %d (whole forum, whole run: %d)\n", "innocent topics deleted", innocentDeleted,
                innocentPosted, innocentDeletedAll);
    std::printf("  %-34s median %7.0f ms  p90 %7.0f ms  worst %7.0f ms\n", "posted -> deleted",
                Percentile(latencyMs, 50), Percentile(latencyMs, 90),
                latencyMs.empty() ? 0.0 : latencyMs.back());
    std::printf("  %-34s %7.0f ms (after %d s of quiet)\n", "first spam posted -> deleted", firstSpamMs,
                options.quietSpellS);
    std::printf("  %-34s %s\n", "forum page reads in the flood",
                options.fullReloads ? "every one a full reload" : "checked while quiet");
    std::printf("  %-34s %.2f forum page loads per second (%d in %.1f s)\n", "quiet forum", quietRate,
                quietLoads, quietS);
    std::printf("  %-34s %d sent (title: %s), %d forum page loads (%.1f/s)\n", "window during the flood",
                dispatches, qPrintable(form.windowTitle()), forumLoads,
                floodS > 0 ? forumLoads / floodS : 0.0);
    ReportCpu(cpuRounds);
    std::printf("\nwhere the time went (both browsers; read = the tool reading each loaded page):\n");
    PrintTimes("flood", floodTimes);
    PrintTimes("whole run", wholeRun);
    if (floodTimes.loads > 0)
        std::printf("  per load during the flood: load %.1f ms, read %.2f ms, scan %.2f ms\n",
                    Ms(floodTimes.loadNs) / floodTimes.loads, Ms(floodTimes.readNs) / floodTimes.loads,
                    Ms(floodTimes.scanNs) / floodTimes.loads);

    if (options.verbose) {
        qint64 first = -1;
        for (const QJsonObject &t : std::as_const(floodTopics)) {
            const qint64 created = t.value("created_ms").toInteger();
            first = first < 0 ? created : std::min(first, created);
        }
        std::printf("\nflooded topics (ms from the first post, at %lld):\n", first);
        for (const QJsonObject &t : std::as_const(floodTopics)) {
            const qint64 created = t.value("created_ms").toInteger();
            const bool deleted = t.value("deleted").toBool();
            std::printf("  %lld %-5s posted %6lld  deleted %6s  %s\n", t.value("id").toInteger(),
                        t.value("spam").toBool() ? "spam" : "-", created - first,
                        deleted ? qPrintable(QString::number(t.value("deleted_ms").toInteger() - first))
                                : "-",
                        qPrintable(t.value("title").toString()));
        }
    }

    QStringList missed;
    if (!finished || spamMissed > 0)
        missed << QStringLiteral("%1 spam topic(s) not deleted within %2 s")
                      .arg(spamMissed)
                      .arg(options.timeoutS);
    if (spamPosted != options.spam)
        missed << QStringLiteral("%1 spam topics posted, %2 asked for").arg(spamPosted).arg(options.spam);
    if (innocentDeletedAll - innocentDeletedBefore > 0 || innocentDeletedAll > 0)
        missed << QStringLiteral("%1 innocent topic(s) deleted").arg(innocentDeletedAll);
    if (!seededCleared)
        missed << QStringLiteral("seeded spam not cleared within 120 s");
    if (Percentile(latencyMs, 90) > 3000)
        missed << QStringLiteral("p90 posted -> deleted %1 ms (target <= 3 s)")
                      .arg(Percentile(latencyMs, 90), 0, 'f', 0);
    if (options.quietS > 0 && quietRate > 1.0)
        missed << QStringLiteral("%1 forum page loads per second on a quiet forum (target <= 1)")
                      .arg(quietRate, 0, 'f', 2);
    for (const CpuRound &r : cpuRounds) {
        if (r.checked.CorePercent() > QuietCoreTargetPercent) {
            missed << QStringLiteral("quiet forum %1% of one core (target <= %2%)")
                          .arg(r.checked.CorePercent(), 0, 'f', 2)
                          .arg(QuietCoreTargetPercent, 0, 'f', 0);
            break;
        }
    }
    const double share = floodTimes.OwnSharePercent();
    if (share < 0 || share >= 5.0)
        missed << QStringLiteral("own share %1% (target < 5%)").arg(share, 0, 'f', 2);
    std::printf("\n%s\n", missed.isEmpty() ? "all targets met"
                                           : qPrintable(QStringLiteral("target missed: ")
                                                        + missed.join(QStringLiteral("; "))));
    std::printf("run took %.1f s\n", double(runClock.elapsed()) / 1000.0);

    session.reset();
    server.Stop();
    return 0;
}
