// The four-band equaliser with every band active (low shelf +2 dB at 100 Hz,
// peaks +3 dB at 1 kHz and -2 dB at 5 kHz with Q 1, high shelf -2 dB at
// 10 kHz, shelves with Q 0.5) on 60 s of 44.1 kHz stereo noise in 512-sample
// blocks, against sox's bass / equalizer / equalizer / treble at the same
// settings on the same samples read from a WAV file, sox's decoding time
// (the same command without effects) subtracted. Both sides are checked to
// compute the same output before anything is timed. The program pins itself
// to the core it starts on, so sox runs on that core too.
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "filters/AudioFilter.h"
#include "playback/SampleBuffer.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int sampleRate = 44100, blockSize = 512;
constexpr long numFrames = 60L * sampleRate;

const char* const ourSettings[][2] = {
    { "low gain", "2" },    { "low frequency", "100" },    { "low Q", "0.5" },
    { "mid gain 1", "3" },  { "mid freq 1", "1000" },      { "mid Q 1", "1" },
    { "mid gain 2", "-2" }, { "mid freq 2", "5000" },      { "mid Q 2", "1" },
    { "high gain", "-2" },  { "high frequency", "10000" }, { "high Q", "0.5" },
};

const std::vector<std::string>& soxEffects()
{
    static const std::vector<std::string> e = {
        "bass",      "2",    "100", "0.5q", "equalizer", "1000", "1q",    "3",
        "equalizer", "5000", "1q",  "-2",   "treble",    "-2",   "10000", "0.5q"
    };
    return e;
}

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Source
{
    std::vector<float> left, right;
    Source() : left((size_t) numFrames), right((size_t) numFrames)
    {
        std::uint32_t seed = 4321;
        for (long i = 0; i < numFrames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            left[(size_t) i] = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
            seed = seed * 1664525u + 1013904223u;
            right[(size_t) i] = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
        }
    }
};

const Source& source()
{
    static const Source s;
    return s;
}

/** The source as a 32-bit float WAV, removed at exit. */
struct WavFile
{
    std::string path = bench::scratchPath("equaliser", "source.wav");
    WavFile()
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return;
        const std::uint32_t dataBytes = (std::uint32_t) numFrames * 2 * 4;
        auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
        auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
        std::fwrite("RIFF", 1, 4, f);
        u32(36 + dataBytes);
        std::fwrite("WAVEfmt ", 1, 8, f);
        u32(16);
        u16(3); // IEEE float
        u16(2);
        u32(sampleRate);
        u32(sampleRate * 8);
        u16(8);
        u16(32);
        std::fwrite("data", 1, 4, f);
        u32(dataBytes);
        const auto& s = source();
        for (long i = 0; i < numFrames; ++i)
        {
            const float frame[2] = { s.left[(size_t) i], s.right[(size_t) i] };
            std::fwrite(frame, sizeof(float), 2, f);
        }
        std::fclose(f);
    }
    ~WavFile() { std::remove(path.c_str()); }
};

const WavFile& wavFile()
{
    static const WavFile w;
    return w;
}

bool haveSox() { return BREVALUNE_SOX_PATH[0] != 0 && access(BREVALUNE_SOX_PATH, X_OK) == 0; }

/** sox on the file with the effects (none: decoding only) into nothing; its CPU seconds or -1. */
double runSox(bool withEffects)
{
    std::vector<std::string> args = { "sox", "-V1", wavFile().path, "-n" };
    if (withEffects)
        args.insert(args.end(), soxEffects().begin(), soxEffects().end());
    return bench::runPeerCpuSeconds(BREVALUNE_SOX_PATH, args);
}

AudioFilterPtr makeEqualiser()
{
    auto eq = FilterManager::createNewFilter("4bandEq");
    if (eq == nullptr)
        return eq;
    for (auto& s : ourSettings)
        eq->setPropertyValue(s[0], s[1]);
    eq->cancelDeferredUpdate();
    eq->initialiseForPlayback(0.0, sampleRate, blockSize);
    return eq;
}

/** The whole source through the equaliser in blocks; the CPU seconds. The
    output is kept (interleaved) when out is given. */
double runOurs(std::vector<float>* out)
{
    auto eq = makeEqualiser();
    SampleBuffer buffer(2, blockSize);
    const auto& s = source();
    float sink = 0.0f;
    if (out != nullptr)
        out->resize((size_t) numFrames * 2);
    const double start = threadCpuSeconds();
    for (long i = 0; i < numFrames; i += blockSize)
    {
        const int n = (int) std::min<long>(blockSize, numFrames - i);
        std::copy(s.left.begin() + i, s.left.begin() + i + n, buffer.getWritePointer(0));
        std::copy(s.right.begin() + i, s.right.begin() + i + n, buffer.getWritePointer(1));
        eq->applyToBuffer(&buffer, 0, n, nullptr, 0.0, 0.0);
        sink += buffer.getReadPointer(0)[0];
        if (out != nullptr)
            for (int k = 0; k < n; ++k)
            {
                (*out)[(size_t) (i + k) * 2] = buffer.getReadPointer(0)[k];
                (*out)[(size_t) (i + k) * 2 + 1] = buffer.getReadPointer(1)[k];
            }
    }
    const double seconds = threadCpuSeconds() - start;
    benchmark::DoNotOptimize(sink);
    eq->releaseFromPlayback();
    return seconds;
}

/** Runs sox once into raw floats and compares them with ours: prints the
    largest difference and answers whether both did the same work. */
bool checkSameWork()
{
    std::vector<float> ours;
    runOurs(&ours);
    const std::string raw = bench::scratchPath("equaliser", "sox.f32");
    std::vector<std::string> args = { "sox", wavFile().path, "-t", "f32", raw };
    args.insert(args.end(), soxEffects().begin(), soxEffects().end());
    if (bench::runPeer(args) != 0)
    {
        std::printf("sox could not write its output: the outputs are not compared\n");
        return false;
    }
    std::vector<float> theirs((size_t) numFrames * 2 + 16);
    FILE* f = std::fopen(raw.c_str(), "rb");
    const size_t got = f != nullptr ? std::fread(theirs.data(), sizeof(float), theirs.size(), f) : 0;
    if (f != nullptr)
        std::fclose(f);
    std::remove(raw.c_str());
    if (got != ours.size())
    {
        std::printf("sox gave %zu samples, we gave %zu: not the same work\n", got, ours.size());
        return false;
    }
    double largest = 0.0, peak = 0.0;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        largest = std::max(largest, (double) std::fabs(ours[i] - theirs[i]));
        peak = std::max(peak, (double) std::fabs(ours[i]));
    }
    const bool same = largest < 1e-4;
    std::printf("same work: %s (largest difference from sox %.2g, output peak %.3f, %zu samples each)\n",
                same ? "yes" : "NO", largest, peak, got);
    return same;
}

void BM_Ours(benchmark::State& state)
{
    source();
    for (auto _ : state)
        state.SetIterationTime(runOurs(nullptr));
    state.SetLabel("4bandEq, four active bands");
}

void BM_Sox(benchmark::State& state)
{
    wavFile();
    for (auto _ : state)
    {
        const double withEffects = runSox(true);
        const double decodeOnly = runSox(false);
        if (withEffects < 0 || decodeOnly < 0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        state.SetIterationTime(std::max(1e-6, withEffects - decodeOnly));
    }
    state.SetLabel("bass equalizer equalizer treble");
}

void pinToOneCore()
{
    const int cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu >= 0 ? cpu : 0, &set);
    if (sched_setaffinity(0, sizeof(set), &set) == 0)
        std::printf("pinned to core %d\n", cpu >= 0 ? cpu : 0);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pinToOneCore();

    const bool sox = haveSox();
    if (sox)
        checkSameWork();
    else
        std::printf("sox not found: the peer is skipped, only our time is measured\n");

    benchmark::RegisterBenchmark("BM_Ours", BM_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    if (sox)
        benchmark::RegisterBenchmark("BM_Sox", BM_Sox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    if (const auto* t = reporter.find("BM_Ours"))
    {
        std::printf("equaliser ours: %.2f ns per sample, %.0f x real time", t->realNs / (numFrames * 2.0),
                    60.0 / (t->realNs * 1e-9));
        if (const auto* p = reporter.find("BM_Sox"))
            std::printf("; sox %.0f x real time; ours / sox: %.3f", 60.0 / (p->realNs * 1e-9),
                        reporter.ratio("BM_Ours", "BM_Sox"));
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
