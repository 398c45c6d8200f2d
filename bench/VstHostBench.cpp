// The plug-in filter's own cost. For each plug-in and block size, the same
// 60 s of stereo noise goes through VSTPlugin::applyToBuffer and, as the
// floor, straight through the plug-in's in-place processing call on the same
// buffers; both are checked to give the same output first (the gain exactly,
// the reverb, whose modulation runs on, by the energy of its output). The event sort is
// measured against the restarting bubble sort it replaced, their orders
// checked equal. One run each; ratios are of CPU time.
//
// The first plug-in scan: every installed plug-in file of the default search
// path examined in the scanner child with an empty cache, several files at
// once against one after another (the scan as it was); both must find the
// same plug-ins and write the same cache. A musician waits for it, and the
// work is in the children: that ratio is of real time, with the children's
// CPU time beside it.
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "filters/FilterManager.h"
#include "filters/vst/VSTParallelExaminer.h"
#include "filters/vst/VSTPlugin.h"
#include "filters/vst/VSTPluginManager.h"
#include "filters/vst/VSTPluginType.h"
#include "library/core/MessageManager.h"
#include "library/gui/AlertWindow.h"
#include "misc/TempDirectory.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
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
/** One first scan: the times, and what it found and wrote. */
struct ScanResult
{
    double realMs = 0.0, childCpuMs = 0.0;
    int files = 0, types = 0;
    std::vector<std::string> found;
    std::string cache, ignored;
};

double childCpuMs()
{
    rusage r {};
    getrusage(RUSAGE_CHILDREN, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

ScanResult firstScan(int parallel)
{
    VSTPluginManager::resetForTesting();
    VSTPluginManager::setMaxParallelExaminations(parallel);
    auto* manager = VSTPluginManager::getInstance();
    manager->setIgnoredFilesText(String());
    (void) manager->getCacheFile().deleteFile();

    ScanResult r;
    VSTPluginManager::setStartupMessageHandler([&](const String& m) {
        if (m.startsWith("searching for plug-in filters\n\""))
            ++r.files;
    });
    const double cpuBefore = childCpuMs();
    const auto started = std::chrono::steady_clock::now();
    manager->scanForPlugins(FilterManager::getDefaultPluginSearchPath());
    r.realMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    r.childCpuMs = childCpuMs() - cpuBefore;
    VSTPluginManager::setStartupMessageHandler(nullptr);

    r.types = manager->getNumTypes();
    for (int i = 0; i < r.types; ++i)
        r.found.push_back(std::string(manager->getType(i)->getName().toCString()) + "|"
                          + manager->getType(i)->getFile().fullPath.toCString());
    r.cache = manager->getCacheFile().readAsString().toCString();
    r.ignored = manager->getIgnoredFilesText().toCString();
    return r;
}

/** The first scan, several at once against one after another; false when
    they did not find the same. */
bool benchFirstScan()
{
    // settings, cache and crash marker in a scratch home, never the user's
    const std::string home = bench::scratchPath("vst_host", "home");
    if (!File(String(home.c_str())).createDirectory())
        std::fprintf(stderr, "couldn't make %s\n", home.c_str());
    setenv("HOME", home.c_str(), 1);
    TempDirectory::resetInstanceForTesting();
    VSTPluginManager::setScannerProgram(File(BREVALUNE_VST_SCANNER));
    // nothing shows the alerts: a plug-in that fails is ignored and noted only
    VOKA::AlertWindow::setUnansweredAlertHandler([](const VOKA::AlertWindow::ScriptedAlert&) { return true; });

    const ScanResult sequential = firstScan(1);
    const ScanResult parallel = firstScan(0);
    VSTPluginManager::resetForTesting();
    VOKA::AlertWindow::setUnansweredAlertHandler(nullptr);
    TempDirectory::resetInstanceForTesting();
    (void) File(String(home.c_str())).deleteRecursively();

    const bool same = sequential.found == parallel.found && sequential.cache == parallel.cache
                      && sequential.ignored == parallel.ignored && sequential.files == parallel.files;
    std::printf("\nfirst plug-in scan of the default path: %d files examined, %d plug-ins found, ignored: %s\n",
                parallel.files, parallel.types, parallel.ignored.empty() ? "none" : parallel.ignored.c_str());
    std::printf("same work: %s (the same plug-ins in the same order, the same cache file byte for byte, the same "
                "ignored files)\n",
                same ? "yes" : "NO");
    std::printf("RATIO first scan, %d files: %d at once %.0f ms  one at a time %.0f ms  ratio %.2f (real time); "
                "children's CPU %.0f ms against %.0f ms\n",
                parallel.files, VSTParallelExaminer::getDefaultNumThreads(), parallel.realMs, sequential.realMs,
                parallel.realMs / sequential.realMs, parallel.childCpuMs, sequential.childCpuMs);
    bench::tableRow("first plug-in scan, " + std::to_string(parallel.files) + " files (real time)", parallel.realMs,
                    "one file at a time", sequential.realMs, "ms", bench::Check::of(same));
    return same;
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
    const bool scanAgrees = benchFirstScan();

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
    return scanAgrees ? 0 : 1;
}
