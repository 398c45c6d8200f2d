// Five minutes of 44.1 kHz stereo noise through [volume & pan with a volume
// ramp, level meter] in filter nodes, rendered in 512-sample blocks as a
// device would, with automation playing. The peer is sox applying -6 dB to
// the same samples read from a WAV file; sox's time for only decoding that
// file is measured in the same run and subtracted, so both sides count the
// gain work alone. Before timing, both sides run the chain at a steady
// -6 dB over the whole file and their outputs are compared sample for
// sample; the timed run has the ramp, which sox's fixed gain lacks. Prints
// the ratio and our nanoseconds per sample.
#include "bench/EffectBenchSupport.h"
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

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int sampleRate = 44100, blockSize = 512;
const long numFrames = bench::sized(5L * 60L, 30L) * sampleRate;

const bench::StereoNoise& source()
{
    static const bench::StereoNoise s(numFrames);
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

    /** With a ramp the volume falls from 0 dB to -6 dB over the five
        minutes; without one it stays at -6 dB. */
    explicit Chain(bool ramp)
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
        auto* volume = dynamic_cast<VolumeAndPanFilter*>(v.get());
        if (ramp)
        {
            auto& curve = volume->getVolumeParameter()->getCurve();
            curve.addPoint(0.0, std::exp(-0.3f), nullptr);
            curve.addPoint((double) numFrames / sampleRate, std::exp(-0.6f), nullptr);
        }
        else
        {
            volume->setVolumeDb(-6.0f);
        }
        v->cancelDeferredUpdate();
        list.insertFilter(v.get(), -1);
        list.insertFilter(FilterManager::createNewFilter("level").get(), -1);
    }

    /** Every block of the five minutes, interleaved into `out` when given;
        answers the first sample of the last block's left channel. */
    float play(std::vector<float>* out = nullptr)
    {
        PlayHead::getInstance()->play(0.0, 1.0e6, false);
        AudioFilter::beginAudioNodeBuild();
        root.reset(list.createAudioNodes(new MemoryNode(), false));
        AudioNodeProperties props;
        root->getNodeProperties(props);
        root->prepareToPlay(0.0, sampleRate, blockSize);
        SampleBuffer buffer(2, blockSize);
        MidiMessageArray midi;
        if (out != nullptr)
            out->clear();
        for (long f = 0; f < numFrames; f += blockSize)
        {
            const int n = (int) std::min<long>(blockSize, numFrames - f);
            root->renderBlock((double) f / sampleRate, (double) (f + n) / sampleRate, &buffer, 0, n, &midi, 0.0, false);
            if (out != nullptr)
                for (int i = 0; i < n; ++i)
                {
                    out->push_back(buffer.getReadPointer(0)[i]);
                    out->push_back(buffer.getReadPointer(1)[i]);
                }
        }
        root->releaseResources();
        root.reset();
        return buffer.getReadPointer(0)[0];
    }
};

Chain& chain()
{
    static Chain* c = new Chain(true); // kept: the filter registry may go first at exit
    return *c;
}

const bench::FloatWavFile& wavFile()
{
    static const bench::FloatWavFile w("filter-chain", source(), sampleRate);
    return w;
}

bool haveSox() { return BREVALUNE_SOX_PATH[0] != 0 && access(BREVALUNE_SOX_PATH, X_OK) == 0; }

double runSox(const std::vector<std::string>& effect)
{
    return bench::soxCpuSeconds(BREVALUNE_SOX_PATH, wavFile().path, effect);
}

/** Our chain at a steady -6 dB against sox's "vol -6dB" on the same file:
    the largest difference between any two samples, or -1 when sox gave no
    output of the same length. */
double largestDifferenceFromSox()
{
    const std::string outPath = bench::scratchPath("filter-chain", "sox-out.wav");
    const int rc = bench::runPeer(
        { BREVALUNE_SOX_PATH, wavFile().path, "-e", "floating-point", "-b", "32", outPath, "vol", "-6dB" });
    const std::vector<float> theirs = rc == 0 ? bench::readFloatWav(outPath) : std::vector<float>();
    std::remove(outPath.c_str());

    std::vector<float> ours;
    Chain steady(false);
    steady.play(&ours);
    if (theirs.size() != ours.size())
        return -1.0;
    double largest = 0.0;
    for (size_t i = 0; i < ours.size(); ++i)
        largest = std::max(largest, (double) std::fabs(ours[i] - theirs[i]));
    return largest;
}

void BM_FilterChain_Ours(benchmark::State& state)
{
    source();
    chain().play(); // warm-up: first touches of the pages
    for (auto _ : state)
    {
        const double start = bench::threadCpuSeconds();
        benchmark::DoNotOptimize(chain().play());
        state.SetIterationTime(bench::threadCpuSeconds() - start);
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

    const bool sox = haveSox();
    if (sox)
    {
        // both sides must do the same work before their times mean anything
        const double difference = largestDifferenceFromSox();
        if (difference < 0.0 || difference > 1.0e-6)
        {
            std::printf("the outputs differ (largest difference %g, -1: no sox output): not timed\n", difference);
            return 1;
        }
        std::printf("check: ours at -6 dB equals sox vol -6dB within %g on all %ld samples\n", difference,
                    numFrames * 2);
    }

    const int repeats = bench::sized(5, 1);
    BENCHMARK(BM_FilterChain_Ours)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repeats)
        ->ReportAggregatesOnly(repeats > 1);
    if (sox)
        BENCHMARK(BM_FilterChain_SoxVolume)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(repeats)
            ->ReportAggregatesOnly(repeats > 1);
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
            std::printf("%ld s stereo, volume ramp and meter in filter nodes (ours / sox vol -6dB less decoding) "
                        "ratio: %.3f\n",
                        numFrames / sampleRate, ratio);
        else
            std::printf("ratio: not measured\n");
    }
    reporter.tableRow("volume ramp and meter in filter nodes", "BM_FilterChain_Ours", "BM_FilterChain_SoxVolume",
                      "sox vol less decoding", sox ? bench::Check::of(true) : bench::Check::none("sox not installed"),
                      true);
    benchmark::Shutdown();
    return 0;
}
