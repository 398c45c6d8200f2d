// The headline render: an edit of 32 tracks, each one clip of its own
// 5-minute 44.1 kHz stereo file (10 s in quick mode), each track's chain the
// equaliser (four active bands), the compressor, the delay and the reverb
// before the default volume & pan and level meter, rendered off-line to a
// 24-bit WAV with the renderer's pauses off.
//
// The work is matched: the files peak near -6 dBFS (a tone and noise, the
// same on both channels) and every side's compressor has its threshold 3 dB
// below their mean level, 2:1, with the same time constants, so it works; the
// delay is 150 ms without feedback at the same wet and dry gains on every
// side (sox's echo); the reverbs add the same level (see reverbWetLevel);
// every track enters the mix 30.1 dB down (1/32), so the sum of 32 never
// clips. Before the figures count, sox's output level must
// be within 1 dB of ours in each eighth of the render. Against sox on the same files and effects, one sox
// per file writing into a named pipe and a second sox mixing the pipes; and
// against Ardour 7's exporter on a session of the same files, each track
// holding Ardour's own equaliser, compressor, delay and reverb at matching
// settings, less the export of the same session cut to 1 s (its start-up).
// The peers are installed when missing; a peer that cannot run is skipped.
//
// The program pins itself to one core before anything starts, so every
// process it starts runs on that core too. It prints the wall and CPU time of
// each side's whole process tree as a multiple of real time (medians of three
// runs; one in quick mode), the CPU ratios ours / peer, our cost per effect kind (the render again with that effect
// disabled), and whether the render allocates once it is running (two renders
// of different lengths must allocate the same).
//
//   bench_headline_render [--seconds=S]   (default 300, 10 in quick mode)
#include "bench/ArdourSession.h"
#include "bench/BenchTable.h"
#include "bench/EffectBenchSupport.h"
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "filters/AudioFilter.h"
#include "filters/FilterManager.h"
#include "filters/ReverbFilter.h"
#include "library/audio/WavAudioFileFormat.h"
#include "library/core/BitSet.h"
#include "library/core/FileInputStream.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlParser.h"
#include "misc/AppSettings.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/Renderer.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/WaveEditFixtures.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

using namespace VOKA;

namespace
{
constexpr int numTracks = 32, sampleRate = 44100, projectId = 0x4b3;
double seconds = bench::sized(300.0, 10.0);

// every track enters the mix at 1/32 (-30.1 dB): 32 loud tracks sum without clipping
constexpr double trackGain = 1.0 / 32.0;
const double trackGainDb = 20.0 * std::log10(trackGain);

/** Track index's samples: a tone and noise peaking near -6 dBFS, the same on both channels. */
std::vector<std::int16_t> loudFileSamples(int index, int numFrames)
{
    std::vector<std::int16_t> out((size_t) std::max(0, numFrames) * 2);
    const double hz = 110.0 * (1.0 + 0.37 * index);
    std::uint32_t noise = 0x9e3779b9u * (std::uint32_t)(index + 1);
    for (int i = 0; i < numFrames; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const double n = ((double) (noise >> 8) / 16777216.0 - 0.5) * 2.0 * 6500.0;
        const auto v = (std::int16_t) std::lround(9800.0 * std::sin(2.0 * M_PI * hz * i / sampleRate) + n);
        out[(size_t) i * 2] = out[(size_t) i * 2 + 1] = v;
    }
    return out;
}

/** The compressors' threshold as a gain: 3 dB below the files' mean
    magnitude, which is what both our compressor and compand follow (with
    equal attack and release, on channels that are alike). Ours bends in
    the linear domain and compand in dB; this close to the threshold both
    take off about 1.5 dB at 2:1. */
double thresholdGain()
{
    static const double t = [] {
        const auto samples = loudFileSamples(0, sampleRate);
        double sum = 0.0;
        for (size_t i = 0; i < samples.size(); i += 2)
            sum += std::fabs(samples[i] / 32768.0);
        return std::pow(10.0, -3.0 / 20.0) * sum / (samples.size() / 2);
    }();
    return t;
}

std::string number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// ours reaches 99 % of a step in the attack or release time; compand and
// Ardour's compressor take the time constant (63 %)
constexpr double attackMs = 100.0, releaseMs = 100.0;
const double timeConstantMs = attackMs / std::log(100.0);
// the delay's mix proportion, as wet and dry gains on the equal-power curve
constexpr float delayMix = 0.3f;

/** The four effects of each track, as our filters' properties and as sox's arguments. */
/** Our reverb's wet level: 5.8 dB under its default, where it adds as much
    to this mix as sox's reverb at its defaults (+0.7 dB; ours at its default
    adds 2.3 dB). The two are of one design, eight damped combs and four
    all-passes per channel, but not of one default balance. */
double reverbWetLevel()
{
    const auto reverb = FilterManager::createNewFilter("reverb");
    const auto* r = dynamic_cast<const ReverbFilter*>(reverb.get());
    return r != nullptr ? r->getWetLevel() * std::pow(10.0, -5.8 / 20.0) : 0.0;
}

struct StoredEffect
{
    const char* type;
    std::vector<std::pair<const char*, std::string>> properties;
};

const std::vector<StoredEffect>& effects()
{
    static const std::vector<StoredEffect> list = {
        { "4bandEq", { bench::equaliserSettings().begin(), bench::equaliserSettings().end() } },
        // the threshold as a gain, 2:1 (the part of the excess kept)
        { "compressor",
          { { "threshold", number(thresholdGain()) },
            { "ratio", "0.5" },
            { "attack", number(attackMs) },
            { "release", number(releaseMs) } } },
        { "delay", { { "length", "150" }, { "feedback", "-100" }, { "amount", number(delayMix) } } },
        { "reverb", { { "wet mix", number(reverbWetLevel()) } } },
    };
    return list;
}

const std::vector<std::string>& soxEffects()
{
    static const std::vector<std::string> list = [] {
        const std::string t = number(20.0 * std::log10(thresholdGain())), tc = number(timeConstantMs / 1000.0);
        return std::vector<std::string> { "bass", "2", "100", "0.5q", "equalizer", "1000", "1q", "3", "equalizer",
                                          "5000", "1q", "-2", "treble", "-2", "10000", "0.5q",
                                          // no look-ahead: compand's delay is 0
                                          "compand", tc + "," + tc, t + "," + t + ",0," + number(std::stod(t) / 2.0),
                                          "0", "-90", "0", "echo", number(getFadeCurveGain(1.0f - delayMix, 2)), "1",
                                          "150", number(getFadeCurveGain(delayMix, 2)), "reverb" };
    }();
    return list;
}

/** The same four effects as Ardour's own plug-ins, given by their LV2 URIs
    and control port indices (from the plug-ins' .ttl files), set through
    Ardour's Lua so that Ardour writes their state itself. Its Lua sets a
    control by its number among the plug-in's controls, so set_port finds
    that number for a port first. Where the units differ:
    - ACE EQ's peak bandwidth is in octaves: Q 1 is 2 asinh (1 / 2) / ln 2
      = 1.3885 octaves; its shelves have no slope setting; its peaks 3 and 4
      (which ours does not have) are switched off.
    - ACE Compressor: the threshold in dB (set below), ratio 2, attack and
      release the time constant, knee and make-up 0.
    - ACE Delay: 150 ms, not tempo-synced, no feedback, dry/wet 30 %, its
      feedback low-pass at its top, 20 kHz (ours has none).
    Each track's gain is 1/32, as ours and sox's inputs.
    - ACE Reverb: its defaults. */
std::string ardourPrelude()
{
    const std::string t = number(20.0 * std::log10(thresholdGain())), tc = number(timeConstantMs);
    return R"lua(
function set_port (p, port, v)
  local plug = p:to_insert ():plugin (0)
  for n = 0, plug:parameter_count () - 1 do
    local id, _ = plug:nth_parameter (n, true)
    if id == port then return ARDOUR.LuaAPI.set_plugin_insert_param (p:to_insert (), n, v) end
  end
  return false
end
chain = {
  { "urn:ardour:a-eq", { [0] = 100, [1] = 2, [2] = 1000, [3] = 3, [4] = 1.3885, [5] = 5000, [6] = -2, [7] = 1.3885,
                         [14] = 10000, [15] = -2, [20] = 0, [21] = 0 } },
  { "urn:ardour:a-comp#stereo", { [0] = )lua"
           + tc + ", [1] = " + tc + ", [2] = 0, [3] = 2, [4] = " + t + R"lua(, [5] = 0 } },
  { "urn:ardour:a-delay", { [3] = 0, [4] = 0, [5] = 150, [7] = 30, [8] = 0, [9] = 20000, [10] = 0 } },
  { "urn:ardour:a-reverb", {} },
}
)lua";
}

/** Each track's plug-ins, before its fader and meter, in the order above. */
const char* const ardourTrackLua = R"lua(
  for i, c in ipairs (chain) do
    local p = ARDOUR.LuaAPI.new_plugin (s, c[1], ARDOUR.PluginType.LV2, "")
    assert (not p:isnil (), "no plug-in " .. c[1])
    assert (t:add_processor_by_index (p, i - 1, nil, true) == 0, "cannot add " .. c[1])
    for port, v in pairs (c[2]) do
      assert (set_port (p, port, v), c[1] .. " has no input control port " .. port)
    end
  end
  t:gain_control ():set_value (1 / 32, PBD.GroupControlDisposition.NoGroup)
)lua";

void pinToOneCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &set))
        ++first;
    CPU_ZERO(&set);
    CPU_SET(first, &set);
    if (sched_setaffinity(0, sizeof(set), &set) == 0)
        std::printf("pinned to core %d\n", first);
}

double processCpuSeconds() { return bench::processCpu(); }

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Times
{
    double wall = -1.0, cpu = -1.0;
};

/** The scratch folder (also HOME), the files, the project with their items and the edit. */
struct Fixture
{
    std::string folder = bench::scratchPath("headline", "home");
    testsupport::QuietWavFiles files;
    ProjectPtr project;
    MediaObjectPtr editItem;
    std::unique_ptr<Edit> edit;
    std::vector<std::vector<AudioFilterPtr>> chains; // per track, in the order of effects()

    Fixture()
    {
        (void) File(String(folder.c_str())).createDirectory();
        setenv("HOME", folder.c_str(), 1);
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();

        std::printf("writing %d files of %.0f s ...\n", numTracks, seconds);
        std::fflush(stdout);
        files.sampleRate = sampleRate;
        files.numFrames = (int) std::lround(seconds * sampleRate);
        for (int i = 0; i < numTracks; ++i)
        {
            const std::string path = folder + "/loud_" + std::to_string(i + 1) + ".wav";
            files.paths.push_back(
                testsupport::writeWav16(path, loudFileSamples(i, files.numFrames), sampleRate) ? path : std::string());
        }
        project = new Project(File(String((folder + "/bench.brevalune").c_str())));
        project->setProjectId(projectId);
        for (int i = 0; i < numTracks; ++i)
            project->addItemWithFilePath(String(files.paths[(size_t) i].c_str()), "wave",
                                         String("file ") + String(i + 1), String(), MediaId(1 + i, projectId));
        editItem = project->addItemWithFilePath(String(), "edit", "Headline", String(), MediaId(0x100, projectId));

        edit = std::make_unique<Edit>(editItem);
        XmlParser parser { String(testsupport::makeWaveEditText(numTracks, seconds, projectId, 1).c_str()) };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        if (e != nullptr)
            edit->restoreFromXml(*e);
        edit->updateLength();
        // the master fader scales the sum as sox's -v and Ardour's track gains scale its parts (the mix is
        // linear, and ours sums in floating point)
        if (auto* master = edit->getMasterVolume())
            master->setVolumeDb((float) trackGainDb);

        for (int t = 0; t < edit->getNumTracks(); ++t)
        {
            std::vector<AudioFilterPtr> chain;
            int index = 0;
            for (auto& effect : effects())
            {
                auto f = FilterManager::createNewFilter(effect.type);
                if (f == nullptr)
                    continue;
                for (auto& p : effect.properties)
                    f->setPropertyValue(p.first, p.second.c_str());
                f->cancelDeferredUpdate();
                // before the track's own volume & pan and meter
                edit->getTrack(t)->getFilterList().insertFilter(f.get(), index++);
                chain.push_back(f);
            }
            chains.push_back(std::move(chain));
        }
    }

    ~Fixture()
    {
        chains.clear();
        edit.reset();
        editItem = nullptr;
        project = nullptr;
        AudioFile::closeAllFiles();
        (void) File(String(folder.c_str())).deleteRecursively();
    }

    /** Enables every effect but the kind given (-1: all). */
    void enableAllBut(int kind)
    {
        for (auto& chain : chains)
            for (size_t k = 0; k < chain.size(); ++k)
                chain[k]->setEnabled((int) k != kind);
    }

    std::string outPath(const char* name) const { return folder + "/" + name; }

    /** Renders [0, length) of every track to a 24-bit WAV; wall and process CPU. */
    Times render(double length, const std::string& path, std::uint64_t* allocations = nullptr)
    {
        BitSet tracks;
        for (int i = 0; i < edit->getNumTracks(); ++i)
            tracks.setBit(i);
        Times t;
        const double cpu0 = processCpuSeconds(), wall0 = now();
        {
            testsupport::AllocationCounter counter;
            (void) Renderer::renderTracks("headline", *edit, 0.0, length, 0.0, &tracks, nullptr, false, false, 0.0f,
                                          false, false, sampleRate, 24,
                                          AudioFormatManager::getInstance()->getWavFormat(), File(String(path.c_str())),
                                          true, false, false, false, false);
            if (allocations != nullptr)
                *allocations = counter.allocations();
        }
        t.wall = now() - wall0;
        t.cpu = processCpuSeconds() - cpu0;
        return t;
    }
};

// Made on first use and ended by main: as a static it would end after the
// file registry it closes.
Fixture* theFixture = nullptr;

Fixture& fixture()
{
    if (theFixture == nullptr)
        theFixture = new Fixture();
    return *theFixture;
}

void endFixture()
{
    delete theFixture;
    theFixture = nullptr;
}

bool haveSox() { return access("/usr/bin/sox", X_OK) == 0; }

/** One sox per file into its named pipe and one mixing the pipes into a
    24-bit WAV, all started by argument vector; wall from the first start to
    the last end, CPU summed over every process. */
Times runSoxPipeline(const std::string& out)
{
    auto& fx = fixture();
    std::vector<std::string> pipes;
    for (int i = 0; i < numTracks; ++i)
    {
        pipes.push_back(fx.outPath(("pipe" + std::to_string(i + 1)).c_str()));
        unlink(pipes.back().c_str());
        if (mkfifo(pipes.back().c_str(), 0600) != 0)
            return {};
    }
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> mix = { "sox", "-V1", "-m" };
    for (auto& p : pipes)
        mix.insert(mix.end(), { "-v", number(trackGain), "-t", "sox", p });
    mix.insert(mix.end(), { "-b", "24", out });
    commands.push_back(mix);
    for (int i = 0; i < numTracks; ++i)
    {
        std::vector<std::string> c = { "sox", "-V1", fx.files.paths[(size_t) i], "-t", "sox", pipes[(size_t) i] };
        c.insert(c.end(), soxEffects().begin(), soxEffects().end());
        commands.push_back(c);
    }

    Times t;
    const double wall0 = now();
    std::vector<pid_t> pids;
    for (auto& c : commands)
    {
        std::vector<char*> argv;
        for (auto& a : c)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, "/usr/bin/sox", nullptr, nullptr, argv.data(), environ) == 0)
            pids.push_back(pid);
    }
    bool ok = pids.size() == commands.size();
    double cpu = 0.0;
    for (pid_t pid : pids)
    {
        int status = 0;
        rusage u {};
        if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ok = false;
        cpu += (double) u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + (double) u.ru_stime.tv_sec
               + u.ru_stime.tv_usec * 1e-6;
    }
    for (auto& p : pipes)
        unlink(p.c_str());
    if (!ok)
        return {};
    t.wall = now() - wall0;
    t.cpu = cpu;
    return t;
}

/** The frames and channels of a WAV file's data chunk, from its header. */
struct WavShape
{
    long frames = 0;
    int channels = 0, bits = 0;
};

WavShape wavShape(const std::string& path)
{
    WavShape s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return s;
    unsigned char h[12];
    if (std::fread(h, 1, 12, f) == 12 && std::memcmp(h, "RIFF", 4) == 0)
    {
        unsigned char chunk[8];
        while (std::fread(chunk, 1, 8, f) == 8)
        {
            const long size = (long) chunk[4] | (long) chunk[5] << 8 | (long) chunk[6] << 16 | (long) chunk[7] << 24;
            if (std::memcmp(chunk, "fmt ", 4) == 0)
            {
                unsigned char fmt[16];
                if (std::fread(fmt, 1, 16, f) != 16)
                    break;
                s.channels = fmt[2] | fmt[3] << 8;
                s.bits = fmt[14] | fmt[15] << 8;
                std::fseek(f, size - 16 + (size & 1), SEEK_CUR);
            }
            else if (std::memcmp(chunk, "data", 4) == 0)
            {
                if (s.channels > 0 && s.bits > 0)
                    s.frames = size / (s.channels * (s.bits / 8));
                break;
            }
            else
                std::fseek(f, size + (size & 1), SEEK_CUR);
        }
    }
    std::fclose(f);
    return s;
}

/** Every run's times by name; their medians count. */
std::map<std::string, std::vector<Times>>& runs()
{
    static std::map<std::string, std::vector<Times>> r;
    return r;
}

/** The median wall and CPU times of each name's runs. */
std::map<std::string, Times> results()
{
    std::map<std::string, Times> out;
    for (auto& [name, list] : runs())
    {
        std::vector<double> w, c;
        for (const auto& t : list)
            w.push_back(t.wall), c.push_back(t.cpu);
        std::sort(w.begin(), w.end());
        std::sort(c.begin(), c.end());
        if (!w.empty())
            out[name] = { w[w.size() / 2], c[c.size() / 2] };
    }
    return out;
}

const char* const kindNames[] = { "equaliser", "compressor", "delay", "reverb" };

void BM_Ours(benchmark::State& state)
{
    auto& fx = fixture();
    const int disabled = (int) state.range(0);
    fx.enableAllBut(disabled);
    for (auto _ : state)
    {
        const Times t = fx.render(seconds, fx.outPath("ours.wav"));
        state.SetIterationTime(t.cpu);
        runs()[disabled < 0 ? "ours" : std::string("ours without ") + kindNames[disabled]].push_back(t);
    }
    fx.enableAllBut(-1);
}

void BM_Sox(benchmark::State& state)
{
    for (auto _ : state)
    {
        const Times t = runSoxPipeline(fixture().outPath("sox.wav"));
        if (t.wall < 0.0)
        {
            state.SkipWithError("sox failed");
            return;
        }
        state.SetIterationTime(t.cpu);
        runs()["sox"].push_back(t);
    }
}

//==============================================================================
struct ArdourSessions
{
    bool ready = false;
    std::string dir, shortDir;
};

ArdourSessions& ardourSessions()
{
    static ArdourSessions a;
    return a;
}

/** The full session and the same cut to 1 s, made untimed; false when a
    step failed (said on stdout). */
bool makeArdourSessions()
{
    auto& fx = fixture();
    auto& a = ardourSessions();
    a.dir = fx.outPath("ardour");
    a.shortDir = fx.outPath("ardour-1s");
    bench::ardour::SessionSpec spec;
    spec.files = fx.files.paths;
    spec.fileFrames = fx.files.numFrames;
    spec.sampleRate = sampleRate;
    spec.luaPrelude = ardourPrelude();
    spec.trackLua = ardourTrackLua;
    spec.dir = a.dir;
    spec.rangeFrames = fx.files.numFrames;
    if (!bench::ardour::makeSession(spec))
        return false;
    spec.dir = a.shortDir;
    spec.rangeFrames = sampleRate;
    return bench::ardour::makeSession(spec);
}

/** Exports one of the sessions, retrying twice after a failure or a hang. */
Times exportArdour(bool startUpOnly, const std::string& out)
{
    const auto& a = ardourSessions();
    // a session the exporter runs at 1x real time still ends well within this
    const double timeout = 120.0 + 2.0 * seconds;
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        Times t;
        const auto r = bench::ardour::exportSession(startUpOnly ? a.shortDir : a.dir, "bench", out, 24, sampleRate,
                                                    timeout, t.wall, t.cpu);
        if (r == bench::ardour::ExportResult::ok)
            return t;
        std::printf("ardour7-export %s (attempt %d)\n", bench::ardour::describe(r), attempt);
    }
    return {};
}

void BM_Ardour(benchmark::State& state)
{
    const bool startUpOnly = state.range(0) != 0;
    for (auto _ : state)
    {
        const Times t = exportArdour(startUpOnly, fixture().outPath(startUpOnly ? "ardour-1s.wav" : "ardour.wav"));
        if (t.wall < 0.0)
        {
            state.SkipWithError("ardour7-export did not finish");
            return;
        }
        state.SetIterationTime(t.cpu);
        runs()[startUpOnly ? "ardour, 1 s session" : "ardour"].push_back(t);
    }
}

/** The RMS level in dB of full scale over [start, start + length) frames of
    a WAV file, every channel together; -1000 when silent, NaN when the file
    cannot be read or is shorter. */
double levelDb(const std::string& path, long start, long length)
{
    WavAudioFileFormat format;
    std::unique_ptr<AudioFileReader> reader(format.createReaderFor(new FileInputStream(File(String(path.c_str())))));
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2 || reader->usesFloatingPointData
        || start + length > reader->lengthInSamples)
        return std::nan("");
    constexpr int chunk = 65536;
    std::vector<int> l(chunk), r(chunk);
    int* dest[] = { l.data(), r.data() };
    double sum = 0.0;
    for (long at = start; at < start + length; at += chunk)
    {
        const int n = (int) std::min<long>(chunk, start + length - at);
        if (!reader->read(dest, (int) at, n))
            return std::nan("");
        for (int c = 0; c < reader->numChannels; ++c)
            for (int i = 0; i < n; ++i)
            {
                // left-justified in 32 bits
                const double v = dest[c][i] / 2147483648.0;
                sum += v * v;
            }
    }
    const double mean = sum / ((double) length * reader->numChannels);
    return mean > 0.0 ? 10.0 * std::log10(mean) : -1000.0;
}

/** The RMS level in dB of full scale of the files' plain sum (no effects)
    over their first frames. */
double plainMixLevelDb(long frames)
{
    std::vector<double> sum((size_t) frames * 2, 0.0);
    for (int i = 0; i < numTracks; ++i)
    {
        const auto samples = loudFileSamples(i, (int) frames);
        for (size_t k = 0; k < sum.size() && k < samples.size(); ++k)
            sum[k] += samples[k] / 32768.0 * trackGain;
    }
    double energy = 0.0;
    for (double v : sum)
        energy += v * v;
    return energy > 0.0 ? 10.0 * std::log10(energy / (double) sum.size()) : -1000.0;
}

/** The exporter's file must hold 32 tracks' worth of sound before its time
    means anything: the whole range, stereo 24-bit, sound to the end and a
    level near ours over the stretch our allocation check rendered (the
    effects' algorithms differ, so no sample comparison is possible). */
bool checkArdourResult(const std::string& oursPath, double oursSeconds)
{
    auto& fx = fixture();
    const std::string path = fx.outPath("ardour-check.wav");
    if (exportArdour(false, path).wall < 0.0)
    {
        std::printf("same work: ardour7-export did not finish: FAILED\n");
        return false;
    }
    const WavShape shape = wavShape(path);
    const long frames = (long) fx.files.numFrames;
    const bool shapeOk = shape.frames >= frames && shape.channels == 2 && shape.bits == 24;
    std::printf("same work: ardour: %ld frames (at least %ld), %d channels, %d bits: %s\n", shape.frames, frames,
                shape.channels, shape.bits, shapeOk ? "OK" : "FAILED");
    if (!shapeOk)
        return false;

    // our render ends at its last whole block within the range
    const long window = std::min((long) (oursSeconds * sampleRate), wavShape(oursPath).frames);
    const double ours = levelDb(oursPath, 0, window), theirs = levelDb(path, 0, window);
    const double plain = plainMixLevelDb(window);
    const double whole = levelDb(path, 0, frames), last = levelDb(path, frames - sampleRate, sampleRate);
    // Each side's effects change the level its own way: our reverb's defaults
    // keep the dry sound and add the wet at unity (about +5 dB here), ACE
    // Reverb's default blends 30 % wet; so ours is held loosely.
    const bool levelOk = std::isfinite(ours) && std::isfinite(theirs) && std::fabs(theirs - plain) <= 6.0
                         && std::fabs(ours - theirs) <= 10.0 && whole > -90.0 && last > -90.0;
    std::printf("same work: RMS over the first %.3f s: the files' plain sum %.2f dBFS, ardour %.2f dBFS (allowed "
                "6 dB from the sum), ours %.2f dBFS (allowed 10 dB from ardour's); ardour over the whole range "
                "%.2f dBFS, over its last second %.2f dBFS: %s\n",
                (double) window / sampleRate, plain, theirs, ours, whole, last, levelOk ? "OK" : "FAILED");
    std::printf("same work: the effects' algorithms differ (Ardour's ACE plug-ins against ours), so no sample "
                "comparison is possible\n");
    return levelOk;
}
} // namespace

int main(int argc, char** argv)
{
    pinToOneCore();
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
        {
            seconds = std::max(3.0, std::atof(argv[i] + 10));
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The peers, when missing (neither is part of the test command); the quick mode installs nothing.
    if (!haveSox() && !bench::quickMode())
    {
        std::printf("installing sox ...\n");
        std::fflush(stdout);
        if (!bench::ardour::installPackages({ "sox" }))
            std::printf("sox: apt-get install failed\n");
    }
    const bool ardour = bench::quickMode() ? bench::ardour::available() : bench::ardour::installWhenMissing();

    Renderer::setPausesEnabled(false);
    auto& fx = fixture();
    if (fx.files.paths.size() != (size_t) numTracks || fx.edit->getNumTracks() != numTracks)
    {
        std::printf("the fixture could not be made\n");
        endFixture();
        return 1;
    }

    // Nothing allocated per block: a short and a longer render allocate the same.
    // The first render also makes what lives on (singletons, caches), so it runs once before.
    std::uint64_t shortCount = 0, longCount = 0;
    fx.render(2.0, fx.outPath("first.wav"));
    fx.render(2.0, fx.outPath("short.wav"), &shortCount);
    fx.render(std::min(seconds, 8.0), fx.outPath("longer.wav"), &longCount);
    std::printf("allocations on the render thread: %llu for 2 s, %llu for %.0f s: %s\n",
                (unsigned long long) shortCount, (unsigned long long) longCount, std::min(seconds, 8.0),
                shortCount == longCount ? "none once running" : "ALLOCATES WHILE RUNNING");

    const bool sox = haveSox();
    if (!sox)
        std::printf("sox not found: its peer is skipped\n");

    if (!ardour)
        std::printf("ardour7-export not found: its peer is skipped\n");
    else
    {
        std::printf("making the Ardour sessions ...\n");
        std::fflush(stdout);
        const double wall0 = now();
        ardourSessions().ready =
            makeArdourSessions() && checkArdourResult(fx.outPath("longer.wav"), std::min(seconds, 8.0));
        std::printf("(sessions made and checked in %.1f s)\n", now() - wall0);
        if (!ardourSessions().ready)
            std::printf("ardour: left out of the timing\n");
    }

    const int repeats = bench::sized(3, 1);
    const auto timed = [repeats](benchmark::internal::Benchmark* b) {
        b->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->Repetitions(repeats)
            ->ReportAggregatesOnly(repeats > 1);
    };
    for (int k = -1; k < 4; ++k)
        timed(benchmark::RegisterBenchmark("BM_Ours", BM_Ours)->Arg(k));
    if (sox)
        timed(benchmark::RegisterBenchmark("BM_Sox", BM_Sox));
    if (ardourSessions().ready)
        for (int startUpOnly = 0; startUpOnly < 2; ++startUpOnly)
            timed(benchmark::RegisterBenchmark(startUpOnly != 0 ? "BM_ArdourStartUp" : "BM_Ardour", BM_Ardour)
                      ->Arg(startUpOnly));

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Both sides did the same work: the same length of 24-bit stereo out, and sox's level within 1 dB of ours in
    // each eighth of the render.
    auto r = results();
    bool soxSameWork = false;
    const WavShape ours = wavShape(fx.outPath("ours.wav"));
    std::printf("\nours: %ld frames, %d channels, %d bits\n", ours.frames, ours.channels, ours.bits);
    if (sox)
    {
        const WavShape theirs = wavShape(fx.outPath("sox.wav"));
        std::printf("sox:  %ld frames, %d channels, %d bits (its echo and reverb may add a tail)\n", theirs.frames,
                    theirs.channels, theirs.bits);
        const long eighth = ours.frames / 8;
        soxSameWork = ours.channels == 2 && theirs.channels == 2 && theirs.frames >= ours.frames && eighth > 0;
        std::printf("levels in each eighth, ours / sox (dBFS):");
        for (int k = 0; k < 8 && eighth > 0; ++k)
        {
            const double a = levelDb(fx.outPath("ours.wav"), k * eighth, eighth),
                         b = levelDb(fx.outPath("sox.wav"), k * eighth, eighth);
            std::printf(" %.2f/%.2f", a, b);
            soxSameWork = soxSameWork && std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= 1.0;
        }
        std::printf(" (plain sum %.2f): %s\n", plainMixLevelDb(std::min<long>(ours.frames, 10L * sampleRate)),
                    soxSameWork ? "same work" : "NOT the same work (more than 1 dB apart)");
    }
    if (r.count("ardour") != 0)
    {
        const WavShape theirs = wavShape(fx.outPath("ardour.wav"));
        std::printf("ardour: %ld frames, %d channels, %d bits (its effects differ from ours: levels were checked, "
                    "samples cannot be compared)\n",
                    theirs.frames, theirs.channels, theirs.bits);
    }

    const auto line = [&](const std::string& name) {
        const auto it = r.find(name);
        if (it == r.end())
            return;
        std::printf("%-26s wall %8.2f s (%6.1fx real time)   CPU %8.2f s (%6.1fx real time)\n", name.c_str(),
                    it->second.wall, seconds / it->second.wall, it->second.cpu, seconds / it->second.cpu);
    };
    std::printf("\n%d tracks of %.0f s, one core:\n", numTracks, seconds);
    line("ours");
    line("sox");
    if (r.count("ours") != 0 && r.count("sox") != 0)
        std::printf("ratio ours / sox: wall %.3f, CPU %.3f\n", r.at("ours").wall / r.at("sox").wall,
                    r.at("ours").cpu / r.at("sox").cpu);
    const std::string label = "headline render 32 tracks x 4 effects, one core";
    if (r.count("ours") != 0)
    {
        bench::tableRow(label, r.at("ours").cpu * 1e3, "sox pipeline",
                        r.count("sox") != 0 ? r.at("sox").cpu * 1e3 : 0.0, "ms CPU",
                        sox ? bench::Check::of(soxSameWork) : bench::Check::none("sox not installed"));
        bench::tableRow("headline render, multiple of real time (CPU)", seconds / r.at("ours").cpu, "-", 0.0, "x",
                        bench::Check::none("ours alone"));
    }
    if (r.count("ardour") != 0 && r.count("ardour, 1 s session") != 0)
    {
        line("ardour");
        const Times whole = r.at("ardour"), startUp = r.at("ardour, 1 s session");
        std::printf("%-26s wall %8.2f s, CPU %8.2f s (start-up, loading and 1 s of sound)\n", "ardour, 1 s session",
                    startUp.wall, startUp.cpu);
        r["ardour less start-up"] = { whole.wall - startUp.wall, whole.cpu - startUp.cpu };
        line("ardour less start-up");
        if (r.count("ours") != 0)
        {
            const Times net = r.at("ardour less start-up");
            std::printf("ratio ours / ardour: wall %.3f, CPU %.3f; against its time less start-up: wall %.3f, CPU "
                        "%.3f\n",
                        r.at("ours").wall / whole.wall, r.at("ours").cpu / whole.cpu, r.at("ours").wall / net.wall,
                        r.at("ours").cpu / net.cpu);
            bench::tableRow(label, r.at("ours").cpu * 1e3, "ardour7-export less start-up", net.cpu * 1e3, "ms CPU",
                            bench::Check::none("levels checked, effects' algorithms differ"));
        }
    }
    std::printf("\nour cost per effect kind (full render less the render without it, CPU, %s), all 32 tracks:\n",
                repeats > 1 ? "medians of 3" : "one run");
    for (int k = 0; k < 4; ++k)
    {
        const std::string name = std::string("ours without ") + kindNames[k];
        line(name);
        if (r.count(name) != 0 && r.count("ours") != 0)
        {
            std::printf("  %-12s CPU %7.2f s, %5.1f %% of the render\n", kindNames[k],
                        r.at("ours").cpu - r.at(name).cpu,
                        100.0 * (r.at("ours").cpu - r.at(name).cpu) / r.at("ours").cpu);
            bench::tableRow(std::string("headline render, our ") + kindNames[k] + " (32 tracks)",
                            (r.at("ours").cpu - r.at(name).cpu) * 1e3, "-", 0.0, "ms CPU",
                            bench::Check::none("ours alone"));
        }
    }
    endFixture();
    return 0;
}
