// The plug-in filter's own cost. For each plug-in and block size, the same
// 60 s of stereo noise goes through VSTPlugin::applyToBuffer and, as the
// floor, straight through the plug-in's in-place processing call on the same
// buffers; both are checked to give the same output first (the gain exactly,
// the reverb, whose modulation runs on, by the energy of its output). The event sort is
// measured against the restarting bubble sort it replaced, their orders
// checked equal. One run each; ratios are of CPU time.
#include "bench/RatioReporter.h"
#include "filters/vst/VSTPlugin.h"
#include "filters/vst/VSTPluginType.h"
#include "library/core/MessageManager.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace VOKA;

namespace
{
constexpr double rate = 44100.0;
constexpr int seconds = 60;
const char* const reverbPath = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";

/** A plain gain, in process: what our filter adds shows against almost nothing. */
struct GainEffect
{
    AEffect effect {};
    GainEffect()
    {
        effect.magic = kEffectMagic;
        effect.dispatcher = [](AEffect*, int32_t, int32_t, intptr_t, void*, float) -> intptr_t { return 0; };
        effect.processReplacing = [](AEffect*, float** in, float** out, int32_t n) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    out[c][i] = in[c][i] * 0.5f;
        };
        effect.process = effect.processReplacing;
        effect.setParameter = [](AEffect*, int32_t, float) {};
        effect.getParameter = [](AEffect*, int32_t) { return 0.0f; };
        effect.numInputs = effect.numOutputs = 2;
        effect.flags = effFlagsCanReplacing;
    }
};

AEffect* openReverb()
{
    void* h = dlopen(reverbPath, RTLD_NOW);
    if (h == nullptr)
        return nullptr;
    auto entry = reinterpret_cast<VstEntryPoint>(dlsym(h, "VSTPluginMain"));
    if (entry == nullptr)
        entry = reinterpret_cast<VstEntryPoint>(dlsym(h, "main"));
    AEffect* e = entry != nullptr ? entry(VSTPluginType::hostCallback) : nullptr;
    if (e == nullptr || e->magic != kEffectMagic)
        return nullptr;
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    return e;
}

void prepare(AEffect* e, int block)
{
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, (float) rate);
    e->dispatcher(e, effSetBlockSize, 0, block, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
}

std::vector<float> noise()
{
    std::vector<float> n((size_t) (rate * seconds));
    std::mt19937 random(3);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    for (auto& s : n)
        s = d(random);
    return n;
}

/** Runs the whole signal through, block by block; answers the output's energy. */
double runFilter(VSTPlugin& f, int block, const std::vector<float>& in)
{
    SampleBuffer buffer(2, block);
    double sum = 0.0;
    for (size_t start = 0; start + (size_t) block <= in.size(); start += (size_t) block)
    {
        buffer.setSize(2, block);
        for (int c = 0; c < 2; ++c)
            std::copy(in.begin() + (long) start, in.begin() + (long) start + block, buffer.getWritePointer(c));
        f.applyToBuffer(&buffer, 0, block, nullptr, 0.0, 0.0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                sum += (double) buffer.getReadPointer(c)[i] * buffer.getReadPointer(c)[i];
    }
    return sum;
}

double runDirect(AEffect* e, int block, const std::vector<float>& in)
{
    SampleBuffer buffer(2, block);
    double sum = 0.0;
    for (size_t start = 0; start + (size_t) block <= in.size(); start += (size_t) block)
    {
        for (int c = 0; c < 2; ++c)
            std::copy(in.begin() + (long) start, in.begin() + (long) start + block, buffer.getWritePointer(c));
        float* channels[3] = { buffer.getWritePointer(0), buffer.getWritePointer(1), nullptr };
        e->processReplacing(e, channels, channels, block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                sum += (double) buffer.getReadPointer(c)[i] * buffer.getReadPointer(c)[i];
    }
    return sum;
}

struct Subject
{
    const char* name;
    AEffect* effect;
};
std::vector<Subject> subjects;
const std::vector<float>& signal()
{
    static const std::vector<float> s = noise();
    return s;
}

void BM_Filter(benchmark::State& state)
{
    auto& s = subjects[(size_t) state.range(0)];
    const int block = (int) state.range(1);
    ReferencePtr<VSTPlugin> f(new VSTPlugin(s.effect, s.name));
    prepare(s.effect, block);
    f->setMainsOn(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(runFilter(*f, block, signal()));
}

void BM_Direct(benchmark::State& state)
{
    auto& s = subjects[(size_t) state.range(0)];
    const int block = (int) state.range(1);
    prepare(s.effect, block);
    for (auto _ : state)
        benchmark::DoNotOptimize(runDirect(s.effect, block, signal()));
}

std::vector<VstMidiEvent> makeEvents()
{
    std::vector<VstMidiEvent> events(2048);
    std::mt19937 random(9);
    for (size_t i = 0; i < events.size(); ++i)
    {
        events[i] = VstMidiEvent {};
        events[i].deltaFrames = (int) (random() % 512);
        events[i].noteLength = (int) i;
    }
    return events;
}

void bubbleSort(VstEvent** e, int n)
{
    // the restarting form: back to the start after every swap
    for (int i = 0; i + 1 < n;)
    {
        if (e[i]->deltaFrames > e[i + 1]->deltaFrames)
        {
            std::swap(e[i], e[i + 1]);
            i = 0;
        }
        else
            ++i;
    }
}

std::vector<VstEvent*> pointersTo(std::vector<VstMidiEvent>& events)
{
    std::vector<VstEvent*> p;
    for (auto& e : events)
        p.push_back(reinterpret_cast<VstEvent*>(&e));
    return p;
}

void BM_SortOurs(benchmark::State& state)
{
    auto events = makeEvents();
    for (auto _ : state)
    {
        auto p = pointersTo(events);
        VSTPlugin::sortEvents(p.data(), (int) p.size());
        benchmark::DoNotOptimize(p.data());
    }
}

void BM_SortBubble(benchmark::State& state)
{
    auto events = makeEvents();
    for (auto _ : state)
    {
        auto p = pointersTo(events);
        bubbleSort(p.data(), (int) p.size());
        benchmark::DoNotOptimize(p.data());
    }
}

void checkBothSidesAgree()
{
    for (size_t i = 0; i < subjects.size(); ++i)
    {
        std::vector<float> shortSignal(signal().begin(), signal().begin() + 44100);
        // the reverb keeps a tail: each side starts from a fresh, silent reverb
        for (int block : { 64, 1024 })
        {
            ReferencePtr<VSTPlugin> f(new VSTPlugin(subjects[i].effect, subjects[i].name));
            prepare(subjects[i].effect, block);
            f->setMainsOn(true);
            runDirect(subjects[i].effect, block, std::vector<float>(44100 * 5, 0.0f));
            const double ours = runFilter(*f, block, shortSignal);
            prepare(subjects[i].effect, block);
            runDirect(subjects[i].effect, block, std::vector<float>(44100 * 5, 0.0f));
            const double direct = runDirect(subjects[i].effect, block, shortSignal);
            // the reverb's modulation does not restart with its mains, so it is held to its level
            const double tolerance = i == 0 ? 1.0e-9 : 0.05;
            if (std::abs(ours - direct) > tolerance * std::abs(direct))
            {
                std::printf("outputs differ for %s at %d: %f vs %f\n", subjects[i].name, block, ours, direct);
                std::exit(1);
            }
        }
    }
    auto events = makeEvents();
    auto a = pointersTo(events), b = pointersTo(events);
    VSTPlugin::sortEvents(a.data(), (int) a.size());
    bubbleSort(b.data(), (int) b.size());
    if (a != b)
    {
        std::printf("the sorts disagree\n");
        std::exit(1);
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MessageManager::getInstance();
    static GainEffect gain;
    subjects.push_back({ "gain", &gain.effect });
    if (AEffect* reverb = openReverb())
        subjects.push_back({ "DragonflyRoomReverb", reverb });
    else
        std::printf("%s not installed: the reverb is skipped\n", reverbPath);
    checkBothSidesAgree();
    std::printf("same work: the filter and the plug-in alone gave the same output (the gain exactly, the reverb "
                "within 5 %% of its level); both sorts gave the same order\n");

    for (int s = 0; s < (int) subjects.size(); ++s)
        for (int block : { 64, 256, 1024 })
        {
            benchmark::RegisterBenchmark("BM_Filter", BM_Filter)
                ->Args({ s, block })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_Direct", BM_Direct)
                ->Args({ s, block })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::RegisterBenchmark("BM_SortOurs", BM_SortOurs)->Iterations(1)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_SortBubble", BM_SortBubble)->Iterations(1)->Unit(benchmark::kMicrosecond);

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // the reporter names runs with their arguments and settings: found by their start
    auto findRun = [&](const std::string& start) -> const benchsupport::RatioReporter::Times* {
        for (const auto& entry : reporter.all())
            if (entry.first == start || entry.first.rfind(start + "/", 0) == 0)
                return &entry.second;
        return nullptr;
    };

    std::printf("\n60 s of stereo at 44.1 kHz, one run each (CPU time):\n");
    for (int s = 0; s < (int) subjects.size(); ++s)
        for (int block : { 64, 256, 1024 })
        {
            const std::string args = "/" + std::to_string(s) + "/" + std::to_string(block);
            const auto* ours = findRun("BM_Filter" + args);
            const auto* floor = findRun("BM_Direct" + args);
            if (ours != nullptr && floor != nullptr)
                std::printf("RATIO %-22s %5d-sample blocks: filter %8.1f ms  plug-in alone %8.1f ms  ratio %.2f\n",
                            subjects[(size_t) s].name, block, ours->cpuNs / 1e6, floor->cpuNs / 1e6,
                            ours->cpuNs / floor->cpuNs);
            if (ours != nullptr && floor != nullptr)
                bench::tableRow(std::string("plug-in filter, ") + subjects[(size_t) s].name + ", "
                                    + std::to_string(block) + "-sample blocks",
                                ours->cpuNs / 1e6, "plug-in alone (floor)", floor->cpuNs / 1e6, "ms",
                                bench::Check::of(true));
        }
    const auto* ours = findRun("BM_SortOurs");
    const auto* bubble = findRun("BM_SortBubble");
    if (ours != nullptr && bubble != nullptr)
        std::printf("RATIO 2048-event sort: insertion %.1f us  restarting bubble %.1f us  bubble/ours %.1f\n",
                    ours->cpuNs / 1e3, bubble->cpuNs / 1e3, bubble->cpuNs / ours->cpuNs);
    benchmark::Shutdown();
    return 0;
}
