// Five minutes of stereo 24-bit WAV at 44100 Hz, changed in place:
//   AudioOpTask "normalise" (to 0 dB)            vs   sox in.wav out.wav gain -n
//   AudioOpTask "change sample rate" (48000 Hz)  vs   sox in.wav out.wav rate -q 48000
// Each side runs once on a fresh copy of the file; ours is timed by the CPU
// time of this thread (the task runs on it), sox by the CPU time of the child.
// Before the timing both results are checked to be the same work: the same
// length (within 0.1 %), the normalised peak within 0.1 dB of each other, and
// a 1 kHz sine keeping its frequency through the rate change.
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "model/SelectableUpdateTimer.h"
#include "playback/SampleBuffer.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileOperationDialogue.h"
#include "wave/AudioFormatManager.h"
#include "wave/AudioOpTask.h"

#include <benchmark/benchmark.h>

#include <ctime>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Times two whole-file audio operations against sox. First main calls prepareAndCheck, which
// writes the source files, runs both sides once untimed, and ends the process if the results
// disagree. Then the four registered benchmarks run, and main pairs their times into one printed
// row per operation. The files from paths() are shared throughout: the material and the sine are
// sources, while the work and peer files are overwritten by later steps. The facts gathered by the
// check stay in two globals that the final rows print, so the check has to come first.
constexpr int sampleRate = 44100;
constexpr int numFrames = sampleRate * 300;
// The long files are read in pieces of this size, so 13,230,000 frames take 202 reads.
constexpr int blockSize = 65536;

std::string tempPath(const std::string& name) { return bench::scratchPath("fileops", name); }

struct Paths
{
    std::string material = tempPath("material.wav");
    std::string work = tempPath("work.wav");
    std::string peer = tempPath("peer.wav");
    std::string sine = tempPath("sine.wav");
    ~Paths()
    {
        for (const auto* p : { &material, &work, &peer, &sine })
            std::remove(p->c_str());
    }
};

Paths& paths()
{
    // Built on first use and destroyed at exit. std::exit also destroys statics, so the files are
    // removed even when fail() ends the run.
    static Paths p;
    return p;
}

void fail(const char* what)
{
    std::fprintf(stderr, "bench_file_operations: %s\n", what);
    std::exit(1);
}

/** Music-like material peaking near -6 dB, so normalising has work to do. */
float sampleAt(int channel, int i)
{
    // Kept in double: after five minutes the phase of the 1760 Hz tone is about 3.3 million
    // radians, where neighbouring floats are 0.25 apart. The three amplitudes add up to 0.48,
    // which bounds the peak at about -6.4 dB. The channel number alters the first tone's pitch and
    // the second's phase, so the two sides differ.
    const double t = (double) i / sampleRate;
    return (float) (0.25 * std::sin(2.0 * M_PI * (220.0 + 110.0 * channel) * t)
                    + 0.15 * std::sin(2.0 * M_PI * 660.0 * t + channel) + 0.08 * std::sin(2.0 * M_PI * 1760.0 * t));
}

float sineAt(int, int i) { return (float) (0.5 * std::sin(2.0 * M_PI * 1000.0 * i / sampleRate)); }

bool writeWav(const std::string& path, int frames, float (*f)(int, int))
{
    AudioFile out(VOKA::File(path.c_str()), 0);
    if (!out.openForWriting(AudioFormatManager::getInstance()->getWavFormat(), 2, sampleRate, 24))
        return false;
    SampleBuffer block(2, 4096);
    // Writes 4096 frames at a time; the long material takes 3230 blocks, the last holding 4016
    // frames. The generator is given the position in the whole file, so the waves run on across
    // block borders without a jump.
    for (int done = 0; done < frames;)
    {
        const int n = std::min(4096, frames - done);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.getWritePointer(c)[i] = f(c, done + i);
        if (!out.appendFromBuffer(block, n))
            return false;
        done += n;
    }
    // The result of finishing counts too: a file that could not be completed is reported as a
    // failure.
    return out.finishWriting();
}

bool copyFile(const std::string& from, const std::string& to)
{
    return VOKA::File(from.c_str()).copyFileTo(VOKA::File(to.c_str()));
}

double threadCpuSeconds()
{
    // This clock advances only while the calling thread is running, so waiting and the work of
    // other threads are left out.
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + ts.tv_nsec * 1e-9;
}

/** Runs the operation on the file in place through the task; answers our CPU seconds, or -1. */
double runOurs(const std::string& path, const char* operation, const char* option, const char* value)
{
    AudioFileOperationDialogue dialogue(VOKA::File(path.c_str()));
    dialogue.setPropertyValue("operation type", operation);
    dialogue.setPropertyValue(option, value);
    AudioOpTask task(dialogue);
    // Only run() lies between the two clock readings; building the dialogue and the task is not
    // counted.
    const double start = threadCpuSeconds();
    task.run();
    const double used = threadCpuSeconds() - start;
    // Done before returning, because the callers go on to open this path again or copy a new file
    // over it.
    AudioFile::closeAllFiles();
    // A CPU time cannot be negative, so -1 is free to mean failure.
    return task.getErrorMessage().isEmpty() ? used : -1.0;
}

// Unlike our in-place task, sox reads one file and writes another, so its input needs no fresh
// copy. The program name appears again in the list because a child's first argument is its own
// name.
double runSox(const std::string& in, const std::string& out, bool normalise)
{
    if (normalise)
        return bench::runPeerCpuSeconds("/usr/bin/sox", { "sox", in, out, "gain", "-n" });
    return bench::runPeerCpuSeconds("/usr/bin/sox", { "sox", in, out, "rate", "-q", "48000" });
}

struct Facts
{
    int frames = 0;
    double rate = 0.0;
    // Linear magnitude, not decibels; prepareAndCheck converts the ratio of two peaks to dB.
    float peak = 0.0f;
};

Facts factsOf(const std::string& path)
{
    AudioFile f(VOKA::File(path.c_str()), 0);
    Facts facts { f.getLengthInSamples(), f.getSampleRate(), 0.0f };
    SampleBuffer b(2, blockSize);
    for (int pos = 0; pos < facts.frames; pos += blockSize)
    {
        // The last block is usually shorter, and the rest of the buffer may still hold samples of
        // the block before. Both the read and the peak search are therefore limited to n frames.
        const int n = std::min(blockSize, facts.frames - pos);
        f.readIntoBuffer(pos, n, b, 0, true, true);
        facts.peak = std::max(facts.peak, b.getMaxMagnitude(0, n));
    }
    return facts;
}

/** Zero crossings upwards per second of the left channel. */
double frequencyOf(const std::string& path)
{
    AudioFile f(VOKA::File(path.c_str()), 0);
    const int n = f.getLengthInSamples();
    // Holds the whole file at once, which suits the five-second sine: 240,000 frames at 48000 Hz.
    SampleBuffer b(2, n);
    f.readIntoBuffer(0, n, b, 0, true, true);
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        if (b.getReadPointer(0)[i - 1] < 0.0f && b.getReadPointer(0)[i] >= 0.0f)
            ++crossings;
    // For example 5000 crossings * 48000 / 240,000 frames = 1000 Hz. One crossing more or less
    // shifts the answer by 0.2 Hz, well inside the 2 Hz that prepareAndCheck allows.
    return crossings * f.getSampleRate() / n;
}

struct Check
{
    Facts ours, peer;
    // Filled for the rate change only; they stay 0 for normalising.
    double oursHz = 0.0, peerHz = 0.0;
};
Check normaliseCheck, rateCheck;

void prepareAndCheck()
{
    if (!writeWav(paths().material, numFrames, sampleAt) || !writeWav(paths().sine, sampleRate * 5, sineAt))
        fail("cannot write the material");

    // The operands run from left to right, so the task is not started when the copy has failed.
    if (!copyFile(paths().material, paths().work) || runOurs(paths().work, "normalise", "peak level", "0") < 0.0)
        fail("our normalise failed");
    if (runSox(paths().material, paths().peer, true) < 0.0)
        fail("sox failed (is it installed?)");
    normaliseCheck = { factsOf(paths().work), factsOf(paths().peer) };
    const Check& n = normaliseCheck;
    // For 13,230,000 frames the length may differ by 13,230. A peak of 1.0 against 0.99 is 0.087
    // dB and passes; against 0.98 it is 0.175 dB and fails.
    if (std::abs(n.ours.frames - n.peer.frames) > n.peer.frames / 1000
        || std::abs(20.0 * std::log10(n.ours.peak / n.peer.peak)) > 0.1)
        fail("the normalised files differ in length or peak");

    // The work file now holds the normalised result, so it is copied afresh from the material.
    if (!copyFile(paths().material, paths().work)
        || runOurs(paths().work, "change sample rate", "new sample rate", "48000") < 0.0)
        fail("our rate change failed");
    if (runSox(paths().material, paths().peer, false) < 0.0)
        fail("sox failed on the rate change");
    // Read before the sine test overwrites the peer file. The assignment replaces the whole
    // struct, Hz fields included, so those are set afterwards.
    rateCheck = { factsOf(paths().work), factsOf(paths().peer) };
    const std::string sineWork = tempPath("sine-work.wav");
    if (!copyFile(paths().sine, sineWork) || runOurs(sineWork, "change sample rate", "new sample rate", "48000") < 0.0
        || runSox(paths().sine, paths().peer, false) < 0.0)
        fail("the sine's rate change failed");
    rateCheck.oursHz = frequencyOf(sineWork);
    rateCheck.peerHz = frequencyOf(paths().peer);
    // This file is not one of those that Paths deletes, so it is removed by hand.
    std::remove(sineWork.c_str());
    const Check& r = rateCheck;
    if (r.ours.rate != 48000.0 || std::abs(r.ours.frames - r.peer.frames) > r.peer.frames / 1000
        || std::abs(r.oursHz - r.peerHz) > 2.0)
        fail("the resampled files differ in rate, length or frequency");
}

template<bool normalise>
void Operation_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The copy costs no measured time, because the benchmark uses only the seconds handed to
        // SetIterationTime.
        if (!copyFile(paths().material, paths().work))
            state.SkipWithError("cannot copy the material");
        const double seconds = normalise ? runOurs(paths().work, "normalise", "peak level", "0")
                                         : runOurs(paths().work, "change sample rate", "new sample rate", "48000");
        if (seconds < 0.0)
            state.SkipWithError("the operation failed");
        // The lower limit of one nanosecond keeps a zero or the -1 of a failed run from being
        // reported as a time.
        state.SetIterationTime(std::max(seconds, 1e-9));
    }
}

template<bool normalise>
void Operation_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double seconds = runSox(paths().material, paths().peer, normalise);
        if (seconds < 0.0)
            state.SkipWithError("sox failed");
        state.SetIterationTime(std::max(seconds, 1e-9));
    }
}

// One iteration is enough for a five-minute file. Both settings add to the reported name, giving
// for instance "Rate_Ours/iterations:1/manual_time", which the lookup in main allows for.
#define ONE_RUN(...) BENCHMARK(__VA_ARGS__)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime()
ONE_RUN(Operation_Ours<true>)->Name("Normalise_Ours");
ONE_RUN(Operation_Peer<true>)->Name("Normalise_Peer");
ONE_RUN(Operation_Ours<false>)->Name("Rate_Ours");
ONE_RUN(Operation_Peer<false>)->Name("Rate_Peer");

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // as at start-up: selectables (the dialogue is one) need their timer
    VOKA::MessageManager::getInstance();
    if (SelectableUpdateTimer::getInstance() == nullptr)
        new SelectableUpdateTimer();

    prepareAndCheck();

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Tries the plain name, then the name with its suffixes; the answer is null if neither was
    // reported.
    auto find = [&](const std::string& name) {
        const auto* t = reporter.find(name);
        return t != nullptr ? t : reporter.find(name + "/iterations:1/manual_time");
    };
    std::printf("\nFive minutes of stereo 24-bit WAV at 44100 Hz; one run each, CPU time (sox's as a child):\n");
    const struct
    {
        const char* name;
        const char* peer;
        // A reference to a global that prepareAndCheck has already filled.
        const Check& check;
    } rows[] = { { "Normalise", "sox gain -n", normaliseCheck }, { "Rate", "sox rate -q 48000", rateCheck } };
    for (const auto& row : rows)
    {
        const auto* ours = find(std::string(row.name) + "_Ours");
        const auto* peer = find(std::string(row.name) + "_Peer");
        // Either side can be missing, for instance when a filter on the command line leaves it
        // out; the row is then skipped.
        if (ours != nullptr && peer != nullptr)
        {
            // With manual timing the reported real time is the CPU time handed in, here turned
            // from nanoseconds into milliseconds.
            std::printf("RATIO %-9s vs %-18s ours %8.1f ms  peer %8.1f ms  ours/peer %.2f   frames %d vs %d   "
                        "peak %.4f vs %.4f\n",
                        row.name, row.peer, ours->realNs / 1e6, peer->realNs / 1e6, ours->realNs / peer->realNs,
                        row.check.ours.frames, row.check.peer.frames, row.check.ours.peak, row.check.peer.peak);
            // reaching here means prepareAndCheck found both results alike
            bench::tableRow(std::string("file operation ") + row.name, ours->realNs / 1e6, row.peer, peer->realNs / 1e6,
                            "ms", bench::Check::of(true));
        }
    }
    std::printf("1 kHz sine after the rate change: ours %.2f Hz, sox %.2f Hz\n", rateCheck.oursHz, rateCheck.peerHz);
    benchmark::Shutdown();
    return 0;
}
