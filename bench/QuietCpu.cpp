// The quiet-forum CPU windows of bench_cycle and their report.
#include "QuietCpu.h"

#include "ForumApi.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace sorvane::bench {

// Samples the process tree on both sides of a timed wait and turns the difference into CPU
// seconds, in total and per kind. The loads and checks fields stay 0 here; the caller fills them
// from the server's and the browser's counters.
CpuWindow MeasureCpu(const ProcessTreeCpu &tree, int seconds)
{
    QElapsedTimer clock;
    const auto before = tree.Sample();
    clock.start();
    // The condition is never true, so this runs the full time while the window's events keep being
    // handled.
    testing::WaitFor([] { return false; }, qint64(seconds) * 1000);
    const auto after = tree.Sample();
    return {ProcessTreeCpu::SecondsBetween(before, after), double(clock.elapsed()) / 1000.0,
            ProcessTreeCpu::SecondsByKind(before, after)};
}

void ReportCpu(const std::vector<CpuRound> &rounds)
{
    if (rounds.empty())
        return;
    std::printf("\nCPU of the program and its page processes (%% of one core; per read: CPU ms above doing "
                "nothing per forum page read):\n");
    // Starting values beyond any real reading, so the first round replaces them; the empty case
    // has already returned.
    double low = 1e9, high = -1e9, ratioLow = 1e9, ratioHigh = -1e9;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const CpuRound &r = rounds[i];
        // Compares CPU per wall second, as the windows can differ in length: 0.6 s in 30 s against
        // 3 s in 30 s gives 0.20. A full window without CPU time gives 0.
        const double ratio =
            r.full.cpuS > 0 ? (r.checked.cpuS / r.checked.wallS) / (r.full.cpuS / r.full.wallS) : 0.0;
        std::printf("  round %zu: doing nothing %5.2f%%  full reloads %5.2f%% (%d reads, %.0f ms each)  "
                    "checked %5.2f%% (%d reads, %d unchanged, %.1f ms each)  checked/full %.2f\n",
                    i + 1, r.idle.CorePercent(), r.full.CorePercent(), r.full.loads, r.full.PerReadMs(r.idle),
                    r.checked.CorePercent(), r.checked.loads, r.checked.checks, r.checked.PerReadMs(r.idle),
                    ratio);
        // Wall time stays 0 unless the hidden view was measured.
        if (r.hidden.wallS > 0)
            std::printf("           full reloads into a hidden view %5.2f%% (%d reads, %.0f ms each)\n",
                        r.hidden.CorePercent(), r.hidden.loads, r.hidden.PerReadMs(r.idle));
        // The checked window decides which kinds get a line.
        for (const auto &[kind, seconds] : r.checked.byKind) {
            const auto share = [&](const CpuWindow &w) {
                const auto it = w.byKind.find(kind);
                // A kind absent from a window counts as 0, which also keeps an unmeasured window
                // from dividing by zero.
                return it == w.byKind.end() ? 0.0 : 100.0 * it->second / w.wallS;
            };
            std::printf("    %-18s doing nothing %5.2f%%  full reloads %5.2f%%  checked %5.2f%%\n",
                        qPrintable(kind), share(r.idle), share(r.full), share(r.checked));
        }
        low = std::min(low, r.checked.CorePercent());
        high = std::max(high, r.checked.CorePercent());
        ratioLow = std::min(ratioLow, ratio);
        ratioHigh = std::max(ratioHigh, ratio);
    }
    std::printf("  %-34s %.2f-%.2f%% of one core (checked/full %.2f-%.2f)\n", "quiet forum, checked reads",
                low, high, ratioLow, ratioHigh);
}

} // namespace sorvane::bench
