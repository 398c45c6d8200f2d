// 60 s of audio through the audio device wrapper's real-time callback, pumped
// by the headless backend in 512-frame blocks: four stereo wave outputs on an
// eight-channel device, each rendering a memory source under a track-less
// play-head node, metered into the master level measurer and dithered to 16
// bits. The peer is sox -M merging the same four stereo sources (raw float
// files) into one eight-channel 16-bit stream with dither, to the null
// output, timed as the child's CPU time.
#include "RatioReporter.h"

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
constexpr int seconds = 60;
constexpr int numFrames = (int) rate * seconds;
constexpr int blockSize = 512;
constexpr int numBlocks = (numFrames + blockSize - 1) / blockSize;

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
            home = folder;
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
            folder = name;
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

/** sox -M of the four files into eight 16-bit channels with dither; the child's CPU seconds, or -1. */
double runSox()
{
    std::vector<std::string> args = { "sox", "-M" };
    for (int k = 0; k < numOutputs; ++k)
    {
        for (const char* a : { "-t", "raw", "-e", "floating-point", "-b", "32", "-r", "44100", "-c", "2" })
            args.emplace_back(a);
        args.push_back(sourceFiles().file(k));
    }
    for (const char* a : { "-b", "16", "-e", "signed-integer", "-n", "dither" })
        args.emplace_back(a);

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
        const double cpu = runSox();
        if (cpu < 0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        state.SetIterationTime(cpu);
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

    if (!checkOurs())
        return 1;

    BENCHMARK(BM_DeviceCallback_Ours)->UseManualTime()->Unit(benchmark::kMillisecond);
    const bool sox = haveSox();
    if (sox)
        BENCHMARK(BM_DeviceCallback_Sox)->UseManualTime()->Unit(benchmark::kMillisecond);
    else
        std::printf("sox not found: the peer is skipped, only our time is measured\n");

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    if (sox)
    {
        if (const double ratio = reporter.ratio("BM_DeviceCallback_Ours", "BM_DeviceCallback_Sox"); ratio > 0)
            std::printf("60 s, 4 stereo outputs, metered and dithered to 16 bits (ours / sox -M) ratio: %.3f\n", ratio);
        else
            std::printf("60 s, 4 stereo outputs (ours / sox -M) ratio: not measured\n");
    }

    DeviceManager::resetForTesting();
    benchmark::Shutdown();
    return 0;
}
