// 60 s of audio through the audio device wrapper's real-time callback, pumped
// by the headless backend in 512-frame blocks: four stereo wave outputs on an
// eight-channel device, each rendering a memory source under a track-less
// play-head node, metered into the master level measurer and dithered to 16
// bits. The peer is sox -M merging the same four stereo sources (raw float
// files) into one eight-channel 16-bit stream with TPDF dither, written to
// /dev/null, timed as the child's CPU time less that of sox only reading the four
// files into the null output (its start-up and decoding), since ours is fed from
// memory. Beside it, the floor: the same copying, metering and dithering to
// 16 bits written as plain loops. CPU time, medians of three runs (one run of
// 10 s in quick mode). The scratch folders are removed however main returns.
#include "RatioReporter.h"
#include "bench/BenchTable.h"

#include "dsp/VectorRoutines.h"
#include "library/core/MessageManager.h"
#include "misc/AppSettings.h"
#include "model/SelectableUpdateTimer.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/DeviceManager.h"
#include "playback/PlayHead.h"
#include "playback/audionodes/PlayHeadAudioNode.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "wave/WaveOutputDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
namespace pa = platform::audio;

constexpr double rate = 44100.0;
constexpr int numOutputs = 4;
const int seconds = bench::sized(60, 10);
const int numFrames = (int) rate * seconds;
constexpr int blockSize = 512;
const int numBlocks = (numFrames + blockSize - 1) / blockSize;

/** The scratch folders, removed when main returns, whichever way. */
std::vector<std::string> scratchFolders;
struct RemoveScratch
{
    ~RemoveScratch()
    {
        for (const auto& f : scratchFolders)
        {
            std::error_code ignored;
            std::filesystem::remove_all(f, ignored);
        }
    }
};

struct Source
{
    std::vector<float> left, right;
};

const std::vector<Source>& sources()
{
    static const std::vector<Source> all = [] {
        std::vector<Source> s(numOutputs);
        for (int k = 0; k < numOutputs; ++k)
        {
            s[(size_t) k].left.resize(numFrames);
            s[(size_t) k].right.resize(numFrames);
            for (int i = 0; i < numFrames; ++i)
            {
                const double t = i / rate;
                s[(size_t) k].left[(size_t) i] = (float) (0.4 * std::sin(2.0 * M_PI * (110.0 * (k + 1)) * t));
                s[(size_t) k].right[(size_t) i] = (float) (0.3 * std::sin(2.0 * M_PI * (165.0 * (k + 1)) * t));
            }
        }
        return s;
    }();
    return all;
}

/** Plays a source from memory in its own time. */
class MemorySourceNode : public AudioNode
{
public:
    explicit MemorySourceNode(const Source& s) : source(s) {}
    void getNodeProperties(AudioNodeProperties& out) override { out = { 1, 0, 2 }; }
    void prepareToPlay(double, double, int) override {}
    bool purgeSubNodes(bool keepAudio, bool) override { return keepAudio; }
    void releaseResources() override {}
    void readAhead(int, double) override {}

    void renderBlock(double t0, double, SampleBuffer* dest, int startSample, int n, MidiMessageArray* midiDest, double,
                     bool addToDest) override
    {
        if (!addToDest && midiDest != nullptr)
            midiDest->clear(true);
        if (dest == nullptr)
            return;
        const long long p = std::llround(t0 * rate);
        const int first = (int) std::clamp(-p, 0LL, (long long) n);
        const int last = (int) std::clamp((long long) numFrames - p, (long long) first, (long long) n);
        const float* chans[2] = { source.left.data(), source.right.data() };
        for (int c = 0; c < 2; ++c)
        {
            float* d = dest->getWritePointer(c, startSample);
            const float* src = chans[c] + p;
            if (addToDest)
                addFloats(d + first, src + first, last - first);
            else
            {
                clearFloats(d, first);
                copyFloats(d + first, src + first, last - first);
                clearFloats(d + last, n - last);
            }
        }
    }

private:
    const Source& source;
};

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Setup
{
    pa::HeadlessBackend backend;
    pa::DeviceId device = 0;
    std::string home;

    Setup()
    {
        char folder[] = "/tmp/device_callback_bench_XXXXXX";
        if (mkdtemp(folder) != nullptr)
            scratchFolders.push_back(home = folder);
        setenv("HOME", home.c_str(), 1);
        VOKA::MessageManager::getInstance();
        platform::midi::setBackend(new platform::midi::VirtualBackend());
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        pa::setBackend(&backend);

        pa::DeviceScript s;
        s.name = "Bench Card";
        s.outputStreams = { 8 };
        s.bufferSize = blockSize;
        device = backend.addDevice(s);
        setAppSetting("audiosettings_Bench Card",
                      "<AUDIODEVICE latencyMs=\"11.61\" outEnabled=\"11111111\" inEnabled=\"\"/>");

        auto& dm = *DeviceManager::getInstance();
        dm.initialise();
        dm.getMasterLevelMeasurer().addClient();
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

/** Plays the 60 s through the device; with capture the eight channels are kept. */
void renderOurs(bool capture)
{
    Setup& s = setup();
    auto& dm = *DeviceManager::getInstance();
    dm.stopAndReleasePlaybackGraphs();
    PlayHead& ph = *PlayHead::getInstance();
    ph.stop();

    for (int k = 0; k < numOutputs; ++k)
    {
        auto* out = dm.getWaveOutput(k);
        out->setPropertyValue("dithering enabled", "1");
        out->setDitherSeeds(100 + (VOKA::uint64) k);
        dm.setPlaybackGraph(out, new PlayHeadAudioNode(new MemorySourceNode(sources()[(size_t) k]), nullptr), false);
    }

    if (capture)
        s.backend.captureOutput(s.device, numBlocks * blockSize);

    ph.playInStreamTime(0.0, seconds + 1.0);
    dm.startPlaying(0.0);
    s.backend.pump(numBlocks);
    dm.stopPlayingAndRecording();
}

//==============================================================================
struct TempFiles
{
    std::string folder;
    TempFiles()
    {
        char name[] = "/tmp/device_callback_sources_XXXXXX";
        if (mkdtemp(name) != nullptr)
            scratchFolders.push_back(folder = name);
        for (int k = 0; k < numOutputs; ++k)
        {
            const Source& src = sources()[(size_t) k];
            std::vector<float> interleaved((size_t) numFrames * 2);
            for (int i = 0; i < numFrames; ++i)
            {
                interleaved[(size_t) i * 2] = src.left[(size_t) i];
                interleaved[(size_t) i * 2 + 1] = src.right[(size_t) i];
            }
            if (FILE* f = std::fopen(file(k).c_str(), "wb"))
            {
                std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), f);
                std::fclose(f);
            }
        }
    }
    ~TempFiles()
    {
        for (int k = 0; k < numOutputs; ++k)
            std::remove(file(k).c_str());
        rmdir(folder.c_str());
    }
    std::string file(int k) const { return folder + "/source" + std::to_string(k) + ".f32"; }
};

const TempFiles& sourceFiles()
{
    static const TempFiles files;
    return files;
}

bool haveSox() { return BREVALUNE_SOX_PATH[0] != 0 && access(BREVALUNE_SOX_PATH, X_OK) == 0; }

/** sox -M of the four files into eight 16-bit channels with dither (without:
    only reading them); the child's CPU seconds, or -1. */
double runSox(bool convert = true)
{
    // decoding alone reads the files one after the other (no merging) into the null output
    std::vector<std::string> args = { "sox" };
    if (convert)
        args.emplace_back("-M");
    for (int k = 0; k < numOutputs; ++k)
    {
        for (const char* a : { "-t", "raw", "-e", "floating-point", "-b", "32", "-r", "44100", "-c", "2" })
            args.emplace_back(a);
        args.push_back(sourceFiles().file(k));
    }
    if (convert)
        // to a real 16-bit stream: into the null output sox would leave the dither out
        for (const char* a : { "-t", "raw", "-b", "16", "-e", "signed-integer", "/dev/null", "dither" })
            args.emplace_back(a);
    else
        args.emplace_back("-n");

    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, BREVALUNE_SOX_PATH, nullptr, nullptr, argv.data(), environ) != 0)
        return -1.0;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec * 1e-6;
}

void BM_DeviceCallback_Ours(benchmark::State& state)
{
    sources();
    setup();
    for (auto _ : state)
    {
        const double start = threadCpuSeconds();
        renderOurs(false);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}

void BM_DeviceCallback_Sox(benchmark::State& state)
{
    sourceFiles();
    for (auto _ : state)
    {
        const double cpu = runSox(), decoding = runSox(false);
        if (cpu < 0 || decoding < 0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        state.SetIterationTime(std::max(1e-6, cpu - decoding));
    }
}

/** The floor: each block of each source copied into eight interleaved 16-bit
    channels, metered (the peak) and dithered with triangular noise, as plain loops. */
void renderFloor(std::vector<short>& out, float& peak)
{
    out.resize((size_t) blockSize * 8);
    unsigned seed = 1;
    for (int b = 0; b < numBlocks; ++b)
    {
        const int first = b * blockSize, n = std::min(blockSize, numFrames - first);
        for (int k = 0; k < numOutputs; ++k)
            for (int side = 0; side < 2; ++side)
            {
                const float* src =
                    (side == 0 ? sources()[(size_t) k].left : sources()[(size_t) k].right).data() + first;
                short* dest = out.data() + k * 2 + side;
                for (int i = 0; i < n; ++i)
                {
                    const float x = src[i];
                    peak = std::max(peak, std::fabs(x));
                    seed = seed * 1664525u + 1013904223u;
                    const unsigned r1 = seed >> 16;
                    seed = seed * 1664525u + 1013904223u;
                    const float noise = ((float) r1 - (float) (seed >> 16)) * (1.0f / 65536.0f);
                    const float v = std::clamp(x * 32767.0f + noise, -32768.0f, 32767.0f);
                    dest[i * 8] = (short) std::lrint(v);
                }
            }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_DeviceCallback_Floor(benchmark::State& state)
{
    sources();
    std::vector<short> out;
    for (auto _ : state)
    {
        float peak = 0.0f;
        const double start = threadCpuSeconds();
        renderFloor(out, peak);
        state.SetIterationTime(threadCpuSeconds() - start);
        benchmark::DoNotOptimize(peak);
    }
}

/** Our eight channels must hold the four sources (within the dither) before the time means anything. */
bool checkOurs()
{
    renderOurs(true);
    double largest = 0.0;
    size_t frames = 0;
    for (int k = 0; k < numOutputs; ++k)
        for (int side = 0; side < 2; ++side)
        {
            const auto got = setup().backend.getCapturedOutput(setup().device, k * 2 + side);
            const auto& want = side == 0 ? sources()[(size_t) k].left : sources()[(size_t) k].right;
            frames = got.size();
            // The first frames differ on purpose: a start is de-clicked from silence.
            constexpr size_t declickFrames = 64;
            for (size_t i = declickFrames; i < std::min(got.size(), want.size()); ++i)
                largest = std::max(largest, (double) std::fabs(got[i] - want[i]));
        }
    const bool ok = frames >= (size_t) numFrames && largest < 4.0 / 32768.0;
    std::printf("agreement: %zu frames per channel, largest difference from the sources %.2e (dither): %s\n", frames,
                largest, ok ? "OK" : "FAILED");
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const RemoveScratch removeScratch;
    if (!checkOurs())
    {
        bench::tableRow("device callback 4 stereo outs, metered, dithered", 0.0, "sox -M less decoding", 0.0, "ms",
                        bench::Check::of(false));
        DeviceManager::resetForTesting();
        return 1;
    }

    const int repeats = bench::sized(3, 1);
    const auto timed = [repeats](benchmark::internal::Benchmark* b) {
        b->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(repeats)
            ->ReportAggregatesOnly(repeats > 1);
    };
    timed(benchmark::RegisterBenchmark("BM_DeviceCallback_Ours", BM_DeviceCallback_Ours));
    timed(benchmark::RegisterBenchmark("BM_DeviceCallback_Floor", BM_DeviceCallback_Floor));
    const bool sox = haveSox();
    if (sox)
        timed(benchmark::RegisterBenchmark("BM_DeviceCallback_Sox", BM_DeviceCallback_Sox));
    else
        std::printf("sox not found: the peer is skipped, only our time is measured\n");

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::string label = std::to_string(seconds) + " s, 4 stereo outputs, metered and dithered to 16 bits";
    std::printf("%s, CPU time (%s):\n", label.c_str(), repeats > 1 ? "medians of 3" : "one run");
    if (const double ratio = reporter.ratio("BM_DeviceCallback_Ours", "BM_DeviceCallback_Floor"); ratio > 0)
        std::printf("  ours / plain loops (the floor): %.3f\n", ratio);
    if (const double ratio = sox ? reporter.ratio("BM_DeviceCallback_Ours", "BM_DeviceCallback_Sox") : 0.0; ratio > 0)
        std::printf("  ours / sox -M less its decoding: %.3f\n", ratio);
    else
        std::printf("  ours / sox -M: not measured\n");
    reporter.tableRow("device callback, 4 stereo outs, dithered", "BM_DeviceCallback_Ours", "BM_DeviceCallback_Sox",
                      "sox -M less decoding", sox ? bench::Check::of(true) : bench::Check::none("sox not installed"),
                      true);
    reporter.tableRow("device callback, 4 stereo outs, dithered", "BM_DeviceCallback_Ours", "BM_DeviceCallback_Floor",
                      "plain loops (floor)", bench::Check::of(true), true);

    DeviceManager::resetForTesting();
    benchmark::Shutdown();
    return 0;
}
