// Five minutes of 44.1 kHz stereo noise through [volume & pan with a volume
// ramp, level meter] in filter nodes, rendered in 512-sample blocks as a
// device would, with automation playing. The peer is sox applying -6 dB to
// the same samples read from a WAV file; sox's time for only decoding that
// file is measured in the same run and subtracted, so both sides count the
// gain work alone. Prints the ratio and our nanoseconds per sample.
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "filters/FilterAudioNode.h"
#include "filters/FilterList.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/MessageManager.h"
#include "model/AutomationCurve.h"
#include "model/AutomationRecordManager.h"
#include "model/SelectableUpdateTimer.h"
#include "playback/PlayHead.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace
{
constexpr int sampleRate = 44100, blockSize = 512;
constexpr long numFrames = 5L * 60L * sampleRate;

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
        std::uint32_t seed = 12345;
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

/** The decoded samples, played from memory like a cached file. */
class MemoryNode : public AudioNode
{
public:
    void getNodeProperties(AudioNodeProperties& out) override
    {
        out.hasAudio = 1;
        out.numChannels = 2;
    }
    void prepareToPlay(double, double, int) override {}
    bool purgeSubNodes(bool, bool) override { return true; }
    void releaseResources() override {}
    void readAhead(int, double) override {}
    void renderBlock(double t0, double, SampleBuffer* dest, int startSample, int n, MidiMessageArray* midi, double,
                     bool) override
    {
        if (midi != nullptr)
            midi->clear(true);
        if (dest == nullptr)
            return;
        const long first = std::lround(t0 * sampleRate);
        const auto& s = source();
        for (int c = 0; c < 2; ++c)
        {
            float* d = dest->getWritePointer(c, startSample);
            const float* from = (c == 0 ? s.left : s.right).data() + first;
            for (int i = 0; i < n; ++i)
                d[i] = first + i < numFrames ? from[i] : 0.0f;
        }
    }
};

struct Chain
{
    FilterList list;
    std::unique_ptr<AudioNode> root;

    Chain()
    {
        static const bool once = [] {
            VOKA::MessageManager::getInstance();
            if (SelectableUpdateTimer::getInstance() == nullptr)
                new SelectableUpdateTimer();
            AutomationRecordManager::getInstance()->setReadEnabled(true);
            return true;
        }();
        (void) once;
        auto v = FilterManager::createNewFilter("volume");
        // from 0 dB down to -6 dB over the five minutes
        auto& curve = dynamic_cast<VolumeAndPanFilter*>(v.get())->getVolumeParameter()->getCurve();
        curve.addPoint(0.0, std::exp(-0.3f), nullptr);
        curve.addPoint((double) numFrames / sampleRate, std::exp(-0.6f), nullptr);
        v->cancelDeferredUpdate();
        list.insertFilter(v.get(), -1);
        list.insertFilter(FilterManager::createNewFilter("level").get(), -1);
    }

    /** Every block of the five minutes; answers the last sample of the left channel. */
    float play()
    {
        PlayHead::getInstance()->play(0.0, 1.0e6, false);
        AudioFilter::beginAudioNodeBuild();
        root.reset(list.createAudioNodes(new MemoryNode(), false));
        AudioNodeProperties props;
        root->getNodeProperties(props);
        root->prepareToPlay(0.0, sampleRate, blockSize);
        SampleBuffer buffer(2, blockSize);
        MidiMessageArray midi;
        for (long f = 0; f < numFrames; f += blockSize)
        {
            const int n = (int) std::min<long>(blockSize, numFrames - f);
            root->renderBlock((double) f / sampleRate, (double) (f + n) / sampleRate, &buffer, 0, n, &midi, 0.0, false);
        }
        root->releaseResources();
        root.reset();
        return buffer.getReadPointer(0)[0];
    }
};

Chain& chain()
{
    static Chain* c = new Chain(); // kept: the filter registry may go first at exit
    return *c;
}

struct WavFile
{
    std::string path;
    WavFile()
    {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/brevalune-filter-chain-"
               + std::to_string(getpid()) + ".wav";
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
        std::vector<float> frame((size_t) blockSize * 2);
        const auto& s = source();
        for (long i = 0; i < numFrames; i += blockSize)
        {
            const long n = std::min<long>(blockSize, numFrames - i);
            for (long k = 0; k < n; ++k)
            {
                frame[(size_t) k * 2] = s.left[(size_t) (i + k)];
                frame[(size_t) k * 2 + 1] = s.right[(size_t) (i + k)];
            }
            std::fwrite(frame.data(), sizeof(float), (size_t) n * 2, f);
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

/** The CPU seconds of sox on the file with the given effect arguments, or -1. */
double runSox(const std::vector<std::string>& effect)
{
    std::vector<std::string> args = { "sox", wavFile().path, "-n" };
    args.insert(args.end(), effect.begin(), effect.end());
    return bench::runPeerCpuSeconds(BREVALUNE_SOX_PATH, args);
}

void BM_FilterChain_Ours(benchmark::State& state)
{
    source();
    chain().play(); // warm-up: first touches of the pages
    for (auto _ : state)
    {
        const double start = threadCpuSeconds();
        benchmark::DoNotOptimize(chain().play());
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}

void BM_FilterChain_SoxVolume(benchmark::State& state)
{
    wavFile();
    for (auto _ : state)
    {
        const double withGain = runSox({ "vol", "-6dB" });
        const double decodeOnly = runSox({});
        if (withGain < 0 || decodeOnly < 0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        state.SetIterationTime(std::max(1e-6, withGain - decodeOnly));
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    BENCHMARK(BM_FilterChain_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    const bool sox = haveSox();
    if (sox)
        BENCHMARK(BM_FilterChain_SoxVolume)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    else
        std::printf("sox not found: the peer is skipped, only our time is measured\n");

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    if (const auto* ours = reporter.find("BM_FilterChain_Ours"))
        std::printf("ours: %.2f ns per sample (%.2f ns per stereo frame)\n", ours->realNs / (numFrames * 2.0),
                    ours->realNs / (double) numFrames);
    if (sox)
    {
        const double ratio = reporter.ratio("BM_FilterChain_Ours", "BM_FilterChain_SoxVolume");
        if (ratio > 0)
            std::printf("5 min stereo, volume ramp and meter in filter nodes (ours / sox vol -6dB less decoding) "
                        "ratio: %.3f\n",
                        ratio);
        else
            std::printf("ratio: not measured\n");
    }
    benchmark::Shutdown();
    return 0;
}
