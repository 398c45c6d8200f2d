// The device's I/O callback turns interleaved stereo in and out into separate
// channel buffers around the application's callback. Its floor is moving the
// same bytes with memcpy; the summary prints ours/memcpy per block size.
#include "bench/RatioReporter.h"
#include "library/audio/AudioIODevice.h"
#include "library/audio/CoreAudioInternal.h"
#include "platform/audio/HeadlessAudioBackend.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
namespace pa = platform::audio;

constexpr int numChannels = 2;

/** Leaves its outputs as they are: what is measured is the wrapper alone. */
struct Idle : public VOKA::AudioIODeviceCallback
{
    void processAudioBlock(const float** in, int, float** out, int, int) override
    {
        benchmark::DoNotOptimize(in);
        benchmark::DoNotOptimize(out);
    }
};

void Wrapper(benchmark::State& state)
{
    const int frames = int(state.range(0));
    pa::HeadlessBackend backend;
    auto* previous = pa::setBackend(&backend);
    {
        pa::DeviceScript script;
        script.name = "bench";
        script.inputStreams = { numChannels };
        script.outputStreams = { numChannels };
        script.bufferSizeRanges = { { 16.0, 8192.0 } };
        script.bufferSize = frames;
        const auto id = backend.addDevice(script);

        VOKA::CoreAudioInternal device(id);
        VOKA::BitSet channels;
        channels.setBit(0);
        channels.setBit(1);
        device.reopen(channels, channels, 44100.0, frames);
        Idle idle;
        device.start(&idle);

        std::vector<float> in(size_t(frames) * numChannels, 0.25f), out(in.size());
        pa::StreamBuffer inStream { in.data(), numChannels, frames }, outStream { out.data(), numChannels, frames };
        const pa::BufferList inList { 1, &inStream };
        pa::BufferList outList { 1, &outStream };

        for (auto _ : state)
        {
            device.audioCallback(inList, outList);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        device.stop(false);
    }
    pa::setBackend(previous);
    state.SetBytesProcessed(int64_t(state.iterations()) * frames * numChannels * int64_t(sizeof(float)) * 2);
}

void Memcpy(benchmark::State& state)
{
    const int frames = int(state.range(0));
    std::vector<float> in(size_t(frames) * numChannels, 0.25f), middle(in.size()), out(in.size());
    for (auto _ : state)
    {
        // In to the channel buffers and back out: the same bytes the wrapper moves.
        std::memcpy(middle.data(), in.data(), in.size() * sizeof(float));
        benchmark::ClobberMemory();
        std::memcpy(out.data(), middle.data(), in.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * frames * numChannels * int64_t(sizeof(float)) * 2);
}

/** What the wrapper must do at the least: the interleaved stream split into
    one buffer per channel and joined again, as plain loops. memcpy cannot
    do this, so this shows how much of the gap to the floor is the split. */
void PlainSplit(benchmark::State& state)
{
    const int frames = int(state.range(0));
    std::vector<float> in(size_t(frames) * numChannels, 0.25f), left(size_t(frames), 0.0f), right(size_t(frames), 0.0f),
        out(in.size());
    for (auto _ : state)
    {
        for (int i = 0; i < frames; ++i)
        {
            left[size_t(i)] = in[size_t(i) * 2];
            right[size_t(i)] = in[size_t(i) * 2 + 1];
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < frames; ++i)
        {
            out[size_t(i) * 2] = left[size_t(i)];
            out[size_t(i) * 2 + 1] = right[size_t(i)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * frames * numChannels * int64_t(sizeof(float)) * 2);
}

BENCHMARK(Wrapper)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(Memcpy)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(PlainSplit)->Arg(64)->Arg(256)->Arg(1024);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    for (const char* frames : { "64", "256", "1024" })
    {
        const auto* ours = reporter.find(std::string("Wrapper/") + frames);
        const auto* peer = reporter.find(std::string("Memcpy/") + frames);
        if (ours != nullptr && peer != nullptr)
            // CPU time: on a shared machine it is steadier than the wall clock.
            std::printf("RATIO callback wrapper, stereo, %4s frames vs two memcpys (the floor)  ours %8.1f ns  memcpy "
                        "%8.1f ns  ours/peer %.2f (CPU time)\n",
                        frames, ours->cpuNs, peer->cpuNs, ours->cpuNs / peer->cpuNs);
        if (const auto* split = reporter.find(std::string("PlainSplit/") + frames); ours != nullptr && split != nullptr)
            std::printf("  beside it: the split and join as plain loops %8.1f ns; ours/plain split %.2f\n",
                        split->cpuNs, ours->cpuNs / split->cpuNs);
        reporter.tableRow(std::string("device I/O wrapper, stereo, ") + frames + " frames",
                          std::string("Wrapper/") + frames, std::string("Memcpy/") + frames, "two memcpys (floor)",
                          bench::Check::none("the floor moves the same bytes"), false);
    }
    benchmark::Shutdown();
    return 0;
}
