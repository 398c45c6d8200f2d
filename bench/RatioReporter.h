// Shared by the benchmark programs: Google Benchmark's console table, with
// every benchmark's time kept so that the program can print ours/peer ratios
// once the run is over.
#pragma once

#include "bench/BenchTable.h"

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace benchsupport
{
/** Keeps each benchmark's real and CPU time per iteration in nanoseconds,
    under its name with its arguments ("BM_Scale_Ours/733/611"). When
    repetitions are asked for, the median of the repetitions wins. Failed runs
    are left out. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Times
    {
        double realNs = 0.0;
        double cpuNs = 0.0;
    };

    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && !(run.run_type == Run::RT_Iteration && run.iterations > 0))
                continue;

            const std::string name =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (median)
                fromMedian.insert(name);
            else if (fromMedian.count(name) != 0)
                continue;

            const double toNs = nanosecondsPer(run.time_unit);
            times[name] = { run.GetAdjustedRealTime() * toNs, run.GetAdjustedCPUTime() * toNs };
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const std::map<std::string, Times>& all() const { return times; }

    /** The times of one benchmark, or nullptr when it did not run. */
    const Times* find(const std::string& name) const
    {
        const auto t = times.find(name);
        return t == times.end() ? nullptr : &t->second;
    }

    /** ours / peer in real time (CPU time when cpu is set); 0 when either did not run. */
    double ratio(const std::string& ours, const std::string& peer, bool cpu = false) const
    {
        const Times* a = find(ours);
        const Times* b = find(peer);
        if (a == nullptr || b == nullptr)
            return 0.0;
        const double top = cpu ? a->cpuNs : a->realNs;
        const double bottom = cpu ? b->cpuNs : b->realNs;
        return top > 0.0 && bottom > 0.0 ? top / bottom : 0.0;
    }

    /** A row of the one table (bench/BenchTable.h) from two benchmarks, in
        milliseconds: their real time when it holds the CPU time the program
        measured itself (manual timing), otherwise their CPU time. A peer that
        did not run leaves the row without a ratio. */
    void tableRow(const std::string& label, const std::string& ours, const std::string& peer,
                  const std::string& peerName, const bench::Check& check, bool manualCpu) const
    {
        const Times* a = find(ours);
        const Times* b = peer.empty() ? nullptr : find(peer);
        if (a == nullptr)
            return;
        const double oursNs = manualCpu ? a->realNs : a->cpuNs;
        const double peerNs = b == nullptr ? 0.0 : (manualCpu ? b->realNs : b->cpuNs);
        bench::tableRow(label, oursNs * 1e-6, peerName, peerNs * 1e-6, "ms", check);
    }

private:
    std::map<std::string, Times> times;
    std::set<std::string> fromMedian;

    static double nanosecondsPer(benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kNanosecond: return 1.0;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kMillisecond: return 1e6;
            default: return 1e9;
        }
    }
};
} // namespace benchsupport
