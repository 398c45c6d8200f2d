// Runs the DSP benchmarks and prints, after Google Benchmark's own table, a
// summary of ours/peer time ratios (below 1 means ours is faster) and the
// signal-to-noise figures gathered on the way.
#include "bench/DspBench.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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
void ratio(const benchsupport::RatioReporter& r, const char* label, const char* ours, const char* peer)
{
    const auto* a = r.find(ours);
    const auto* b = r.find(peer);
    if (a == nullptr || b == nullptr)
        return;
    std::printf("RATIO %-46s ours %10.1f ns  peer %10.1f ns  ours/peer %.2f\n", label, a->realNs, b->realNs,
                a->realNs / b->realNs);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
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
