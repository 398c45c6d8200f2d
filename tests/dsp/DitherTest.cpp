/*
 * Checks Dither through its public calls: the step sizes that follow from the bit depth, the
 * statistics of the noise, the near-silence rule, seeding and recovery from non-finite samples.
 * Blocks are processed in place and a Dither carries its state from one block to the next, so the
 * tests that expect two outputs to be equal start both instances from the same seed.
 */
#include "dsp/Dither.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Takes the samples by value, so the caller's input survives the in-place call, and the Dither by
// reference, so its state carries on into the next call.
std::vector<float> dithered(Dither& d, std::vector<float> samples)
{
    d.process(samples.data(), static_cast<int>(samples.size()));
    return samples;
}
} // namespace

TEST(Dither, BitDepthSetsTheStepSizes)
{
    struct Case
    {
        int bits;
        double scaleDown;
    };
    for (const Case c : { Case { 16, 1.0 / 32768 }, Case { 24, 1.0 / 8388608 }, Case { 8, 1.0 / 128 },
                          Case { 32, 1.0 / 2147483648.0 } })
    {
        Dither d(1);
        d.setBitDepth(c.bits);
        EXPECT_FLOAT_EQ(d.getScaleDown(), static_cast<float>(c.scaleDown)) << c.bits;
        EXPECT_FLOAT_EQ(d.getOffset(), static_cast<float>(c.scaleDown / 2)) << c.bits;
        EXPECT_FLOAT_EQ(d.getNoiseAmplitude(), static_cast<float>(c.scaleDown) * 4.656613e-10f) << c.bits;
    }
    Dither d16(1);
    d16.setBitDepth(16);
    // At 16 bits the step is 2^-15 and the noise factor 2^-31, which multiply to exactly 2^-46.
    EXPECT_EQ(d16.getNoiseAmplitude(), std::ldexp(1.0f, -46));
}

TEST(Dither, DefaultsToSixteenBits)
{
    Dither d;
    EXPECT_EQ(d.getScaleDown(), 1.0f / 32768.0f);
    EXPECT_EQ(d.getOffset(), 1.0f / 65536.0f);
}

TEST(Dither, SilenceBecomesTriangularHighPassNoiseAroundHalfAStep)
{
    Dither d(12345);
    const float step = 1.0f / 32768.0f;
    const int n = 200000;
    const auto out = dithered(d, std::vector<float>(n, 0.0f));

    double mean = 0;
    for (float x : out)
    {
        // The difference of two draws from one step cannot exceed a step either way, so these
        // bounds hold for each sample and not just on average.
        ASSERT_GE(x, d.getOffset() - step);
        ASSERT_LE(x, d.getOffset() + step);
        mean += x;
    }
    mean /= n;
    double var = 0, lag1 = 0;
    for (int i = 0; i < n; ++i)
    {
        const double e = out[static_cast<size_t>(i)] - mean;
        var += e * e;
        if (i > 0)
            lag1 += e * (out[static_cast<size_t>(i - 1)] - mean);
    }
    var /= n;
    lag1 /= n;

    EXPECT_NEAR(mean / step, 0.5, 0.01);
    // The difference of two uniform draws of one step: variance step^2 / 6,
    // and each draw appears in two neighbouring samples with opposite signs.
    EXPECT_NEAR(var / (step * step), 1.0 / 6.0, 0.005);
    // The shared draw gives neighbours a covariance of -step^2 / 12; against the variance of
    // step^2 / 6 that is -0.5.
    EXPECT_NEAR(lag1 / var, -0.5, 0.01);
}

TEST(Dither, NearSilenceThresholdIsInclusive)
{
    // Silent samples ignore their value: the output is noise plus the offset.
    struct Case
    {
        float value;
        bool silent;
    };
    for (const Case c : { Case { 0.0001f, true }, Case { -0.0001f, true }, Case { 0.00005f, true },
                          Case { 0.00011f, false }, Case { -0.00011f, false } })
    {
        // Equal seeds give both the same noise, so an exact match shows that the probe's value had
        // no effect.
        Dither a(99), b(99);
        const auto quiet = dithered(a, std::vector<float>(16, 0.0f));
        const auto probe = dithered(b, std::vector<float>(16, c.value));
        EXPECT_EQ(quiet == probe, c.silent) << c.value;
    }
}

TEST(Dither, LoudSignalKeepsItsLevelWithinAStep)
{
    Dither d(7);
    const float step = 1.0f / 32768.0f;
    const int n = 100000;
    const auto out = dithered(d, std::vector<float>(n, 0.25f));
    double mean = 0;
    for (float x : out)
    {
        ASSERT_NEAR(x, 0.25f, 4 * step);
        mean += x - 0.25;
    }
    mean /= n;
    EXPECT_LT(std::fabs(mean), step);
}

TEST(Dither, SameSeedSameNoiseAndInstancesDiffer)
{
    const std::vector<float> input = { 0, 0.5f, -0.25f, 0, 0.001f, 0.9f, 0, 0 };
    Dither a(42), b(42), c(43);
    EXPECT_EQ(dithered(a, input), dithered(b, input));
    EXPECT_NE(dithered(a, input), dithered(c, input));

    // By now a has run through two blocks; reseeding must bring it back to where a new instance
    // starts.
    a.setSeed(42);
    Dither fresh(42);
    EXPECT_EQ(dithered(a, input), dithered(fresh, input));

    Dither left, right;
    EXPECT_NE(dithered(left, input), dithered(right, input));
}

TEST(Dither, NonFiniteSampleDoesNotPoisonLaterBlocks)
{
    Dither d(5);
    dithered(d, { 0.5f, NAN, 0.5f, INFINITY });
    const auto out = dithered(d, std::vector<float>(64, 0.3f));
    for (float x : out)
        ASSERT_NEAR(x, 0.3f, 1e-3f);
}

TEST(Dither, ProcessingAllocatesNothing)
{
    Dither d(3);
    std::vector<float> block(512, 0.1f);
    // Starts after the block exists, so the vector's own allocation is not counted.
    testsupport::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        d.process(block.data(), 512);
    EXPECT_EQ(counter.allocations(), 0u);
}
