// Runs the DSP benchmarks and prints, after Google Benchmark's own table, a
// summary of ours/peer time ratios (below 1 means ours is faster) and the
// signal-to-noise figures gathered on the way.
#include "bench/DspBench.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <map>
#include <utility>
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

std::map<std::string, std::pair<double, double>>& snrs()
{
    static std::map<std::string, std::pair<double, double>> figures;
    return figures;
}
} // namespace

void setSnr(const std::string& benchmarkName, double at1k, double at10k) { snrs()[benchmarkName] = { at1k, at10k }; }

bool findSnr(const std::string& benchmarkName, double& at1k, double& at10k)
{
    const auto found = snrs().find(benchmarkName);
    if (found == snrs().end())
        return false;
    at1k = found->second.first;
    at10k = found->second.second;
    return true;
}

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
void ratio(const benchsupport::RatioReporter& r, const char* label, const char* ours, const char* peer,
           const char* peerName = nullptr, double perCall = 1.0, double peerPerCall = 0.0)
{
    const auto* a = r.find(ours);
    const auto* b = r.find(peer);
    if (a == nullptr || b == nullptr)
        return;
    // the resamplers are compared by speed beside their quality; the others do one job
    const bool resampler = std::string(ours).rfind("Resample", 0) == 0;
    const bool dither = std::string(ours).rfind("Dither", 0) == 0;
    // per call, or per sample where the calls hold different numbers of samples
    const double oursNs = a->cpuNs / perCall, peerNs = b->cpuNs / (peerPerCall > 0.0 ? peerPerCall : perCall);
    bench::tableRow(label, oursNs, peerName != nullptr ? peerName : peer, peerNs, "ns",
                    resampler ? bench::Check::none("different algorithms, SNR printed")
                    : dither  ? bench::Check::none("the floor has no error feedback")
                              : bench::Check::of(true)); // the FFT skips itself when it disagrees with FFTW
    // CPU time: on a shared machine it is steadier than the wall clock.
    std::printf("RATIO %-60s ours %10.2f ns  peer %10.2f ns  ours/peer %.2f", label, oursNs, peerNs, oursNs / peerNs);
    // Resamplers differ in quality: their speed is shown beside their signal-to-noise ratios.
    double o1 = 0, o10 = 0, p1 = 0, p10 = 0;
    if (dspbench::findSnr(ours, o1, o10) && dspbench::findSnr(peer, p1, p10))
        std::printf("  SNR 1k/10k ours %.1f/%.1f dB peer %.1f/%.1f dB", o1, o10, p1, p10);
    std::printf("\n");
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
    ratio(reporter, "resample 44.1k->48k linear vs libsamplerate linear", "Resample/ours/linear",
          "Resample/libsamplerate/linear");
    ratio(reporter, "resample 44.1k->48k Lagrange vs libsamplerate sinc fastest", "Resample/ours/lagrange",
          "Resample/libsamplerate/sinc_fastest");
    ratio(reporter, "resample 44.1k->48k Lagrange vs libsamplerate sinc medium", "Resample/ours/lagrange",
          "Resample/libsamplerate/sinc_medium");
    ratio(reporter, "resample 44.1k->48k Lagrange vs soxr quick", "Resample/ours/lagrange", "Resample/soxr/quick");
    ratio(reporter, "resample 44.1k->48k Lagrange vs soxr HQ", "Resample/ours/lagrange", "Resample/soxr/hq");
    ratio(reporter, "dither per sample vs a plain TPDF loop (no error feedback)", "Dither/512", "Dither/plain_tpdf/512",
          "plain TPDF loop", 512.0);
    ratio(reporter, "dither per sample, two channels at once (a device output's)", "Dither/pair/512",
          "Dither/plain_tpdf/512", "plain TPDF loop", 1024.0, 512.0);
    std::printf(
        "(FFT peer: FFTW, FFTW_MEASURE plans, the inverse scaled by 1/N; resampler peers: libsamplerate and soxr,\n"
        " soxr run as a steady stream; times are CPU time per call)\n");
    for (const auto& line : dspbench::summary())
        std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return 0;
}
