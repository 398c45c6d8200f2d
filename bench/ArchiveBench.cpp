// Writing and extracting an archive of two three-minute stereo WAVs (16 and
// 24 bits, kind "flac") and an XML and a text file (kind "gzip"):
//   ours: SimpleFileArchive::addFile for the four, writeIndex, extractAll
//   peer: flac -5 -M -b 2048 for each WAV, gzip -9 for each text file;
//         flac -d and gzip -d to get them back
// Ours is timed by this process's CPU time, the peers by their children's.
// Before the timing both sides' decoded samples are checked equal to the
// source's, and the text files byte for byte.
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "library/core/File.h"
#include "library/core/MemoryBlock.h"
#include "library/core/MessageManager.h"
#include "model/SimpleFileArchive.h"
#include "playback/SampleBuffer.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// Makes the test material, proves both sides lossless on it, then times each side once per
// direction and prints time and size ratios. prepareAndCheck runs first and exits the process on a
// mismatch, so no figure is printed for output that differs. The four run functions share one
// contract: they return CPU seconds, or a negative number on failure, which Timed turns into a
// benchmark error. They pass data to each other only through the folders on disk, so extraction
// needs an earlier write.
constexpr int sampleRate = 44100;
// 44100 * 180 = 7,938,000 frames per channel; sameSamples also demands exactly this length.
constexpr int numFrames = sampleRate * 180;

std::string tempPath(const std::string& name) { return bench::scratchPath("archive", name); }

struct Folders
{
    // Sources are written here once and only read or copied afterwards; the other three paths are
    // wiped and refilled by the runs.
    VOKA::File material { tempPath("material").c_str() };
    VOKA::File ours { tempPath("ours").c_str() };
    VOKA::File peer { tempPath("peer").c_str() };
    VOKA::File archive { tempPath("a.bvxarch").c_str() };
    // Runs at static destruction, which both a return from main and the std::exit in fail reach,
    // so a failed check also removes its scratch files.
    ~Folders()
    {
        for (const auto* f : { &material, &ours, &peer })
            (void) f->deleteRecursively();
        (void) archive.deleteFile();
    }
};

Folders& folders()
{
    // Built on first use and kept until exit, so the sizes printed at the end of main still find
    // their files.
    static Folders f;
    return f;
}

// The order matters: prepareAndCheck writes index 0 as 16 bits and index 1 as 24, and writeTexts
// puts the XML in text index 0.
const char* const wavNames[] = { "take16.wav", "take24.wav" };
const char* const textNames[] = { "song.xml", "notes.txt" };

void fail(const char* what)
{
    std::fprintf(stderr, "bench_archive: %s\n", what);
    std::exit(1);
}

double processCpuSeconds()
{
    timespec ts {};
    // This clock adds up the CPU time of all threads in the process but not of child processes,
    // and time spent waiting for the disk does not count.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Music-like material with a little noise, so the encoder has real work.
float sampleAt(int channel, int i, unsigned& seed)
{
    // The generator relies on unsigned wrap-around. The caller owns the seed, so the same starting
    // seed and call order give the same material on every run.
    seed = seed * 1664525u + 1013904223u;
    const double t = (double) i / sampleRate;
    // Channel 0 carries 220 Hz and channel 1 275 Hz, so the two sides differ. The top 24 bits of
    // the seed give noise within 0.005 of zero, so the sum stays below 0.3 + 0.1 + 0.005 = 0.405
    // and cannot clip.
    return (float) (0.3 * std::sin(2.0 * M_PI * (220.0 + 55.0 * channel) * t)
                    + 0.1 * std::sin(2.0 * M_PI * 1320.0 * t + channel)
                    + 0.01 * ((double) (seed >> 8) / (double) (1u << 24) - 0.5));
}

bool writeWav(const VOKA::File& file, int bits)
{
    AudioFile out(file, 0);
    if (!out.openForWriting(AudioFormatManager::getInstance()->getWavFormat(), 2, sampleRate, bits))
        return false;
    // 17 for the 16-bit file and 25 for the 24-bit one, so their noise differs.
    unsigned seed = 1u + (unsigned) bits;
    SampleBuffer block(2, 4096);
    for (int done = 0; done < numFrames;)
    {
        // The last block is short: 1937 full blocks cover 7,933,952 frames, which leaves 4048.
        const int n = std::min(4096, numFrames - done);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                block.getWritePointer(c)[i] = sampleAt(c, done + i, seed);
        if (!out.appendFromBuffer(block, n))
            return false;
        done += n;
    }
    return out.finishWriting();
}

bool writeTexts()
{
    VOKA::String xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EDIT>\n");
    VOKA::String text;
    for (int i = 0; i < 20000; ++i)
    {
        // Fields repeat with different periods, so the text is compressible without being
        // constant. For i = 8 the start is 10, the length 0.5 + 1 = 1.5 and the source 8/136.
        xml << "  <CLIP name=\"clip " << i << "\" start=\"" << (i * 1.25) << "\" length=\"" << (0.5 + (i % 7))
            << "\" source=\"" << (i % 31) << "/" << (i * 17 % 1000) << "\"/>\n";
        text << "line " << i << ": take " << (i % 12) << " recorded at bar " << (i / 4) << ", beat " << (i % 4 + 1)
             << "\n";
    }
    xml << "</EDIT>\n";
    return folders().material.getChildFile(textNames[0]).replaceWithText(xml)
           && folders().material.getChildFile(textNames[1]).replaceWithText(text);
}

bool sameSamples(const VOKA::File& a, const VOKA::File& b)
{
    AudioFile fa(a, 0), fb(b, 0);
    const int n = fa.getLengthInSamples();
    // Testing against numFrames as well as against each other keeps two equally truncated or empty
    // files from passing. The bit depth is compared because the loop below sees only floats.
    if (n != numFrames || fb.getLengthInSamples() != n || fa.getBitsPerSample() != fb.getBitsPerSample())
        return false;
    SampleBuffer ba(2, 65536), bb(2, 65536);
    for (int pos = 0; pos < n; pos += 65536)
    {
        const int len = std::min(65536, n - pos);
        fa.readIntoBuffer(pos, len, ba, 0, true, true);
        fb.readIntoBuffer(pos, len, bb, 0, true, true);
        // Exact float comparison is intended: both files are read the same way, so lossless coding
        // must give identical values.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < len; ++i)
                if (ba.getReadPointer(c)[i] != bb.getReadPointer(c)[i])
                    return false;
    }
    return true;
}

bool sameBytes(const VOKA::File& a, const VOKA::File& b)
{
    VOKA::MemoryBlock ma, mb;
    return a.readAsData(ma) && b.readAsData(mb) && ma == mb;
}

double oursWrite()
{
    (void) folders().archive.deleteFile();
    const double start = processCpuSeconds();
    {
        // The inner scope destroys the archive before the clock is read again, so whatever its
        // destructor does is part of the writing time.
        SimpleFileArchive archive(folders().archive, SimpleFileArchive::standardTag);
        for (const char* n : wavNames)
            if (!archive.addFile(folders().material.getChildFile(n), folders().material, ArchiveCompression::flac))
                return -1.0;
        for (const char* n : textNames)
            if (!archive.addFile(folders().material.getChildFile(n), folders().material, ArchiveCompression::gzip))
                return -1.0;
        if (!archive.writeIndex())
            return -1.0;
    }
    return processCpuSeconds() - start;
}

double oursExtract()
{
    (void) folders().ours.deleteRecursively();
    const double start = processCpuSeconds();
    SimpleFileArchive archive(folders().archive, SimpleFileArchive::standardTag);
    const bool ok = archive.isValid() && archive.extractAll(folders().ours);
    // Taken before closeAllFiles, so that cleanup is not charged to extraction. Opening the
    // archive is included.
    const double used = processCpuSeconds() - start;
    AudioFile::closeAllFiles();
    return ok ? used : -1.0;
}

std::string peerFile(const char* name, const char* extension = "")
{
    return (folders().peer.getChildFile(name).fullPath + extension).toCString();
}

double peerWrite()
{
    (void) folders().peer.deleteRecursively();
    if (!folders().peer.createDirectory())
        return -1.0;
    double total = 0.0;
    for (const char* n : wavNames)
    {
        const double s = bench::runPeerCpu({ "flac", "-s", "-f", "-5", "-M", "-b", "2048", "-o", peerFile(n, ".flac"),
                                             folders().material.getChildFile(n).fullPath.toCString() });
        if (s < 0.0)
            return -1.0;
        total += s;
    }
    for (const char* n : textNames)
    {
        // gzip replaces its input with the .gz file, so it gets a copy and the material survives.
        // The copying is outside the measured time.
        if (!folders().material.getChildFile(n).copyFileTo(VOKA::File(peerFile(n).c_str())))
            return -1.0;
        const double s = bench::runPeerCpu({ "gzip", "-9", "-f", peerFile(n) });
        if (s < 0.0)
            return -1.0;
        total += s;
    }
    return total;
}

double peerExtract()
{
    double total = 0.0;
    for (const char* n : wavNames)
    {
        const double s = bench::runPeerCpu({ "flac", "-s", "-f", "-d", "-o", peerFile(n), peerFile(n, ".flac") });
        if (s < 0.0)
            return -1.0;
        total += s;
    }
    for (const char* n : textNames)
    {
        // -k keeps the .gz file, which peerSize measures later; -f overwrites the text left by an
        // earlier extraction.
        const double s = bench::runPeerCpu({ "gzip", "-d", "-f", "-k", peerFile(n, ".gz") });
        if (s < 0.0)
            return -1.0;
        total += s;
    }
    return total;
}

VOKA::int64 peerSize()
{
    // Counts only the compressed files, not the decoded ones beside them in the same folder.
    VOKA::int64 size = 0;
    for (const char* n : wavNames)
        size += VOKA::File(peerFile(n, ".flac").c_str()).getSize();
    for (const char* n : textNames)
        size += VOKA::File(peerFile(n, ".gz").c_str()).getSize();
    return size;
}

VOKA::int64 sourceSize()
{
    VOKA::int64 size = 0;
    for (const char* n : wavNames)
        size += folders().material.getChildFile(n).getSize();
    for (const char* n : textNames)
        size += folders().material.getChildFile(n).getSize();
    return size;
}

void prepareAndCheck()
{
    if (!folders().material.createDirectory() || !writeWav(folders().material.getChildFile(wavNames[0]), 16)
        || !writeWav(folders().material.getChildFile(wavNames[1]), 24) || !writeTexts())
        fail("cannot write the material");
    AudioFile::closeAllFiles();

    // Each side must write before it extracts. The results stay on disk, so an extraction
    // benchmark also works when a filter leaves out the writing one.
    if (oursWrite() < 0.0 || oursExtract() < 0.0)
        fail("our archive failed");
    if (peerWrite() < 0.0 || peerExtract() < 0.0)
        fail("flac or gzip failed (are they installed?)");

    for (const char* n : wavNames)
    {
        if (!sameSamples(folders().material.getChildFile(n), folders().ours.getChildFile(n)))
            fail("our extracted samples differ from the source's");
        if (!sameSamples(folders().material.getChildFile(n), VOKA::File(peerFile(n).c_str())))
            fail("flac's decoded samples differ from the source's");
    }
    for (const char* n : textNames)
        if (!sameBytes(folders().material.getChildFile(n), folders().ours.getChildFile(n))
            || !sameBytes(folders().material.getChildFile(n), VOKA::File(peerFile(n).c_str())))
            fail("an extracted text file differs from the source");
    AudioFile::closeAllFiles();
}

template<double (*run)()>
void Timed(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double seconds = run();
        if (seconds < 0.0)
            state.SkipWithError("the run failed");
        // SkipWithError does not leave the loop body, so a failed run's -1 still arrives here; the
        // clamp keeps the reported time positive.
        state.SetIterationTime(std::max(seconds, 1e-9));
    }
}

// Variadic so that a benchmark expression containing commas still passes whole. Manual time makes
// the library report the seconds from run(), since its own clocks would miss the peers' child
// processes.
#define ONE_RUN(...) BENCHMARK(__VA_ARGS__)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime()
ONE_RUN(Timed<oursWrite>)->Name("Write_Ours");
ONE_RUN(Timed<peerWrite>)->Name("Write_Peer");
ONE_RUN(Timed<oursExtract>)->Name("Extract_Ours");
ONE_RUN(Timed<peerExtract>)->Name("Extract_Peer");

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    VOKA::MessageManager::getInstance();

    prepareAndCheck();

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto find = [&](const std::string& name) {
        const auto* t = reporter.find(name);
        // The library appends the run settings to the name, so Write_Ours may be listed as
        // Write_Ours/iterations:1/manual_time; both forms are tried.
        return t != nullptr ? t : reporter.find(name + "/iterations:1/manual_time");
    };
    std::printf("\nTwo 3-minute stereo WAVs (16 and 24 bit) and an XML and a text file (%.1f MB); one run each, "
                "CPU time (the peers' as children); decoded samples and bytes checked equal first:\n",
                sourceSize() / 1e6);
    for (const char* row : { "Write", "Extract" })
    {
        const auto* ours = find(std::string(row) + "_Ours");
        const auto* peer = find(std::string(row) + "_Peer");
        // A benchmark filter can leave out either side, and then the row is skipped.
        if (ours != nullptr && peer != nullptr)
        {
            std::printf("RATIO %-8s ours %8.1f ms  flac+gzip %8.1f ms  ours/peer %.2f\n", row, ours->realNs / 1e6,
                        peer->realNs / 1e6, ours->realNs / peer->realNs);
            // reaching here means prepareAndCheck found both sides' output equal
            bench::tableRow(std::string("archive ") + row, ours->realNs / 1e6, "flac+gzip", peer->realNs / 1e6, "ms",
                            bench::Check::of(true));
        }
    }
    // Sizes come from the files the last write left on disk, so this must precede the static
    // cleanup at exit.
    const double ourSize = (double) folders().archive.getSize();
    std::printf("SIZE archive %.0f bytes  flac+gzip files %.0f bytes  ours/peer %.3f  (source %.0f bytes)\n", ourSize,
                (double) peerSize(), ourSize / (double) peerSize(), (double) sourceSize());
    benchmark::Shutdown();
    return 0;
}
