// The equaliser, the low-pass and the pitch shifter on 60 s of 44.1 kHz
// stereo noise in 512-sample blocks, against sox on the same samples read from
// a float WAV file, sox's decoding time (the same command without effects)
// subtracted:
// - the equaliser with every band active (low shelf +2 dB at 100 Hz, peaks
//   +3 dB at 1 kHz and -2 dB at 5 kHz with Q 1, high shelf -2 dB at 10 kHz,
//   shelves with Q 0.5) against bass / equalizer / equalizer / treble;
// - the low-pass at 1 kHz against `lowpass -2 1000 0.70710678q`: ours is a
//   second-order Butterworth designed by the bilinear transform with the
//   cut-off pre-warped, and sox's two-pole low-pass is the cookbook biquad,
//   which at Q = 1/sqrt(2) is that same filter;
// - the pitch shifter, +3 semitones at its default (medium) quality, against
//   `pitch 300` ("quality" 0.5 is that default, named for the printout).
// Before anything is timed, the equaliser's and the low-pass's outputs are
// compared with sox's sample by sample. The pitch shifters' algorithms differ
// (ours is a phase vocoder, sox's works in the time domain), so for them only
// a test sine's dominant frequency (moved by the same ratio) and its level
// are compared.
#include "bench/EffectBenchSupport.h"
#include "bench/BenchTable.h"
#include "bench/FilterPeersBench.h"
#include "dsp/FFT.h"
#include "filters/AudioFilter.h"
#include "playback/SampleBuffer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace filterpeers
{
namespace
{
const long numFrames = bench::sized(60L, 10L) * sampleRate;

enum class Check
{
    samples, // the outputs agree sample by sample within the tolerance
    sine     // a sine's dominant frequency and level agree
};

struct SoxPeer
{
    const char* name; // in the benchmarks' names and the printout
    const char* type; // our filter's type
    std::vector<std::pair<const char*, const char*>> settings;
    std::vector<std::string> soxEffect;
    Check check;
    double tolerance; // samples: the largest difference; sine: the frequency ratio's relative error
    int iterations;
    mutable bool checkFailed = false; // set by the same-work check, shown beside the ratio
};

const std::vector<SoxPeer>& peers()
{
    static const std::vector<SoxPeer> list = {
        { "Equaliser",
          "4bandEq",
          bench::equaliserSettings(),
          { "bass", "2", "100", "0.5q", "equalizer", "1000", "1q", "3", "equalizer", "5000", "1q", "-2", "treble", "-2",
            "10000", "0.5q" },
          Check::samples,
          1e-4,
          5 },
        { "LowPass",
          "lowpass",
          { { "low-pass", "1" }, { "frequency", "1000" } },
          { "lowpass", "-2", "1000", "0.70710678q" },
          Check::samples,
          1e-5,
          5 },
        { "PitchShift",
          "pitchShifter",
          { { "pitch", "3" }, { "quality", "0.5" } },
          { "pitch", "300" },
          Check::sine,
          0.01,
          3 },
    };
    return list;
}

const bench::StereoNoise& noise()
{
    static const bench::StereoNoise s(numFrames);
    return s;
}

const bench::FloatWavFile& noiseFile()
{
    static const bench::FloatWavFile w("filters", noise(), sampleRate);
    return w;
}

bool haveSox() { return BREVALUNE_SOX_PATH[0] != 0 && access(BREVALUNE_SOX_PATH, X_OK) == 0; }

AudioFilterPtr makeFilter(const SoxPeer& peer)
{
    auto filter = FilterManager::createNewFilter(peer.type);
    if (filter == nullptr)
        return filter;
    for (const auto& s : peer.settings)
        filter->setPropertyValue(s.first, s.second);
    filter->cancelDeferredUpdate();
    filter->initialiseForPlayback(0.0, sampleRate, blockSize);
    return filter;
}

/** The whole input through a new filter in blocks; the CPU seconds, or -1
    when the filter could not be made. The output is kept (interleaved) when
    out is given. */
double runOurs(const SoxPeer& peer, const bench::StereoNoise& input, std::vector<float>* out)
{
    auto filter = makeFilter(peer);
    if (filter == nullptr)
        return -1.0;
    SampleBuffer buffer(2, blockSize);
    const long frames = input.size();
    float sink = 0.0f;
    if (out != nullptr)
        out->resize((size_t) frames * 2);
    const double start = bench::threadCpuSeconds();
    for (long i = 0; i < frames; i += blockSize)
    {
        const int n = (int) std::min<long>(blockSize, frames - i);
        std::copy(input.left.begin() + i, input.left.begin() + i + n, buffer.getWritePointer(0));
        std::copy(input.right.begin() + i, input.right.begin() + i + n, buffer.getWritePointer(1));
        filter->applyToBuffer(&buffer, 0, n, nullptr, 0.0, 0.0);
        sink += buffer.getReadPointer(0)[0];
        if (out != nullptr)
            for (int k = 0; k < n; ++k)
            {
                (*out)[(size_t) (i + k) * 2] = buffer.getReadPointer(0)[k];
                (*out)[(size_t) (i + k) * 2 + 1] = buffer.getReadPointer(1)[k];
            }
    }
    const double seconds = bench::threadCpuSeconds() - start;
    benchmark::DoNotOptimize(sink);
    filter->releaseFromPlayback();
    return seconds;
}

/** sox's output for the WAV file through the effect as interleaved floats,
    or nothing when it failed. */
std::vector<float> soxOutput(const std::string& wavPath, const std::vector<std::string>& effect, long frames)
{
    const std::string raw = bench::scratchPath("filters", "sox.f32");
    std::vector<std::string> args = { BREVALUNE_SOX_PATH, wavPath, "-t", "f32", raw };
    args.insert(args.end(), effect.begin(), effect.end());
    std::vector<float> samples;
    if (bench::runPeer(args) != 0)
        return samples;
    samples.resize((size_t) frames * 2 + 4096);
    FILE* f = std::fopen(raw.c_str(), "rb");
    samples.resize(f != nullptr ? std::fread(samples.data(), sizeof(float), samples.size(), f) : 0);
    if (f != nullptr)
        std::fclose(f);
    std::remove(raw.c_str());
    return samples;
}

bool compareSamples(const SoxPeer& peer)
{
    std::vector<float> ours;
    if (runOurs(peer, noise(), &ours) < 0)
    {
        std::printf("%s: our filter could not be made\n", peer.name);
        return false;
    }
    const auto theirs = soxOutput(noiseFile().path, peer.soxEffect, numFrames);
    if (theirs.size() != ours.size())
    {
        std::printf("%s: sox gave %zu samples, we gave %zu: not the same work\n", peer.name, theirs.size(),
                    ours.size());
        return false;
    }
    // ours gates samples below 2^-18 to exact zeros (no denormal tails), sox does not
    double largest = 0.0, largestUngated = 0.0, peak = 0.0;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        const double difference = std::fabs(ours[i] - theirs[i]);
        largest = std::max(largest, difference);
        if (ours[i] != 0.0f)
            largestUngated = std::max(largestUngated, difference);
        peak = std::max(peak, (double) std::fabs(ours[i]));
    }
    const bool same = largest <= peer.tolerance;
    std::printf("%s: same work: %s (largest difference from sox %.2g, %.2g where ours is not gated to 0, allowed "
                "%.0g; output peak %.3f; %zu samples each)\n",
                peer.name, same ? "yes" : "NO", largest, largestUngated, peer.tolerance, peak, ours.size());
    return same;
}

//==============================================================================
// The sine check

constexpr double sineHz = 440.0, sineLevel = 0.25;
constexpr long sineFrames = 4L * sampleRate;
constexpr int spectrumLog2 = 16;
constexpr long analysisStart = sampleRate; // past both shifters' start-up

const bench::StereoNoise& sine()
{
    // the noise's two channels, overwritten with the same sine
    static const bench::StereoNoise s = [] {
        bench::StereoNoise t(sineFrames);
        for (long i = 0; i < sineFrames; ++i)
            t.left[(size_t) i] = t.right[(size_t) i] =
                (float) (sineLevel * std::sin(2.0 * M_PI * sineHz * (double) i / sampleRate));
        return t;
    }();
    return s;
}

struct Tone
{
    double hz = 0.0, rmsDb = -400.0;
};

/** The dominant frequency (peak bin of a Hann-windowed spectrum, refined by a
    parabola through the log magnitudes around it) and the RMS level of the
    left channel of interleaved samples, over the same window. */
Tone analyse(const std::vector<float>& interleaved)
{
    const long n = 1L << spectrumLog2;
    Tone tone;
    if ((long) interleaved.size() < (analysisStart + n) * 2)
        return tone;
    std::vector<float> data((size_t) n);
    double sum = 0.0;
    for (long i = 0; i < n; ++i)
    {
        const double x = interleaved[(size_t) (analysisStart + i) * 2];
        sum += x * x;
        data[(size_t) i] = (float) (x * (0.5 - 0.5 * std::cos(2.0 * M_PI * (double) i / (double) n)));
    }
    tone.rmsDb = 10.0 * std::log10(std::max(1e-40, sum / (double) n));
    forwardRealFFT(data.data(), spectrumLog2);
    std::vector<double> magnitude((size_t) (n / 2));
    for (long k = 1; k < n / 2; ++k)
        magnitude[(size_t) k] = std::hypot(data[(size_t) k * 2], data[(size_t) k * 2 + 1]);
    long best = 1;
    for (long k = 2; k < n / 2 - 1; ++k)
        if (magnitude[(size_t) k] > magnitude[(size_t) best])
            best = k;
    double offset = 0.0;
    if (best > 1 && best < n / 2 - 1)
    {
        const double a = std::log(std::max(1e-30, magnitude[(size_t) best - 1]));
        const double b = std::log(std::max(1e-30, magnitude[(size_t) best]));
        const double c = std::log(std::max(1e-30, magnitude[(size_t) best + 1]));
        const double d = a - 2.0 * b + c;
        offset = d != 0.0 ? 0.5 * (a - c) / d : 0.0;
    }
    tone.hz = ((double) best + offset) * sampleRate / (double) n;
    return tone;
}

bool compareSines(const SoxPeer& peer)
{
    static const bench::FloatWavFile sineFile("filters-sine", sine(), sampleRate);
    std::vector<float> ours;
    if (runOurs(peer, sine(), &ours) < 0)
    {
        std::printf("%s: our filter could not be made\n", peer.name);
        return false;
    }
    const auto theirs = soxOutput(sineFile.path, peer.soxEffect, sineFrames);
    std::vector<float> input((size_t) sineFrames * 2);
    for (long i = 0; i < sineFrames; ++i)
        input[(size_t) i * 2] = input[(size_t) i * 2 + 1] = sine().left[(size_t) i];

    const Tone in = analyse(input), a = analyse(ours), b = analyse(theirs);
    if (a.hz <= 0.0 || b.hz <= 0.0)
    {
        std::printf("%s: an output was too short to analyse (ours %zu, sox %zu samples): not the same work\n",
                    peer.name, ours.size(), theirs.size());
        return false;
    }
    const double expected = std::pow(2.0, 3.0 / 12.0);
    const double ratioOurs = a.hz / in.hz, ratioSox = b.hz / in.hz;
    const bool sameRatio = std::fabs(ratioOurs / expected - 1.0) <= peer.tolerance
                           && std::fabs(ratioSox / expected - 1.0) <= peer.tolerance
                           && std::fabs(ratioOurs / ratioSox - 1.0) <= peer.tolerance;
    const bool sameLevel = std::fabs(a.rmsDb - b.rmsDb) <= 3.0;
    std::printf("%s: the algorithms differ (ours a phase vocoder, sox's in the time domain): only a %.0f Hz sine's "
                "dominant frequency and level are compared\n",
                peer.name, sineHz);
    std::printf("%s: same work: %s (input %.2f Hz; ours %.2f Hz, x%.4f; sox %.2f Hz, x%.4f; expected x%.4f, "
                "allowed %.0f %%; level against the input ours %+.2f dB, sox %+.2f dB, allowed 3 dB apart)\n",
                peer.name, sameRatio && sameLevel ? "yes" : "NO", in.hz, a.hz, ratioOurs, b.hz, ratioSox, expected,
                peer.tolerance * 100.0, a.rmsDb - in.rmsDb, b.rmsDb - in.rmsDb);
    return sameRatio && sameLevel;
}

//==============================================================================
void BM_Ours(benchmark::State& state, const SoxPeer* peer)
{
    noise();
    for (auto _ : state)
    {
        const double seconds = runOurs(*peer, noise(), nullptr);
        if (seconds < 0)
        {
            state.SkipWithError("the filter could not be made");
            return;
        }
        state.SetIterationTime(std::max(1e-9, seconds));
    }
}

void BM_Sox(benchmark::State& state, const SoxPeer* peer)
{
    const std::string& path = noiseFile().path;
    for (auto _ : state)
    {
        const double withEffect = bench::soxCpuSeconds(BREVALUNE_SOX_PATH, path, peer->soxEffect);
        const double decodeOnly = bench::soxCpuSeconds(BREVALUNE_SOX_PATH, path, {});
        if (withEffect < 0 || decodeOnly < 0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        state.SetIterationTime(std::max(1e-6, withEffect - decodeOnly));
    }
}

std::string benchmarkName(const SoxPeer& peer, const char* side) { return std::string("BM_") + peer.name + "_" + side; }
} // namespace

void checkAndRegisterSoxEffects()
{
    const bool sox = haveSox();
    if (!sox)
        std::printf("sox not found: its effects are skipped as peers, only our times are measured\n");

    for (const auto& peer : peers())
    {
        std::printf("%s: ours \"%s\"", peer.name, peer.type);
        for (const auto& setting : peer.settings)
            std::printf(" %s=%s", setting.first, setting.second);
        std::printf(" (the rest at defaults); sox");
        for (const auto& word : peer.soxEffect)
            std::printf(" %s", word.c_str());
        std::printf("\n");
        if (sox)
            peer.checkFailed = !(peer.check == Check::samples ? compareSamples(peer) : compareSines(peer));
        benchmark::RegisterBenchmark(benchmarkName(peer, "Ours").c_str(), BM_Ours, &peer)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(bench::sized(peer.iterations, 1))
            ->ReportAggregatesOnly(!bench::quickMode());
        if (sox)
            benchmark::RegisterBenchmark(benchmarkName(peer, "Sox").c_str(), BM_Sox, &peer)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(bench::sized(peer.iterations, 1))
                ->ReportAggregatesOnly(!bench::quickMode());
    }
}

void printSoxEffectRatios(const benchsupport::RatioReporter& reporter)
{
    const double length = (double) numFrames / sampleRate;
    for (const auto& peer : peers())
    {
        const auto* ours = reporter.find(benchmarkName(peer, "Ours"));
        if (ours == nullptr)
            continue;
        const double seconds = ours->realNs * 1e-9;
        std::printf("%-10s ours %6.2f ns per sample, %5.0f x real time", peer.name, ours->realNs / (numFrames * 2.0),
                    length / seconds);
        const auto* theirs = reporter.find(benchmarkName(peer, "Sox"));
        if (theirs != nullptr)
            std::printf("; sox less decoding %5.0f x real time; ours / sox %.3f", length / (theirs->realNs * 1e-9),
                        reporter.ratio(benchmarkName(peer, "Ours"), benchmarkName(peer, "Sox")));
        std::printf("%s\n", peer.checkFailed ? " (NOT the same work: see the check above)" : "");
        reporter.tableRow(
            std::string(peer.name) + " / sox " + peer.soxEffect[0], benchmarkName(peer, "Ours"),
            benchmarkName(peer, "Sox"), "sox " + peer.soxEffect[0] + " less decoding",
            theirs == nullptr ? bench::Check::none("sox not installed") : bench::Check::of(!peer.checkFailed), true);
    }

    // the low-pass is one biquad; the equaliser runs four: their costs per biquad should be alike
    const auto* eq = reporter.find(benchmarkName(peers()[0], "Ours"));
    const auto* lp = reporter.find(benchmarkName(peers()[1], "Ours"));
    if (eq != nullptr && lp != nullptr)
    {
        const double perBiquad = eq->realNs / (numFrames * 2.0) / 4.0, lowPass = lp->realNs / (numFrames * 2.0);
        std::printf("low-pass %.2f ns per sample against the equaliser's %.2f ns per biquad: %.2fx\n", lowPass,
                    perBiquad, lowPass / perBiquad);
        bench::tableRow("low-pass (one biquad), per sample", lowPass, "equaliser per biquad (ours)", perBiquad, "ns",
                        bench::Check::none("ours against ours"));
    }
}
} // namespace filterpeers
