// Off-line rendering: exact mixes against sox and libsndfile, the pre-roll
// and tail of the passes, levelling, channels and trimming, the checks of the
// render dialogue's entry, old files kept on every failure, and items.

#include "filters/RackFilterType.h"
#include "misc/Task.h"
#include "playback/audionodes/MixerAudioNode.h"
#include "tests/library/audio/AudioTestHelpers.h"
#include "tests/model/RendererTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PeerTools.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#ifdef BREVALUNE_HAVE_SNDFILE
#include <sndfile.h>
#endif

using namespace VOKA;
using namespace rendertest;

using audiotests::Bytes;

namespace
{
// A probe render lets a test decide the value of each sample and watch each block go by, while the
// fixture's tracks serve for real mixes. runDirectly() stays on the calling thread, so the result
// and the file can be read as soon as it returns.
class RendererTest : public RenderFixture
{
protected:
    /** Files in the folder of the target other than the target itself. */
    static int strayFilesBeside(const File& target)
    {
        int n = 0;
        const std::filesystem::path kept(target.fullPath.toCString());
        // The iterator joins the parent folder and the file name, so the paths compare equal
        // without being made canonical. Folders are not counted. A result of 0 after a render
        // means that no working file was left beside the target.
        for (const auto& entry : std::filesystem::directory_iterator(kept.parent_path()))
            if (entry.path() != kept && entry.is_regular_file())
                ++n;
        return n;
    }

    static std::string textOf(const File& f)
    {
        const Bytes b = audiotests::readWholeFile(f.fullPath.toCString());
        return std::string(b.begin(), b.end());
    }

    /** Runs a renderer straight on this thread. */
    static Renderer::Result runDirectly(Renderer& r)
    {
        r.run();
        return r.getResult();
    }

    // Writes 32-bit float, so the samples read back can be compared directly with what the probe
    // gave out. The caller owns the renderer, and the log must outlive it because the probe writes
    // there during the run; the tests therefore declare the log first.
    Renderer* makeProbeRender(ProbeNode* probe, const File& out, double start, double end, double tail,
                              bool normalise = false, bool useRMS = false, float rmsDb = 0.0f, bool trim = false,
                              bool monoWhenMono = false, bool forceMono = false, float* peak = nullptr,
                              float* rms = nullptr)
    {
        return new Renderer(edit.get(), "probe", out, false, probe, (int) rate, start, end, tail, normalise, useRMS,
                            rmsDb, trim, formats().getFloatFormat(), 32, peak, rms, monoWhenMono, forceMono, false);
    }

    static Bytes bytesOf(const File& f) { return audiotests::readWholeFile(f.fullPath.toCString()); }
};

} // namespace

//==============================================================================
TEST_F(RendererTest, EightTracksMixExactlyIntoFloatFilesAndAsSoxMixesThem)
{
    loadFixture(8, 1.0);
    const int frames = framesUpTo(0.0, 1.0);

    struct Case
    {
        const char* name;
        AudioFileFormat* format;
    };
    // Both formats hold 32-bit samples here, so the mix must come back bit for bit and is compared
    // with == instead of a tolerance.
    for (const Case& c :
         { Case { "out.bvxaudio", formats().getFloatFormat() }, Case { "out.wav", formats().getWavFormat() } })
    {
        ASSERT_EQ(render(file(c.name), c.format, 32, 0.0, 1.0), nullptr);
        const auto s = readSamples(file(c.name));
        ASSERT_EQ(s.channels.size(), 2u) << c.name;
        ASSERT_EQ(s.numFrames(), frames) << c.name;
        // The count goes up at each difference, but only the first four are printed. A render that
        // is wrong throughout would otherwise report tens of thousands of samples.
        int mismatches = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                if (s.channels[(size_t) ch][(size_t) i] != mixAt(ch, i) && ++mismatches < 5)
                    ADD_FAILURE() << c.name << " channel " << ch << " frame " << i << ": "
                                  << s.channels[(size_t) ch][(size_t) i] << " vs " << mixAt(ch, i);
        EXPECT_EQ(mismatches, 0) << c.name;
    }

    // The comparison with sox comes last because a machine without it skips the rest of the test,
    // and by then the checks against mixAt() have run.
    SKIP_UNLESS_PEER_TOOL(audiotests::haveProgram("sox", "--version"), "sox is not installed");
    std::vector<std::string> args = { "sox", "-V1", "-m" };
    for (const auto& p : files.paths)
    {
        // When mixing, sox scales each input by one over their number unless it is given a volume,
        // which would make these eight tracks 1/8 as loud. A volume of 1 for each file gives the
        // plain sum.
        args.push_back("-v");
        args.push_back("1");
        args.push_back(p);
    }
    for (const char* a : { "-e", "floating-point", "-b", "32" })
        args.push_back(a);
    args.push_back(home.file("sox.wav"));
    ASSERT_EQ(audiotests::runProgram(args), 0);

    const auto ours = readSamples(file("out.wav"));
    const auto theirs = readSamples(file("sox.wav"));
    // The render stops at the last whole block, 344 * 128 = 44032 frames for one second, while sox
    // may write the inputs to their full length. Only the frames they share are compared.
    ASSERT_GE(theirs.numFrames(), frames);
    int mismatches = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            if (ours.channels[(size_t) ch][(size_t) i] != theirs.channels[(size_t) ch][(size_t) i] && ++mismatches < 5)
                ADD_FAILURE() << "sox differs at channel " << ch << " frame " << i;
    EXPECT_EQ(mismatches, 0);
}

TEST_F(RendererTest, TwentyFourBitRenderIsWithinTheDitherOfTheSumAndReadsAlikeEverywhere)
{
    loadFixture(8, 1.0);
    const File out(file("out24.wav"));
    render(out, formats().getWavFormat(), 24, 0.0, 1.0);

    int bits = 0;
    const auto s = readSamples(out, &bits);
    EXPECT_EQ(bits, 24);
    ASSERT_EQ(s.numFrames(), framesUpTo(0.0, 1.0));
    // The dither takes samples within 0.0001 of zero as silence and writes
    // them as noise around zero; every other sample keeps within its range.
    const double step = 1.0 / 8388608.0;
    // Errors are counted in 24-bit steps and kept apart for the two ranges, since one limit would
    // not fit both.
    double worst = 0.0, worstNearSilence = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < s.numFrames(); ++i)
        {
            const double exact = mixAt(ch, i);
            const double error = std::fabs((double) s.channels[(size_t) ch][(size_t) i] - exact) / step;
            if (std::fabs(exact) > 0.0001)
                worst = std::max(worst, error);
            else
                worstNearSilence = std::max(worstNearSilence, error - std::fabs(exact) / step);
        }
    EXPECT_LE(worst, 3.0);
    EXPECT_GT(worst, 0.0); // dithered
    EXPECT_LE(worstNearSilence, 3.0);

#ifdef BREVALUNE_HAVE_SNDFILE
    {
        SF_INFO info {};
        SNDFILE* f = sf_open(out.fullPath.toCString(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        std::vector<int> words((size_t) info.frames * (size_t) info.channels);
        EXPECT_EQ(sf_readf_int(f, words.data(), info.frames), info.frames);
        sf_close(f);
        ASSERT_EQ((int) info.frames, s.numFrames());
        int mismatches = 0;
        // The words are interleaved, so channel ch of frame i is at i * 2 + ch. libsndfile scales
        // integers to the full 32 bits, hence the division by 2^31. A 24-bit sample fits a float
        // exactly, so == is a fair comparison.
        for (int i = 0; i < s.numFrames(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if ((double) words[(size_t) (i * 2 + ch)] / 2147483648.0
                    != (double) s.channels[(size_t) ch][(size_t) i])
                    ++mismatches;
        EXPECT_EQ(mismatches, 0) << "libsndfile reads other samples";
    }
#endif

    SKIP_UNLESS_PEER_TOOL(audiotests::haveProgram("sox", "--version"), "sox is not installed");
    const std::string raw = home.file("sox24.raw");
    ASSERT_EQ(audiotests::runProgram(
                  { "sox", "-V1", out.fullPath.toCString(), "-t", "raw", "-e", "signed-integer", "-b", "32", raw }),
              0);
    const Bytes bytes = audiotests::readWholeFile(raw);
    // Two channels of four bytes make 8 bytes a frame.
    ASSERT_EQ(bytes.size(), (size_t) s.numFrames() * 8);
    int mismatches = 0;
    for (int i = 0; i < s.numFrames(); ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            int w;
            // Copied rather than cast, as the byte buffer gives no promise of int alignment. Raw
            // output from sox is in the machine's own byte order, so no swap is needed.
            std::memcpy(&w, bytes.data() + (size_t) (i * 2 + ch) * 4, 4);
            if ((double) w / 2147483648.0 != (double) s.channels[(size_t) ch][(size_t) i])
                ++mismatches;
        }
    EXPECT_EQ(mismatches, 0) << "sox reads other samples";
}

//==============================================================================
TEST_F(RendererTest, PreRollDependsOnHowFarIntoTheEditTheRegionStarts)
{
    makeEdit("<EDIT/>");
    const double d = 128.0 / 44100.0;

    struct Case
    {
        double start;
        int preRoll, held;
    };
    // A block lasts 128 / 44100 = 0.0029 s. At 0.0 there is no room for a pre-roll; at 0.2 there
    // is room for 68 whole blocks (0.2 / 0.0029025 = 68.9); at 2.0 it is 172 blocks, just under
    // half a second, and the first 86 of them run without playing.
    for (const Case& c : { Case { 0.0, 0, 0 }, Case { 0.2, 68, 0 }, Case { 2.0, 172, 86 } })
    {
        ProbeNode::Log log;
        log.calls.reserve(4000);
        std::unique_ptr<Renderer> r(makeProbeRender(new ProbeNode(log, [](int, double) { return 0.5f; }),
                                                    file("p.bvxaudio"), c.start, c.start + 0.1, 0.0));
        // The counter is shared by all renders, so only the difference across this run says
        // anything.
        const auto rackBlocksBefore = RackFilterType::getRenderBlockNumber();
        EXPECT_EQ(runDirectly(*r), Renderer::Result::written) << c.start;
        ASSERT_GT(log.calls.size(), (size_t) c.preRoll) << c.start;
        // racks render once per block: every rendered block advances their counter once
        EXPECT_EQ(RackFilterType::getRenderBlockNumber() - rackBlocksBefore, (VOKA::int64) log.calls.size());
        EXPECT_EQ(log.preparedRate, 44100.0);

        int preRoll = 0;
        // The half block of slack absorbs rounding in the block times. Without it the block at the
        // region's start could be taken for one more block of pre-roll.
        while (log.calls[(size_t) preRoll].start < c.start - d / 2)
            ++preRoll;
        EXPECT_EQ(preRoll, c.preRoll) << c.start;
        EXPECT_NEAR(log.calls[0].start, c.start - c.preRoll * d, 1e-9) << c.start;
        EXPECT_GE(log.calls[0].start, 0.0) << c.start;
        // The pre-roll is made of whole blocks counted back from the region, so a block begins
        // exactly at the region's start.
        EXPECT_NEAR(log.calls[(size_t) preRoll].start, c.start, 1e-9) << c.start;

        // Goes three blocks into the region, to see that playing carries on across its start.
        for (int i = 0; i < preRoll + 3; ++i)
        {
            const auto& call = log.calls[(size_t) i];
            EXPECT_NEAR(call.end - call.start, d, 1e-9);
            EXPECT_EQ(call.playing, i >= c.held) << c.start << " block " << i;
            // While held, the play head reports the block's own start time, although it is not
            // playing.
            if (i < c.held)
            {
                EXPECT_NEAR(call.playHeadPosition, call.start, 1e-9) << c.start << " block " << i;
            }
        }
    }
}

TEST_F(RendererTest, TailRunsOnWhileTheOutputSoundsAndStopsAtTheRegionEndWithout)
{
    makeEdit("<EDIT/>");
    const double d = 128.0 / 44100.0;

    struct Case
    {
        const char* name;
        double soundUntil, tail;
        int expectedFrames;
    };
    // With blocks of 128 frames, 2.0 s falls in block 689 (2.0 / d = 689.06), so 690 blocks or
    // 88320 frames are written. Without a tail, 0.5 s gives 172 whole blocks, 22016 frames; the
    // full tail stops at 30.5 s, after 10508 blocks.
    const Case cases[] = {
        // rings on for a second past the end: written up to the block holding the last sound
        { "rings on", 2.0, 30.0, 128 * ((int) std::floor(2.0 / d) + 1) },
        // never falls silent: at most 30 s past the end
        { "never silent", 1.0e9, 30.0, framesUpTo(0.0, 30.5) },
        // no tail: the last block ending at or before the end
        { "no tail", 1.0e9, 0.0, framesUpTo(0.0, 0.5) },
    };
    for (const auto& c : cases)
    {
        ProbeNode::Log log;
        const File out(file("tail.bvxaudio"));
        std::unique_ptr<Renderer> r(
            makeProbeRender(new ProbeNode(
                                log, [&](int, double t) { return t < c.soundUntil ? 0.5f : 0.0f; }, 1),
                            out, 0.0, 0.5, c.tail, false, false, 0.0f, false, true));
        EXPECT_EQ(runDirectly(*r), Renderer::Result::written) << c.name;
        const auto s = readSamples(out);
        // A one-channel probe with monoWhenMono set gives a one-channel file.
        EXPECT_EQ(s.channels.size(), 1u) << c.name;
        EXPECT_EQ(s.numFrames(), c.expectedFrames) << c.name;
    }
}

//==============================================================================
TEST_F(RendererTest, LevellingGainsAndTheirLimits)
{
    makeEdit("<EDIT/>");
    const double floorLevel = 1.0 / 16384.0;
    const double pi = 3.14159265358979323846;
    // At 44100 a sine of 441 Hz has 100 samples a period, so over a second its RMS is very close
    // to the amplitude divided by the square root of 2.
    auto sine = [pi](double amplitude) {
        return [=](int, double t) { return (float) (amplitude * std::sin(2.0 * pi * 441.0 * t)); };
    };
    // Takes 10 * log10 of the mean square, which equals 20 * log10 of the RMS without needing the
    // root.
    auto rmsDb = [](const std::vector<float>& v) {
        double sum = 0.0;
        for (float x : v)
            sum += (double) x * x;
        return 10.0 * std::log10(sum / (double) v.size());
    };

    struct Case
    {
        const char* name;
        std::function<float(int, double)> signal;
        bool normalise, useRMS;
        float targetDb;
        double expectedPeak; // of the written file; 0: check the RMS instead
    };
    // The gain is 1 / (peak * 1.005 + floorLevel). A peak of 0.25 gives 1 / 0.25131 = 3.979 and
    // comes out at 0.9948, just under full scale. A peak of 0.001 would ask for a gain of about
    // 938, but the limit of 100 leaves it at 0.1.
    const Case cases[] = {
        { "normalised", [](int, double) { return 0.25f; }, true, false, 0.0f, 0.25 / (0.25 * 1.005 + floorLevel) },
        { "quiet, gain at most 100", [](int, double) { return 0.001f; }, true, false, 0.0f, 0.1 },
        { "RMS to -20 dB", sine(0.5), false, true, -20.0f, 0.0 },
        { "RMS wins over normalising", sine(0.5), true, true, -20.0f, 0.0 },
    };

    for (const auto& c : cases)
    {
        ProbeNode::Log log;
        // Neither level can be negative, so -1 would show that the renderer never filled it in.
        float peak = -1.0f, rms = -1.0f;
        const File out(file("level.bvxaudio"));
        std::unique_ptr<Renderer> r(makeProbeRender(new ProbeNode(log, c.signal), out, 0.0, 1.0, 0.0, c.normalise,
                                                    c.useRMS, c.targetDb, false, false, false, &peak, &rms));
        EXPECT_EQ(runDirectly(*r), Renderer::Result::written) << c.name;
        EXPECT_EQ(log.prepared, 2) << c.name; // the analysis pass, then the writing pass
        const auto s = readSamples(out);
        ASSERT_EQ(s.channels.size(), 2u) << c.name;

        if (c.expectedPeak > 0.0)
        {
            // The signal is constant, so a single sample gives the peak of the channel.
            EXPECT_NEAR(s.channels[0][1000], c.expectedPeak, 1e-5) << c.name;
            EXPECT_NEAR(s.channels[1][1000], c.expectedPeak, 1e-5) << c.name;
        }
        else
        {
            EXPECT_NEAR(rmsDb(s.channels[0]), c.targetDb, 0.1) << c.name;
            // The reported RMS is that of the source before the gain: 0.354 for a sine of 0.5, not
            // the 0.1 that -20 dB leaves in the file.
            EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.01) << c.name;
        }
        EXPECT_GT(peak, 0.0f) << c.name;
    }
}

TEST_F(RendererTest, MeasureLevelAnswersThePeakAndTheAverageRms)
{
    loadFixture(3, 1.0);
    const BitSet tracks(allTracks());

    // the same measure as the renderer's: the peak of every block up to and
    // including the first past the end, and the mean of each block's RMS per
    // channel, through the master chain
    double peak = 0.0001, rmsSum = 0.0;
    int count = 0;
    const double d = 128.0 / rate;
    // The test for the end comes after the block has been added, so the first block that starts
    // past 1.0 s still counts. That is block 345, at 1.0014 s, which makes 346 blocks and 692 RMS
    // values over the two channels.
    for (int block = 0;; ++block)
    {
        for (int ch = 1; ch >= 0; --ch)
        {
            double sq = 0.0;
            for (int i = 0; i < 128; ++i)
            {
                const double v = mixAt(ch, block * 128 + i) * masterGain(ch);
                sq += v * v;
                peak = std::max(peak, std::fabs(v));
            }
            rmsSum += std::sqrt(sq / 128.0);
            ++count;
        }
        if (block * d > 1.0)
            break;
    }

    // The last argument picks the answer: false for the peak, true for the average RMS.
    EXPECT_NEAR(Renderer::measureLevel("analysing edit...", *edit, 0.0, 1.0, &tracks, false), peak, 1e-6);
    EXPECT_NEAR(Renderer::measureLevel("analysing edit...", *edit, 0.0, 1.0, &tracks, true), rmsSum / count, 1e-5);
    const BitSet none;
    // With no tracks the answer is exactly 0, not the 0.0001 that the peak above starts from.
    EXPECT_EQ(Renderer::measureLevel("analysing edit...", *edit, 0.0, 1.0, &none, false), 0.0f);
}

TEST_F(RendererTest, ACancelledMeasurementLeavesTheLevelsAtZero)
{
    makeEdit("<EDIT/>");
    ProbeNode::Log log;
    float peak = 0.0f, rms = 0.0f;
    auto* probe = new ProbeNode(log, [](int, double) { return 0.5f; });
    // There is no target file here; the levels are what this render is for. They start at 0 and
    // must still be 0 after the cancel, so a partial peak of 0.5 may not leak out.
    Renderer r(edit.get(), "analysing", File::nonexistent, false, probe, 44100, 0.0, 10.0, 0.0, true, false, 0.0f,
               false, formats().getAiffFormat(), 16, &peak, &rms, true, false, false);

    // Declared after the renderer, so it is destroyed first and is not left holding a task that no
    // longer exists.
    TaskThread thread;
    int blocks = 0;
    // Set before addTask(), because the render can start on the other thread at once. Cancelling
    // from inside a block fixes the moment: block 20 of about 3445, whatever the timing of the
    // threads.
    probe->onBlock = [&](double) {
        if (++blocks == 20)
            thread.removeTask(&r);
    };
    thread.addTask(&r, false);
    ASSERT_TRUE(thread.waitForTask(&r, testsupport::waitLimitMs));
    EXPECT_EQ(r.getResult(), Renderer::Result::cancelled);
    EXPECT_EQ(peak, 0.0f);
    EXPECT_EQ(rms, 0.0f);
    // The flag is global, so a cancelled render has to clear it as a finished one does.
    EXPECT_FALSE(Renderer::isRendering());
}

//==============================================================================
TEST_F(RendererTest, ChannelsFollowTheSourceAndTheStereoSetting)
{
    makeEdit("<EDIT/>");
    // The two flags differ: monoWhenMono gives one channel just when the source has one, while
    // forceMono does so for a stereo source too.
    struct Case
    {
        const char* name;
        int sourceChannels;
        bool monoWhenMono, forceMono;
        size_t expected;
    };
    for (const Case& c :
         { Case { "stereo source, stereo off", 2, true, true, 1 }, Case { "mono source, stereo on", 1, true, false, 1 },
           Case { "stereo source, stereo on", 2, true, false, 2 } })
    {
        ProbeNode::Log log;
        const File out(file("ch.bvxaudio"));
        std::unique_ptr<Renderer> r(
            makeProbeRender(new ProbeNode(
                                log, [](int ch, double) { return ch == 0 ? 0.25f : -0.5f; }, c.sourceChannels),
                            out, 0.0, 0.5, 0.0, false, false, 0.0f, false, c.monoWhenMono, c.forceMono));
        EXPECT_EQ(runDirectly(*r), Renderer::Result::written) << c.name;
        const auto s = readSamples(out);
        ASSERT_EQ(s.channels.size(), c.expected) << c.name;
        // Forced to mono, the file holds the first channel as it is. An average of the two would
        // be (0.25 - 0.5) / 2 = -0.125.
        EXPECT_EQ(s.channels[0][100], 0.25f) << c.name;
    }
}

TEST_F(RendererTest, TrimmingCutsTheSilenceAtBothEnds)
{
    makeEdit("<EDIT/>");
    // silence, then noise below -96 dB (but above the gate), the sound, quiet noise, silence
    auto signal = [](int, double t) {
        if (t < 0.3 || t >= 1.2)
            return 0.0f;
        if (t < 0.5 || t >= 1.0)
            return 1.0e-5f;
        // The sound fills 0.5 s to 1.0 s. The noise around it is at 1.0e-5, or -100 dB, so it has
        // to be cut along with the true silence.
        return 0.5f;
    };
    ProbeNode::Log log;
    const File out(file("trim.bvxaudio"));
    std::unique_ptr<Renderer> r(
        makeProbeRender(new ProbeNode(log, signal), out, 0.0, 1.5, 0.0, false, false, 0.0f, true));
    EXPECT_EQ(runDirectly(*r), Renderer::Result::written);
    // The task keeps the name of its last stage, which shows that trimming ran after the render.
    EXPECT_EQ(r->getName(), "Trimming silence...");
    const auto s = readSamples(out);
    ASSERT_EQ(s.channels.size(), 2u);
    // The sound runs from frame 22050 to frame 44100. The match is exact, so the cut is made to
    // the sample and not to a block of 128.
    EXPECT_EQ(s.numFrames(), 44100 - 22050);
    EXPECT_EQ(s.channels[0].front(), 0.5f);
    EXPECT_EQ(s.channels[0].back(), 0.5f);
    EXPECT_EQ(strayFilesBeside(out), 0);
}

TEST_F(RendererTest, ASilentRenderProducesNoFileAndKeepsTheOldOne)
{
    loadFixture(2, 1.0);
    const File out(file("silent.wav"));
    ASSERT_TRUE(out.replaceWithText("the old render"));
    const int items = project->getNumItems();

    const BitSet tracks(allTracks());
    // The clips are over after 1 s, so the section from 3.0 to 4.0 holds no sound.
    EXPECT_EQ(Renderer::renderTracks("rendering", *edit, 3.0, 4.0, 0.0, &tracks, nullptr, false, false, 0.0f, false,
                                     true, 44100, 16, formats().getWavFormat(), out, false, false, false, true, false),
              nullptr);
    EXPECT_EQ(window->getLastErrorBubbleText(), "The rendered section was completely silent - no file was produced");
    EXPECT_TRUE(textOf(out) == "the old render");
    // No file means no item either, although the old file is still there under the target's name.
    EXPECT_EQ(project->getNumItems(), items);
    EXPECT_EQ(strayFilesBeside(out), 0);
}

//==============================================================================
TEST_F(RendererTest, RenderToFileChecksBeforeRendering)
{
    loadFixture(2, 1.0);
    // An ordinary file standing where a folder is needed, so "a-file/sub" cannot be created.
    const File blocker(file("a-file"));
    ASSERT_TRUE(blocker.replaceWithText("x"));
    const File existing(file("existing.wav"));

    struct Case
    {
        const char* name;
        // A function rather than a path, because some cases have to set marks or write a file just
        // before their own run. It is called after the selection is cleared.
        std::function<File()> prepare;
        bool onlySelected, onlyMarked;
        const char* answer; // button pressed in the alert, or null
        const char* title;
        const char* message;
    };
    // The marks set by the second case stay in the edit, which does no harm since the cases after
    // it do not ask for the marked section. The cancelled case has to stay last: its alert is
    // looked at again after the loop.
    const Case cases[] = {
        { "no track chosen", [&] { return file("none.wav"); }, true, false, "ok", "Rendering",
          "No tracks were chosen for rendering" },
        { "section too short",
          [&] {
              edit->setMarkIn(0.5);
              edit->setMarkOut(0.55);
              return file("short.wav");
          },
          false, true, "ok", "Rendering", "The chosen section was too short to render, so no file has been produced" },
        { "a folder", [&] { return File(home.path().c_str()); }, false, false, "ok", "Couldn't render",
          "Couldn't write to this file - check that it's not read only and that you have permission to access it" },
        { "folder cannot be made", [&] { return file("a-file/sub/out.wav"); }, false, false, "ok", "Rendering",
          "Couldn't render - couldn't create the directory specified" },
        { "existing file, cancelled",
          [&] {
              EXPECT_TRUE(existing.replaceWithText("keep me"));
              return existing;
          },
          false, false, "cancel", "Rendering", nullptr },
    };

    for (const auto& c : cases)
    {
        // The alerts shown are recorded globally, so they are cleared for each case; that makes
        // the count of 1 and index 0 refer to this run.
        AlertWindow::clearScriptedAlertsShown();
        window->deselectAll();
        const File target = c.prepare();
        // Queued before the call, because the alert is shown and answered inside renderToFile().
        AlertWindow::queueScriptedButton(c.answer);
        EXPECT_EQ(Renderer::renderToFile(*edit, target, c.onlySelected, c.onlyMarked, false, false, 0.0f, false, false,
                                         formats().getWavFormat(), 16, 44100, true, false),
                  nullptr)
            << c.name;
        // Stops here if no alert came, as the lines below read alert 0.
        ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1) << c.name;
        EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, c.title) << c.name;
        if (c.message != nullptr)
        {
            EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, c.message) << c.name;
        }
    }

    // The cancelled case left its message null because the text contains the full path. It is
    // checked here, from the alert still recorded for that last case.
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
              "The file\n\n" + existing.fullPath + "\n\nalready exists - are you sure you want to overwrite it?");
    EXPECT_TRUE(textOf(existing) == "keep me");

    // overwriting it renders the whole edit into it, as a new item
    AlertWindow::clearScriptedAlertsShown();
    AlertWindow::queueScriptedButton("overwrite");
    auto item = Renderer::renderToFile(*edit, existing, false, false, false, false, 0.0f, false, false,
                                       formats().getWavFormat(), 16, 44100, true, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Renderer::getLastRequest().taskName, "Rendering..");
    // The tail is 30 s because the whole edit is rendered and not a marked section.
    EXPECT_DOUBLE_EQ(Renderer::getLastRequest().tailSeconds, 30.0);
    EXPECT_TRUE(Renderer::getLastRequest().applyMasterFilters);
    EXPECT_FALSE(Renderer::getLastRequest().forceMono);
    EXPECT_TRUE(textOf(existing) != "keep me");
}

TEST_F(RendererTest, SelectedClipsGiveTheRegionAndTheClips)
{
    loadFixture(3, 1.0);
    auto* second = edit->getTrack(1)->getClip(0);
    auto* third = edit->getTrack(2)->getClip(0);
    second->setStart(0.5, false, true, false);
    third->setStart(2.0, false, true, false);
    window->select(second, false);
    // Adds to the selection instead of replacing it. The first track's clip stays unselected, so
    // the region must start at 0.5 and not at 0.
    window->select(third, true);

    struct Case
    {
        bool trim, marked;
        double markIn, markOut;
        double start, end;
    };
    // The third clip runs from 2.0 to 3.0. Untrimmed, the region ends 0.1 s after it, at 3.1; with
    // trimming it ends 30 s after it, at 33.0, since the silence is cut off again. Marks replace
    // both ends.
    for (const Case& c : { Case { false, false, 0, 0, 0.5, 3.1 }, Case { true, false, 0, 0, 0.5, 33.0 },
                           Case { false, true, 1.0, 2.5, 1.0, 2.5 } })
    {
        edit->setMarkIn(c.markIn);
        edit->setMarkOut(c.markOut);
        // The cases share one name, so the file is deleted first. Otherwise the second case would
        // ask about overwriting, and no button is queued to answer.
        const File out(file("clips.wav"));
        (void) out.deleteFile();
        Renderer::renderToFile(*edit, out, true, c.marked, false, false, 0.0f, false, c.trim, formats().getWavFormat(),
                               16, 44100, false, false);
        const auto& req = Renderer::getLastRequest();
        EXPECT_NEAR(req.start, c.start, 1e-9);
        EXPECT_NEAR(req.end, c.end, 1e-9);
        EXPECT_FALSE(req.allClips);
        // The next to last argument of renderToFile() is the stereo setting. False there arrives
        // as forceMono, where the test above passed true and got the opposite.
        EXPECT_TRUE(req.forceMono);
        EXPECT_DOUBLE_EQ(req.tailSeconds, c.marked ? 0.0 : 30.0);
    }
}

//==============================================================================
TEST_F(RendererTest, CancellingOrFailingKeepsTheOldTargetAndLeavesNoStrayFile)
{
    makeEdit("<EDIT/>");
    const File out(file("kept/target.bvxaudio"));
    ASSERT_TRUE(out.getParentDirectory().createDirectory());
    ASSERT_TRUE(out.replaceWithText("the old file, kept byte for byte"));
    const Bytes old = bytesOf(out);

    {
        ProbeNode::Log log;
        auto* probe = new ProbeNode(log, [](int, double) { return 0.5f; });
        std::unique_ptr<Renderer> r(makeProbeRender(probe, out, 0.0, 30.0, 0.0));
        TaskThread thread;
        int blocks = 0;
        probe->onBlock = [&](double) {
            // Block 200 of about 10335: late enough for some output to exist, and far from the end
            // of the 30 s.
            if (++blocks == 200)
                thread.removeTask(r.get());
        };
        thread.addTask(r.get(), false);
        ASSERT_TRUE(thread.waitForTask(r.get(), testsupport::waitLimitMs));
        EXPECT_EQ(r->getResult(), Renderer::Result::cancelled);
        EXPECT_EQ(bytesOf(out), old);
        EXPECT_EQ(strayFilesBeside(out), 0);
    }

    {
        // Cleared so that the message checked at the end must come from the failure below and not
        // from the cancel above.
        window->clearErrorBubbleTexts();
        ProbeNode::Log log;
        std::unique_ptr<Renderer> r(
            makeProbeRender(new ProbeNode(log, [](int, double) { return 0.5f; }), out, 0.0, 5.0, 0.0));
        // Five seconds of 32-bit samples need at least 882000 bytes, so a limit of 65536 makes a
        // write fail part way. The limit lasts for this scope only and is gone before the files
        // are compared.
        testsupport::FileSizeLimit limit(64 * 1024);
        // Without a working limit the render would simply succeed and the failure path would go
        // untested.
        ASSERT_TRUE(limit.isActive());
        EXPECT_EQ(runDirectly(*r), Renderer::Result::failed);
    }
    EXPECT_EQ(bytesOf(out), old);
    EXPECT_EQ(strayFilesBeside(out), 0);
    EXPECT_TRUE(window->getLastErrorBubbleText().startsWith("Couldn't render - "));
}

TEST_F(RendererTest, AFailedAppendIsReportedAndAddsNoItem)
{
    loadFixture(2, 3.0);
    const File out(file("full.wav"));
    const int items = project->getNumItems();
    {
        // Three seconds of 16-bit stereo take about 529000 bytes, well past the limit of 102400.
        testsupport::FileSizeLimit limit(100 * 1024);
        ASSERT_TRUE(limit.isActive());
        EXPECT_EQ(render(out, formats().getWavFormat(), 16, 0.0, 3.0, 0.0, true), nullptr);
    }
    EXPECT_TRUE(window->getLastErrorBubbleText().startsWith("Couldn't render - "));
    // There was no target beforehand, so a failed render must not leave a cut-off one under that
    // name.
    EXPECT_FALSE(out.exists());
    EXPECT_EQ(project->getNumItems(), items);
    EXPECT_EQ(strayFilesBeside(out), 0);
}

TEST_F(RendererTest, ARenderKilledPartWayLeavesTheTargetAsItWas)
{
    makeEdit("<EDIT/>");
    const File out(file("killed/target.bvxaudio"));
    ASSERT_TRUE(out.getParentDirectory().createDirectory());
    ASSERT_TRUE(out.replaceWithText("survives a crash"));
    const Bytes old = bytesOf(out);

    // The child reports over "ready" that it is part way. Nothing is ever written to "never", so
    // reading from it keeps the child waiting until it is killed.
    int ready[2], never[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(never), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // the child renders until it has written a while, then waits to be killed
        ProbeNode::Log log;
        auto* probe = new ProbeNode(log, [](int, double) { return 0.5f; });
        int blocks = 0;
        probe->onBlock = [&](double) {
            // By block 500 about 1.45 s of the 60 s have been rendered, so the child is stopped in
            // the middle of its output.
            if (++blocks == 500)
            {
                char c = 'r';
                (void) !write(ready[1], &c, 1);
                (void) !read(never[0], &c, 1);
            }
        };
        Renderer r(edit.get(), "doomed", out, false, probe, 44100, 0.0, 60.0, 0.0, false, false, 0.0f, false,
                   formats().getFloatFormat(), 32, nullptr, nullptr, false, false, false);
        r.run();
        // Leaves without running destructors or returning into the test framework, which would
        // otherwise clean up the fixture's folder in the child as well.
        _exit(0);
    }

    char c = 0;
    // Waits for the child's byte, so the kill cannot come before the render is under way.
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    // SIGKILL cannot be caught, so no clean-up code runs in the child. The old target survives
    // only if an unfinished render never touches it.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Confirms that the signal ended the child, and that it had not finished the render and left
    // through _exit().
    EXPECT_TRUE(WIFSIGNALED(status));
    for (int fd : { ready[0], ready[1], never[0], never[1] })
        close(fd);

    EXPECT_EQ(bytesOf(out), old);
}

//==============================================================================
TEST_F(RendererTest, AFinishedRenderBecomesAnItemWithItsHistory)
{
    loadFixture(2, 1.0);
    const File out(file("My Mix.wav"));
    auto item = render(out, formats().getWavFormat(), 16, 0.0, 1.0, 0.0, true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getType(), "wave");
    // The item takes the file's name without the extension.
    EXPECT_EQ(item->getName(), "My Mix");
    EXPECT_TRUE(item->getDescription().startsWith("rendered from edit \"Song\" on "));
    EXPECT_EQ(item->getHistory().toString(), "rendered: edit=Song");
    EXPECT_EQ(item->getFile(), out);
    // The length follows the frames written, 44032 / 44100 = 0.9985 s, and not the second asked
    // for. The tolerance of 0.001 is small enough to tell the two apart.
    EXPECT_NEAR(item->getLength(), framesUpTo(0.0, 1.0) / rate, 1e-3);
}

TEST_F(RendererTest, AReadOnlyProjectGetsNoItem)
{
    const File projectFolder(file("ro.brevalune"));
    // A folder stands where the project's file would be, and the check below confirms that such a
    // project counts as read-only.
    ASSERT_TRUE(projectFolder.createDirectory());
    ProjectPtr readOnly(new Project(projectFolder));
    readOnly->setProjectId(0x3d6);
    ASSERT_TRUE(readOnly->isReadOnly());
    // Replaces the fixture's item before loadFixture() runs, so that the edit belongs to the
    // read-only project.
    editItem = readOnly->addItemWithFilePath(String(), "edit", "Song", String(), MediaId(0x100, 0x3d6));
    loadFixture(1, 1.0);

    const File out(file("ro.wav"));
    EXPECT_EQ(render(out, formats().getWavFormat(), 16, 0.0, 1.0, 0.0, true), nullptr);
    EXPECT_EQ(window->getLastErrorBubbleText(),
              "Couldn't add the new file to the project (because this project is read-only)");
    // The render itself succeeded and only adding the item failed, so the finished file is kept.
    EXPECT_TRUE(out.existsAsFile());
}

//==============================================================================
TEST_F(RendererTest, PassesAllocateNothingPerBlockAfterTheFirstSecond)
{
    loadFixture(4, 3.0);
    const BitSet tracks(allTracks());
    AudioFilter::beginAudioNodeBuild();
    auto* editGraph = edit->createRenderGraph(&tracks, nullptr, false);
    ASSERT_NE(editGraph, nullptr);

    ProbeNode::Log log;
    // A silent input mixed in beside the real graph. It adds nothing to the sound but reports the
    // time of each block and the end of each pass.
    auto* probe = new ProbeNode(log, [](int, double) { return 0.0f; });
    std::optional<testsupport::AllocationCounter> counter;
    std::vector<std::uint64_t> counts;
    // Room is made up front, so that storing a count does not allocate while a counter is running.
    counts.reserve(4);
    probe->onBlock = [&](double t) {
        // Counting starts at the first block from 1.0 s on, which leaves the first second of each
        // pass free to allocate.
        if (t >= 1.0 && !counter.has_value())
            counter.emplace();
    };
    probe->onRelease = [&] {
        if (counter.has_value())
        {
            counts.push_back(counter->allocations());
            // Emptying the counter lets the next pass start a new one when it reaches 1.0 s in its
            // turn.
            counter.reset();
        }
    };

    auto* mix = new MixerAudioNode();
    mix->addInput(editGraph);
    mix->addInput(probe);

    float peak = 0.0f, rms = 0.0f;
    // Normalising is on, so the graph is played twice, and both passes have to run without
    // allocating.
    Renderer r(edit.get(), "alloc", file("alloc.wav"), false, mix, 44100, 0.0, 3.0, 0.0, true, false, 0.0f, false,
               formats().getWavFormat(), 16, &peak, &rms, false, false, false);
    r.run();
    EXPECT_EQ(r.getResult(), Renderer::Result::written);
    ASSERT_EQ(counts.size(), 2u); // the analysis pass and the writing pass
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[1], 0u);
}
