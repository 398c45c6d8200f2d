// 16 stereo inputs recorded for 60 s: blocks of 512 samples handed to each
// wave input's processInputBlock (the audio side) and written by the one
// recording thread into 24-bit WAV files; against libsndfile writing the same
// blocks into 16 files from one thread. Both sides are timed as the whole
// process's CPU time (every thread, user and system), set-up, stopping and
// finishing the files included; medians of three runs (one run of 10 s in
// quick mode). The driver holds back, asleep, while the writer's queue is half
// the pool, so that no block is dropped and both sides write every frame
// (checked before the figures are printed). The first run also makes the
// writer's pool of blocks, which the later runs reuse; the CPU time of
// preparing the takes is printed for each run.
#include "bench/BenchTable.h"
#include "bench/RatioReporter.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "misc/AppSettings.h"
#include "wave/AudioFile.h"
#include "wave/WaveInputDevice.h"
#include "wave/WaveInputRecordingThread.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int numInputs = 16;
constexpr int blockSize = 512;
constexpr double rate = 44100.0;
const int numBlocks = (int) (bench::sized(60, 10) * 44100 / blockSize);
const long long numFrames = (long long) numBlocks * blockSize;

std::string folder()
{
    static const std::string f = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string path = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/brevalune-bench-recording-"
                           + std::to_string(getpid());
        VOKA::File(path.c_str()).createDirectory() ? void() : void();
        return path;
    }();
    return f;
}

/** One block of every hardware channel (2 per input), different per block. */
struct Material
{
    std::vector<std::vector<float>> channels;
    std::vector<float> interleaved; // per input, 512 frames of 2 channels

    Material() : channels(numInputs * 2, std::vector<float>(blockSize)), interleaved((size_t) blockSize * 2)
    {
        unsigned x = 1234;
        for (auto& c : channels)
            for (auto& s : c)
            {
                x = x * 1664525u + 1013904223u;
                s = (float) ((int) (x >> 9) - (1 << 22)) / (float) (1 << 23);
            }
    }
};

Material& material()
{
    static Material m;
    return m;
}

double oursMeanBlockUs = 0.0, oursWorstBlockUs = 0.0;
// CPU time of preparing the 16 takes in each run: the first run also makes
// the writer's pool, which later takes reuse
std::vector<double> oursPrepareMs;
long long oursFramesChecked = 0, peerFramesChecked = 0;
int oursDropped = 0;

void BM_RecordOurs(benchmark::State& state)
{
    auto& m = material();
    const float* table[96] = {};
    for (int c = 0; c < numInputs * 2; ++c)
        table[c] = m.channels[(size_t) c].data();

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<WaveInputDevice>> inputs;
        for (int i = 0; i < numInputs; ++i)
        {
            auto in = std::make_unique<WaveInputDevice>(VOKA::String("bench in ") + VOKA::String(i), 2 * i, 2 * i + 1);
            in->setEnabledFlag(true);
            in->prepareBuffer(blockSize);
            in->setPropertyValue("file format", "WAV file");
            in->setPropertyValue("bit depth", "24 bit");
            in->setPropertyValue("filename", VOKA::String(folder().c_str()) + "/ours_" + VOKA::String(i) + "_");
            inputs.push_back(std::move(in));
        }

        const double start = bench::processCpu();
        for (auto& in : inputs)
        {
            if (in->prepareToRecord(0.0, rate, blockSize).isNotEmpty())
            {
                state.SkipWithError("prepareToRecord failed");
                return;
            }
            in->startRecording();
        }
        oursPrepareMs.push_back((bench::processCpu() - start) * 1000.0);

        auto* writer = WaveInputRecordingThread::getInstance();
        double total = 0.0, worst = 0.0;
        for (int b = 0; b < numBlocks; ++b)
        {
            // the driver waits for the disk; the audio side never does
            while (writer->getNumQueued() > writer->getPoolSize() / 2)
                std::this_thread::sleep_for(std::chrono::microseconds(200));

            const auto t0 = std::chrono::steady_clock::now();
            for (int i = numInputs; --i >= 0;)
                inputs[(size_t) i]->processInputBlock(table, blockSize);
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            total += us;
            worst = std::max(worst, us);
        }

        std::vector<VOKA::File> files;
        for (auto& in : inputs)
        {
            files.push_back(in->getRecordingFile());
            in->stopRecording();
        }
        // ends the takes: writes out the queue and finishes each file (no track: kept on disk)
        for (auto& in : inputs)
            in->applyRecordingToEdit(nullptr, 0.0, 1e9, false, 0.0, 0.0, false);

        state.SetIterationTime(bench::processCpu() - start);
        oursMeanBlockUs = total / numBlocks;
        oursWorstBlockUs = worst;

        oursFramesChecked = numFrames;
        for (auto& f : files)
        {
            AudioFile af(f, 0);
            oursFramesChecked = std::min(oursFramesChecked, (long long) af.getLengthInSamples());
            if (af.getLengthInSamples() != numFrames)
                ++oursDropped;
            (void) f.deleteFile();
        }
        inputs.clear();
    }
}

void BM_RecordPeer(benchmark::State& state)
{
    auto& m = material();
    std::vector<float> interleaved((size_t) blockSize * 2);

    for (auto _ : state)
    {
        const double start = bench::processCpu();
        std::vector<SNDFILE*> files;
        std::vector<std::string> paths;
        for (int i = 0; i < numInputs; ++i)
        {
            paths.push_back(folder() + "/peer_" + std::to_string(i) + ".wav");
            SF_INFO info {};
            info.samplerate = (int) rate;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
            files.push_back(sf_open(paths.back().c_str(), SFM_WRITE, &info));
            if (files.back() == nullptr)
            {
                state.SkipWithError("sf_open failed");
                return;
            }
        }

        for (int b = 0; b < numBlocks; ++b)
            for (int i = 0; i < numInputs; ++i)
            {
                const float* l = m.channels[(size_t) (2 * i)].data();
                const float* r = m.channels[(size_t) (2 * i + 1)].data();
                for (int s = 0; s < blockSize; ++s)
                {
                    interleaved[(size_t) s * 2] = l[s];
                    interleaved[(size_t) s * 2 + 1] = r[s];
                }
                sf_writef_float(files[(size_t) i], interleaved.data(), blockSize);
            }

        for (auto* f : files)
            sf_close(f);
        state.SetIterationTime(bench::processCpu() - start);

        peerFramesChecked = numFrames;
        for (auto& p : paths)
        {
            SF_INFO info {};
            SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
            peerFramesChecked = std::min(peerFramesChecked, f != nullptr ? (long long) info.frames : 0LL);
            if (f != nullptr)
                sf_close(f);
            std::remove(p.c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    VOKA::MessageManager::getInstance();
    material();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int repeats = bench::sized(3, 1);
    for (auto* f : { &BM_RecordOurs, &BM_RecordPeer })
        benchmark::RegisterBenchmark(f == &BM_RecordOurs ? "BM_RecordOurs" : "BM_RecordPeer", f)
            ->Iterations(1)
            ->Repetitions(repeats)
            ->ReportAggregatesOnly(repeats > 1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    saveAppSettings(true);
    rmdir(folder().c_str());

    std::printf("\nframes per file: ours %lld, libsndfile %lld (expected %lld); files short of it: %d\n",
                oursFramesChecked, peerFramesChecked, numFrames, oursDropped);
    if (oursFramesChecked != numFrames || peerFramesChecked != numFrames)
        std::printf("the two sides did not write the same frames: the ratio below does not compare like with like\n");
    // the names carry Google Benchmark's run suffixes: find ours and the peer by prefix
    std::string oursName, peerName;
    for (const auto& entry : reporter.all())
    {
        if (entry.first.rfind("BM_RecordOurs", 0) == 0)
            oursName = entry.first;
        if (entry.first.rfind("BM_RecordPeer", 0) == 0)
            peerName = entry.first;
    }
    std::printf("16 stereo inputs x %lld s, 24-bit WAV: whole-process CPU ratio ours / libsndfile %.2f (%s)\n",
                numFrames / 44100, reporter.ratio(oursName, peerName), repeats > 1 ? "medians of 3" : "one run");
    reporter.tableRow("recording 16 stereo to 24-bit WAV, whole process", oursName, peerName, "libsndfile",
                      bench::Check::of(oursFramesChecked == numFrames && peerFramesChecked == numFrames), true);
    std::printf("audio side per block (16 inputs): mean %.1f us, worst %.1f us (a block lasts %.0f us)\n",
                oursMeanBlockUs, oursWorstBlockUs, blockSize / rate * 1e6);
    // The pool is made once per process and kept for later takes, as a
    // session keeps it: the medians are of runs that reuse it.
    for (size_t i = 0; i < oursPrepareMs.size(); ++i)
        std::printf("preparing the 16 takes, run %d%s: %.1f ms CPU (within the timed region)\n", (int) i + 1,
                    i == 0 ? " (makes the writer's pool)" : "", oursPrepareMs[i]);
    return 0;
}
