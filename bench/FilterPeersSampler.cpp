// The sampler holding 8, 16 and 32 voices for 60 s (10 s in quick mode) at
// 44.1 kHz in 512-sample blocks, against fluidsynth rendering the same MIDI
// file to a WAV file (`fluidsynth -ni -R 0 -C 0 -F out.wav -r 44100 font.sf2
// file.mid`, reverb and chorus off, since the sampler has neither). Each
// side's time for a file of the same length without notes is measured in the
// same run and subtracted, so start-up, sound-font loading and writing the
// silence are left out. Prints the time per sounding voice-second and the
// ratio ours / peer.
//
// The peer plays the same sound as ours: the program writes a sound font of
// one preset whose one instrument zone holds our generated 150-second tone
// (root key 64, as our key note), so every note starts exactly one voice on
// each side (ours counted in the run; the font cannot start more). Notes are
// struck at velocity 127, where fluidsynth's velocity-to-cutoff modulator
// leaves its filter open. The check before timing: both sides play every note
// for the whole time held, and the tone decays alike on both (the level of
// the last 5 s held against the first seconds, within 1 dB), since they play
// the same sample at the same pitches.
#include "bench/BenchTable.h"
#include "bench/FilterPeersBench.h"
#include "bench/PeerProcess.h"
#include "filters/SamplerFilter.h"
#include "library/core/MessageManager.h"
#include "misc/AppSettings.h"
#include "model/Project.h"
#include "model/Renderer.h"
#include "model/SelectableUpdateTimer.h"
#include "playback/MidiMessageArray.h"
#include "wave/AudioFileCache.h"
#include "wave/AudioFormatManager.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace VOKA;

namespace filterpeers
{
namespace
{
const double heldSeconds = bench::sized(60.0, 10.0);
constexpr int toneSeconds = 150;
constexpr int projectId = 0x5a3;
const int voiceCounts[] = { 0, 8, 16, 32 };
bool checkFailed[4] = {}; // per voice count: set by the same-work check, shown beside the ratio

double processCpuSeconds() { return bench::processCpu(); }
constexpr int velocity = 127;

/** The tone both sides play: toneSeconds of a decaying tone with a few partials, 16-bit. */
std::vector<std::int16_t> toneSamples()
{
    std::vector<std::int16_t> samples((size_t) toneSeconds * sampleRate);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const double v = 0.3 * std::exp(-t * 0.01)
                         * (std::sin(2 * M_PI * 261.63 * t) + 0.3 * std::sin(2 * M_PI * 523.25 * t)
                            + 0.1 * std::sin(2 * M_PI * 784.9 * t));
        samples[i] = (std::int16_t) std::lround(v * 32767.0);
    }
    return samples;
}

/** A sound font of one preset (bank 0, program 0) with one instrument whose
    one zone covers every key with the tone, root key 64, no loop. */
bool writeSoundFont(const std::string& path, const std::vector<std::int16_t>& tone)
{
    std::vector<std::uint8_t> out;
    auto u8 = [&](unsigned v) { out.push_back((std::uint8_t) v); };
    auto u16 = [&](unsigned v) { u8(v & 0xff), u8((v >> 8) & 0xff); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            u8((unsigned char) t[i]);
    };
    auto name20 = [&](const char* n) {
        for (int i = 0; i < 20; ++i)
            u8(i < (int) std::strlen(n) ? (unsigned) n[i] : 0u);
    };
    // a chunk: its tag and size, the size patched once the body is written
    auto chunk = [&](const char* t, auto&& body) {
        tag(t);
        const size_t at = out.size();
        u32(0);
        body();
        if (out.size() % 2 != 0)
            u8(0);
        const std::uint32_t size = (std::uint32_t)(out.size() - at - 4);
        for (int b = 0; b < 4; ++b)
            out[at + (size_t) b] = (std::uint8_t)(size >> (8 * b));
    };
    auto list = [&](const char* t, auto&& body) {
        chunk("LIST", [&] {
            tag(t);
            body();
        });
    };

    chunk("RIFF", [&] {
        tag("sfbk");
        list("INFO", [&] {
            chunk("ifil", [&] { u16(2), u16(1); });
            chunk("isng", [&] { name20("EMU8000"); });
            chunk("INAM", [&] { name20("bench tone"); });
        });
        list("sdta", [&] {
            chunk("smpl", [&] {
                for (auto v : tone)
                    u16((std::uint16_t) v);
                for (int i = 0; i < 46; ++i) // the zeros every sample must end with
                    u16(0);
            });
        });
        list("pdta", [&] {
            chunk("phdr", [&] {
                name20("tone"), u16(0), u16(0), u16(0), u32(0), u32(0), u32(0);
                name20("EOP"), u16(0), u16(0), u16(1), u32(0), u32(0), u32(0);
            });
            chunk("pbag", [&] { u16(0), u16(0), u16(1), u16(0); });
            chunk("pmod", [&] { u16(0), u16(0), u16(0), u16(0), u16(0); });
            chunk("pgen", [&] {
                u16(41), u16(0); // the instrument
                u16(0), u16(0);
            });
            chunk("inst", [&] {
                name20("tone"), u16(0);
                name20("EOI"), u16(1);
            });
            chunk("ibag", [&] { u16(0), u16(0), u16(3), u16(0); });
            chunk("imod", [&] { u16(0), u16(0), u16(0), u16(0), u16(0); });
            chunk("igen", [&] {
                u16(43), u8(0), u8(127); // every key
                u16(54), u16(0);         // no loop
                u16(53), u16(0);         // the sample
                u16(0), u16(0);
            });
            chunk("shdr", [&] {
                name20("tone"), u32(0), u32((std::uint32_t) tone.size()), u32(0), u32(0), u32(sampleRate), u8(64),
                    u8(0), u16(0), u16(1);
                name20("EOS"), u32(0), u32(0), u32(0), u32(0), u32(0), u8(0), u8(0), u16(0), u16(0);
            });
        });
    });

    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

/** A type-0 MIDI file, 480 ticks a beat at 120 bpm: n notes from 48 up,
    at full velocity, held for heldSeconds; with none, only its length. */
std::vector<std::uint8_t> midiFile(int numNotes)
{
    const std::uint32_t heldTicks = (std::uint32_t)(heldSeconds * 2 * 480);
    std::vector<std::uint8_t> track;
    auto delta = [&](std::uint32_t v) {
        std::uint8_t bytes[5];
        int n = 0;
        bytes[n++] = (std::uint8_t)(v & 0x7f);
        while ((v >>= 7) != 0)
            bytes[n++] = (std::uint8_t)((v & 0x7f) | 0x80);
        while (n > 0)
            track.push_back(bytes[--n]);
    };
    delta(0);
    track.insert(track.end(), { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }); // 500000 us a beat
    delta(0);
    track.insert(track.end(), { 0xc0, 0 }); // the font's one preset
    for (int i = 0; i < numNotes; ++i)
    {
        delta(0);
        track.insert(track.end(), { 0x90, (std::uint8_t)(48 + i), velocity });
    }
    for (int i = 0; i < numNotes; ++i)
    {
        delta(i == 0 ? heldTicks : 0);
        track.insert(track.end(), { 0x80, (std::uint8_t)(48 + i), 0 });
    }
    delta(numNotes == 0 ? heldTicks : 0);
    track.insert(track.end(), { 0xff, 0x2f, 0x00 });

    std::vector<std::uint8_t> file = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 'M', 'T', 'r', 'k' };
    const std::uint32_t size = (std::uint32_t) track.size();
    for (int s = 24; s >= 0; s -= 8)
        file.push_back((std::uint8_t)(size >> s));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

/** The scratch folder (also HOME), the project with the sound's item, and the MIDI files. */
struct Fixture
{
    std::string folder = bench::scratchPath("sampler", "home");
    ProjectPtr project;
    MediaId sound { 1, projectId };
    std::vector<std::string> midiPaths;
    std::string soundFont;

    Fixture()
    {
        (void) File(String(folder.c_str())).createDirectory();
        setenv("HOME", folder.c_str(), 1);
        setAppSettingInt("cacheSize", 150); // the whole tone stays in memory
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();

        project = new Project(File(String((folder + "/bench.brevalune").c_str())));
        project->setProjectId(projectId);
        const auto tone = toneSamples();
        writeTone(folder + "/tone.wav", tone);
        soundFont = folder + "/tone.sf2";
        if (!writeSoundFont(soundFont, tone))
            soundFont.clear();
        project->addItemWithFilePath("tone.wav", "wave", "tone", String(), sound);

        for (int n : voiceCounts)
        {
            midiPaths.push_back(folder + "/notes" + std::to_string(n) + ".mid");
            const auto bytes = midiFile(n);
            FILE* f = std::fopen(midiPaths.back().c_str(), "wb");
            if (f != nullptr)
            {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        }
    }

    ~Fixture()
    {
        project = nullptr;
        AudioFile::closeAllFiles();
        (void) File(String(folder.c_str())).deleteRecursively();
    }

    /** The tone as a mono 16-bit WAV file, for our sampler. */
    static void writeTone(const std::string& path, const std::vector<std::int16_t>& tone)
    {
        AudioFile out(File(String(path.c_str())), 0);
        const int frames = (int) tone.size();
        if (!out.openForWriting(AudioFormatManager::getInstance()->getWavFormat(), 1, sampleRate, 16))
            return;
        std::vector<int> words(4096);
        for (int done = 0; done < frames; done += 4096)
        {
            const int n = std::min(4096, frames - done);
            for (int i = 0; i < n; ++i)
                words[(size_t) i] = (int) ((unsigned) (int) tone[(size_t) (done + i)] << 16);
            const int* channels[1] = { words.data() };
            (void) out.appendRaw(channels, n);
        }
        (void) out.finishWriting();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

struct OurRun
{
    double cpuSeconds = 0.0;
    int voicesStarted = 0, silentBlocksWhileHeld = 0;
    double earlySum = 0.0, lateSum = 0.0; // squares of the left channel, 1-6 s and the last 5 s held
    long earlyCount = 0, lateCount = 0;
    double decayDb() const
    {
        return 10.0
               * std::log10(std::max(1e-30, lateSum / std::max(1L, lateCount))
                            / std::max(1e-30, earlySum / std::max(1L, earlyCount)));
    }
};

/** The notes through a sampler, rendered as an off-line render does. */
OurRun runOurs(int numNotes, bool levels = false)
{
    auto& fx = fixture();
    Renderer::setRenderingForTesting(true);
    auto filter = FilterManager::createNewFilter("sampler");
    auto* sampler = dynamic_cast<SamplerFilter*>(filter.get());
    sampler->addSound(fx.sound, "tone", 0.0, 0.0, 0.0);
    sampler->setSoundKeyRange(0, 64, 0, 127);
    filter->initialiseForPlayback(0.0, sampleRate, blockSize);

    SampleBuffer buffer(2, blockSize);
    MidiMessageArray midi(64);
    const int heldBlocks = (int) (heldSeconds * sampleRate / blockSize);
    OurRun run;
    const double start = processCpuSeconds();
    for (int b = 0; b < heldBlocks + 20; ++b)
    {
        midi.clear(true);
        if (b == 0)
            for (int i = 0; i < numNotes; ++i)
                midi.addCopy(MidiMessage::noteOn(1, 48 + i, (uint8) velocity), 0.0);
        if (b == heldBlocks)
            for (int i = 0; i < numNotes; ++i)
                midi.addCopy(MidiMessage::noteOff(1, 48 + i), 0.0);
        buffer.clear();
        filter->applyToBuffer(&buffer, 0, blockSize, &midi, 0.0, 0.0);
        if (b == 0)
            run.voicesStarted = sampler->getNumPlayingVoices();
        if (numNotes > 0 && b < heldBlocks && buffer.getMaxMagnitude(0, blockSize) == 0.0f)
            ++run.silentBlocksWhileHeld;
        if (levels)
        {
            const double t = (double) b * blockSize / sampleRate;
            const bool early = t >= 1.0 && t < 6.0, late = t >= heldSeconds - 5.0 && b < heldBlocks;
            if (early || late)
                for (int i = 0; i < blockSize; ++i)
                {
                    const double v = buffer.getReadPointer(0)[i];
                    (early ? run.earlySum : run.lateSum) += v * v;
                    ++(early ? run.earlyCount : run.lateCount);
                }
        }
    }
    run.cpuSeconds = processCpuSeconds() - start;
    filter->releaseFromPlayback();
    Renderer::setRenderingForTesting(false);
    return run;
}

bool havePeer()
{
    return BREVALUNE_FLUIDSYNTH_PATH[0] != 0 && access(BREVALUNE_FLUIDSYNTH_PATH, X_OK) == 0
           && !fixture().soundFont.empty();
}

std::string peerOutput(int index) { return fixture().folder + "/peer" + std::to_string(index) + ".wav"; }

double runPeer(int index)
{
    return bench::runPeerCpuSeconds(BREVALUNE_FLUIDSYNTH_PATH,
                                    { "fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.05", "-F",
                                      peerOutput(index), "-r", std::to_string(sampleRate), fixture().soundFont,
                                      fixture().midiPaths[(size_t) index] });
}

struct PeerOutput
{
    double seconds = -1.0, earlyRms = 0.0, lateRms = 0.0;
};

/** The peer's output: seconds of 16-bit stereo, and its level early in the
    hold and in its last 5 s. */
PeerOutput readPeerOutput(int index)
{
    FILE* f = std::fopen(peerOutput(index).c_str(), "rb");
    PeerOutput out;
    if (f == nullptr)
        return out;
    std::vector<std::int16_t> samples;
    std::fseek(f, 44, SEEK_SET);
    std::int16_t s;
    while (std::fread(&s, 2, 1, f) == 1)
        samples.push_back(s);
    std::fclose(f);
    auto rms = [&](double from, double to) {
        double sum = 0;
        long n = 0;
        for (long i = (long) (from * sampleRate) * 2; i < (long) (to * sampleRate) * 2 && i < (long) samples.size();
             ++i, ++n)
            sum += (samples[(size_t) i] / 32768.0) * (samples[(size_t) i] / 32768.0);
        return n > 0 ? std::sqrt(sum / n) : 0.0;
    };
    out.seconds = samples.size() / 2.0 / sampleRate;
    out.earlyRms = rms(1.0, 6.0);
    out.lateRms = rms(heldSeconds - 5.0, heldSeconds);
    return out;
}

/** The index in voiceCounts of the benchmark's argument, a number of voices. */
int indexOf(const benchmark::State& state)
{
    const int n = (int) (sizeof(voiceCounts) / sizeof(voiceCounts[0]));
    for (int i = 0; i < n; ++i)
        if (voiceCounts[i] == (int) state.range(0))
            return i;
    return 0;
}

void BM_Sampler_Ours(benchmark::State& state)
{
    const int index = indexOf(state);
    runOurs(voiceCounts[index]); // the cache holds the sound from here on
    for (auto _ : state)
        state.SetIterationTime(runOurs(voiceCounts[index]).cpuSeconds);
}

void BM_Sampler_Fluidsynth(benchmark::State& state)
{
    const int index = indexOf(state);
    for (auto _ : state)
    {
        const double cpu = runPeer(index);
        if (cpu < 0)
        {
            state.SkipWithError("fluidsynth failed");
            return;
        }
        state.SetIterationTime(std::max(1e-6, cpu));
    }
}
} // namespace

void checkAndRegisterSampler()
{
    const bool peer = havePeer();
    if (!peer)
        std::printf("fluidsynth not found: the sampler's peer is skipped, only our times are measured\n");
    else
        std::printf("Sampler: fluidsynth plays %s, one preset whose one zone covers every key: one voice per note\n",
                    fixture().soundFont.c_str());

    // Both sides must do the same work: every note starts one voice and sounds for the whole time held, and the
    // tone decays alike on both.
    for (int i = 1; i < 4; ++i)
    {
        const auto run = runOurs(voiceCounts[i], true);
        std::printf("Sampler: ours %2d notes: %d voices started, %d silent blocks while held, level %.2f dB in the "
                    "last 5 s held against 1-6 s\n",
                    voiceCounts[i], run.voicesStarted, run.silentBlocksWhileHeld, run.decayDb());
        checkFailed[i] = run.voicesStarted != voiceCounts[i] || run.silentBlocksWhileHeld != 0;
        if (peer && runPeer(i) >= 0)
        {
            const auto o = readPeerOutput(i);
            const double peerDecayDb = 20.0 * std::log10(std::max(1e-9, o.lateRms / std::max(1e-9, o.earlyRms)));
            // fluidsynth plays a few seconds past the file's end (the release)
            if (o.seconds < heldSeconds || o.seconds > heldSeconds + 5.0
                || std::fabs(peerDecayDb - run.decayDb()) > 1.0)
                checkFailed[i] = true;
            std::printf("Sampler: fluidsynth %2d notes: %.2f s of output, level %.2f dB in its last 5 s held "
                        "against 1-6 s: %s\n",
                        voiceCounts[i], o.seconds, peerDecayDb, checkFailed[i] ? "NOT the same work" : "same work");
        }
    }

    const int repeats = bench::sized(3, 1);
    for (int voices : voiceCounts)
    {
        benchmark::RegisterBenchmark("BM_Sampler_Ours", BM_Sampler_Ours)
            ->Arg(voices)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(repeats)
            ->ReportAggregatesOnly(repeats > 1);
        if (peer)
            benchmark::RegisterBenchmark("BM_Sampler_Fluidsynth", BM_Sampler_Fluidsynth)
                ->Arg(voices)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(repeats)
                ->ReportAggregatesOnly(repeats > 1);
    }
}

void printSamplerRatios(const benchsupport::RatioReporter& reporter)
{
    const auto* oursBase = reporter.find("BM_Sampler_Ours/0");
    const auto* peerBase = reporter.find("BM_Sampler_Fluidsynth/0");
    for (int i = 1; i < 4; ++i)
    {
        const double voiceSeconds = voiceCounts[i] * heldSeconds;
        const std::string arg = "/" + std::to_string(voiceCounts[i]);
        const auto* ours = reporter.find("BM_Sampler_Ours" + arg);
        const auto* theirs = reporter.find("BM_Sampler_Fluidsynth" + arg);
        if (ours == nullptr || oursBase == nullptr)
            continue;
        const double oursPer = (ours->realNs - oursBase->realNs) / voiceSeconds;
        double theirsPer = 0.0;
        std::printf("Sampler %2d voices: ours %.1f us per voice-second", voiceCounts[i], oursPer * 1e-3);
        if (theirs != nullptr && peerBase != nullptr)
        {
            theirsPer = (theirs->realNs - peerBase->realNs) / voiceSeconds;
            std::printf(", fluidsynth %.1f us per voice-second, ours / fluidsynth %.3f", theirsPer * 1e-3,
                        theirsPer > 0 ? oursPer / theirsPer : 0.0);
        }
        std::printf("%s\n", checkFailed[i] ? " (NOT the same work: see the check above)" : "");
        bench::tableRow("sampler " + std::to_string(voiceCounts[i]) + " voices, per voice-second", oursPer * 1e-3,
                        "fluidsynth, one-voice preset", theirsPer * 1e-3, "us",
                        theirs == nullptr ? bench::Check::none("fluidsynth not installed")
                                          : bench::Check::of(!checkFailed[i]));
    }
}
} // namespace filterpeers
