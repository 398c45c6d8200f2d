// Plays an edit of 32 tracks, each one 5 s stereo 16-bit file, in a loop from
// the transport on the real clock and reports the processor load the audio
// device measures for its callback: the share of each block's duration spent
// rendering it, smoothed as the device smooths it.
//
//   BREVALUNE_PLATFORM=headless build/release/bench/bench_transport_load [seconds] [block size]

#include "bench/BenchTable.h"
#include "bench/PeerProcess.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "library/core/Timer.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/SelectableUpdateTimer.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/DeviceManager.h"
#include "playback/TransportControl.h"
#include "tests/support/WaveEditFixtures.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
constexpr int numFiles = 32;
constexpr double fileSeconds = 5.0;
constexpr int projectId = 0x10ad;

/** Reads the load every 50 ms after a second's warm-up, and ends the loop. */
class LoadSampler : public Timer
{
public:
    LoadSampler(double seconds) : endMs((int) (seconds * 1000.0) + warmUpMs) { startTimer(periodMs); }

    void timerTick() override
    {
        elapsedMs += periodMs;
        auto* dm = DeviceManager::getInstance();
        auto* device = dm->getAudioDevice();

        if (elapsedMs > warmUpMs && device != nullptr)
        {
            playing = playing && TransportControl::getInstance()->isPlaying() && dm->isPlaying();
            loads.push_back(device->getCpuLoad());
            peak = std::max(
                peak, std::max(dm->getMasterLevelMeasurer().getLevel(0), dm->getMasterLevelMeasurer().getLevel(1)));
        }

        if (elapsedMs >= endMs)
        {
            stopTimer();
            MessageManager::getInstance()->stopDispatchLoop(false);
        }
    }

    static constexpr int periodMs = 50, warmUpMs = 1000;
    const int endMs;
    int elapsedMs = 0;
    bool playing = true;
    float peak = 0.0f; // of the master meter: the edit was heard, not silence
    std::vector<double> loads;
};
} // namespace

int main(int argc, char** argv)
{
    // a first argument that is no number (as the table script's options) leaves the default
    const double given = argc > 1 ? std::atof(argv[1]) : 0.0;
    const double seconds = given >= 1.0 ? given : bench::sized(20.0, 3.0);
    const int blockSize = argc > 2 ? std::max(16, std::atoi(argv[2])) : 256;

    if (const char* platform = std::getenv("BREVALUNE_PLATFORM");
        platform == nullptr || std::string(platform) != "headless")
    {
        std::fprintf(stderr, "run with BREVALUNE_PLATFORM=headless (the paced headless audio device)\n");
        return 2;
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
        if (auto* device = dm->getAudioDevice())
            (void) device->setLatencyMs(blockSize * 1000.0 / dm->getSampleRate());

        auto* transport = TransportControl::getInstance();
        transport->setEdit(edit.get());
        transport->play();

        dm->getMasterLevelMeasurer().addClient();
        LoadSampler sampler(seconds);
        MessageManager::getInstance()->runDispatchLoop();
        dm->getMasterLevelMeasurer().removeClient();

        transport->stop(false, true);
        transport->setEdit(nullptr);

        std::vector<double> loads = sampler.loads;
        std::sort(loads.begin(), loads.end());
        double sum = 0.0;
        for (double l : loads)
            sum += l;

        if (loads.empty() || !sampler.playing || !(sampler.peak > 0.0f))
        {
            std::fprintf(stderr, "the transport did not play the edit throughout (master peak %g)\n",
                         (double) sampler.peak);
            status = 1;
        }
        else
        {
            std::printf("%d tracks of %.0f s stereo 16-bit files looped for %.0f s, %d-sample blocks at %.0f Hz "
                        "(device block size %d)\n",
                        numFiles, fileSeconds, seconds, blockSize, dm->getSampleRate(), dm->getBlockSize());
            std::printf("master meter peak %.4f (the sum of 32 files, each at most %.4f)\n", (double) sampler.peak,
                        testsupport::quietPeakValue / 32768.0);
            std::printf("cpuLoad over %zu readings: mean %.4f, median %.4f, 95th percentile %.4f, max %.4f\n",
                        loads.size(), sum / (double) loads.size(), loads[loads.size() / 2],
                        loads[(size_t) ((double) (loads.size() - 1) * 0.95)], loads.back());
            bench::tableRow("transport load, 32 tracks looped (median cpuLoad)", loads[loads.size() / 2] * 100.0, "-",
                            0.0, "%", bench::Check::none("no peer"));
        }
    }

    (void) File(String(folder.c_str())).deleteRecursively();
    return status;
}
