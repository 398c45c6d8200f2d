// Rendering an edit of 32 stereo tracks (60 s of 16-bit 44.1 kHz WAV each, one
// clip at 0 s, unity gains, no plug-ins) into one stereo 16-bit WAV file:
// Renderer::renderTracks from building the graph to the finished file, paced
// as a user's render is and with its pauses off, against sox mixing the same
// files. CPU time on both sides (the whole process for ours, the child's for
// a peer), medians of three runs (one run of 10 s tracks in quick mode); the
// files are read once, untimed, first, so that every case finds them in the
// page cache. The scratch folder (about 400 MB) is removed however the
// program ends its run.

#include "bench/ArdourSession.h"
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "library/audio/WavAudioFileFormat.h"
#include "library/core/BitSet.h"
#include "library/core/File.h"
#include "library/core/FileInputStream.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlParser.h"
#include "filters/VolumeAndPanFilter.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/Renderer.h"
#include "model/SelectableUpdateTimer.h"
#include "tests/support/WaveEditFixtures.h"
#include "wave/AudioFormatManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int numTracks = 32;
// Sets the length of every source file, the rendered range and the numerator of the real-time
// factor, so the three stay in step when quick mode shortens them.
const double seconds = bench::sized(60.0, 10.0);
// The project, the media ids and the edit's text must all carry the same number, so it is named
// once here.
constexpr int projectId = 0x5b1;

double processCpuSeconds() { return bench::processCpu(); }

/** The scratch folder, removed when main returns, whichever way. */
std::string scratchHome;
struct RemoveScratch
{
    ~RemoveScratch()
    {
        // Empty when main returned before setup() ran, for example on a bad argument: there is
        // then no folder to remove.
        if (!scratchHome.empty())
        {
            // With an error code, remove_all reports a failed removal through it instead of
            // throwing a filesystem error, which would end the program if it left a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(scratchHome, ignored);
        }
    }
};

// The steady clock has no meaningful zero, so only the difference between two readings is of use;
// changes to the system's time of day do not disturb it.
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Everything the cases share: the scratch folder, the sources, and a project and edit that refer
// to them. The constructor works in order of need: the folder, then the files in it, then project
// items naming those files, then the edit restored from text. It reports no failure itself;
// ready() is asked afterwards.
struct Setup
{
    std::string home, folder;
    testsupport::QuietWavFiles files;
    ProjectPtr project;
    MediaObjectPtr editItem;
    // Declared last, so it is destroyed before the media item and the project it was made from.
    // Keep that order when adding members.
    std::unique_ptr<Edit> edit;

    Setup()
    {
        // mkdtemp replaces the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/offline_render_bench_XXXXXX";
        if (mkdtemp(name) != nullptr)
            home = scratchHome = name;
        // Set before the message manager, the project and the edit are created, so that any later
        // lookup of HOME finds the scratch folder and not the user's own.
        setenv("HOME", home.c_str(), 1);
        VOKA::MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();

        folder = home + "/sources";
        (void) VOKA::File(folder.c_str()).createDirectory();
        files = testsupport::writeQuietWavFiles(folder, numTracks, seconds, 44100.0);

        project = ProjectPtr(new Project(VOKA::File((home + "/bench.brevalune").c_str())));
        project->setProjectId(projectId);
        project->setName("bench");
        // The sources take item ids 1 to 32. The edit's own item below has 0x100, which is 256, so
        // the two ranges stay apart only while there are fewer than 256 tracks.
        for (int i = 0; i < numTracks; ++i)
            project->addItemWithFilePath(files.paths[(size_t) i].c_str(), "wave",
                                         VOKA::String("quiet ") + VOKA::String(i + 1), VOKA::String(),
                                         MediaId(1 + i, projectId));
        editItem =
            project->addItemWithFilePath(VOKA::String(), "edit", "bench", VOKA::String(), MediaId(0x100, projectId));

        edit = std::make_unique<Edit>(editItem);
        VOKA::XmlParser parser { VOKA::String(
            testsupport::makeWaveEditText(numTracks, seconds, projectId, 1).c_str()) };
        // Text that does not parse gives no element. The edit then stays as constructed, and
        // ready() judges it by its number of tracks.
        std::unique_ptr<VOKA::XmlElement> e(parser.getDocumentElement());
        if (e != nullptr)
            edit->restoreFromXml(*e);
        edit->updateLength();
        // The peers mix at unity, so the master fader sits at 0 dB, not at a
        // new edit's default.
        if (auto* master = edit->getMasterVolume())
            master->setVolumeDb(0.0f);
    }

    // An empty path stands for a source that was not written. Together with the track count this
    // tells main whether the timings would cover the full 32 tracks; it stops on false.
    bool ready() const
    {
        for (const auto& p : files.paths)
            if (p.empty())
                return false;
        return edit != nullptr && edit->getNumTracks() == numTracks;
    }

    std::string outPath(const char* name) const { return home + "/" + name; }

    /** Reads every source once, so that each case finds them in the page cache. */
    void warmPageCache() const
    {
        std::vector<char> buffer(1 << 20);
        for (const auto& p : files.paths)
        {
            std::ifstream in(p, std::ios::binary);
            // The last, partial block makes read() fail yet still leaves its byte count in
            // gcount(), so both are tested. A file of 2.5 MiB takes two full reads, a failed one
            // with half a MiB, and a fourth with nothing, which ends the loop. A file that cannot
            // be opened ends it at once.
            while (in.read(buffer.data(), (std::streamsize) buffer.size()) || in.gcount() > 0)
            {}
        }
    }
};

// Built on the first call, which main makes only after the arguments have been accepted and before
// any case is registered, so its cost falls outside the timings.
Setup& setup()
{
    static Setup s;
    return s;
}

// The timings of one case, one entry in each list per successful iteration. The two medians are
// taken separately, so the wall and CPU figures printed together may come from different runs.
struct Measured
{
    std::vector<double> walls, cpus;
    double wall() const { return median(walls); }
    double cpu() const { return median(cpus); }
    void add(double w, double c)
    {
        walls.push_back(w);
        cpus.push_back(c);
    }
    // Takes a copy, so sorting leaves the stored order alone. For 2.0, 2.5 and 2.1 it returns
    // index 1 of the sorted list, 2.1; an even count gives the upper of the two middle values, and
    // an empty list gives -1.
    static double median(std::vector<double> v)
    {
        if (v.empty())
            return -1.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};
// Kept beside the benchmark library's own statistics because that is handed CPU time alone, while
// the closing summary needs wall time too. Indexing a missing key would add an empty entry, so
// main tests count() before relying on a case that may not have run.
std::map<std::string, Measured> measured;

// Renders the whole edit to out and returns whether a file is there afterwards. The old file is
// deleted first; otherwise one left by an earlier repetition would pass for this render's result.
bool renderOurs(const std::string& out, bool pauses)
{
    Setup& s = setup();
    (void) VOKA::File(out.c_str()).deleteFile();
    // The setting belongs to the Renderer class and not to one render, so it is switched back on
    // below for whatever renders next.
    Renderer::setPausesEnabled(pauses);
    VOKA::BitSet tracks;
    for (int i = 0; i < numTracks; ++i)
        tracks.setBit(i);
    Renderer::renderTracks("bench", *s.edit, 0.0, seconds, 0.0, &tracks, nullptr, false, false, 0.0f, false, false,
                           44100, 16, AudioFormatManager::getInstance()->getWavFormat(), VOKA::File(out.c_str()), true,
                           false, false, false, false);
    Renderer::setPausesEnabled(true);
    return VOKA::File(out.c_str()).existsAsFile();
}

// The first entry is the program's name, as argv[0] expects; the path to run is given separately.
// When mixing, sox by default scales each input down by the number of inputs, here to 1/32. The
// explicit volume of 1 before each file turns that off, so the result is the plain sum that our
// unity gains produce.
std::vector<std::string> soxArgs(const std::string& out)
{
    std::vector<std::string> args = { "sox", "-m" };
    for (const auto& p : setup().files.paths)
    {
        args.push_back("-v");
        args.push_back("1");
        args.push_back(p);
    }
    // Sox applies format options to the file that follows them, so here, after the inputs, the 16
    // bits describe the output.
    args.push_back("-b");
    args.push_back("16");
    args.push_back(out);
    return args;
}

// Looks in these two places only, not along PATH. An empty result makes main skip every sox step.
std::string soxPath()
{
    for (const char* p : { "/usr/bin/sox", "/usr/local/bin/sox" })
        if (access(p, X_OK) == 0)
            return p;
    return {};
}

void BM_OfflineRender_Ours(benchmark::State& state, bool pauses)
{
    const std::string name = pauses ? "ours_paced.wav" : "ours_unpaced.wav";
    for (auto _ : state)
    {
        // Both clocks are read around the whole call, so deleting the old file, building the graph
        // and finishing the new file all count.
        const double cpu0 = processCpuSeconds(), wall0 = wallSeconds();
        const bool ok = renderOurs(setup().outPath(name.c_str()), pauses);
        const double wall = wallSeconds() - wall0, cpu = processCpuSeconds() - cpu0;
        if (!ok)
        {
            state.SkipWithError("the render wrote no file");
            return;
        }
        // The case is registered with UseManualTime, so the time the library reports for it is
        // this CPU time and not the wall time.
        state.SetIterationTime(cpu);
        measured[pauses ? "paced" : "unpaced"].add(wall, cpu);
    }
}

void BM_OfflineRender_Sox(benchmark::State& state)
{
    const std::string out = setup().outPath("sox.wav");
    for (auto _ : state)
    {
        const double wall0 = wallSeconds();
        const double cpu = bench::runPeerCpuSeconds(soxPath().c_str(), soxArgs(out));
        const double wall = wallSeconds() - wall0;
        // A negative time is the peer's sign of failure. Returning before add() keeps it out of
        // the medians.
        if (cpu < 0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        state.SetIterationTime(cpu);
        measured["sox"].add(wall, cpu);
    }
}

//==============================================================================
// Ardour's exporter: a session of 32 stereo tracks made untimed with its own
// tools, the regions added to the saved session (its Lua has no headless
// import), then ardour7-export timed.

using bench::ardour::ExportResult;

/** Runs the exporter with a 5-minute limit; the wall and CPU seconds of the child. */
ExportResult runExporter(const std::string& dir, const std::string& out, double& wall, double& cpu)
{
    return bench::ardour::exportSession(dir, "bench", out, 16, 44100, 300.0, wall, cpu);
}

/** Makes the session in dir with the files as regions; the session range
    lasts rangeFrames. False when a step failed (said on stdout). */
bool makeArdourSession(const std::string& dir, long long rangeFrames)
{
    bench::ardour::SessionSpec spec;
    spec.dir = dir;
    spec.files = setup().files.paths;
    spec.fileFrames = setup().files.numFrames;
    // The range may be shorter than the files: the start-up session has the same full-length
    // regions but exports only 44100 frames, one second.
    spec.rangeFrames = rangeFrames;
    return bench::ardour::makeSession(spec);
}

// Set ready once both sessions exist, and cleared again by checkSameResult() if the exported file
// disagrees. The Ardour cases are registered only while it is true.
struct ArdourRun
{
    bool ready = false;
    std::string dir, shortDir;
};

ArdourRun& ardourSessions()
{
    static ArdourRun run;
    return run;
}

void BM_OfflineRender_Ardour(benchmark::State& state, bool startUpOnly)
{
    const auto& a = ardourSessions();
    const std::string out = setup().outPath(startUpOnly ? "ardour_short.wav" : "ardour.wav");
    for (auto _ : state)
    {
        double wall = 0.0, cpu = 0.0;
        ExportResult r = ExportResult::failed;
        // An export gets three tries, as it may fail or hang. With five minutes allowed for each,
        // an iteration can take a quarter of an hour before it is given up.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            r = runExporter(startUpOnly ? a.shortDir : a.dir, out, wall, cpu);
            if (r == ExportResult::ok)
                break;
            std::printf("ardour7-export %s (attempt %d)\n", r == ExportResult::hung ? "hung for 5 minutes" : "failed",
                        attempt + 1);
        }
        if (r != ExportResult::ok)
        {
            state.SkipWithError("ardour7-export did not finish");
            return;
        }
        state.SetIterationTime(cpu);
        // The one-second export has its own key, because main subtracts its CPU time from that of
        // the full export.
        measured[startUpOnly ? "ardour1s" : "ardour"].add(wall, cpu);
    }
}

//==============================================================================
/** The left-justified 16-bit samples of a WAV file, interleaved. */
std::vector<int> readWav(const std::string& path, int& channels)
{
    VOKA::WavAudioFileFormat format;
    std::unique_ptr<VOKA::AudioFileReader> reader(
        format.createReaderFor(new VOKA::FileInputStream(VOKA::File(path.c_str()))));
    std::vector<int> out;
    // Failure is an empty result with channels left as it was, so callers set channels to 0
    // beforehand and check both.
    if (reader == nullptr)
        return out;
    channels = reader->numChannels;
    const int n = reader->lengthInSamples;
    std::vector<int> l((size_t) n), r((size_t) n);
    int* dest[] = { l.data(), r.data() };
    if (!reader->read(dest, 0, n))
        return out;
    out.resize((size_t) n * 2);
    for (int i = 0; i < n; ++i)
    {
        // The reader delivers 16-bit samples in the top half of an int. Shifting them down makes
        // one step of the file a difference of 1: 0x00050000 becomes 5.
        out[(size_t) i * 2] = l[(size_t) i] >> 16;
        out[(size_t) i * 2 + 1] = r[(size_t) i] >> 16;
    }
    return out;
}

/** Our files and sox's must hold the same mix (ours within its dither)
    before any time means anything. */
bool checkSameResult(bool haveSox)
{
    const std::string ours = setup().outPath("check_ours.wav");
    // The check renders without pauses; the paced setting is only timed, not compared.
    if (!renderOurs(ours, false))
    {
        std::printf("agreement: our render wrote no file: FAILED\n");
        return false;
    }
    int channels = 0;
    const auto a = readWav(ours, channels);
    if (channels != 2 || a.empty())
    {
        std::printf("agreement: our file is not a stereo WAV: FAILED\n");
        return false;
    }

    // The exact sum, from the sources themselves.
    const int frames = (int) (a.size() / 2);
    // Summed in int, without clipping: 32 samples of at most 32768 reach about a million, far
    // inside the range.
    std::vector<int> exact((size_t) frames * 2, 0);
    for (int t = 0; t < numTracks; ++t)
    {
        const auto src = testsupport::quietFileSamples(t, setup().files.numFrames, 44100.0);
        for (size_t i = 0; i < exact.size() && i < src.size(); ++i)
            exact[i] += src[i];
    }

    // The dither writes samples within 0.0001 (3.3 steps) of zero as noise around zero.
    auto worst = [&](const std::vector<int>& ref, int& nearSilence) {
        // Two maxima are kept, sorted by the size of the reference sample. A reference of 2
        // against our -4 is 6 off but counts as near silence, where up to 7 is accepted; a
        // reference of 10 against our 14 is only 4 off, yet exceeds the 3 allowed elsewhere. Only
        // the samples both have are compared, so the callers check the lengths themselves.
        int far = 0;
        nearSilence = 0;
        for (size_t i = 0; i < a.size() && i < ref.size(); ++i)
        {
            const int d = std::abs(a[i] - ref[i]);
            if (std::abs(ref[i]) > 3)
                far = std::max(far, d);
            else
                nearSilence = std::max(nearSilence, d);
        }
        return far;
    };

    int near = 0;
    const int againstExact = worst(exact, near);
    bool ok = againstExact <= 3 && near <= 7;
    std::printf("agreement: %d frames; ours against the exact sum: at most %d steps (%d near silence): %s\n", frames,
                againstExact, near, ok ? "OK" : "FAILED");
    if (!haveSox)
        return ok;

    const std::string soxOut = setup().outPath("check_sox.wav");
    if (bench::runPeerCpuSeconds(soxPath().c_str(), soxArgs(soxOut)) < 0)
    {
        std::printf("agreement: sox failed: FAILED\n");
        return false;
    }
    int soxChannels = 0;
    const auto b = readWav(soxOut, soxChannels);
    // Printed for information; the verdict rests on the largest difference, not on how many
    // samples differ.
    size_t soxDiffersFromExact = 0;
    for (size_t i = 0; i < exact.size() && i < b.size(); ++i)
        soxDiffersFromExact += b[i] != exact[i] ? 1 : 0;
    const int againstSox = worst(b, near);
    // Sox's file may run longer than ours but not shorter, since worst() would pass over the
    // missing end.
    const bool soxOk = soxChannels == 2 && b.size() >= a.size() && againstSox <= 3 && near <= 7;
    std::printf("agreement: sox wrote %zu frames, %zu samples off the exact sum; ours against sox: at most %d steps "
                "(%d near silence): %s\n",
                b.size() / 2, soxDiffersFromExact, againstSox, near, soxOk ? "OK" : "FAILED");
    ok = ok && soxOk;

    if (ardourSessions().ready)
    {
        double wall = 0.0, cpu = 0.0;
        const std::string ardourOut = setup().outPath("check_ardour.wav");
        ExportResult r = ExportResult::failed;
        for (int attempt = 0; attempt < 3 && r != ExportResult::ok; ++attempt)
            r = runExporter(ardourSessions().dir, ardourOut, wall, cpu);
        int ardourChannels = 0;
        // A failed export gives no samples, and worst() then finds no difference at all. The
        // channel count and the length are what reject it.
        const auto c = r == ExportResult::ok ? readWav(ardourOut, ardourChannels) : std::vector<int>();
        size_t ardourDiffersFromSox = 0;
        for (size_t i = 0; i < c.size() && i < b.size(); ++i)
            ardourDiffersFromSox += c[i] != b[i] ? 1 : 0;
        const int againstArdour = worst(c, near);
        const bool ardourOk = ardourChannels == 2 && c.size() >= a.size() && againstArdour <= 3 && near <= 7;
        std::printf("agreement: ardour7-export %s, %zu frames, %zu samples differ from sox's; ours against it: at "
                    "most %d steps (%d near silence): %s\n",
                    r == ExportResult::ok ? "finished" : (r == ExportResult::hung ? "hung" : "failed"), c.size() / 2,
                    ardourDiffersFromSox, againstArdour, near, ardourOk ? "OK" : "FAILED");
        // A disagreement here drops the exporter from the timing but leaves the result of the
        // check alone, unlike one with sox, which fails it.
        if (!ardourOk)
        {
            std::printf("ardour: the exporter's file disagrees, so it is left out of the timing\n");
            ardourSessions().ready = false;
        }
    }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    // The first local in main, so it is destroyed last and covers each return below.
    const RemoveScratch removeScratch;
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistake, caught before
    // the large fixture is written.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    if (!setup().ready())
    {
        std::printf("the fixture files or the edit could not be made\n");
        return 1;
    }
    setup().warmPageCache();

    const bool sox = !soxPath().empty();
    if (!sox)
        std::printf("sox not found: the peer is skipped, only our times are measured\n");
    if (bench::ardour::available())
    {
        auto& a = ardourSessions();
        a.dir = setup().home + "/ardour";
        a.shortDir = setup().home + "/ardour-1s";
        // The second session is attempted only if the first was made, and both are needed: one for
        // the export, one for its start-up cost.
        a.ready = makeArdourSession(a.dir, (long long) setup().files.numFrames) && makeArdourSession(a.shortDir, 44100);
    }
    else
        std::printf("ardour7-export not found: the exporter is skipped\n");

    if (!checkSameResult(sox))
        return 1;

    const int repeats = bench::sized(3, 1);
    // Each repetition is exactly one render, so the repetitions are the runs whose medians are
    // printed. A single run has no aggregates, so in quick mode the run itself is reported
    // instead.
    benchmark::RegisterBenchmark("BM_OfflineRender_OursPaced", BM_OfflineRender_Ours, true)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(repeats)
        ->ReportAggregatesOnly(repeats > 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OfflineRender_OursUnpaced", BM_OfflineRender_Ours, false)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(repeats)
        ->ReportAggregatesOnly(repeats > 1)
        ->Unit(benchmark::kMillisecond);
    if (sox)
        benchmark::RegisterBenchmark("BM_OfflineRender_Sox", BM_OfflineRender_Sox)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(repeats)
            ->ReportAggregatesOnly(repeats > 1)
            ->Unit(benchmark::kMillisecond);

    if (ardourSessions().ready)
    {
        benchmark::RegisterBenchmark("BM_OfflineRender_Ardour", BM_OfflineRender_Ardour, false)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(repeats)
            ->ReportAggregatesOnly(repeats > 1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_OfflineRender_ArdourStartUp", BM_OfflineRender_Ardour, true)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(repeats)
            ->ReportAggregatesOnly(repeats > 1)
            ->Unit(benchmark::kMillisecond);
    }

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (const auto& [name, m] : measured)
        std::printf("%-8s wall %.3f s, CPU %.3f s (%s)\n", name.c_str(), m.wall(), m.cpu(),
                    repeats > 1 ? "medians of 3" : "one run");

    const bool soxRan = sox && measured.count("sox") != 0;
    for (const char* which : { "unpaced", "paced" })
    {
        if (measured.count(which) == 0)
            continue;
        const bool paced = which[0] == 'p';
        const auto& m = measured[which];
        const std::string label = std::string("off-line render 32 x ") + std::to_string((int) seconds)
                                  + " s to 16-bit WAV, " + (paced ? "paced" : "pauses off");
        // Seconds of edit per second of wall time: 60 s rendered in 1.5 s prints as 40x. The lower
        // bound keeps the division from meeting zero.
        std::printf("%s: %.0fx real time on the wall, CPU %.3f s", label.c_str(), seconds / std::max(1e-9, m.wall()),
                    m.cpu());
        if (soxRan)
            std::printf(", ours / sox -m CPU ratio %.3f", m.cpu() / std::max(1e-9, measured["sox"].cpu()));
        std::printf("\n");
        // Without a sox time its column holds 0, and without sox installed the check gives that as
        // the reason there is no comparison.
        bench::tableRow(label, m.cpu() * 1e3, "sox -m", soxRan ? measured["sox"].cpu() * 1e3 : 0.0, "ms CPU",
                        sox ? bench::Check::of(true) : bench::Check::none("sox not installed"));
    }

    if (ardourSessions().ready && measured.count("ardour") != 0)
    {
        const auto& whole = measured["ardour"];
        const double startUp = measured.count("ardour1s") != 0 ? measured["ardour1s"].cpu() : 0.0;
        // If the full export took 6.0 s of CPU and the one-second one 1.5 s, the work is 4.5 s,
        // and a render of ours at 2.25 s gives a ratio of 0.5. The short export mixes its own
        // second too, so slightly more than start-up is taken off. If it has no timing nothing is
        // subtracted, and if no work remains the ratio prints as 0.
        const double work = whole.cpu() - startUp;
        for (const char* which : { "unpaced", "paced" })
        {
            const auto& m = measured[which];
            std::printf("32 tracks, %s (ours / ardour7-export) CPU ratio against its time less its start-up (%.3f s "
                        "CPU): %.3f (CPU %.3f s / %.3f s)\n",
                        which, startUp, work > 0 ? m.cpu() / work : 0.0, m.cpu(), whole.cpu());
        }
        bench::tableRow("off-line render, pauses off", measured["unpaced"].cpu() * 1e3, "ardour7-export less start-up",
                        work * 1e3, "ms CPU", bench::Check::of(true));
    }

    // The edit is let go while main still runs; the rest of the static Setup lives on until the
    // program exits.
    setup().edit.reset();
    benchmark::Shutdown();
    // Speed does not affect the exit status. Only unknown arguments, an incomplete fixture or a
    // failed agreement check return 1.
    return 0;
}
