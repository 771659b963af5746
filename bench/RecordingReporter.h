#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace sorvane::bench {

// Prints as the console reporter does and keeps the time per iteration of every run, for the
// summary that sets the runs side by side.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    enum class Clock { Cpu, Wall };
    explicit RecordingReporter(Clock clock)
        : m_clock(clock)
    {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
                continue;
            const double total = m_clock == Clock::Cpu ? run.cpu_accumulated_time : run.real_accumulated_time;
            // Of repetitions (--benchmark_repetitions), the fastest: the one least disturbed by
            // whatever else the machine was doing.
            const double perIteration = total / double(run.iterations);
            const auto [kept, fresh] = seconds.emplace(run.benchmark_name(), perIteration);
            if (!fresh)
                kept->second = std::min(kept->second, perIteration);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of the run named name, or name/…: the suffixes (min_time, real_time)
    // vary between versions of the library. 0 when there is no such run.
    double Seconds(const std::string &name) const
    {
        for (const auto &[run, value] : seconds) {
            if (run == name || run.rfind(name + "/", 0) == 0)
                return value;
        }
        return 0.0;
    }

    std::map<std::string, double> seconds;

private:
    Clock m_clock;
};

} // namespace sorvane::bench
