// Runs the DSP benchmarks and prints, after Google Benchmark's own table, a
// summary of ours/peer time ratios (below 1 means ours is faster) and the
// signal-to-noise figures gathered on the way.
#include "bench/DspBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace dspbench
{
namespace
{
std::vector<std::string>& summary()
{
    static std::vector<std::string> lines;
    return lines;
}
} // namespace

void addSummaryLine(const std::string& line)
{
    for (const auto& l : summary())
        if (l == line)
            return;
    summary().push_back(line);
}
} // namespace dspbench

namespace
{
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerIteration;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nsPerIteration[run.benchmark_name()] = run.GetAdjustedRealTime()
                                                       * (run.time_unit == benchmark::kNanosecond ? 1.0
                                                          : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                          : run.time_unit == benchmark::kMillisecond ? 1e6
                                                                                                     : 1e9);
        ConsoleReporter::ReportRuns(runs);
    }
};

void ratio(const RecordingReporter& r, const char* label, const char* ours, const char* peer)
{
    auto a = r.nsPerIteration.find(ours);
    auto b = r.nsPerIteration.find(peer);
    if (a == r.nsPerIteration.end() || b == r.nsPerIteration.end())
        return;
    std::printf("RATIO %-46s ours %10.1f ns  peer %10.1f ns  ours/peer %.2f\n", label, a->second, b->second,
                a->second / b->second);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    ratio(reporter, "FFT 1024 forward+inverse vs FFTW", "FFT/ours/roundtrip", "FFT/fftw/roundtrip");
    ratio(reporter, "FFT 1024 forward vs FFTW", "FFT/ours/forward", "FFT/fftw/forward");
    ratio(reporter, "resample 44.1k->48k linear vs libsamplerate linear", "Resample/ours/linear", "Resample/libsamplerate/linear");
    ratio(reporter, "resample 44.1k->48k Lagrange vs libsamplerate sinc fastest", "Resample/ours/lagrange", "Resample/libsamplerate/sinc_fastest");
    ratio(reporter, "resample 44.1k->48k Lagrange vs libsamplerate sinc medium", "Resample/ours/lagrange", "Resample/libsamplerate/sinc_medium");
    ratio(reporter, "resample 44.1k->48k Lagrange vs soxr quick", "Resample/ours/lagrange", "Resample/soxr/quick");
    ratio(reporter, "resample 44.1k->48k Lagrange vs soxr HQ", "Resample/ours/lagrange", "Resample/soxr/hq");
    for (const auto& line : dspbench::summary())
        std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return 0;
}
