// Plays an edit of wave tracks (32 by default, each one stereo 16-bit file of
// 5 s) in a loop from the transport on the real clock, with the audio file
// cache at its default size, and reports what a listener would hear go wrong:
//   - silent blocks: callbacks whose whole output was zero although every
//     track sounds throughout (the program exits with 1 when there is one),
//   - cache misses: callbacks after which the cache's missed flag was set,
//   - the callback's share of its period: the longest callback, the 99.9th
//     percentile, and the load the device itself reports (its smoothed cpuLoad).
// The first second is warm-up and is not counted.
//
//   build/release/bench/bench_transport_load [seconds] [block size] [tracks] [file seconds] [headless|null]
//
// "headless" (the default) plays through the headless device's paced thread;
// "null" through ALSA's null device.

#include "bench/BenchTable.h"
#include "bench/PeerProcess.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "library/core/Time.h"
#include "library/core/Timer.h"
#include "misc/AppSettings.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/SelectableUpdateTimer.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/DeviceManager.h"
#include "playback/TransportControl.h"
#include "platform/audio/AlsaAudioBackend.h"
#include "platform/audio/AudioBackend.h"
#include "tests/support/WaveEditFixtures.h"
#include "wave/AudioFileCache.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
constexpr int projectId = 0x10ad;
constexpr double warmUpSeconds = 1.0;

/** Counts, on the audio thread, what each callback delivered. Callback
    durations go into storage reserved beforehand, so counting allocates
    nothing while the device runs. */
struct BlockWatch
{
    void reserve(size_t n) { durations.assign(n, 0.0); }

    /** What the thread did in the callback: a voluntary switch means it
        slept (on a lock, a disk read), an involuntary one that the system
        gave the processor to another thread meanwhile. */
    static void threadTimes(double& cpuSeconds, long& voluntary, long& involuntary) noexcept
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        cpuSeconds = (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
        rusage u {};
        getrusage(RUSAGE_THREAD, &u);
        voluntary = u.ru_nvcsw;
        involuntary = u.ru_nivcsw;
    }

    void observe(float* const* outputs, int numSamples, double seconds)
    {
        if (outputs == nullptr)
        {
            threadTimes(cpuAtStart, voluntaryAtStart, involuntaryAtStart);
            return;
        }

        double cpu = 0.0;
        long voluntary = 0, involuntary = 0;
        threadTimes(cpu, voluntary, involuntary);
        // the missed flag belongs to the block just rendered: clear it every time
        const bool missed =
            AudioFileCache::getInstance() != nullptr && AudioFileCache::getInstance()->getAndClearMissedFlag(true);
        const double blockSeconds = numSamples / sampleRate;
        elapsed += blockSeconds;
        if (elapsed <= warmUpSeconds)
            return;

        bool silent = true;
        for (int c = 0; c < 2 && silent; ++c)
            if (outputs[c] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    if (outputs[c][i] != 0.0f)
                    {
                        silent = false;
                        break;
                    }

        const size_t index = (size_t) blocks.load(std::memory_order_relaxed);
        if (index < durations.size())
            durations[index] = seconds / blockSeconds;
        if (voluntary > voluntaryAtStart)
            ++blocksThatSlept;
        if (involuntary > involuntaryAtStart)
            ++blocksPreempted;
        if (seconds / blockSeconds > slowest.share)
            slowest = { seconds / blockSeconds, (cpu - cpuAtStart) / blockSeconds, voluntary - voluntaryAtStart,
                        involuntary - involuntaryAtStart };
        blocks.fetch_add(1, std::memory_order_release);
        if (silent)
            silentBlocks.fetch_add(1, std::memory_order_relaxed);
        if (missed)
            missedBlocks.fetch_add(1, std::memory_order_relaxed);
    }

    struct Slowest
    {
        double share = 0.0, cpuShare = 0.0;
        long voluntary = 0, involuntary = 0;
    };

    double sampleRate = 44100.0;
    // audio thread only, read once the device has stopped
    double elapsed = 0.0;
    double cpuAtStart = 0.0;
    long voluntaryAtStart = 0, involuntaryAtStart = 0;
    long blocksThatSlept = 0, blocksPreempted = 0;
    Slowest slowest;
    std::vector<double> durations;
    std::atomic<long> blocks { 0 }, silentBlocks { 0 }, missedBlocks { 0 };
};

BlockWatch watch;

/** Reads the device's load every 50 ms after the warm-up, and ends the loop. */
class LoadSampler : public Timer
{
public:
    explicit LoadSampler(double seconds) : endMs((int) ((seconds + warmUpSeconds) * 1000.0)) { startTimer(periodMs); }

    void timerTick() override
    {
        // the real clock: timer ticks may come late
        elapsedMs = (int) (Time::getMillisecondCounter() - startMs);
        auto* dm = DeviceManager::getInstance();
        auto* device = dm->getAudioDevice();

        if (elapsedMs > (int) (warmUpSeconds * 1000.0) && device != nullptr)
        {
            playing = playing && TransportControl::getInstance()->isPlaying() && dm->isPlaying();
            loads.push_back(device->getCpuLoad());
        }

        if (elapsedMs >= endMs)
        {
            stopTimer();
            MessageManager::getInstance()->stopDispatchLoop(false);
        }
    }

    static constexpr int periodMs = 50;
    const int endMs;
    const uint32 startMs = Time::getMillisecondCounter();
    int elapsedMs = 0;
    bool playing = true;
    std::vector<double> loads;
};
} // namespace

int main(int argc, char** argv)
{
    // a first argument that is no number (as the table script's options) leaves the default
    const double given = argc > 1 ? std::atof(argv[1]) : 0.0;
    const double seconds = given >= 1.0 ? given : bench::sized(20.0, 3.0);
    const int blockSize = argc > 2 ? std::max(16, std::atoi(argv[2])) : 256;
    const int numFiles = argc > 3 ? std::max(1, std::min(256, std::atoi(argv[3]))) : 32;
    const double fileSeconds = argc > 4 ? std::max(1.0, std::atof(argv[4])) : 5.0;
    const std::string deviceKind = argc > 5 ? argv[5] : "headless";

    // Kept to the end of the process: the device manager lives until shut-down.
    platform::audio::AlsaBackend* alsa = nullptr;
    if (deviceKind == "null")
    {
        alsa = new platform::audio::AlsaBackend();
        alsa->addDeviceName("null");
        platform::audio::setBackend(alsa);
    }
    else if (deviceKind != "headless")
    {
        std::fprintf(stderr, "the device is \"headless\" or \"null\" (ALSA's null device)\n");
        return 2;
    }
    else if (const char* platform = std::getenv("BREVALUNE_PLATFORM");
             platform == nullptr || std::string(platform) != "headless")
    {
        // the headless backend with its paced device is made when asked for
        setenv("BREVALUNE_PLATFORM", "headless", 1);
    }

    const std::string folder = bench::scratchPath("transport_load", "home");
    if (!File(String(folder.c_str())).createDirectory())
    {
        std::fprintf(stderr, "couldn't make %s\n", folder.c_str());
        return 1;
    }
    setenv("HOME", folder.c_str(), 1);

    // As at start-up: the registry of selectables exists before any selectable.
    MessageManager::getInstance();
    new SelectableUpdateTimer();
    if (alsa != nullptr)
        setAppSetting("waveDevice", "null");

    const auto files = testsupport::writeQuietWavFiles(folder, numFiles, fileSeconds);
    ProjectPtr project = new Project(File(String((folder + "/load.brevalune").c_str())));
    project->setProjectId(projectId);

    for (int i = 0; i < numFiles; ++i)
        project->addItemWithFilePath(String(files.paths[(size_t) i].c_str()), "wave", "quiet " + String(i + 1),
                                     String(), MediaId(1 + i, projectId));

    const File editFile(String((folder + "/load.bvxedit").c_str()));
    (void) editFile.replaceWithText(String(testsupport::makeWaveEditText(numFiles, fileSeconds, projectId, 1).c_str()));
    MediaObjectPtr editItem =
        project->addItemWithFilePath(editFile.fullPath, "edit", "load", String(), MediaId(numFiles + 1, projectId));

    int status = 0;
    {
        auto edit = std::make_unique<Edit>(editItem);
        edit->updateLength();
        edit->setMarkIn(0.0);
        edit->setMarkOut(fileSeconds);
        edit->setLoopPlayback(true);

        auto* dm = DeviceManager::getInstance();
        dm->initialise();
        auto* device = dm->getAudioDevice();
        if (device == nullptr || dm->getWaveDeviceName() != String(alsa != nullptr ? "null" : "Headless Audio"))
        {
            std::fprintf(stderr, "couldn't open the %s device\n", deviceKind.c_str());
            (void) File(String(folder.c_str())).deleteRecursively();
            return 1;
        }
        (void) device->setLatencyMs(blockSize * 1000.0 / dm->getSampleRate());

        watch.sampleRate = dm->getSampleRate();
        watch.reserve((size_t) ((seconds + 5.0) * watch.sampleRate / std::max(16, dm->getBlockSize())) + 1024);
        BrevaluneAudioDevice::blockObserverForTesting() = [](float* const* outputs, int n, double s) {
            watch.observe(outputs, n, s);
        };

        auto* transport = TransportControl::getInstance();
        transport->setEdit(edit.get());
        transport->play();

        LoadSampler sampler(seconds);
        MessageManager::getInstance()->runDispatchLoop();

        transport->stop(false, true);
        transport->setEdit(nullptr);
        dm->stopPlayingAndRecording();
        BrevaluneAudioDevice::blockObserverForTesting() = nullptr;

        const long blocks = watch.blocks.load(std::memory_order_acquire);
        std::vector<double> shares(watch.durations.begin(),
                                   watch.durations.begin() + std::min<long>(blocks, (long) watch.durations.size()));
        std::sort(shares.begin(), shares.end());
        std::vector<double> loads = sampler.loads;
        std::sort(loads.begin(), loads.end());
        double sum = 0.0;
        for (double l : loads)
            sum += l;

        if (loads.empty() || shares.empty() || !sampler.playing)
        {
            std::fprintf(stderr, "the transport did not play the edit throughout\n");
            status = 1;
        }
        else
        {
            const long silent = watch.silentBlocks.load(), missed = watch.missedBlocks.load();
            std::printf("%d tracks of %.0f s stereo 16-bit files looped for %.0f s through the %s device, "
                        "%d-sample blocks at %.0f Hz (device block size %d), cache %d MB\n",
                        numFiles, fileSeconds, seconds, alsa != nullptr ? "ALSA null" : "headless", blockSize,
                        dm->getSampleRate(), dm->getBlockSize(), AudioFileCache::getInstance()->getCacheSize());
            std::printf("after the first second: %ld callbacks, %ld silent (%.3f %%), %ld with a cache miss "
                        "(%.3f %%)\n",
                        blocks, silent, 100.0 * silent / blocks, missed, 100.0 * missed / blocks);
            std::printf("callback share of its period: max %.3f, 99.9th percentile %.3f, median %.3f\n", shares.back(),
                        shares[(size_t) ((double) (shares.size() - 1) * 0.999)], shares[shares.size() / 2]);
            std::printf("the slowest callback: %.3f of its period on the clock, %.3f on the processor; it slept %ld "
                        "times and was preempted %ld times\n",
                        watch.slowest.share, watch.slowest.cpuShare, watch.slowest.voluntary,
                        watch.slowest.involuntary);
            std::printf("callbacks that slept: %ld; that were preempted: %ld\n", watch.blocksThatSlept,
                        watch.blocksPreempted);
            rusage self {};
            getrusage(RUSAGE_SELF, &self);
            std::printf("processor time of the whole run (the cache thread's loads included): %.2f s\n",
                        (double) self.ru_utime.tv_sec + self.ru_utime.tv_usec * 1.0e-6 + (double) self.ru_stime.tv_sec
                            + self.ru_stime.tv_usec * 1.0e-6);
            std::printf("cpuLoad over %zu readings: mean %.4f, median %.4f, 95th percentile %.4f, max %.4f\n",
                        loads.size(), sum / (double) loads.size(), loads[loads.size() / 2],
                        loads[(size_t) ((double) (loads.size() - 1) * 0.95)], loads.back());
            if (silent > 0)
            {
                std::fprintf(stderr, "%ld silent blocks: the edit went quiet while it played\n", silent);
                status = 1;
            }
            bench::tableRow("transport load, " + std::to_string(numFiles) + " tracks looped (median cpuLoad)",
                            loads[loads.size() / 2] * 100.0, "-", 0.0, "%",
                            silent > 0 ? bench::Check::of(false) : bench::Check::none("no peer"));
        }
    }

    (void) File(String(folder.c_str())).deleteRecursively();
    return status;
}
