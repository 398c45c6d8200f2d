// Sixty seconds of 44.1 kHz stereo noise in 512-sample blocks, rendered as a
// device would (the block counter advanced before each block), through:
//  - eight built-in effects in series inside one rack, played by one rack
//    filter, against the same eight in a track's filter list;
//  - one rack holding four such chains side by side, shared by four rack
//    filters on four tracks (each routed to its own pair of rack channels),
//    against four filter lists;
//  - eight volume filters at -1 dB in one rack against sox with eight
//    "vol -1dB" effects on the same samples read from a WAV file; sox's time
//    for only decoding the file is measured in the same run and subtracted.
// Before timing, each pair is checked to do the same work: the outputs are
// compared sample for sample (the shared rack's output one block later, as
// a rack used by several rack filters runs on the previous block's input).
// Times are the CPU time of the rendering thread. Prints the ratios.
#include "bench/EffectBenchSupport.h"
#include "bench/RatioReporter.h"
#include "filters/ChorusFilter.h"
#include "filters/FilterAudioNode.h"
#include "filters/FilterList.h"
#include "filters/RackFilter.h"
#include "filters/RackFilterType.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlParser.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"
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
constexpr int sampleRate = 44100, blockSize = 512, numShared = 4;
constexpr long numFrames = 60L * sampleRate;
// each shared track plays the noise from its own place
constexpr long trackShift = 4410;

const bench::StereoNoise& source()
{
    static const bench::StereoNoise s(numFrames + numShared * trackShift);
    return s;
}

/** The noise from frame `shift` on, played from memory like a cached file,
    after `silence` frames of silence. */
class MemoryNode : public AudioNode
{
public:
    MemoryNode(long s, long quietFrames) : shift(s), silence(quietFrames) {}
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
        const long frame = std::lround(t0 * sampleRate), first = frame + shift;
        const auto& s = source();
        for (int c = 0; c < 2; ++c)
        {
            float* d = dest->getWritePointer(c, startSample);
            const float* from = (c == 0 ? s.left : s.right).data();
            for (int i = 0; i < n; ++i)
                d[i] = frame + i >= silence && first + i >= 0 && first + i < s.size() ? from[first + i] : 0.0f;
        }
    }

private:
    long shift, silence;
};

void setUpOnce()
{
    static const bool once = [] {
        VOKA::MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        return true;
    }();
    (void) once;
}

/** The eight effects of a chain, each set as the filter benchmarks set it. */
std::vector<AudioFilterPtr> makeEffects()
{
    std::vector<AudioFilterPtr> effects;
    for (auto* type : { "volume", "4bandEq", "chorus", "delay", "phaser", "compressor", "reverb", "lowpass" })
    {
        auto f = FilterManager::createNewFilter(type);
        if (auto* v = dynamic_cast<VolumeAndPanFilter*>(f.get()))
            v->setVolumeDb(-3.0f);
        if (std::string(type) == "4bandEq")
            for (auto& s : bench::equaliserSettings())
                f->setPropertyValue(s.first, s.second);
        f->cancelDeferredUpdate();
        effects.push_back(f);
    }
    return effects;
}

std::vector<AudioFilterPtr> makeVolumes()
{
    std::vector<AudioFilterPtr> volumes;
    for (int i = 0; i < 8; ++i)
    {
        auto f = FilterManager::createNewFilter("volume");
        dynamic_cast<VolumeAndPanFilter&>(*f).setVolumeDb(-1.0f);
        f->cancelDeferredUpdate();
        volumes.push_back(f);
    }
    return volumes;
}

/** Wires the filters in series from rack input pins firstPin, firstPin + 1 to the same output pins. */
void wireSeries(RackFilterType& rack, const std::vector<AudioFilterPtr>& chain, int firstPin)
{
    for (auto& f : chain)
        rack.addFilter(f, 0.5f, 0.5f, false);
    for (int pin = 0; pin < 2; ++pin)
    {
        rack.addConnection(nullptr, firstPin + pin, chain.front(), pin + 1);
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            rack.addConnection(chain[i], pin + 1, chain[i + 1], pin + 1);
        rack.addConnection(chain.back(), pin + 1, nullptr, firstPin + pin);
    }
}

/** The chains both ways, each on a track of one edit: first the tracks of
    the rack filters, then those of the filter lists they are measured against. */
struct Setup
{
    static constexpr int seriesRackTrack = 0, sharedRackTrack = 1, volumesRackTrack = 1 + numShared,
                         seriesListTrack = 2 + numShared, sharedListTrack = 3 + numShared,
                         volumesListTrack = 3 + 2 * numShared, numTracks = 4 + 2 * numShared;

    Edit edit { MediaObjectPtr() };
    RackFilterTypePtr series, shared, volumes;

    Setup()
    {
        setUpOnce();
        std::string text = "<EDIT>";
        for (int t = 0; t < numTracks; ++t)
            text += "<TRACK name=\"t" + std::to_string(t) + "\"/>";
        text += "</EDIT>";
        VOKA::XmlParser parser { VOKA::String(text.c_str()) };
        std::unique_ptr<VOKA::XmlElement> e(parser.getDocumentElement());
        edit.restoreFromXml(*e);
        for (int t = 0; t < numTracks; ++t)
            trackList(t).clear();

        series = new RackFilterType(nullptr, &edit);
        edit.addRackType(series);
        wireSeries(*series, makeEffects(), 1);
        for (auto& f : makeEffects())
            trackList(seriesListTrack).insertFilter(f.get(), -1);

        shared = new RackFilterType(nullptr, &edit);
        edit.addRackType(shared);
        for (int k = 1; k < numShared; ++k)
        {
            shared->addInputChannel(-1, "in " + VOKA::String(2 * k + 1));
            shared->addInputChannel(-1, "in " + VOKA::String(2 * k + 2));
            shared->addOutputChannel(-1, "out " + VOKA::String(2 * k + 1));
            shared->addOutputChannel(-1, "out " + VOKA::String(2 * k + 2));
        }
        for (int k = 0; k < numShared; ++k)
        {
            wireSeries(*shared, makeEffects(), 2 * k + 1);
            for (auto& f : makeEffects())
                trackList(sharedListTrack + k).insertFilter(f.get(), -1);
        }

        volumes = new RackFilterType(nullptr, &edit);
        edit.addRackType(volumes);
        wireSeries(*volumes, makeVolumes(), 1);
        for (auto& f : makeVolumes())
            trackList(volumesListTrack).insertFilter(f.get(), -1);

        auto put = [this](int track, const RackFilterTypePtr& rack, int firstPin) {
            VOKA::ReferencePtr<RackFilter> f(new RackFilter(rack));
            for (auto* p : { "left input goes to:", "left output comes from:" })
                f->setPropertyValue(p, VOKA::String(firstPin));
            for (auto* p : { "right input goes to:", "right output comes from:" })
                f->setPropertyValue(p, VOKA::String(firstPin + 1));
            trackList(track).insertFilter(f.get(), -1);
        };
        put(seriesRackTrack, series, 1);
        for (int k = 0; k < numShared; ++k)
            put(sharedRackTrack + k, shared, 2 * k + 1);
        put(volumesRackTrack, volumes, 1);
        for (auto* r : { series.get(), shared.get(), volumes.get() })
            r->countInstances();
    }

    /** Whether every track holds what it is meant to (a list holds at most 16 filters). */
    bool isComplete()
    {
        for (int t = 0; t < numTracks; ++t)
            if (trackList(t).size() != (t < seriesListTrack ? 1 : 8))
                return false;
        return shared->getInstanceCount() == numShared;
    }

    FilterList& trackList(int track) { return edit.getTrack(track)->getFilterList(); }
};

Setup& setup()
{
    static Setup* s = new Setup(); // kept: the filter registry may go first at exit
    return *s;
}

/** Renders every block of the minute through each list (each fed the noise
    from its shift, after leadingSilence frames of silence), the block counter
    advanced first; appends each list's interleaved output to outs when given. */
void play(const std::vector<FilterList*>& lists, const std::vector<long>& shifts,
          std::vector<std::vector<float>>* outs = nullptr, long leadingSilence = 0)
{
    PlayHead::getInstance()->play(0.0, 1.0e6, false);
    AudioFilter::beginAudioNodeBuild();
    std::vector<std::unique_ptr<AudioNode>> roots;
    std::vector<std::unique_ptr<SampleBuffer>> buffers;
    for (size_t i = 0; i < lists.size(); ++i)
    {
        roots.emplace_back(lists[i]->createAudioNodes(new MemoryNode(shifts[i], leadingSilence), false));
        AudioNodeProperties props;
        roots.back()->getNodeProperties(props);
        roots.back()->prepareToPlay(0.0, sampleRate, blockSize);
        buffers.push_back(std::make_unique<SampleBuffer>(2, blockSize));
    }
    // the chorus starts its oscillator anywhere: both sides start it at 0
    for (auto* list : lists)
        for (int i = 0; i < list->size(); ++i)
        {
            std::vector<AudioFilter*> filters { list->getFilter(i) };
            if (auto* rf = dynamic_cast<RackFilter*>(list->getFilter(i)))
                for (int j = 0; j < rf->getRackType()->getNumFilters(); ++j)
                    filters.push_back(rf->getRackType()->getFilter(j).get());
            for (auto* f : filters)
                if (auto* chorus = dynamic_cast<ChorusFilter*>(f))
                    chorus->setLfoPhaseForTesting(0.0);
        }
    if (outs != nullptr)
        outs->assign(lists.size(), {});
    MidiMessageArray midi;
    for (long f = 0; f < numFrames; f += blockSize)
    {
        const int n = (int) std::min<long>(blockSize, numFrames - f);
        RackFilterType::advanceBlockCounter();
        for (size_t i = 0; i < roots.size(); ++i)
        {
            auto& b = *buffers[i];
            roots[i]->renderBlock((double) f / sampleRate, (double) (f + n) / sampleRate, &b, 0, n, &midi, 0.0, false);
            if (outs != nullptr)
                for (int s = 0; s < n; ++s)
                {
                    (*outs)[i].push_back(b.getReadPointer(0)[s]);
                    (*outs)[i].push_back(b.getReadPointer(1)[s]);
                }
        }
    }
    for (auto& r : roots)
        r->releaseResources();
}

/** The largest difference between a and b; -1 when they cannot be compared. */
double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size() || a.empty())
        return -1.0;
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, (double) std::fabs(a[i] - b[i]));
    return largest;
}

std::vector<FilterList*> tracks(int first, int count)
{
    std::vector<FilterList*> lists;
    for (int k = 0; k < count; ++k)
        lists.push_back(&setup().trackList(first + k));
    return lists;
}

/** Where each shared track plays the noise from. A rack used by several rack
    filters runs on the previous block's input, so its filters meet one block
    of silence first: the lists it is measured against are given that block
    too and the rest one block late (lateBy = blockSize), and the outputs then
    match sample for sample. */
std::vector<long> sharedShifts(long lateBy = 0)
{
    std::vector<long> shifts;
    for (int k = 0; k < numShared; ++k)
        shifts.push_back(k * trackShift - lateBy);
    return shifts;
}

const bench::FloatWavFile& wavFile()
{
    static const bench::FloatWavFile w("racks", source(), sampleRate);
    return w;
}

bool haveSox() { return BREVALUNE_SOX_PATH[0] != 0 && access(BREVALUNE_SOX_PATH, X_OK) == 0; }

std::vector<std::string> eightVolumes()
{
    std::vector<std::string> effect;
    for (int i = 0; i < 8; ++i)
    {
        effect.push_back("vol");
        effect.push_back("-1dB");
    }
    return effect;
}

/** Our eight volumes in a rack against sox's on the same file; -1 when sox gave no output of the same length. */
double volumesDifferenceFromSox()
{
    const std::string outPath = bench::scratchPath("racks", "sox-out.wav");
    std::vector<std::string> args = { BREVALUNE_SOX_PATH, wavFile().path, "-e", "floating-point", "-b", "32", outPath };
    for (auto& e : eightVolumes())
        args.push_back(e);
    const int rc = bench::runPeer(args);
    std::vector<float> theirs = rc == 0 ? bench::readFloatWav(outPath) : std::vector<float>();
    std::remove(outPath.c_str());
    // the file holds the shared tracks' extra noise too
    if (theirs.size() >= (size_t) numFrames * 2)
        theirs.resize((size_t) numFrames * 2);

    std::vector<std::vector<float>> ours;
    play({ &setup().trackList(Setup::volumesRackTrack) }, { 0 }, &ours);
    return largestDifference(ours[0], theirs);
}

template<typename Fn>
void timed(benchmark::State& state, Fn&& fn)
{
    fn(); // warm-up: first touches of the pages
    for (auto _ : state)
    {
        const double start = bench::threadCpuSeconds();
        fn();
        state.SetIterationTime(bench::threadCpuSeconds() - start);
    }
}

void BM_Series_Rack(benchmark::State& state)
{
    timed(state, [] { play({ &setup().trackList(Setup::seriesRackTrack) }, { 0 }); });
}
void BM_Series_List(benchmark::State& state)
{
    timed(state, [] { play({ &setup().trackList(Setup::seriesListTrack) }, { 0 }); });
}
void BM_Shared_Rack(benchmark::State& state)
{
    timed(state, [] { play(tracks(Setup::sharedRackTrack, numShared), sharedShifts()); });
}
void BM_Shared_Lists(benchmark::State& state)
{
    timed(state, [] { play(tracks(Setup::sharedListTrack, numShared), sharedShifts(blockSize), nullptr, blockSize); });
}
void BM_Volumes_Rack(benchmark::State& state)
{
    timed(state, [] { play({ &setup().trackList(Setup::volumesRackTrack) }, { 0 }); });
}

void BM_Volumes_Sox(benchmark::State& state)
{
    wavFile();
    for (auto _ : state)
    {
        const double withGain = bench::soxCpuSeconds(BREVALUNE_SOX_PATH, wavFile().path, eightVolumes());
        const double decodeOnly = bench::soxCpuSeconds(BREVALUNE_SOX_PATH, wavFile().path, {});
        if (withGain < 0 || decodeOnly < 0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        // sox reads the shared tracks' extra noise too: counted for the minute alone
        state.SetIterationTime(std::max(1e-6, (withGain - decodeOnly) * numFrames / (double) source().size()));
    }
}

bool check(const char* what, double difference, double tolerance)
{
    if (difference < 0.0 || difference > tolerance)
    {
        std::printf("%s: the outputs differ (largest difference %g, -1: not comparable): not timed\n", what,
                    difference);
        return false;
    }
    std::printf("check: %s equal within %g\n", what, difference);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    if (!setup().isComplete())
    {
        std::printf("the tracks do not hold the chains as meant: not timed\n");
        return 1;
    }
    // both sides must do the same work before their times mean anything
    {
        std::vector<std::vector<float>> rack, list;
        play({ &setup().trackList(Setup::seriesRackTrack) }, { 0 }, &rack);
        play({ &setup().trackList(Setup::seriesListTrack) }, { 0 }, &list);
        if (!check("eight effects in a rack and in a filter list", largestDifference(list[0], rack[0]), 1.0e-6))
            return 1;
        play(tracks(Setup::sharedRackTrack, numShared), sharedShifts(), &rack);
        play(tracks(Setup::sharedListTrack, numShared), sharedShifts(blockSize), &list, blockSize);
        for (int k = 0; k < numShared; ++k)
            if (!check(("shared rack, track " + std::to_string(k + 1) + ", and its list fed one block later").c_str(),
                       largestDifference(list[(size_t) k], rack[(size_t) k]), 1.0e-6))
                return 1;
    }
    const bool sox = haveSox();
    if (sox && !check("eight volumes at -1 dB in a rack and sox's eight vol -1dB", volumesDifferenceFromSox(), 1.0e-5))
        return 1;

    for (auto* bm : { &BM_Series_Rack, &BM_Series_List, &BM_Shared_Rack, &BM_Shared_Lists, &BM_Volumes_Rack })
        benchmark::RegisterBenchmark(bm == &BM_Series_Rack    ? "BM_Series_Rack"
                                     : bm == &BM_Series_List  ? "BM_Series_List"
                                     : bm == &BM_Shared_Rack  ? "BM_Shared_Rack"
                                     : bm == &BM_Shared_Lists ? "BM_Shared_Lists"
                                                              : "BM_Volumes_Rack",
                                     bm)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    if (sox)
        benchmark::RegisterBenchmark("BM_Volumes_Sox", &BM_Volumes_Sox)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    else
        std::printf("sox not found: the peer is skipped\n");

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto print = [&](const char* what, const char* ours, const char* peer, const char* row, const char* peerName) {
        // the manual times are CPU times on both sides: ours of the rendering
        // thread, sox's of its process
        const double ratio = reporter.ratio(ours, peer);
        if (ratio > 0)
            std::printf("%s (ours / peer, CPU time) ratio: %.3f\n", what, ratio);
        else
            std::printf("%s: not measured\n", what);
        // every pair's outputs were compared before timing
        reporter.tableRow(row, ours, peer, peerName, bench::Check::of(true), true);
    };
    print("60 s stereo, eight effects in series: in a rack / in a filter list", "BM_Series_Rack", "BM_Series_List",
          "rack, eight effects in series", "filter list");
    print("60 s stereo, one rack shared by four rack filters / four filter lists", "BM_Shared_Rack", "BM_Shared_Lists",
          "rack shared by four tracks", "four filter lists");
    if (sox)
        print("60 s stereo, eight volumes at -1 dB in a rack / sox eight vol -1dB less decoding", "BM_Volumes_Rack",
              "BM_Volumes_Sox", "rack, eight volumes", "sox vol x8 less decoding");
    benchmark::Shutdown();
    return 0;
}
