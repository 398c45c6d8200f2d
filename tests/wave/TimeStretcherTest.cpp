/*
 * Drives TimeStretcher through process() and checks how many source samples it reads and the pitch
 * and level of what it writes. process() answers how far it has moved through the source, so the
 * running sum of its answers is where the next block's input begins. The tests that process audio
 * call setMode() and then initialise() before the first block. Signals are followed by silence,
 * because process() is never told where the input ends.
 */
#include "tests/dsp/SignalHelpers.h"
#include "tests/wave/CacheTestHelpers.h"
#include "wave/TimeStretcher.h"

#include <spawn.h>
#include <sys/wait.h>

using namespace wavetests;

namespace
{

/** Runs the stretcher in blocks of blockSize outputs over input; answers the
    outputs (left, right) and the source samples read. */
struct Stretched
{
    // The right side stays empty in a mono run; otherwise both have one element for each requested
    // output.
    std::vector<float> left, right;
    // Sum of what process() answered, and so also the index of the next unread input sample.
    int read = 0;
};

// The source read is about numOut * stretchRatio * resampleRatio samples, and the inputs must hold
// at least that much. A null inR makes the run mono. The stretcher must already have its mode set
// and be initialised.
Stretched stretch(TimeStretcher& ts, double stretchRatio, double resampleRatio, const std::vector<float>& inL,
                  const std::vector<float>* inR, int numOut, int blockSize = 512)
{
    Stretched r;
    r.left.assign((size_t) numOut, 0.0f);
    if (inR != nullptr)
        r.right.assign((size_t) numOut, 0.0f);
    for (int done = 0; done < numOut;)
    {
        // The last block may be short: 8000 outputs are 15 blocks of 512 and one of 320.
        const int n = std::min(blockSize, numOut - done);
        // The input pointers use the position before this call, as the sum is only updated once
        // process() has returned.
        r.read += ts.process(stretchRatio, resampleRatio, inL.data() + r.read,
                             inR != nullptr ? inR->data() + r.read : nullptr, r.left.data() + done,
                             inR != nullptr ? r.right.data() + done : nullptr, n);
        done += n;
    }
    return r;
}

std::vector<float> padded(std::vector<float> v, size_t extra = 100000)
{
    // Zeros behind the signal keep the stretcher inside the array when it reads past the end of
    // the tone.
    v.resize(v.size() + extra, 0.0f);
    return v;
}

TEST(TimeStretcherTest, TheModesHaveTheirNames)
{
    // A name's index is the mode number given to setMode().
    const VOKA::StringArray names = TimeStretcher::getModeNames();
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0], VOKA::String("time-stretch (quick)"));
    EXPECT_EQ(names[1], VOKA::String("time-stretch (normal)"));
    EXPECT_EQ(names[2], VOKA::String("time-stretch (best)"));
}

TEST(TimeStretcherTest, QuickModeAtRatioOneDelaysBy26Samples)
{
    TimeStretcher ts;
    ts.setMode(0);
    ts.initialise(false);
    // Two different noise seeds, so that swapped or mixed channels would fail the comparison
    // below.
    const std::vector<float> l = padded(dsptest::noise(3000, 0.8f, 1)), r = padded(dsptest::noise(3000, 0.8f, 2));
    int read = 0;
    std::vector<float> outL(3000), outR(3000);
    for (int done = 0; done < 3000; done += 300)
    {
        // At ratio one each block has to read exactly as many samples as it writes, or the fixed
        // delay checked below would drift.
        const int got =
            ts.process(1.0, 1.0, l.data() + read, r.data() + read, outL.data() + done, outR.data() + done, 300);
        EXPECT_EQ(got, 300);
        read += got;
    }
    for (int i = 0; i < 3000; ++i)
    {
        // The comparison is exact: the samples pass through unaltered, and output 26 is input 0.
        ASSERT_EQ(outL[(size_t) i], i < 26 ? 0.0f : l[(size_t) i - 26]) << i;
        ASSERT_EQ(outR[(size_t) i], i < 26 ? 0.0f : r[(size_t) i - 26]) << i;
    }
}

TEST(TimeStretcherTest, NormalModeAtRatioOneIsThePitchShifter)
{
    TimeStretcher ts;
    ts.setMode(1);
    ts.initialise(false);
    const std::vector<float> in = padded(dsptest::sine(440.0, 44100.0, 8192, 0.5));
    const Stretched run = stretch(ts, 1.0, 1.0, in, nullptr, 8192);
    EXPECT_EQ(run.read, 8192);

    // The reference must be set up just as the stretcher sets up its own shifter, since the
    // outputs are compared bit for bit. The 48000 here is part of that setup, although the tone is
    // made for 44100.
    PitchShifter ps;
    ps.setQuality(1);
    ps.setSampleRate(48000.0);
    ps.setPitchRatio(1.0);
    // processSamples() works in place, so the reference starts as a copy of the input. It is fed
    // in blocks of 512, the default of stretch().
    std::vector<float> expected(in.begin(), in.begin() + 8192);
    for (int done = 0; done < 8192; done += 512)
        ps.processSamples(expected.data() + done, 512);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ(run.left[(size_t) i], expected[(size_t) i]) << i;
    // Two silent outputs would be equal too. A sine of amplitude 0.5 has an RMS of about 0.354, so
    // 0.2 proves there is sound.
    EXPECT_GT(dsptest::rms(run.left.data() + 4096, 4096), 0.2);
}

TEST(TimeStretcherTest, QuickModeAtHalfStretchReadsHalfAsMuch)
{
    TimeStretcher ts;
    ts.setMode(0);
    ts.initialise(false);
    const std::vector<float> in = padded(dsptest::sine(300.0, 44100.0, 44100, 0.5));
    const Stretched run = stretch(ts, 0.5, 1.0, in, &in, 44100);
    // 44100 outputs at a stretch of 0.5 use 22050 source samples.
    EXPECT_NEAR(run.read, 22050, 30);
    // Half the source is spread over the full length, yet the tone stays at 300 Hz. The first 4096
    // outputs are left out of the measurement.
    EXPECT_NEAR(dsptest::peakFrequency(run.left.data() + 4096, 32768, 44100.0), 300.0, 6.0);
    EXPECT_NEAR(dsptest::rms(run.left.data() + 4096, 32768), 0.5 / std::sqrt(2.0), 0.05);
}

TEST(TimeStretcherTest, MonoUseNeedsOnlyTheLeftArrays)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        TimeStretcher ts;
        ts.setMode(mode);
        ts.initialise(false);
        const std::vector<float> in = padded(dsptest::sine(500.0, 44100.0, 20000, 0.5));
        const Stretched run = stretch(ts, 0.8, 1.1, in, nullptr, 16384);
        // 16384 * 0.8 * 1.1 is about 14418, well inside the 20000 samples of tone, so the silence
        // behind it is not reached.
        EXPECT_NEAR(run.read, 16384 * 0.8 * 1.1, 40) << mode;
        EXPECT_GT(dsptest::rms(run.left.data() + 4096, 8192), 0.05) << mode;
        // the resample ratio raises the pitch; the stretch keeps it
        EXPECT_NEAR(dsptest::peakFrequency(run.left.data() + 4096, 8192, 44100.0), 550.0, 11.0) << mode;
    }
}

TEST(TimeStretcherTest, AResampleRatioOfTwoReadsTwoSamplesPerOutput)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        TimeStretcher ts;
        ts.setMode(mode);
        ts.initialise(false);
        const std::vector<float> in = padded(dsptest::noise(40000, 0.5f, 3));
        const Stretched run = stretch(ts, 1.0, 2.0, in, &in, 10000);
        EXPECT_NEAR(run.read, 20000, 4) << mode;
    }
}

TEST(TimeStretcherTest, HighRatiosStayWithinFullScale)
{
    // At ratio 8 the polynomial used to be evaluated far outside its points.
    for (double ratio : { 3.5, 8.0, 20.0 })
        for (bool hq : { false, true })
        {
            TimeStretcher ts;
            ts.setMode(0);
            ts.initialise(hq);
            // The highest ratio needs 8000 * 20 = 160000 samples, which the 200000 of tone cover.
            const std::vector<float> in = padded(dsptest::sine(100.0, 44100.0, 200000, 1.0), 300000);
            const Stretched run = stretch(ts, 1.0, ratio, in, &in, 8000);
            float peak = 0.0f;
            for (float v : run.left)
                peak = std::max(peak, std::abs(v));
            // A full-scale sine may overshoot slightly between its points, so 1.1 is allowed. The
            // lower limit of 0.9 keeps a silent or weakened output from passing.
            EXPECT_LE(peak, 1.1f) << ratio << " " << hq;
            EXPECT_GT(peak, 0.9f) << ratio << " " << hq;
        }
}

TEST(TimeStretcherTest, AStretchKeepsThePitchInEveryMode)
{
    // Half a second of each tone is stretched; the peak is read from 16384
    // outputs past the first frames, where the shifter has settled.
    struct Case
    {
        double tempo, hz;
    };
    const Case cases[] = { { 0.5, 110.0 },   { 0.5, 440.0 },  { 0.5, 1000.0 }, { 0.8, 110.0 },
                           { 0.8, 440.0 },   { 0.8, 1000.0 }, { 1.25, 110.0 }, { 1.25, 440.0 },
                           { 1.25, 1000.0 }, { 2.0, 110.0 },  { 2.0, 440.0 },  { 2.0, 1000.0 } };
    const int numOut = 4096 + 16384;
    for (int mode = 0; mode < 3; ++mode)
        for (const Case& c : cases)
        {
            TimeStretcher ts;
            ts.setMode(mode);
            ts.initialise(false);
            // Enough tone for the run plus 4096 samples of reserve, so the measured part holds no
            // silence: tempo 2 gives 20480 * 2 + 4096 = 45056.
            const int numIn = (int) (numOut * c.tempo) + 4096;
            const std::vector<float> in = padded(dsptest::sine(c.hz, 44100.0, numIn, 0.5), 4096);
            const Stretched run = stretch(ts, c.tempo, 1.0, in, nullptr, numOut);
            const double peak = dsptest::peakFrequency(run.left.data() + 4096, 16384, 44100.0);
            EXPECT_NEAR(peak, c.hz, 1.0) << "mode " << mode << ", tempo " << c.tempo << ", " << c.hz << " Hz";
        }
}

//==============================================================================
/** Length and spectral peak of sox's tempo change of the same input, or
    false when sox cannot be run. */
bool soxTempo(const VOKA::File& in, const VOKA::File& out, double tempo, int& length, double& peak)
{
    // These strings must outlive the spawn, because argv only points into them.
    const std::string tempoText = std::to_string(tempo);
    const std::string inPath = (const char*) in.fullPath, outPath = (const char*) out.fullPath;
    const char* argv[] = { "sox", inPath.c_str(), outPath.c_str(), "tempo", tempoText.c_str(), nullptr };
    pid_t pid;
    // Looks sox up on the PATH. A missing program may show here or as a failing exit status of the
    // child, so both are checked.
    if (posix_spawnp(&pid, "sox", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    // Waiting ensures that sox has finished writing before its output is read.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    const Channels ch = readAudio(out);
    if (ch.empty())
        return false;
    length = (int) ch[0].size();
    std::vector<float> f(ch[0].size());
    // The samples fill the 32-bit range, so dividing by 2^31 brings them to between -1 and 1.
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = (float) ch[0][i] / 2147483648.0f;
    peak = dsptest::peakFrequency(f.data() + 4096, 16384, 44100.0);
    return true;
}

class TimeStretcherSoxTest : public WaveTest
{};

TEST_F(TimeStretcherSoxTest, EveryModeKeepsThePitchAndScalesTheLengthAsSoxDoes)
{
    const int numIn = 88200;
    const std::vector<float> in = dsptest::sine(1000.0, 44100.0, numIn, 0.5);
    const VOKA::File source = file("sine.wav");
    Channels ch(1, std::vector<int>((size_t) numIn));
    // Puts the 16-bit value in the top half of the int, shifting as unsigned because the value may
    // be negative: -0.5 becomes -16384 and then 0xC0000000.
    for (int i = 0; i < numIn; ++i)
        ch[0][(size_t) i] = (int) ((unsigned) (int) std::lround(in[(size_t) i] * 32767.0) << 16);
    ASSERT_TRUE(writeAudio(source, formats().getWavFormat(), 16, 44100.0, ch));

    for (double ratio : { 0.75, 1.5 })
    {
        int soxLength = 0;
        double soxPeak = 0.0;
        // Once for each ratio is enough, as sox's result doesn't depend on the stretcher's mode.
        const bool haveSox = soxTempo(source, file("tempo.wav"), ratio, soxLength, soxPeak);

        for (int mode = 0; mode < 3; ++mode)
        {
            TimeStretcher ts;
            ts.setMode(mode);
            ts.initialise(false);
            // The length at which the whole source is used up: 117600 outputs at 0.75 and 58800 at
            // 1.5.
            const int numOut = (int) std::lround(numIn / ratio);
            const std::vector<float> input = padded(in);
            const Stretched run = stretch(ts, ratio, 1.0, input, nullptr, numOut);

            EXPECT_NEAR(run.read, numIn, numIn * 0.01) << mode << " " << ratio;
            const double peak = dsptest::peakFrequency(run.left.data() + 4096, 16384, 44100.0);
            EXPECT_NEAR(peak, 1000.0, 20.0) << mode << " " << ratio;
            // Without sox the checks above still count; only the comparison is left out.
            if (haveSox)
            {
                EXPECT_NEAR(numOut, soxLength, soxLength * 0.02) << mode << " " << ratio;
                EXPECT_NEAR(peak, soxPeak, 20.0) << mode << " " << ratio;
            }
        }
    }
}

} // namespace
