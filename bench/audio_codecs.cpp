// Five minutes of stereo 44.1 kHz material through the audio file layer and
// its codecs, each against a well-known peer doing the same job:
//   reading a raw-float file through AudioFile   vs libsndfile reading a float WAV of the same samples
//   reading a 24-bit WAV through AudioFile       vs libsndfile reading the same file
//   FLAC encoding of a 16-bit WAV                vs flac -b 2048
//   FLAC decoding into a WAV                     vs flac -d
//   Ogg-Vorbis encoding at 0.5                   vs oggenc -q 5
// Before any timing, both sides are checked to give the same result. CPU
// time: the whole process's for ours and libsndfile, the child's for a peer
// program (whose start-up is a few milliseconds); medians of three runs (30 s
// of material and one run in quick mode).
#include "bench/BenchTable.h"
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "library/core/File.h"
#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"
#include "wave/FlacCodec.h"
#include "wave/OggAudioFileFormat.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int sampleRate = 44100;
// 13,230,000 frames in a full run and 1,323,000 in quick mode. Neither is a multiple of blockSize,
// so the block loops below have to shorten their last block: a full run ends with one of 4016
// frames.
const int numFrames = sampleRate * bench::sized(300, 30);
constexpr int blockSize = 4096;

std::string tempPath(const std::string& name) { return bench::scratchPath("codecs", name); }

// The names of all files that the checks and benchmarks share. The four material files and both
// encoded pairs are written by prepareAndCheck before any timing, so each benchmark finds its
// input even when a filter runs it alone.
struct Paths
{
    std::string rawFloat = tempPath("material.bvxaudio");
    std::string floatWav = tempPath("material-float.wav");
    std::string wav24 = tempPath("material-24.wav");
    std::string wav16 = tempPath("material-16.wav");
    std::string flacOurs = tempPath("ours.flac");
    std::string flacPeer = tempPath("peer.flac");
    std::string decodedOurs = tempPath("decoded-ours.wav");
    std::string decodedPeer = tempPath("decoded-peer.wav");
    std::string oggOurs = tempPath("ours.ogg");
    std::string oggPeer = tempPath("peer.ogg");

    // Runs at normal exit and also after fail(), because std::exit destroys static objects. A file
    // that was never written just makes std::remove return an error, which does not matter here.
    ~Paths()
    {
        for (const auto* p : { &rawFloat, &floatWav, &wav24, &wav16, &flacOurs, &flacPeer, &decodedOurs, &decodedPeer,
                               &oggOurs, &oggPeer })
            std::remove(p->c_str());
    }
};

Paths& paths()
{
    static Paths p;
    return p;
}

// Callers take 0 as success and anything else as failure.
int run(const std::vector<std::string>& args) { return bench::runPeer(args); }

/** Music-like material: a few partials with slow vibrato and some noise. */
float sampleAt(int channel, int i)
{
    // The generator's state lives on between calls, so a sample depends on the order of calls as
    // well as on its arguments. Build the material once and hand the same object to every writer;
    // a second Material would hold different noise. The unsigned arithmetic wraps by design.
    static unsigned noise = 1;
    noise = noise * 1664525u + 1013904223u;
    const double t = (double) i / sampleRate;
    const double vibrato = 1.0 + 0.003 * std::sin(2.0 * M_PI * 5.0 * t);
    // The peaks add up to at most 0.3 + 0.15 + 0.08 + 0.01 = 0.54, so no integer format clips. The
    // noise takes the upper 24 bits of the state, scales them to 0..1, centres them on zero and so
    // adds at most 0.01 either way.
    double v = 0.3 * std::sin(2.0 * M_PI * (220.0 + 110.0 * channel) * vibrato * t)
               + 0.15 * std::sin(2.0 * M_PI * 660.0 * t + channel) + 0.08 * std::sin(2.0 * M_PI * 1760.0 * vibrato * t)
               + 0.02 * ((double) (noise >> 8) / 16777216.0 - 0.5);
    return (float) v;
}

// Does not return. Used for the checks before timing, where going on would compare two different
// jobs.
void fail(const char* what)
{
    std::fprintf(stderr, "bench_audio_codecs: %s\n", what);
    std::exit(1);
}

/** The material as float channels. */
struct Material
{
    std::vector<float> left, right;
    Material() : left(numFrames), right(numFrames)
    {
        // The channels take turns drawing from the one noise generator, so left and right get
        // different noise.
        for (int i = 0; i < numFrames; ++i)
        {
            left[(size_t) i] = sampleAt(0, i);
            right[(size_t) i] = sampleAt(1, i);
        }
    }
};

// Writes the material block by block through AudioFile and stops at the first block that fails. A
// depth of 32 stands for float here; every other depth is sent as integers. Both travel through
// the same int buffers.
bool writeWithOurs(const std::string& path, VOKA::AudioFileFormat* format, int bits, const Material& m)
{
    AudioFile out(VOKA::File(path.c_str()), 0);
    if (!out.openForWriting(format, 2, sampleRate, bits))
        return false;
    std::vector<int> l(blockSize), r(blockSize);
    const bool floats = bits == 32;
    for (int done = 0; done < numFrames; done += blockSize)
    {
        const int n = std::min(blockSize, numFrames - done);
        for (int i = 0; i < n; ++i)
        {
            if (floats)
            {
                // Copies the bits of the float unchanged into the int: 0.5f becomes 0x3f000000. A
                // cast would convert the value instead and turn nearly every sample into 0.
                std::memcpy(&l[(size_t) i], &m.left[(size_t) (done + i)], 4);
                std::memcpy(&r[(size_t) i], &m.right[(size_t) (done + i)], 4);
            }
            else
            {
                // Integers go in at full 32-bit scale whatever the depth of the file: 0.5 becomes
                // 1073741824, or 0x40000000. Scaling by 2147483647 rather than 2147483648 keeps
                // even a sample of 1.0 within an int.
                l[(size_t) i] = (int) std::lrint(m.left[(size_t) (done + i)] * 2147483647.0);
                r[(size_t) i] = (int) std::lrint(m.right[(size_t) (done + i)] * 2147483647.0);
            }
        }
        const int* ch[2] = { l.data(), r.data() };
        if (!out.appendRaw(ch, n))
            return false;
    }
    // The result of finishing counts as well, so a file that could not be completed is reported as
    // a failure.
    return out.finishWriting();
}

// Makes the float WAV from the same Material as our raw-float file. No scaling or rounding takes
// place on either side, which is why prepareAndCheck can ask for equal bits.
bool writeFloatWavWithPeer(const std::string& path, const Material& m)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    std::vector<float> interleaved((size_t) blockSize * 2);
    // libsndfile takes frames with the channels side by side, left at 2i and right at 2i + 1. The
    // count passed to sf_writef_float is in frames, not in single values.
    for (int done = 0; done < numFrames; done += blockSize)
    {
        const int n = std::min(blockSize, numFrames - done);
        for (int i = 0; i < n; ++i)
        {
            interleaved[(size_t) i * 2] = m.left[(size_t) (done + i)];
            interleaved[(size_t) i * 2 + 1] = m.right[(size_t) (done + i)];
        }
        sf_writef_float(f, interleaved.data(), n);
    }
    return sf_close(f) == 0;
}

/** Every frame through AudioFile, as its raw words; a checksum of them. */
unsigned long long readOurs(const std::string& path, std::vector<int>* keep = nullptr)
{
    AudioFile file(VOKA::File(path.c_str()), 0);
    const int length = file.getLengthInSamples();
    std::vector<int> l(blockSize), r(blockSize);
    int* dest[2] = { l.data(), r.data() };
    unsigned long long sum = 0;
    // Reads by position, so the last call must ask for no more than is left.
    for (int done = 0; done < length; done += blockSize)
    {
        const int n = std::min(blockSize, length - done);
        file.readSamples(done, n, dest);
        for (int i = 0; i < n; ++i)
        {
            // The factor 3 tells the channels apart: left 1 and right 2 give 5, swapped they give
            // 7. The order of the frames does not affect the sum. readPeer has to use the same
            // formula, with the same 32-bit wrap, for the two sides to do equal work.
            sum += (unsigned) l[(size_t) i] * 3u + (unsigned) r[(size_t) i];
            // Only the checks ask for the words. The timed calls pass nothing, so no growing
            // vector is measured.
            if (keep != nullptr)
            {
                keep->push_back(l[(size_t) i]);
                keep->push_back(r[(size_t) i]);
            }
        }
    }
    return sum;
}

/** Every frame through libsndfile: float bits for a float file, else left-justified ints. */
unsigned long long readPeer(const std::string& path, bool floats, std::vector<int>* keep = nullptr)
{
    SF_INFO info {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        fail("libsndfile cannot open the material");
    // One buffer serves both modes. In float mode libsndfile stores floats in it, and reading them
    // back as ints gives their bits, the same form readOurs delivers for a raw-float file.
    std::vector<int> words((size_t) blockSize * 2);
    unsigned long long sum = 0;
    for (;;)
    {
        // Integer reads are scaled to the full 32 bits, so a 24-bit sample 0x123456 arrives as
        // 0x12345600. Counts are in frames, and 0 marks the end of the file.
        const sf_count_t n = floats ? sf_readf_float(f, reinterpret_cast<float*>(words.data()), blockSize)
                                    : sf_readf_int(f, words.data(), blockSize);
        if (n <= 0)
            break;
        for (sf_count_t i = 0; i < n; ++i)
        {
            sum += (unsigned) words[(size_t) i * 2] * 3u + (unsigned) words[(size_t) i * 2 + 1];
            if (keep != nullptr)
            {
                keep->push_back(words[(size_t) i * 2]);
                keep->push_back(words[(size_t) i * 2 + 1]);
            }
        }
    }
    sf_close(f);
    return sum;
}

bool encodeFlacOurs(const std::string& source, const std::string& dest)
{
    // The old output goes first, so each encoding starts from no file at all and cannot mix with
    // the result of an earlier run.
    std::remove(dest.c_str());
    AudioFile src(VOKA::File(source.c_str()), 0);
    VOKA::FileOutputStream out(VOKA::File(dest.c_str()), 0x8000);
    // Closing is part of the job: an error while the last buffered bytes are written shows up only
    // there. It is skipped when the encoding itself has failed.
    return FileFlacEncoder::encodeAudioFile(src, out) && out.close();
}

bool decodeFlacOurs(const std::string& source, const std::string& dest)
{
    VOKA::FileInputStream in(VOKA::File(source.c_str()));
    AudioFile out(VOKA::File(dest.c_str()), 0);
    // The result is kept aside so that finishWriting runs even after a failed decode. Putting ok
    // first in the return would skip it.
    const bool ok = FileFlacDecoder::decodeToAudioFile(in, out);
    return out.finishWriting() && ok;
}

bool encodeOggOurs(const std::string& source, const std::string& dest)
{
    std::remove(dest.c_str());
    AudioFile src(VOKA::File(source.c_str()), 0);
    VOKA::FileOutputStream out(VOKA::File(dest.c_str()), 0x8000);
    return encodeToOggVorbis(src, out, 0.5f) && out.close();
}

int oggLength(const std::string& path) { return AudioFile(VOKA::File(path.c_str()), 0).getLengthInSamples(); }

/** Writes the material and checks, once, that each pair does the same job. */
void prepareAndCheck()
{
    AudioFormatManager& formats = *AudioFormatManager::getInstance();
    const Paths& p = paths();
    {
        // The inner block frees the material once the files exist. In a full run that is about 106
        // MB of floats which would otherwise stay allocated during the timings.
        const Material m;
        if (!writeWithOurs(p.rawFloat, formats.getFloatFormat(), 32, m) || !writeFloatWavWithPeer(p.floatWav, m)
            || !writeWithOurs(p.wav24, formats.getWavFormat(), 24, m)
            || !writeWithOurs(p.wav16, formats.getWavFormat(), 16, m))
            fail("cannot write the material");
    }

    std::vector<int> ours, peer;
    readOurs(p.rawFloat, &ours);
    readPeer(p.floatWav, true, &peer);
    // The size test matters as well as the comparison: two readers that both gave nothing would
    // compare equal. Each frame yields two words.
    if (ours.size() != (size_t) numFrames * 2 || ours != peer)
        fail("the raw-float file and the float WAV read differently");
    ours.clear();
    peer.clear();
    readOurs(p.wav24, &ours);
    readPeer(p.wav24, false, &peer);
    if (ours.size() != (size_t) numFrames * 2 || ours != peer)
        fail("the 24-bit WAV reads differently");
    ours.clear();
    peer.clear();

    // FLAC: each side's stream decodes, with the other side, to the source
    if (!encodeFlacOurs(p.wav16, p.flacOurs)
        || run({ "flac", "-s", "-f", "-b", "2048", "-o", p.flacPeer, p.wav16 }) != 0)
        fail("FLAC encoding failed (is flac installed?)");
    // From here on whole files are compared by this checksum instead of word by word. It is taken
    // through our own reader, which the checks above have matched against libsndfile for the float
    // and 24-bit files.
    const unsigned long long source16 = readOurs(p.wav16);
    // With the old file gone, the checksum can only come from what flac writes now.
    std::remove(p.decodedPeer.c_str());
    if (run({ "flac", "-s", "-f", "-d", "-o", p.decodedPeer, p.flacOurs }) != 0 || readOurs(p.decodedPeer) != source16)
        fail("flac -d does not give back the source from our stream");
    // The crossed direction: flac's stream through our decoder. Decoding only our own stream would
    // miss an error made alike in our encoder and decoder.
    if (!decodeFlacOurs(p.flacPeer, p.decodedOurs) || readOurs(p.decodedOurs) != source16)
        fail("our decoder does not give back the source from flac's stream");

    // Ogg-Vorbis: both encodings hold the whole source at a similar size
    if (!encodeOggOurs(p.wav16, p.oggOurs) || run({ "oggenc", "-Q", "-q", "5", "-o", p.oggPeer, p.wav16 }) != 0)
        fail("Ogg-Vorbis encoding failed (is vorbis-tools installed?)");
    // Vorbis is lossy, so the samples cannot be compared with the source. Equal length and similar
    // size stand in for that.
    if (oggLength(p.oggOurs) != numFrames || oggLength(p.oggPeer) != numFrames)
        fail("an Ogg-Vorbis encoding does not hold the whole source");
    const double sizeRatio =
        (double) VOKA::File(p.oggOurs.c_str()).getSize() / (double) VOKA::File(p.oggPeer.c_str()).getSize();
    std::printf(
        "Checked: same samples read; FLAC streams decode to the source both ways; Ogg-Vorbis sizes ours/oggenc %.3f\n",
        sizeRatio);
    // The limits allow for two encoders spending bits differently at the same quality: 4.5 MB
    // against 5 MB gives 0.9 and passes, while half the size gives 0.5 and ends the program.
    if (sizeRatio < 0.7 || sizeRatio > 1.4)
        fail("the Ogg-Vorbis encodings differ too much in size to be the same job");
}

// The pattern of all our benchmarks here: take the process's CPU time before and after, and report
// the difference as the iteration's time. Opening and closing the file is included. DoNotOptimize
// keeps the compiler from dropping a read whose checksum nobody uses.
void ReadRawFloat_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double start = bench::processCpu();
        benchmark::DoNotOptimize(readOurs(paths().rawFloat));
        state.SetIterationTime(bench::processCpu() - start);
    }
}

// Reads the float WAV instead of the raw-float file, but prepareAndCheck has shown that both hold
// the same bits.
void ReadRawFloat_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double start = bench::processCpu();
        benchmark::DoNotOptimize(readPeer(paths().floatWav, true));
        state.SetIterationTime(bench::processCpu() - start);
    }
}

void ReadWav24_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double start = bench::processCpu();
        benchmark::DoNotOptimize(readOurs(paths().wav24));
        state.SetIterationTime(bench::processCpu() - start);
    }
}

// Opens the very file that the benchmark above reads, and takes it as integers, hence the false.
void ReadWav24_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double start = bench::processCpu();
        benchmark::DoNotOptimize(readPeer(paths().wav24, false));
        state.SetIterationTime(bench::processCpu() - start);
    }
}

// The time covers reading the WAV, encoding, and writing and closing the stream, which is also
// what the flac program has to do.
void FlacEncode_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double start = bench::processCpu();
        if (!encodeFlacOurs(paths().wav16, paths().flacOurs))
            state.SkipWithError("encoding failed");
        state.SetIterationTime(bench::processCpu() - start);
    }
}

// The work happens in a child process, so this process's CPU clock would miss it. runPeerCpu
// returns the child's CPU seconds, or a negative value on failure.
void FlacEncode_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double cpu =
            bench::runPeerCpu({ "flac", "-s", "-f", "-b", "2048", "-o", paths().flacPeer, paths().wav16 });
        if (cpu < 0)
            state.SkipWithError("flac failed");
        // The lower limit keeps the time above zero, so the ratio in main never divides by 0. A
        // child too short to register any CPU time counts as one microsecond.
        state.SetIterationTime(std::max(1e-6, cpu));
    }
}

// Both decoders get the stream made by flac, so they unpack identical input. FlacEncode_Peer
// rewrites that file with the same command from the same WAV.
void FlacDecode_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double start = bench::processCpu();
        if (!decodeFlacOurs(paths().flacPeer, paths().decodedOurs))
            state.SkipWithError("decoding failed");
        state.SetIterationTime(bench::processCpu() - start);
    }
}

void FlacDecode_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double cpu = bench::runPeerCpu({ "flac", "-s", "-f", "-d", "-o", paths().decodedPeer, paths().flacPeer });
        if (cpu < 0)
            state.SkipWithError("flac -d failed");
        state.SetIterationTime(std::max(1e-6, cpu));
    }
}

void OggEncode_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double start = bench::processCpu();
        if (!encodeOggOurs(paths().wav16, paths().oggOurs))
            state.SkipWithError("encoding failed");
        state.SetIterationTime(bench::processCpu() - start);
    }
}

// The two options differ only in case: -Q silences the progress output, -q sets the quality.
void OggEncode_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double cpu = bench::runPeerCpu({ "oggenc", "-Q", "-q", "5", "-o", paths().oggPeer, paths().wav16 });
        if (cpu < 0)
            state.SkipWithError("oggenc failed");
        state.SetIterationTime(std::max(1e-6, cpu));
    }
}

// One iteration per repetition, because a single pass is already long. In a full run three
// repetitions are reduced to aggregates; quick mode has just one run, which must be reported as it
// is. UseManualTime makes the library use the values given to SetIterationTime instead of its own
// clock.
#define ONE_RUN(fn)                                                                                                    \
    BENCHMARK(fn)                                                                                                      \
        ->Iterations(1)                                                                                                \
        ->Repetitions(bench::sized(3, 1))                                                                              \
        ->ReportAggregatesOnly(!bench::quickMode())                                                                    \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseManualTime()
// Each pair stands together, so the two sides run close in time under similar conditions. The
// names must keep the _Ours and _Peer endings, from which main finds the results.
ONE_RUN(ReadRawFloat_Ours);
ONE_RUN(ReadRawFloat_Peer);
ONE_RUN(ReadWav24_Ours);
ONE_RUN(ReadWav24_Peer);
ONE_RUN(FlacEncode_Ours);
ONE_RUN(FlacEncode_Peer);
ONE_RUN(FlacDecode_Ours);
ONE_RUN(FlacDecode_Peer);
ONE_RUN(OggEncode_Ours);
ONE_RUN(OggEncode_Peer);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Stops on a mistyped option before the material is written, which takes far longer than
    // reading the arguments.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    prepareAndCheck();

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%d s of stereo 44.1 kHz, CPU time, %s (the peers' programs include their start-up):\n",
                numFrames / 44100, bench::quickMode() ? "one run each" : "medians of 3");
    // The columns are the benchmark's name without its ending, the label to print and the name of
    // the peer. A new pair of benchmarks needs a row here to show up in the summary.
    const char* pairs[][3] = {
        { "ReadRawFloat", "AudioFile raw-float read vs libsndfile float WAV read", "libsndfile" },
        { "ReadWav24", "AudioFile 24-bit WAV read vs libsndfile", "libsndfile" },
        { "FlacEncode", "FLAC encode vs flac -b 2048", "flac" },
        { "FlacDecode", "FLAC decode vs flac -d", "flac -d" },
        { "OggEncode", "Ogg-Vorbis encode at 0.5 vs oggenc -q 5", "oggenc" },
    };
    for (const auto& pair : pairs)
    {
        const std::string base = pair[0];
        // Looks for the plain name first, then for the name with the suffix that the library adds
        // for the settings in ONE_RUN. The result is null when neither was recorded, for instance
        // because a filter left the benchmark out.
        auto find = [&](const std::string& name) {
            const auto* t = reporter.find(name);
            return t != nullptr ? t : reporter.find(name + "/iterations:1/manual_time");
        };
        const auto* ours = find(base + "_Ours");
        const auto* peer = find(base + "_Peer");
        // Below 1 ours is faster: 800 ms against 1000 ms prints 0.80. Both sides must have run.
        if (ours != nullptr && peer != nullptr)
            std::printf("RATIO %-58s ours %9.1f ms  peer %9.1f ms  ours/peer %.2f\n", pair[1], ours->realNs / 1e6,
                        peer->realNs / 1e6, ours->realNs / peer->realNs);
        // The row is written even without a peer result, with 0.0 in the peer's place.
        if (ours != nullptr)
            bench::tableRow(pair[1], ours->realNs * 1e-6, pair[2], peer != nullptr ? peer->realNs * 1e-6 : 0.0, "ms",
                            bench::Check::of(true)); // prepareAndCheck ends the program on a mismatch
    }
    benchmark::Shutdown();
    return 0;
}
