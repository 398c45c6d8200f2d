// Each time-domain effect with its defaults on 60 s of 44.1 kHz stereo noise,
// in 512-sample blocks, against the matching sox effect on the same samples
// read from a WAV file. sox's time for only decoding the file is measured in
// the same run and subtracted. Prints our nanoseconds per sample and the
// ratio (ours / sox) for each effect.
#include "bench/EffectBenchSupport.h"
#include "bench/RatioReporter.h"
#include "filters/AudioFilter.h"
#include "playback/SampleBuffer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int sampleRate = 44100, blockSize = 512;
constexpr long numFrames = 60L * sampleRate;

struct Effect
{
    const char* type;
    std::vector<std::string> soxEffect;
};

const std::vector<Effect>& effects()
{
    static const std::vector<Effect> list = {
        { "chorus", { "chorus", "0.5", "0.9", "20", "0.5", "1", "3", "-s" } },
        { "compressor", { "compand", "0.1,0.1", "6:-70,-60,-20", "0", "-90", "0.1" } },
        { "delay", { "echo", "0.8", "0.7", "150", "0.5" } },
        { "reverb", { "reverb" } },
        { "phaser", { "phaser", "0.8", "0.74", "3", "0.7", "0.4", "-s" } },
        { "patchbay", { "remix", "1", "2" } },
    };
    return list;
}

const bench::StereoNoise& source()
{
    static const bench::StereoNoise s(numFrames);
    return s;
}

const bench::FloatWavFile& wavFile()
{
    static const bench::FloatWavFile w("time-domain", source(), sampleRate);
    return w;
}

bool haveSox() { return BREVALUNE_SOX_PATH[0] != 0 && access(BREVALUNE_SOX_PATH, X_OK) == 0; }

double runSox(const std::vector<std::string>& effect)
{
    return bench::soxCpuSeconds(BREVALUNE_SOX_PATH, wavFile().path, effect);
}

/** The whole source through a new filter of the type, in blocks; the CPU seconds. */
double runOurs(const char* type)
{
    auto filter = FilterManager::createNewFilter(type);
    filter->cancelDeferredUpdate();
    filter->initialiseForPlayback(0.0, sampleRate, blockSize);
    SampleBuffer buffer(2, blockSize);
    const auto& s = source();
    float sink = 0.0f;
    const double start = bench::threadCpuSeconds();
    for (long i = 0; i < numFrames; i += blockSize)
    {
        const int n = (int) std::min<long>(blockSize, numFrames - i);
        if (buffer.getNumChannels() != 2)
            buffer.setSize(2, blockSize);
        std::copy(s.left.begin() + i, s.left.begin() + i + n, buffer.getWritePointer(0));
        std::copy(s.right.begin() + i, s.right.begin() + i + n, buffer.getWritePointer(1));
        filter->applyToBuffer(&buffer, 0, n, nullptr, 0.0, 0.0);
        sink += buffer.getReadPointer(0)[0];
    }
    const double seconds = bench::threadCpuSeconds() - start;
    benchmark::DoNotOptimize(sink);
    filter->releaseFromPlayback();
    return seconds;
}

void BM_Ours(benchmark::State& state)
{
    const auto& e = effects()[(size_t) state.range(0)];
    source();
    for (auto _ : state)
        state.SetIterationTime(runOurs(e.type));
    state.SetLabel(e.type);
}

void BM_Sox(benchmark::State& state)
{
    const auto& e = effects()[(size_t) state.range(0)];
    wavFile();
    for (auto _ : state)
    {
        const double withEffect = runSox(e.soxEffect);
        const double decodeOnly = runSox({});
        if (withEffect < 0 || decodeOnly < 0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        state.SetIterationTime(std::max(1e-6, withEffect - decodeOnly));
    }
    state.SetLabel(e.soxEffect[0]);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const bool sox = haveSox();
    for (int i = 0; i < (int) effects().size(); ++i)
    {
        benchmark::RegisterBenchmark("BM_Ours", BM_Ours)
            ->Arg(i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        if (sox)
            benchmark::RegisterBenchmark("BM_Sox", BM_Sox)
                ->Arg(i)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    }
    if (!sox)
        std::printf("sox not found: the peers are skipped, only our times are measured\n");

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (int i = 0; i < (int) effects().size(); ++i)
    {
        const auto& e = effects()[(size_t) i];
        const std::string ours = "BM_Ours/" + std::to_string(i), peer = "BM_Sox/" + std::to_string(i);
        if (const auto* t = reporter.find(ours))
        {
            std::printf("%-10s ours: %.2f ns per sample", e.type, t->realNs / (numFrames * 2.0));
            const double ratio = sox ? reporter.ratio(ours, peer) : -1.0;
            if (ratio > 0)
                std::printf(", ours / sox %s: %.3f", e.soxEffect[0].c_str(), ratio);
            std::printf("\n");
        }
    }
    benchmark::Shutdown();
    return 0;
}
