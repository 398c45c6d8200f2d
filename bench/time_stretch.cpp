// Thirty seconds of stereo 16-bit WAV made half as fast (stretch 0.5, twice
// as long) and twice as fast (stretch 2), read and written as WAV:
//   AudioFile + TimeStretcher in each of its three modes   vs   sox in.wav out.wav tempo 0.5 / tempo 2
// Before any timing both sides are run once and checked to do the same work:
// output lengths within 2 % of each other and a 1 kHz sine keeping its pitch
// (within 1 Hz in every mode).
// CPU time: our thread's, sox's as a child (its start-up is under a
// millisecond); 30 s of material (5 s in quick mode).
#include "bench/BenchTable.h"
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "dsp/FFT.h"
#include "library/core/File.h"
#include "playback/SampleBuffer.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"
#include "wave/TimeStretcher.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int sampleRate = 44100;
// 1,323,000 frames for the 30 s material, 220,500 for 5 s.
const int numFrames = sampleRate * bench::sized(30, 5);
constexpr int blockSize = 4096;

std::string tempPath(const std::string& name) { return bench::scratchPath("stretch", name); }

// Owns the four scratch files. The destructor deletes them, so their lifetime is that of the one
// object held by paths().
struct Paths
{
    std::string material = tempPath("material.wav");
    std::string sine = tempPath("sine.wav");
    std::string ours = tempPath("ours.wav");
    std::string peer = tempPath("peer.wav");

    ~Paths()
    {
        for (const auto* p : { &material, &sine, &ours, &peer })
            std::remove(p->c_str());
    }
};

// The function-local static is built on the first call and destroyed at normal exit. That includes
// std::exit, so a run that ends through fail() removes its files as well.
Paths& paths()
{
    static Paths p;
    return p;
}

// Leaves through std::exit rather than abort, because the destructors of static objects still have
// to run and delete the scratch files.
void fail(const char* what)
{
    std::fprintf(stderr, "bench_time_stretch: %s\n", what);
    std::exit(1);
}

int run(const std::vector<std::string>& args) { return bench::runPeer(args); }

int runSox(const std::string& in, const std::string& out, double tempo)
{
    // The exact comparison holds because the tempos come from the literals in checks. A value
    // other than 0.5 is passed to sox as 2, so a new tempo needs a change here and in
    // Stretch_Peer.
    return run({ "sox", in, out, "tempo", tempo == 0.5 ? "0.5" : "2" });
}

/** Music-like material: a few partials with slow vibrato. */
float sampleAt(int channel, int i)
{
    const double t = (double) i / sampleRate;
    const double vibrato = 1.0 + 0.003 * std::sin(2.0 * M_PI * 5.0 * t);
    // The channels differ: the first partial is built on 220 Hz on the left and 330 Hz on the
    // right, and the second is shifted by one radian. The amplitudes add up to 0.53 at most, so
    // the 16-bit file cannot clip.
    return (float) (0.3 * std::sin(2.0 * M_PI * (220.0 + 110.0 * channel) * vibrato * t)
                    + 0.15 * std::sin(2.0 * M_PI * 660.0 * t + channel)
                    + 0.08 * std::sin(2.0 * M_PI * 1760.0 * vibrato * t));
}

// Fills both channels from f(channel, frame) block by block. f is a plain function pointer, so a
// lambda passed here must not capture anything.
bool writeWav(const std::string& path, int frames, float (*f)(int, int))
{
    AudioFile out(VOKA::File(path.c_str()), 0);
    if (!out.openForWriting(AudioFormatManager::getInstance()->getWavFormat(), 2, sampleRate, 16))
        return false;
    SampleBuffer block(2, blockSize);
    for (int done = 0; done < frames;)
    {
        // The last block may be shorter: 1,323,000 frames make 322 full blocks and one of 4088. f
        // gets the absolute frame index, which keeps the phase continuous across block edges.
        const int n = std::min(blockSize, frames - done);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.getWritePointer(c)[i] = f(c, done + i);
        if (!out.appendFromBuffer(block, n))
            return false;
        done += n;
    }
    return out.finishWriting();
}

/** Reads the whole WAV, stretches it in blocks and writes a 16-bit WAV; answers the frames written. */
int stretchOurs(const std::string& in, const std::string& outPath, int mode, double stretch)
{
    AudioFile source(VOKA::File(in.c_str()), 0);
    const int numIn = source.getLengthInSamples();
    if (numIn <= 0)
        return -1;
    // The input gets this much silence behind the material, so the stretcher can read ahead of its
    // position at the end of the file.
    const int extra = TimeStretcher::getExtraInputNeeded(stretch, 1.0) + 8;
    SampleBuffer input(2, numIn + extra);
    // Clearing has to come before the read: the read fills the first numIn frames and the zeros
    // behind them become the padding.
    input.clear();
    source.readIntoBuffer(0, numIn, input, 0, true, true);

    // A new stretcher for each call, so no history from an earlier run or mode enters the result
    // or the timing.
    TimeStretcher ts;
    ts.setMode(mode);
    ts.initialise(false);

    AudioFile out(VOKA::File(outPath.c_str()), 0);
    if (!out.openForWriting(AudioFormatManager::getInstance()->getWavFormat(), 2, source.getSampleRate(), 16))
        return -1;

    // A stretch of 0.5 turns 1,323,000 frames into 2,646,000, a stretch of 2 into 661,500.
    const int numOut = (int) std::lround(numIn / stretch);
    SampleBuffer block(2, blockSize);
    // Input position in frames. It moves by what process() returns, not by n * stretch, so
    // rounding inside the stretcher does not build up into a drift between the two.
    int read = 0;
    for (int done = 0; done < numOut;)
    {
        const int n = std::min(blockSize, numOut - done);
        // near the end the stretcher reads the silent padding
        if (read + (int) std::ceil(n * stretch) + extra > input.getNumSamples())
            break;
        read += ts.process(stretch, 1.0, input.getReadPointer(0, read), input.getReadPointer(1, read),
                           block.getWritePointer(0), block.getWritePointer(1), n);
        if (!out.appendFromBuffer(block, n))
            return -1;
        done += n;
    }
    if (!out.finishWriting())
        return -1;
    return numOut;
}

int framesOf(const std::string& path)
{
    AudioFile f(VOKA::File(path.c_str()), 0);
    return f.getLengthInSamples();
}

/** The strongest frequency of the left channel, from 16384 samples one second in. */
double peakFrequency(const std::string& path)
{
    AudioFile f(VOKA::File(path.c_str()), 0);
    const int n = 16384, log2n = 14;
    SampleBuffer b(2, n);
    f.readIntoBuffer(sampleRate, n, b, 0, true, true);
    std::vector<float> buf((size_t) n);
    // A Hann window lowers the leakage of a tone that does not fit a whole number of periods,
    // which leaves a smooth peak for the interpolation below.
    for (int i = 0; i < n; ++i)
        buf[(size_t) i] = b.getReadPointer(0)[i] * (float) (0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
    forwardRealFFT(buf.data(), log2n);
    // The search starts at bin 1, so a DC offset cannot win. Silence leaves best at 1, which is
    // about 2.7 Hz and fails the pitch checks.
    int best = 1;
    double bestMag = 0.0;
    std::vector<double> mag((size_t) n / 2);
    for (int k = 1; k < n / 2; ++k)
    {
        mag[(size_t) k] = std::hypot(buf[(size_t) (2 * k)], buf[(size_t) (2 * k + 1)]);
        if (mag[(size_t) k] > bestMag)
            bestMag = mag[(size_t) k], best = k;
    }
    double offset = 0.0;
    // The interpolation needs a filled bin on both sides: mag[0] is not computed and the last
    // entry is n / 2 - 1.
    if (best > 1 && best < n / 2 - 1)
    {
        // The tiny constant keeps the logarithm finite when a bin is exactly zero.
        const double a = std::log(mag[(size_t) best - 1] + 1e-30), m = std::log(mag[(size_t) best] + 1e-30),
                     c = std::log(mag[(size_t) best + 1] + 1e-30);
        // Vertex of the parabola through the three log magnitudes, as a fraction of a bin. Bins
        // are 2.69 Hz apart and 1000 Hz falls at bin 371.52. The nearest bin, 372, would read
        // 1001.3 Hz and miss the 1 Hz tolerance without this step.
        offset = 0.5 * (a - c) / (a - 2 * m + c);
    }
    return (best + offset) * sampleRate / n;
}

// Results for one tempo, written by prepareAndCheck() and printed by main(). The arrays are
// indexed by stretcher mode, in the order of the modes array in main(). This is a different type
// from bench::Check.
struct Check
{
    double tempo;
    int oursFrames[3], peerFrames;
    double oursPeak[3], peerPeak;
};
// Index 0 must stay the half tempo and index 1 the double: the tempoIndex template arguments and
// the name prefixes in main() rely on it.
Check checks[2] = { { 0.5, {}, 0, {}, 0.0 }, { 2.0, {}, 0, {}, 0.0 } };

// Must run before the benchmarks, since they read the material file written here. The first
// mismatch ends the program.
void prepareAndCheck()
{
    if (!writeWav(paths().material, numFrames, sampleAt))
        fail("cannot write the material");
    if (!writeWav(paths().sine, sampleRate * 5,
                  [](int, int i) { return (float) (0.5 * std::sin(2.0 * M_PI * 1000.0 * i / sampleRate)); }))
        fail("cannot write the sine");

    for (Check& c : checks)
    {
        if (runSox(paths().material, paths().peer, c.tempo) != 0)
            fail("sox failed (is it installed?)");
        // The length is taken before the next sox run, which writes its sine result over the same
        // file.
        c.peerFrames = framesOf(paths().peer);
        if (runSox(paths().sine, paths().peer, c.tempo) != 0)
            fail("sox failed on the sine");
        c.peerPeak = peakFrequency(paths().peer);

        for (int mode = 0; mode < 3; ++mode)
        {
            c.oursFrames[mode] = stretchOurs(paths().material, paths().ours, mode, c.tempo);
            // For 30 s at tempo 0.5 the tolerance is about 52,900 frames. The -1 that
            // stretchOurs() returns on failure falls outside it too, so it ends the run here.
            if (std::abs(c.oursFrames[mode] - c.peerFrames) > c.peerFrames * 0.02)
                fail("our output and sox's differ in length by more than 2 %");
            stretchOurs(paths().sine, paths().ours, mode, c.tempo);
            c.oursPeak[mode] = peakFrequency(paths().ours);
            // Tested before our own peak, so a faulty measurement or sox run is not blamed on a
            // stretcher mode.
            if (std::abs(c.peerPeak - 1000.0) > 20.0)
                fail("sox did not keep a 1 kHz sine's pitch: the check itself is broken");
            // a stretch keeps the pitch in every mode
            if (std::abs(c.oursPeak[mode] - 1000.0) > 1.0)
                fail("a mode moved a 1 kHz sine's pitch by more than 1 Hz");
        }
    }
}

// The mode and the tempo are template arguments, so each combination is a function of its own that
// can be registered by name. The measured time includes reading and writing the WAV, as it does
// for sox.
template<int mode, int tempoIndex>
void Stretch_Ours(benchmark::State& state)
{
    const double tempo = checks[tempoIndex].tempo;
    for (auto _ : state)
    {
        const double start = bench::threadCpu();
        if (stretchOurs(paths().material, paths().ours, mode, tempo) <= 0)
            state.SkipWithError("stretching failed");
        state.SetIterationTime(bench::threadCpu() - start);
    }
}

template<int tempoIndex>
void Stretch_Peer(benchmark::State& state)
{
    const double tempo = checks[tempoIndex].tempo;
    for (auto _ : state)
    {
        const double cpu =
            bench::runPeerCpu({ "sox", paths().material, paths().peer, "tempo", tempo == 0.5 ? "0.5" : "2" });
        if (cpu < 0)
            state.SkipWithError("sox failed");
        // Keeps the time above zero, because main() divides by the peer's time.
        state.SetIterationTime(std::max(1e-6, cpu));
    }
}

// Variadic because the comma in Stretch_Ours<0, 0> would otherwise split the macro argument. One
// iteration is one pass over the whole file. Quick mode has a single repetition and thus no
// aggregates, so there the run itself must be reported.
#define ONE_RUN(...)                                                                                                   \
    BENCHMARK(__VA_ARGS__)                                                                                             \
        ->Iterations(1)                                                                                                \
        ->Repetitions(bench::sized(3, 1))                                                                              \
        ->ReportAggregatesOnly(!bench::quickMode())                                                                    \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseManualTime()
// main() builds these names again from tempo, mode and side to look up the results, so both places
// must change together.
ONE_RUN(Stretch_Ours<0, 0>)->Name("Half_Quick_Ours");
ONE_RUN(Stretch_Ours<1, 0>)->Name("Half_Normal_Ours");
ONE_RUN(Stretch_Ours<2, 0>)->Name("Half_Best_Ours");
ONE_RUN(Stretch_Peer<0>)->Name("Half_Peer");
ONE_RUN(Stretch_Ours<0, 1>)->Name("Double_Quick_Ours");
ONE_RUN(Stretch_Ours<1, 1>)->Name("Double_Normal_Ours");
ONE_RUN(Stretch_Ours<2, 1>)->Name("Double_Best_Ours");
ONE_RUN(Stretch_Peer<1>)->Name("Double_Peer");

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Comes after the argument check, so a mistyped option ends the program before any file is
    // written or sox is started.
    prepareAndCheck();

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Google Benchmark appends the iteration count and the manual-time mark to a name, so the
    // plain name is tried first and then the extended one. The answer is null for a benchmark that
    // did not run, for example because of a filter.
    auto find = [&](const std::string& name) {
        const auto* t = reporter.find(name);
        return t != nullptr ? t : reporter.find(name + "/iterations:1/manual_time");
    };
    const char* modes[] = { "Quick", "Normal", "Best" };
    std::printf("\n%d seconds of stereo 16-bit WAV, read, stretched and written; CPU time, %s:\n",
                numFrames / sampleRate, bench::quickMode() ? "one run each" : "medians of 3");
    for (int t = 0; t < 2; ++t)
    {
        const Check& c = checks[t];
        const std::string prefix = t == 0 ? "Half" : "Double";
        const auto* peer = find(prefix + "_Peer");
        for (int m = 0; m < 3; ++m)
        {
            const auto* ours = find(prefix + "_" + modes[m] + "_Ours");
            if (ours != nullptr && peer != nullptr)
                std::printf("RATIO tempo %-3g %-6s vs sox tempo: ours %8.1f ms  peer %8.1f ms  ours/peer %.2f   "
                            "frames %d vs %d   1 kHz peak %.1f Hz vs %.1f Hz%s\n",
                            c.tempo, modes[m], ours->realNs / 1e6, peer->realNs / 1e6, ours->realNs / peer->realNs,
                            c.oursFrames[m], c.peerFrames, c.oursPeak[m], c.peerPeak,
                            std::abs(c.oursPeak[m] - 1000.0) > 1.0 ? "  (pitch off by more than 1 Hz)" : "");
            // The table row needs our result alone; without a peer result its time is given as 0.
            if (ours != nullptr)
                bench::tableRow("time stretch x" + std::string(t == 0 ? "0.5 " : "2 ") + modes[m], ours->realNs * 1e-6,
                                "sox tempo", peer != nullptr ? peer->realNs * 1e-6 : 0.0, "ms",
                                bench::Check::of(std::abs(c.oursFrames[m] - c.peerFrames) <= c.peerFrames * 0.02));
        }
    }
    benchmark::Shutdown();
    return 0;
}
