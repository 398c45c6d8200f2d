// The time-domain effects on 60 s of 44.1 kHz stereo noise (10 s in quick
// mode), in 512-sample blocks, against sox on the same samples read from a
// float WAV file, sox's decoding-only time subtracted, in one run.
//
// Each pair first has to do the same work, checked before any timing:
//  - delay against "echo": no feedback, the same length and gains; samples compared.
//  - chorus against "chorus": one sine-swept voice over the same delay range,
//    the same wet and dry gains, both channels swept alike. The two start
//    their sweeps at other phases and read the line differently (ours
//    interpolates), so levels are compared, the whole and the wet part,
//    each within 1 dB.
//  - patch bay routing left to left and right to right against "remix 1 2"; samples.
//  - compressor against "compand" (no look-ahead) at the same threshold,
//    ratio, attack and release: our compressor follows an averaged level with
//    a knee in the linear domain where compand follows a peak envelope in dB,
//    so their output levels are compared, and the pair is left out of the
//    table when they differ by more than 1 dB.
//  - reverb and phaser: no setting of ours matches sox's designs; they are
//    timed alone and left out of the table, as the printout says.
#include "bench/EffectBenchSupport.h"
#include "bench/RatioReporter.h"
#include "filters/AudioFilter.h"
#include "filters/PatchBayFilter.h"
#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int sampleRate = 44100, blockSize = 512;
const long numFrames = bench::sized(60L, 10L) * sampleRate;

enum class Compare
{
    samples,
    levels,
    none
};

struct Effect
{
    const char* type;
    std::vector<std::pair<const char*, std::string>> settings;
    std::vector<std::string> soxEffect;
    Compare compare;
    const char* why; // what the check compares, or why there is none
    bool sameWork = false;
};

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

std::vector<Effect>& effects()
{
    static std::vector<Effect> list = [] {
        // a mix proportion m gives wet and dry gains by the equal-power curve; sox takes them as gains
        const float delayMix = 0.3f, chorusMix = 0.5f;
        const std::string delayDry = number(getFadeCurveGain(1.0f - delayMix, 2)),
                          delayWet = number(getFadeCurveGain(delayMix, 2));
        const std::string chorusDry = number(getFadeCurveGain(1.0f - chorusMix, 2)),
                          chorusWet = number(getFadeCurveGain(chorusMix, 2));
        return std::vector<Effect> {
            { "delay",
              { { "length", "150" }, { "feedback", "-100" }, { "amount", number(delayMix) } },
              { "echo", delayDry, "1", "150", delayWet },
              Compare::samples,
              "150 ms, no feedback: samples" },
            { "chorus",
              { { "delay", "20" },
                { "depth", "3" },
                { "speed", "1" },
                { "width", "0" },
                { "amount", number(chorusMix) } },
              { "chorus", chorusDry, "1", "20", chorusWet, "1", "3", "-s" },
              Compare::levels,
              "20-23 ms sine sweep at 1 Hz: sweep phase and line reading differ, levels compared" },
            { "patchbay",
              {},
              { "remix", "1", "2" },
              Compare::samples,
              "left to left, right to right at 0 dB: samples" },
            { "compressor",
              { { "threshold", "0.1" }, { "ratio", "0.5" }, { "attack", "10" }, { "release", "100" } },
              { "compand", "0.01,0.1", "6:-20,-20,-10", "0", "-90", "0" },
              Compare::levels,
              "-20 dB, 2:1, 10/100 ms: averaged linear knee against compand's peak envelope in dB, levels compared" },
            { "reverb", {}, { "reverb" }, Compare::none, "no setting of ours matches sox's reverb" },
            { "phaser",
              {},
              { "phaser", "0.8", "0.74", "3", "0.7", "0.4", "-s" },
              Compare::none,
              "no setting of ours matches sox's phaser" },
        };
    }();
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

/** The whole source through a new filter of the type set as the effect says,
    in blocks; the CPU seconds. With out, the output is kept (interleaved). */
double runOurs(const Effect& e, std::vector<float>* out = nullptr)
{
    auto filter = FilterManager::createNewFilter(e.type);
    for (const auto& s : e.settings)
        filter->setPropertyValue(s.first, s.second.c_str());
    if (auto* patchBay = dynamic_cast<PatchBayFilter*>(filter.get()))
    {
        // left to left and right to right at unity, as "remix 1 2" routes them
        while (patchBay->getNumConnections() > 0)
            patchBay->removeConnection(patchBay->getConnection(0).srcChan, patchBay->getConnection(0).dstChan);
        patchBay->addConnection(0, 0, 0.0f);
        patchBay->addConnection(1, 1, 0.0f);
    }
    filter->cancelDeferredUpdate();
    filter->initialiseForPlayback(0.0, sampleRate, blockSize);
    SampleBuffer buffer(2, blockSize);
    const auto& s = source();
    if (out != nullptr)
        out->assign((size_t) numFrames * 2, 0.0f);
    float sink = 0.0f;
    const double start = bench::threadCpu();
    for (long i = 0; i < numFrames; i += blockSize)
    {
        const int n = (int) std::min<long>(blockSize, numFrames - i);
        if (buffer.getNumChannels() != 2)
            buffer.setSize(2, blockSize);
        std::copy(s.left.begin() + i, s.left.begin() + i + n, buffer.getWritePointer(0));
        std::copy(s.right.begin() + i, s.right.begin() + i + n, buffer.getWritePointer(1));
        filter->applyToBuffer(&buffer, 0, n, nullptr, 0.0, 0.0);
        sink += buffer.getReadPointer(0)[0];
        if (out != nullptr)
            for (int k = 0; k < n; ++k)
            {
                (*out)[(size_t) (i + k) * 2] = buffer.getReadPointer(0)[k];
                (*out)[(size_t) (i + k) * 2 + 1] = buffer.getReadPointer(buffer.getNumChannels() > 1 ? 1 : 0)[k];
            }
    }
    const double seconds = bench::threadCpu() - start;
    benchmark::DoNotOptimize(sink);
    filter->releaseFromPlayback();
    return seconds;
}

double rmsDb(const std::vector<float>& v, long from)
{
    double sum = 0.0;
    for (size_t i = (size_t) from * 2; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return 10.0 * std::log10(std::max(1e-30, sum / std::max<double>(1.0, (double) v.size() - from * 2)));
}

/** Runs both sides once with their outputs kept and compares them as the effect says. */
bool checkSameWork(Effect& e)
{
    std::vector<float> ours;
    runOurs(e, &ours);
    const std::string outPath = bench::scratchPath("time-domain", std::string(e.type) + "-sox.wav");
    std::vector<std::string> args = { "sox", wavFile().path, "-e", "floating-point", "-b", "32", outPath };
    args.insert(args.end(), e.soxEffect.begin(), e.soxEffect.end());
    const bool ran = bench::runPeerCpuSeconds(BREVALUNE_SOX_PATH, args) >= 0;
    std::vector<float> sox = ran ? bench::readFloatWav(outPath) : std::vector<float>();
    std::remove(outPath.c_str());
    if (sox.size() < ours.size())
    {
        std::printf("%-10s against sox %s: FAILED, sox wrote %zu of %zu samples\n", e.type, e.soxEffect[0].c_str(),
                    sox.size(), ours.size());
        return false;
    }
    sox.resize(ours.size()); // sox's echoes add a tail past the input

    if (e.compare == Compare::samples)
    {
        double largest = 0.0;
        for (size_t i = 0; i < ours.size(); ++i)
            largest = std::max(largest, (double) std::fabs(ours[i] - sox[i]));
        const bool ok = largest < 2e-6;
        std::printf("%-10s against sox %s (%s): largest difference %.2e: %s\n", e.type, e.soxEffect[0].c_str(), e.why,
                    largest, ok ? "same work" : "FAILED");
        return ok;
    }

    // levels, past the first second (the envelopes settle, the lines fill)
    const long settle = sampleRate;
    const double oursDb = rmsDb(ours, settle), soxDb = rmsDb(sox, settle);
    std::vector<float> dry((size_t) numFrames * 2);
    for (long i = 0; i < numFrames; ++i)
    {
        dry[(size_t) i * 2] = source().left[(size_t) i];
        dry[(size_t) i * 2 + 1] = source().right[(size_t) i];
    }
    double oursWetDb = 0.0, soxWetDb = 0.0;
    bool ok = std::fabs(oursDb - soxDb) <= 1.0;
    if (e.settings.size() > 0 && std::string(e.type) == "chorus")
    {
        // the wet part alone: the output less the dry signal at its gain
        const float dryGain = getFadeCurveGain(0.5f, 2);
        std::vector<float> a(ours), b(sox);
        for (size_t i = 0; i < a.size(); ++i)
        {
            a[i] -= dryGain * dry[i];
            b[i] -= dryGain * dry[i];
        }
        oursWetDb = rmsDb(a, settle);
        soxWetDb = rmsDb(b, settle);
        ok = ok && std::fabs(oursWetDb - soxWetDb) <= 1.0;
        std::printf("%-10s against sox %s (%s): level %.2f / %.2f dB, wet part %.2f / %.2f dB: %s\n", e.type,
                    e.soxEffect[0].c_str(), e.why, oursDb, soxDb, oursWetDb, soxWetDb, ok ? "same work" : "FAILED");
    }
    else
    {
        std::printf("%-10s against sox %s (%s): level %.2f / %.2f dB (input %.2f dB): %s\n", e.type,
                    e.soxEffect[0].c_str(), e.why, oursDb, soxDb, rmsDb(dry, settle),
                    ok ? "same work" : "no matching setting: left out of the table");
    }
    return ok;
}

void BM_Ours(benchmark::State& state)
{
    const auto& e = effects()[(size_t) state.range(0)];
    source();
    for (auto _ : state)
        state.SetIterationTime(runOurs(e));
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
    const int repeats = bench::sized(3, 1);
    if (!sox)
        std::printf("sox not found: the peers are skipped, only our times are measured\n");
    for (int i = 0; i < (int) effects().size(); ++i)
    {
        auto& e = effects()[(size_t) i];
        if (sox && e.compare != Compare::none)
            e.sameWork = checkSameWork(e);
        else if (e.compare == Compare::none)
            std::printf("%-10s against sox %s: %s: timed alone, left out of the table\n", e.type,
                        e.soxEffect[0].c_str(), e.why);
        benchmark::RegisterBenchmark("BM_Ours", BM_Ours)
            ->Arg(i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(repeats)
            ->ReportAggregatesOnly(repeats > 1);
        if (sox && e.sameWork)
            benchmark::RegisterBenchmark("BM_Sox", BM_Sox)
                ->Arg(i)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(repeats)
                ->ReportAggregatesOnly(repeats > 1);
    }

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nCPU time, %s of %ld s of stereo; sox less its decoding:\n",
                repeats > 1 ? "medians of 3 runs" : "one run", numFrames / sampleRate);
    for (int i = 0; i < (int) effects().size(); ++i)
    {
        const auto& e = effects()[(size_t) i];
        const std::string ours = "BM_Ours/" + std::to_string(i), peer = "BM_Sox/" + std::to_string(i);
        const auto* t = reporter.find(ours);
        if (t == nullptr)
            continue;
        std::printf("%-10s ours: %.2f ns per sample", e.type, t->realNs / (numFrames * 2.0));
        const double ratio = e.sameWork ? reporter.ratio(ours, peer) : -1.0;
        if (ratio > 0)
            std::printf(", ours / sox %s: %.3f", e.soxEffect[0].c_str(), ratio);
        else
            std::printf(" (no ratio: %s)", sox ? "not the same work" : "sox missing");
        std::printf("\n");
        if (e.sameWork || !sox)
            reporter.tableRow(std::string(e.type) + " / sox " + e.soxEffect[0], ours, sox ? peer : "",
                              "sox " + e.soxEffect[0] + " less decoding",
                              sox ? bench::Check::of(e.sameWork) : bench::Check::none("sox not installed"), true);
    }
    benchmark::Shutdown();
    return 0;
}
