// 10 s of 32 stereo sources, each placed by a combining node under a
// track-less play-head node, mixed under one fade node (1 s in, 1 s out) and
// rendered in 512-sample blocks as a device would; against sox mixing the
// same 32 raw float files (each at -v 1) with the same linear fade to the
// null output (the child's CPU time less that of sox only reading the 32
// files, its start-up and decoding: ours is fed from memory), and against
// plain summing loops (the floor). CPU time, medians of three runs (one run in
// quick mode). The scratch folder is removed however main returns.
#include "RatioReporter.h"
#include "bench/BenchTable.h"

#include "dsp/VectorRoutines.h"
#include "playback/PlayHead.h"
#include "playback/audionodes/CombiningAudioNode.h"
#include "playback/audionodes/FadeInOutAudioNode.h"
#include "playback/audionodes/MixerAudioNode.h"
#include "playback/audionodes/PlayHeadAudioNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Renders the same noise sources through the node graph, through a sox child process and through
// plain loops, and compares their CPU times. main first calls checkAgreement, which runs all three
// sides once and makes the program end with an error if their mixes differ; only then are the
// benchmarks registered and run and their ratios printed. sources() and sourceFiles() build their
// data once, on the first call, and are called ahead of the timed sections so that building is not
// measured. The PlayHead singleton is shared state as well: renderOurs sets it up afresh and stops
// it again on each run.
extern char** environ;

namespace
{
constexpr double rate = 44100.0;
constexpr int numSources = 32;
// Must stay equal to 10 s times rate, because 10.0 is written out again in renderOurs, renderFloor
// and the sox fade. In blocks of 512 it gives 861 full blocks and a last one of 168 frames.
constexpr int numFrames = 441000; // 10 s
constexpr int blockSize = 512;

/** One source's two channels, planar. */
struct Source
{
    std::vector<float> left, right;
};

const std::vector<Source>& sources()
{
    // Built once and then handed out by reference. MemorySourceNode keeps references into it, so
    // it must not change afterwards.
    static const std::vector<Source> all = [] {
        std::vector<Source> s((size_t) numSources);
        unsigned int seed = 12345;
        for (auto& src : s)
        {
            src.left.resize(numFrames);
            src.right.resize(numFrames);
            for (int i = 0; i < numFrames; ++i)
            {
                // Unsigned arithmetic wraps, so each run gets the same noise. Dropping the low 8
                // bits leaves 24, which a float holds exactly, and the sample lands between -0.02
                // and just under 0.02. From 12345 the first state is 87628868, the shifted value
                // 342300 and the sample about -0.0192. Thirty-two sources sum to at most 0.64, so
                // the mix stays below full scale.
                seed = seed * 1664525u + 1013904223u;
                src.left[(size_t) i] = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.04f;
                seed = seed * 1664525u + 1013904223u;
                src.right[(size_t) i] = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.04f;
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
    // Keeps a reference, not a copy, so the Source must outlive the node.
    explicit MemorySourceNode(const Source& s) : source(s) {}
    void getNodeProperties(AudioNodeProperties& out) override { out = { 1, 0, 2 }; }
    void prepareToPlay(double, double, int) override {}
    bool purgeSubNodes(bool keepAudio, bool) override { return keepAudio; }
    void releaseResources() override {}
    void readAhead(int, double) override {}

    // Works from the start time and the sample count n; the end time is ignored.
    void renderBlock(double t0, double, SampleBuffer* dest, int startSample, int n, MidiMessageArray* midiDest, double,
                     bool addToDest) override
    {
        // When replacing, the list has to end up without old messages, as this node adds none;
        // when adding, what others put there stays. This comes before the null test on dest, so a
        // call without an audio buffer still gets it.
        if (!addToDest && midiDest != nullptr)
            midiDest->clear(true);
        if (dest == nullptr)
            return;
        // The part of the block that lies inside the source; silence around it.
        const long long p = std::llround(t0 * rate);
        // p was rounded because t0 * rate can land a hair below a whole frame, and truncation
        // would then read one sample early. With p = -100 and n = 512, first is 100 and last is
        // 512.
        const int first = (int) std::clamp(-p, 0LL, (long long) n);
        // With p = 440832 and n = 512, last is 168 and 344 samples of silence follow. Using first
        // as the lower bound keeps last - first from going negative: a block wholly past the end
        // gives 0 and 0.
        const int last = (int) std::clamp((long long) numFrames - p, (long long) first, (long long) n);
        const float* chans[2] = { source.left.data(), source.right.data() };
        for (int c = 0; c < 2; ++c)
        {
            float* d = dest->getWritePointer(c, startSample);
            const float* src = chans[c] + p;
            if (addToDest)
            {
                // Silence adds nothing, so samples outside the source are left as they are.
                addFloats(d + first, src + first, last - first);
            }
            else
            {
                // Replacing must write all n samples, since the buffer may hold an earlier block:
                // the three calls cover first, last - first and n - last of them.
                clearFloats(d, first);
                copyFloats(d + first, src + first, last - first);
                clearFloats(d + last, n - last);
            }
        }
    }

private:
    const Source& source;
};

// Counts the calling thread only, so work done by a child process or another thread does not show
// up here.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + ts.tv_nsec * 1e-9;
}

/** Our whole render, into out (interleaved later by the caller if needed). */
void renderOurs(std::vector<float>* outLeft, std::vector<float>* outRight)
{
    // The graph is built anew on each call, and the benchmark times the whole call, so building,
    // preparing and releasing it are part of the result.
    auto* mixer = new MixerAudioNode();
    for (const auto& s : sources())
    {
        auto* comb = new CombiningAudioNode();
        comb->addInput(0.0, 10.0, 0.0, new MemorySourceNode(s));
        mixer->addInput(new PlayHeadAudioNode(comb, nullptr));
    }
    FadeInOutAudioNode root(mixer, 1.0, 9.0, 1.0, 1, 1);

    PlayHead& ph = *PlayHead::getInstance();
    // An earlier run leaves the shared play head at its last block, so it is stopped and set back
    // to zero before the graph is prepared.
    ph.stop();
    ph.setStreamTime(0.0);
    AudioNodeProperties p;
    root.getNodeProperties(p);
    root.prepareToPlay(0.0, rate, blockSize);
    // The range runs a second past the rendered 10 s, so its end does not fall inside the mix.
    ph.playInStreamTime(0.0, 10.0 + 1.0);

    SampleBuffer out(2, blockSize);

    for (int start = 0; start < numFrames; start += blockSize)
    {
        const int n = std::min(blockSize, numFrames - start);
        const double stream = start / rate;
        // The head has to be at this block's start before the stream times are converted below.
        ph.setStreamTime(stream);
        root.renderBlock(ph.streamTimeToEditTime(stream), ph.streamTimeToEditTime(stream + n / rate), &out, 0, n,
                         nullptr, 0.0, false);

        // Only outLeft is tested, so pass both vectors or neither. Samples are appended, so the
        // vectors must start empty for index i to mean frame i.
        if (outLeft != nullptr)
        {
            outLeft->insert(outLeft->end(), out.getReadPointer(0), out.getReadPointer(0) + n);
            outRight->insert(outRight->end(), out.getReadPointer(1), out.getReadPointer(1) + n);
        }
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }

    root.releaseResources();
    ph.stop();
}

/** The floor: plain loops summing the same buffers block by block, with the same linear fades. */
void renderFloor(std::vector<float>& left, std::vector<float>& right)
{
    for (int start = 0; start < numFrames; start += blockSize)
    {
        const int n = std::min(blockSize, numFrames - start);
        float* l = left.data() + start;
        float* r = right.data() + start;
        // The benchmark passes the same vectors again on each run, so the old mix has to be wiped
        // before summing.
        for (int i = 0; i < n; ++i)
            l[i] = r[i] = 0.0f;
        for (const auto& s : sources())
        {
            const float* sl = s.left.data() + start;
            const float* sr = s.right.data() + start;
            for (int i = 0; i < n; ++i)
            {
                l[i] += sl[i];
                r[i] += sr[i];
            }
        }
        for (int i = 0; i < n; ++i)
        {
            const double t = (start + i) / rate;
            // The smallest of the three is the gain: 0.5 at 0.5 s, 1 at 5 s and 0.1 at 9.9 s.
            const float g = (float) std::min({ 1.0, t, 10.0 - t });
            l[i] *= g;
            r[i] *= g;
        }
    }
    benchmark::DoNotOptimize(left.data());
}

//==============================================================================
struct TempFolder
{
    std::string path;
    TempFolder()
    {
        char name[] = "/tmp/render_spine_bench_XXXXXX";
        // mkdtemp writes the final name over the X characters, which is why name is a writable
        // array and not a pointer to a literal.
        if (mkdtemp(name) != nullptr)
            path = name;
    }
    ~TempFolder()
    {
        // rmdir only removes an empty folder, so the files go first. A new kind of scratch file
        // has to be added here too.
        for (int i = 0; i < numSources; ++i)
            std::remove(file(i).c_str());
        std::remove((path + "/mix.f32").c_str());
        rmdir(path.c_str());
    }
    std::string file(int i) const { return path + "/source" + std::to_string(i) + ".f32"; }
};

const TempFolder& sourceFiles()
{
    static const TempFolder folder = [] {
        TempFolder f;
        for (int k = 0; k < numSources; ++k)
        {
            const Source& s = sources()[(size_t) k];
            std::vector<float> interleaved((size_t) numFrames * 2);
            for (int i = 0; i < numFrames; ++i)
            {
                // Frame i takes places 2i (left) and 2i + 1 (right), the layout sox expects of
                // two-channel raw data.
                interleaved[(size_t) i * 2] = s.left[(size_t) i];
                interleaved[(size_t) i * 2 + 1] = s.right[(size_t) i];
            }
            if (FILE* out = std::fopen(f.file(k).c_str(), "wb"))
            {
                std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), out);
                std::fclose(out);
            }
        }
        return f;
    }();
    return folder;
}

/** Runs sox -m over the 32 files with the same fade (decoding alone: reads
    them one after the other, unmixed, into the null output); answers the
    child's CPU seconds, or -1. */
double runSox(const std::string& output, bool decodeOnly = false)
{
    std::vector<std::string> args = { "sox" };
    if (!decodeOnly)
        args.emplace_back("-m");
    for (int k = 0; k < numSources; ++k)
    {
        // Raw files have no header, so the format is repeated ahead of each one. The explicit
        // volume keeps sox from scaling the inputs down as it mixes, which would break the match
        // with our plain sum.
        for (const char* a : { "-v", "1", "-t", "raw", "-e", "floating-point", "-b", "32", "-r", "44100", "-c", "2" })
            args.emplace_back(a);
        args.push_back(sourceFiles().file(k));
    }
    // decodeOnly wins over a given output name.
    if (output.empty() || decodeOnly)
        args.push_back("-n");
    else
        for (const std::string& a : { std::string("-t"), std::string("raw"), std::string("-e"),
                                      std::string("floating-point"), std::string("-b"), std::string("32"), output })
            args.push_back(a);
    // sox takes effects after the output file, so these arguments must come last.
    if (!decodeOnly)
        for (const char* a : { "fade", "t", "1", "10", "1" })
            args.emplace_back(a);

    // These pointers lead into the strings of args, so args must not change from here until the
    // child has been spawned.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns an error number, not -1, on failure. The program run is the one at the
    // configured path; "sox" in args is only its argv[0].
    if (posix_spawn(&pid, BREVALUNE_SOX_PATH, nullptr, nullptr, argv.data(), environ) != 0)
        return -1.0;

    int status = 0;
    rusage usage {};
    // wait4 gives the usage of this one child, where getrusage would add up all the children so
    // far. A child killed by a signal or ending with a non-zero status counts as failed.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;

    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec * 1e-6;
}

//==============================================================================
void BM_RenderSpine_Ours(benchmark::State& state)
{
    sources();
    for (auto _ : state)
    {
        const double start = threadCpuSeconds();
        renderOurs(nullptr, nullptr);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}

void BM_RenderSpine_Sox(benchmark::State& state)
{
    sourceFiles();
    for (auto _ : state)
    {
        // Two children run per iteration, one mixing and one only decoding, and both must succeed
        // for the difference to mean anything.
        const double cpu = runSox(""), decoding = runSox("", true);
        if (cpu < 0 || decoding < 0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        // Two separate runs vary, so the difference can reach zero or below: 0.90 s less 0.95 s
        // would give -0.05, and 1e-6 is reported instead.
        state.SetIterationTime(std::max(1e-6, cpu - decoding));
    }
}

void BM_RenderSpine_Floor(benchmark::State& state)
{
    sources();
    std::vector<float> left(numFrames), right(numFrames);
    for (auto _ : state)
    {
        const double start = threadCpuSeconds();
        renderFloor(left, right);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}

/** All three sides must have produced the same mix before their times mean anything. */
bool checkAgreement()
{
    std::vector<float> oursL, oursR;
    oursL.reserve(numFrames);
    oursR.reserve(numFrames);
    renderOurs(&oursL, &oursR);

    std::vector<float> floorL(numFrames), floorR(numFrames);
    renderFloor(floorL, floorR);

    const std::string mixFile = sourceFiles().path + "/mix.f32";
    // An output name makes sox write the mix as raw floats instead of discarding it.
    if (runSox(mixFile) < 0)
    {
        std::printf("agreement: FAILED (sox did not run)\n");
        return false;
    }
    std::vector<float> sox;
    if (FILE* in = std::fopen(mixFile.c_str(), "rb"))
    {
        float frame[2];
        // Reads whole frames only. If the file cannot be opened, sox stays empty and the length
        // test below fails.
        while (std::fread(frame, sizeof(float), 2, in) == 2)
            sox.insert(sox.end(), frame, frame + 2);
        std::fclose(in);
    }

    double maxSox = 0.0, maxFloor = 0.0, peak = 0.0;
    // The first 64 frames differ on purpose: a start is de-clicked from silence.
    constexpr int declickFrames = 64;
    for (int i = declickFrames; i < numFrames; ++i)
    {
        peak = std::max(peak, (double) std::fabs(oursL[(size_t) i]));
        maxFloor = std::max({ maxFloor, (double) std::fabs(oursL[(size_t) i] - floorL[(size_t) i]),
                              (double) std::fabs(oursR[(size_t) i] - floorR[(size_t) i]) });
        // A short sox file must not be read past its end; the missing frames are caught by
        // sameLength.
        if ((size_t) i * 2 + 1 < sox.size())
            maxSox = std::max({ maxSox, (double) std::fabs(oursL[(size_t) i] - sox[(size_t) i * 2]),
                                (double) std::fabs(oursR[(size_t) i] - sox[(size_t) i * 2 + 1]) });
    }

    const bool sameLength = (int) oursL.size() == numFrames && (int) sox.size() == numFrames * 2;
    std::printf("agreement: %d frames ours, %zu frames sox; peak %.4f; largest difference after the start's "
                "de-click from sox %.2e, from the summing loops %.2e\n",
                (int) oursL.size(), sox.size() / 2, peak, maxSox, maxFloor);
    // The peak test keeps three silent mixes from passing as equal.
    const bool ok = sameLength && maxSox < 1e-4 && maxFloor < 1e-5 && peak > 0.05;
    std::printf("agreement: %s\n", ok ? "OK" : "FAILED");
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Its destructor runs at both returns below. The static TempFolder is destroyed later, at
    // exit, and then finds nothing left to remove.
    struct RemoveScratch
    {
        ~RemoveScratch()
        {
            std::error_code ignored;
            std::filesystem::remove_all(sourceFiles().path, ignored);
        }
    } const removeScratch;
    // Without matching mixes no benchmark is run; the row carries zeros and a failed check.
    if (!checkAgreement())
    {
        bench::tableRow("render spine 32 x 10 s with fades", 0.0, "sox -m less decoding", 0.0, "ms",
                        bench::Check::of(false));
        return 1;
    }

    const int repeats = bench::sized(3, 1);
    // These names are the keys by which the reporter is asked for ratios and rows below, so a
    // renamed benchmark must be renamed there too.
    for (const auto& [name, f] : { std::make_pair("BM_RenderSpine_Ours", &BM_RenderSpine_Ours),
                                   std::make_pair("BM_RenderSpine_Sox", &BM_RenderSpine_Sox),
                                   std::make_pair("BM_RenderSpine_Floor", &BM_RenderSpine_Floor) })
        benchmark::RegisterBenchmark(name, f)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(repeats)
            ->ReportAggregatesOnly(repeats > 1);

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Manual times: our render thread's CPU time, sox's CPU time as a child.
    const struct
    {
        const char* label;
        const char* ours;
        const char* peer;
    } pairs[] = {
        { "render 32 x 10 s stereo with fades (ours / sox -m less its decoding)", "BM_RenderSpine_Ours",
          "BM_RenderSpine_Sox" },
        { "render 32 x 10 s stereo with fades (ours / summing loops)", "BM_RenderSpine_Ours", "BM_RenderSpine_Floor" },
    };
    // A side that was filtered out or skipped has no usable ratio, and the line says so instead of
    // printing a number.
    for (const auto& p : pairs)
        if (const double ratio = reporter.ratio(p.ours, p.peer); ratio > 0)
            std::printf("%s ratio: %.3f\n", p.label, ratio);
        else
            std::printf("%s ratio: not measured\n", p.label);
    reporter.tableRow("render spine 32 x 10 s with fades", "BM_RenderSpine_Ours", "BM_RenderSpine_Sox",
                      "sox -m less decoding", bench::Check::of(true), true);
    reporter.tableRow("render spine 32 x 10 s with fades", "BM_RenderSpine_Ours", "BM_RenderSpine_Floor",
                      "summing loops (floor)", bench::Check::of(true), true);

    benchmark::Shutdown();
    return 0;
}
