// Reading and writing a five-minute stereo WAV file, 16 and 24 bits, with our
// reader and writer and with libsndfile, each through its natural interface
// (ours: separate channel buffers; libsndfile: interleaved frames).
#include "bench/BenchTable.h"
#include "library/audio/WavAudioFileFormat.h"
#include "library/core/File.h"
#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int sampleRate = 44100;
const int numFrames = sampleRate * bench::sized(300, 30);
constexpr int blockSize = 4096;

// Holds the samples in both layouts, so neither library is charged for interleaving or splitting
// them. In a full run the three vectors take about 212 MB together.
struct Material
{
    std::vector<int> left, right, interleaved;

    Material()
    {
        left.resize(numFrames);
        right.resize(numFrames);
        interleaved.resize((size_t) numFrames * 2);
        // The fixed seed gives the same samples in every run. The values spread over all 32 bits,
        // and the XOR makes the right channel differ from the left in every frame.
        unsigned x = 12345;
        for (int i = 0; i < numFrames; ++i)
        {
            x = x * 1664525u + 1013904223u;
            left[(size_t) i] = (int) x;
            right[(size_t) i] = (int) (x ^ 0x5A5A5A5Au);
            interleaved[(size_t) i * 2] = left[(size_t) i];
            interleaved[(size_t) i * 2 + 1] = right[(size_t) i];
        }
    }
};

const Material& material()
{
    static Material m;
    return m;
}

// An unset and an empty TMPDIR both lead to /tmp. The process id in the name keeps two runs at the
// same time from overwriting each other's files.
std::string tempPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/brevalune-bench-" + std::to_string(getpid())
           + "-" + name;
}

// Zero means nothing measured yet; timed and main both rely on that.
struct Best
{
    double wall = 0.0; // seconds
    double cpu = 0.0;  // seconds of this process, user and system
};

/** Best times per iteration of each benchmark, for the ratios at the end. */
std::map<std::string, Best>& bestTimes()
{
    static std::map<std::string, Best> times;
    return times;
}

// CPU time of all threads of this process together. Seconds and nanoseconds are joined into one
// value: 2 s and 500,000,000 ns give 2.5.
double processSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Runs fn once per iteration and keeps the smallest wall and CPU time under key, next to the
// library's own timing. The library may call a benchmark function several times to settle the
// number of iterations, so the minimum runs over all those calls.
template<typename Fn>
void timed(benchmark::State& state, const std::string& key, Fn&& fn)
{
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processSeconds();
        fn(state);
        const double cpu = processSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto& best = bestTimes()[key];
        // Without the test for 0.0 the minimum would stay at zero for good. Times of 120, 115 and
        // 130 ms leave 120, then 115, then still 115.
        best.wall = best.wall == 0.0 ? wall : std::min(best.wall, wall);
        best.cpu = best.cpu == 0.0 ? cpu : std::min(best.cpu, cpu);
    }
    // Counts the sample data alone, without the header. At 24 bits a full run moves 13,230,000 * 2
    // * 3 = 79,380,000 bytes per iteration.
    state.SetBytesProcessed((int64_t) state.iterations() * numFrames * 2 * (state.range(0) / 8));
}

bool writeOurs(const std::string& path, int bits)
{
    VOKA::File file(path.c_str());
    (void) file.deleteFile(); // a file left from an earlier run, if any
    VOKA::WavAudioFileFormat format;
    auto* stream = new VOKA::FileOutputStream(file, 0x8000);
    std::unique_ptr<VOKA::AudioFileWriter> writer(format.createWriterFor(stream, sampleRate, 2, bits));
    if (writer == nullptr)
    {
        // With no writer made, the stream is still ours to delete. Once there is a writer, this
        // function leaves the stream to it.
        delete stream;
        return false;
    }
    const Material& m = material();
    bool ok = true;
    for (int pos = 0; pos < numFrames && ok; pos += blockSize)
    {
        // Each channel has its own pointer, moved on by pos. The last block is cut to the frames
        // that remain.
        const int* chans[] = { m.left.data() + pos, m.right.data() + pos };
        ok = writer->write(chans, std::min(blockSize, numFrames - pos));
    }
    // The flush is part of the timed work and of the result, so samples still held in a buffer
    // count as written only if this succeeds.
    return ok && writer->flush();
}

// Besides being timed, this makes the input for both read benchmarks, so neither reader works on a
// file from a different writer.
bool writePeer(const std::string& path, int bits)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = 2;
    // Any depth other than 16 is written as 24 bits; the benchmarks pass only these two.
    info.format = SF_FORMAT_WAV | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    const Material& m = material();
    bool ok = true;
    for (int pos = 0; pos < numFrames && ok; pos += blockSize)
    {
        const int n = std::min(blockSize, numFrames - pos);
        // The offset doubles because each frame holds two values, while the count and the result
        // are in frames. A short write ends the loop.
        ok = sf_writef_int(f, m.interleaved.data() + (size_t) pos * 2, n) == n;
    }
    // sf_close stands first so that the file is closed even after a failed write.
    return sf_close(f) == 0 && ok;
}

void BM_WriteOurs(benchmark::State& state)
{
    const int bits = (int) state.range(0);
    const std::string path = tempPath("ours.wav");
    // The key, such as write16/ours, must match the one main puts together for the summary.
    timed(state, "write" + std::to_string(bits) + "/ours", [&](benchmark::State& s) {
        if (!writeOurs(path, bits))
            s.SkipWithError("write failed");
    });
    std::remove(path.c_str());
}

void BM_WritePeer(benchmark::State& state)
{
    const int bits = (int) state.range(0);
    const std::string path = tempPath("peer.wav");
    timed(state, "write" + std::to_string(bits) + "/peer", [&](benchmark::State& s) {
        if (!writePeer(path, bits))
            s.SkipWithError("write failed");
    });
    std::remove(path.c_str());
}

void BM_ReadOurs(benchmark::State& state)
{
    const int bits = (int) state.range(0);
    const std::string path = tempPath("read.wav");
    // Made before the timing starts, and with libsndfile, as in BM_ReadPeer.
    if (!writePeer(path, bits))
    {
        state.SkipWithError("cannot make the file");
        return;
    }
    // Allocated once outside the timed part and used again for every block.
    std::vector<int> left(blockSize), right(blockSize);
    timed(state, "read" + std::to_string(bits) + "/ours", [&](benchmark::State& s) {
        VOKA::WavAudioFileFormat format;
        std::unique_ptr<VOKA::AudioFileReader> reader(
            format.createReaderFor(new VOKA::FileInputStream(VOKA::File(path.c_str()))));
        // Comparing the length catches a file that opens but is cut short, whose reading would
        // look too fast. The return leaves only this lambda.
        if (reader == nullptr || reader->lengthInSamples != numFrames)
        {
            s.SkipWithError("read failed");
            return;
        }
        // Ours reads from a given position into separate channel buffers, while sf_readf_int below
        // goes on from where it last stopped.
        int* dest[] = { left.data(), right.data() };
        for (int pos = 0; pos < numFrames; pos += blockSize)
            reader->read(dest, pos, std::min(blockSize, numFrames - pos));
        benchmark::DoNotOptimize(left.data());
    });
    std::remove(path.c_str());
}

void BM_ReadPeer(benchmark::State& state)
{
    const int bits = (int) state.range(0);
    const std::string path = tempPath("read.wav");
    if (!writePeer(path, bits))
    {
        state.SkipWithError("cannot make the file");
        return;
    }
    std::vector<int> frames((size_t) blockSize * 2);
    timed(state, "read" + std::to_string(bits) + "/peer", [&](benchmark::State& s) {
        SF_INFO info {};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        // sf_open fills in info, so the length is known before reading. A wrong length arrives
        // with an open handle, which must be closed here; a failed open leaves nothing to close.
        if (f == nullptr || info.frames != numFrames)
        {
            s.SkipWithError("read failed");
            if (f != nullptr)
                sf_close(f);
            return;
        }
        for (int pos = 0; pos < numFrames; pos += blockSize)
            sf_readf_int(f, frames.data(), std::min(blockSize, numFrames - pos));
        benchmark::DoNotOptimize(frames.data());
        sf_close(f);
    });
    std::remove(path.c_str());
}

// The Arg values reach the functions as state.range(0), the bits per sample. Another depth would
// also need its names in main's list.
BENCHMARK(BM_WriteOurs)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->MinTime(bench::sized(2.0, 0.2));
BENCHMARK(BM_WritePeer)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->MinTime(bench::sized(2.0, 0.2));
BENCHMARK(BM_ReadOurs)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->MinTime(bench::sized(2.0, 0.2));
BENCHMARK(BM_ReadPeer)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->MinTime(bench::sized(2.0, 0.2));

} // namespace

int main(int argc, char** argv)
{
    // Builds the samples now; otherwise the first write benchmark would be charged for generating
    // them.
    material();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nBest time per %d s stereo 44.1 kHz file (ms), ours / libsndfile:\n", numFrames / sampleRate);
    for (const char* op : { "write16", "write24", "read16", "read24" })
    {
        // The index operator adds an entry of zeros for a benchmark that did not run, and the
        // tests for > 0.0 below then hold back its line.
        const Best ours = bestTimes()[std::string(op) + "/ours"];
        const Best peer = bestTimes()[std::string(op) + "/peer"];
        if (ours.wall > 0.0 && peer.wall > 0.0 && ours.cpu > 0.0 && peer.cpu > 0.0)
            std::printf("  %-8s wall %8.1f / %8.1f  ratio %.2f    cpu %8.1f / %8.1f  ratio %.2f\n", op,
                        ours.wall * 1000.0, peer.wall * 1000.0, ours.wall / peer.wall, ours.cpu * 1000.0,
                        peer.cpu * 1000.0, ours.cpu / peer.cpu);
        // The table takes CPU time, which is less disturbed by waiting for the disk than wall
        // time. The peer's figure is 0 when only ours has run.
        if (ours.cpu > 0.0)
            bench::tableRow(std::string("WAV ") + op, ours.cpu * 1000.0, "libsndfile", peer.cpu * 1000.0, "ms",
                            bench::Check::none("the files are not compared"));
    }
    return 0;
}
