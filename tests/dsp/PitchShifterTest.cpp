/*
 * Tests what PitchShifter promises its callers: pass-through without buffers, a one-frame delay at
 * ratio 1, correct shifted frequencies, refusal of unusable ratios, handling of silence and
 * non-finite input, and steady processing without allocations. Most tests send a whole signal
 * through one shifter block by block and compare it with the input, allowing for the 1024-sample
 * delay. The last one changes the settings from one thread while another processes.
 */
#include "dsp/PitchShifter.h"
#include "dsp/VectorRoutines.h"
#include "tests/dsp/SignalHelpers.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace dsptest;

namespace
{
const double rate = 44100.0;

// Works on a copy, so tests can compare with their input. The last block is cut to what is left,
// and the shifter keeps its state for the next call.
std::vector<float> shifted(PitchShifter& p, std::vector<float> samples, int blockSize = 512)
{
    for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(blockSize))
    {
        const int n = static_cast<int>(std::min(samples.size() - i, static_cast<size_t>(blockSize)));
        p.processSamples(samples.data() + i, n);
    }
    return samples;
}

int overlapsForQuality(int quality) { return quality < 1 ? 2 : (quality == 1 ? 4 : 7); }
} // namespace

TEST(PitchShifter, WithoutBuffersSamplesPassThrough)
{
    PitchShifter p;
    const auto input = noise(2000, 1.0f, 1);
    EXPECT_EQ(shifted(p, input), input);

    p.setSampleRate(rate);
    p.freeBuffers();
    EXPECT_EQ(shifted(p, input), input);
}

TEST(PitchShifter, RatioOneIsTheInputDelayedByOneFrameWindowedAndOverlapped)
{
    for (int quality : { 0, 1, 2 })
    {
        SCOPED_TRACE(quality);
        PitchShifter p;
        p.setQuality(quality);
        EXPECT_EQ(p.getNumOverlaps(), overlapsForQuality(quality));
        const int overlaps = p.getNumOverlaps();
        const int n = 1024 * 24;
        const auto input = noise(n, 0.5f, 9);
        const auto out = shifted(p, input, 300);

        std::vector<float> window(1024);
        fillBlackmanWindow(window.data(), 1024);
        const float gain = 3.85f / static_cast<float>(overlaps);
        double worst = 0;
        for (int t = 0; t + 1024 < n; ++t)
        {
            double weight = 0;
            for (int k = 0; k < overlaps; ++k)
            {
                // Frame k starts 1024 * k / overlaps samples in, so this is where sample t fell in
                // its window. The weight is squared because the window is applied before and after
                // the transform. With 4 overlaps, sample 0 meets indices 0, 256, 512 and 768.
                const float w = window[static_cast<size_t>((1024 * k / overlaps + t) % 1024)];
                weight += static_cast<double>(w) * w;
            }
            const double expected = gain * weight * input[static_cast<size_t>(t)];
            worst = std::max(worst, std::fabs(out[static_cast<size_t>(t + 1024)] - expected));
        }
        EXPECT_LT(worst, 2e-3);
        // The frame that starts furthest in is the first to fill, after about 1024 / overlaps
        // samples; until then there is only silence to read.
        for (int t = 0; t < 1024 / overlaps; ++t)
            ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << t;
    }
}

TEST(PitchShifter, ShiftedSinePeaksAtTheShiftedFrequency)
{
    struct Case
    {
        double ratio, frequency;
    };
    for (const Case c : { Case { 1.5, 1000 }, Case { 1.25, 1200 }, Case { 0.5, 3000 }, Case { 0.8, 1200 } })
    {
        PitchShifter p;
        p.setSampleRate(rate);
        p.setPitchRatio(c.ratio);
        const auto out = shifted(p, sine(c.frequency, rate, 20000, 0.5));
        // Skips the first four frames, where the delay and the onset of the tone would blur the
        // peak.
        const double peak = peakFrequency(out.data() + 4096, static_cast<int>(out.size()) - 4096, rate);
        EXPECT_NEAR(peak, c.frequency * c.ratio, 10.0) << c.ratio;
        EXPECT_GT(rms(out.data() + 4096, static_cast<int>(out.size()) - 4096), 0.05) << c.ratio;
    }
}

TEST(PitchShifter, SemitonesAndInvalidRatios)
{
    PitchShifter p;
    EXPECT_EQ(p.getPitchRatio(), 1.0f);
    p.setPitchSemitones(12);
    EXPECT_FLOAT_EQ(p.getPitchRatio(), 2.0f);
    p.setPitchSemitones(-12);
    EXPECT_FLOAT_EQ(p.getPitchRatio(), 0.5f);
    p.setPitchSemitones(7);
    EXPECT_FLOAT_EQ(p.getPitchRatio(), static_cast<float>(std::pow(2.0, 7.0 / 12.0)));
    p.setPitchSemitones(0);
    EXPECT_EQ(p.getPitchRatio(), 1.0f);

    // Ratios that would index outside the bins are ignored.
    p.setPitchRatio(1.25);
    for (double bad : { 0.0, -1.0, std::nan(""), HUGE_VAL, 1e300 })
        p.setPitchRatio(bad);
    // 2^(1e6 / 12) overflows to infinity, so this setter has to refuse it as well.
    p.setPitchSemitones(1e6);
    EXPECT_EQ(p.getPitchRatio(), 1.25f);

    // A tiny ratio silences every bin but the first instead of failing.
    p.setSampleRate(rate);
    // The inverse ratio is 1e30, so even bin 1 asks for a source bin far beyond int; the range
    // check has to happen before any conversion.
    p.setPitchRatio(1e-30);
    const auto out = shifted(p, noise(8192, 0.5f, 2));
    EXPECT_TRUE(allFinite(out));
}

TEST(PitchShifter, SilentStretchesPassRawAfterTheFirstSilentFrame)
{
    PitchShifter p;
    p.setSampleRate(rate);
    p.setPitchRatio(1.3);
    auto input = noise(4096, 0.5f, 3);
    const auto quiet = noise(8192, 1e-5f, 4);
    input.insert(input.end(), quiet.begin(), quiet.end());
    const auto out = shifted(p, input, 256);

    // Frames that end after 4096 + 1024 hold only quiet input; the first of
    // them is transformed, every later one is kept raw and read out as it is.
    for (size_t t = 4096 + 3 * 1024; t < input.size(); ++t)
        ASSERT_NEAR(out[t], 3.85f * input[t - 1024], 1e-9f) << t;
}

TEST(PitchShifter, NonFiniteInputDoesNotPoisonLaterFrames)
{
    PitchShifter p;
    p.setSampleRate(rate);
    p.setPitchRatio(1.2);
    auto input = sine(500, rate, 16384, 0.5);
    input[3000] = NAN;
    input[3001] = INFINITY;
    const auto out = shifted(p, input);
    // A frame holding the bad samples fills within 1024 samples and its replacement is read out
    // over the next 1024; the rest is margin.
    for (size_t t = 3001 + 2048 + 1024; t < out.size(); ++t)
        ASSERT_TRUE(std::isfinite(out[t])) << t;
    EXPECT_GT(rms(out.data() + 10000, 6000), 0.1);
}

TEST(PitchShifter, SteadyProcessingAllocatesNothing)
{
    PitchShifter p;
    p.setQuality(2);
    p.setPitchRatio(1.1);
    auto block = sine(440, rate, 512);
    // The first block runs before the counter exists, so one-time setup is not counted.
    p.processSamples(block.data(), 512);
    testsupport::AllocationCounter counter;
    for (int i = 0; i < 40; ++i)
        p.processSamples(block.data(), 512);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(PitchShifter, ReconfiguringWhileAnotherThreadProcessesIsSafe)
{
    PitchShifter p;
    p.setSampleRate(rate);
    p.setPitchRatio(0.9);
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::atomic<VOKA::uint64> allocations { 0 };
    std::thread audio([&] {
        std::vector<float> block(256);
        const auto source = sine(330, rate, 256, 0.5);
        // Created on the audio thread once its vectors exist. Assigning source to block below
        // reuses the storage, as the sizes are equal, and so adds nothing to the count.
        testsupport::AllocationCounter counter;
        // The second condition keeps the thread going if the settings loop ends first, so the
        // final check for 50 blocks cannot depend on timing.
        while (!done || blocks < 50)
        {
            block = source;
            p.processSamples(block.data(), 256);
            if (!allFinite(block))
                finite = false;
            ++blocks;
        }
        allocations = counter.allocations();
    });
    for (int i = 0; i < 300; ++i)
    {
        // Buffers are freed in between, so processing meets the shifter with and without them.
        // Case 1 sees i = 1, 5, 9 and so reaches qualities 1, 2 and 0.
        switch (i % 4)
        {
            case 0: p.setSampleRate(48000.0); break;
            case 1: p.setQuality(i % 3); break;
            case 2: p.freeBuffers(); break;
            default: p.setPitchSemitones(i % 12); break;
        }
    }
    // The audio loop ends only once this is set, so it must come before the join; the allocation
    // count is stored as the thread finishes and is read after it.
    done = true;
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_EQ(allocations, 0u);
    EXPECT_GE(blocks, 50);
}
