#pragma once

// The CPU of the program and its page processes over a window of wall time, and the report of
// bench_cycle's quiet-forum rounds.

#include "ProcessCpu.h"

#include <QString>

#include <map>
#include <vector>

namespace sorvane::bench {

// CPU seconds of the process tree over seconds of wall time, the events running meanwhile.
struct CpuWindow
{
    double cpuS = 0;
    double wallS = 0;
    std::map<QString, double> byKind; // CPU seconds per kind of process
    int loads = 0;                    // forum page loads the server answered meanwhile
    int checks = 0;                   // of which reads that found the page unchanged
    double CorePercent() const { return wallS > 0 ? 100.0 * cpuS / wallS : 0.0; }
    // CPU above doing nothing per forum read, in ms: the load rate follows the machine's load,
    // the cost of a read does not.
    double PerReadMs(const CpuWindow &idle) const
    {
        return loads > 0 ? 1000.0 * (cpuS - idle.cpuS * wallS / idle.wallS) / loads : 0.0;
    }
};

// One round: doing nothing, then the quiet forum with every read a full reload (as before the
// checks) and as the program runs (reads that ask whether the page changed).
struct CpuRound
{
    CpuWindow idle;
    CpuWindow full;
    CpuWindow checked;
    CpuWindow hidden; // --hidden-view: full reloads, WebBrowser1 hidden (nothing drawn)
};

// The tree's CPU over the next seconds of wall time, the events running meanwhile.
CpuWindow MeasureCpu(const ProcessTreeCpu &tree, int seconds);
// Each round's quiet forum, both ways, against doing nothing, and the range over the rounds.
void ReportCpu(const std::vector<CpuRound> &rounds);

} // namespace sorvane::bench
