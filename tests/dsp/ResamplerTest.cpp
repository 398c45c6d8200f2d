/*
 * Pins down how a streaming Resampler turns input into output for a given ratio, the number of
 * input samples it moves on for one output. A call names how many outputs it wants and returns how
 * many inputs it used up, so the caller must offer the unused ones again next time; resampleStream
 * does that for the tests that run long signals. Mode 0 is checked as linear and mode 1 as
 * Lagrange interpolation. Several tests run two instances side by side, so that state carried
 * between calls shows up as a difference in their later output.
 */
#include "dsp/Resampler.h"
#include "tests/dsp/SignalHelpers.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

using namespace dsptest;

namespace
{
// Starts at 1 by default, so the zeros of a freshly reset history can be told apart from the first
// input sample.
std::vector<float> ramp(int num, float step = 1.0f, float start = 1.0f)
{
    std::vector<float> v(static_cast<size_t>(num));
    for (int i = 0; i < num; ++i)
        v[static_cast<size_t>(i)] = start + step * static_cast<float>(i);
    return v;
}

// Runs a whole stream through a resampler in blocks of blockSize outputs,
// feeding each call exactly the input it may need.
std::vector<float> resampleStream(Resampler& r, double ratio, const std::vector<float>& input, int numOutputs,
                                  int blockSize)
{
    std::vector<float> out;
    size_t readPos = 0;
    while (static_cast<int>(out.size()) < numOutputs)
    {
        // The last block shrinks to fit: 3000 outputs in blocks of 37 make 81 full blocks and one
        // of 3.
        const int n = std::min(blockSize, numOutputs - static_cast<int>(out.size()));
        // Offers the rounded-up input span plus three spare samples. For 37 outputs at 0.37 the
        // span is 13.69, so 14 + 3 = 17 samples are offered. Past the end of the input the chunk
        // keeps its zeros, and the stream runs on in silence.
        const size_t need = static_cast<size_t>(std::ceil(n * ratio)) + 3;
        std::vector<float> chunk(need, 0.0f);
        for (size_t i = 0; i < need && readPos + i < input.size(); ++i)
            chunk[i] = input[readPos + i];
        std::vector<float> block(static_cast<size_t>(n));
        const int used = r.process(ratio, chunk.data(), block.data(), n);
        EXPECT_LE(static_cast<size_t>(used), need);
        // Advances by what was used, not by what was offered, so the spare samples come round
        // again at the head of the next chunk.
        readPos += static_cast<size_t>(used);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}
} // namespace

TEST(Resampler, StretchingLagsByOneSampleLinearAndTwoLagrange)
{
    const auto input = ramp(20);
    std::vector<float> out(8);

    Resampler linear;
    linear.reset(0);
    // Eight outputs at half a sample each use four inputs. The first output is the zero left by
    // reset, and the first input, 1, appears at out[2], one input sample late.
    EXPECT_EQ(linear.process(0.5, input.data(), out.data(), 8), 4);
    EXPECT_EQ(out, (std::vector<float> { 0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f }));

    Resampler lagrange;
    lagrange.reset(1);
    EXPECT_EQ(lagrange.process(0.5, input.data(), out.data(), 8), 4);
    EXPECT_EQ(out[0], 0.0f);
    // Once the ramp fills the history it is reproduced exactly, two samples late.
    lagrange.process(0.5, input.data() + 4, out.data(), 8);
    // The second call begins at input[4], whose value is 5. Two samples late makes that 3, and the
    // ramp then climbs 0.5 per output.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[static_cast<size_t>(i)], 3.0f + 0.5f * i, 1e-4f) << i;
}

TEST(Resampler, CompressingLinearReadsTheNearestPairOfInputs)
{
    const auto input = ramp(40);
    {
        Resampler r;
        r.reset(0);
        // Noise has no regular slope, so blending in a neighbouring sample would break the exact
        // comparison. At ratio 2 the outputs fall on whole input positions and need no
        // interpolation.
        std::vector<float> in = noise(40, 1.0f, 2), out(10);
        EXPECT_EQ(r.process(2.0, in.data(), out.data(), 10), 20);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(out[static_cast<size_t>(i)], in[static_cast<size_t>(2 * i)]);
    }
    {
        Resampler r;
        r.reset(0);
        std::vector<float> in = { 0.0f, 5.0f, 1.0f, 3.0f, 8.0f }, out(2);
        EXPECT_EQ(r.process(1.5, in.data(), out.data(), 2), 3);
        EXPECT_EQ(out[0], 0.0f);
        // The second output sits at position 1.5. The expected value comes from the line through
        // in[2] = 1 and in[3] = 3, carried half a step back: 1 - 0.5 * 2 = 0.
        EXPECT_EQ(out[1], 1.0f - 0.5f * (3.0f - 1.0f));
    }
}

TEST(Resampler, RatioOneCopiesAndZeroOutputsChangeNothing)
{
    for (int hq : { 0, 1 })
    {
        Resampler r, twin;
        r.reset(hq);
        twin.reset(hq);
        const auto input = noise(64, 1.0f, 5);
        std::vector<float> out(64), expected(64);
        EXPECT_EQ(r.process(1.0, input.data(), out.data(), 64), 64);
        // Equality is exact in both modes: at ratio 1 the output carries neither the Lagrange
        // delay nor any rounding.
        EXPECT_EQ(out, input);
        twin.process(1.0, input.data(), expected.data(), 64);

        for (double ratio : { 0.5, 1.0, 2.0 })
        {
            // Calls for zero or a negative number of outputs go to r alone. The twin skips them,
            // so any state they disturbed would show in the 0.7 run below.
            EXPECT_EQ(r.process(ratio, input.data(), out.data(), 0), 0);
            EXPECT_EQ(r.process(ratio, input.data(), out.data(), -5), 0);
            EXPECT_EQ(r.processAdding(ratio, input.data(), out.data(), 0, 1.0f), 0);
        }
        EXPECT_EQ(r.process(0.7, input.data(), out.data(), 30), twin.process(0.7, input.data(), expected.data(), 30));
        // Compares all 64 values although the last call wrote 30. The other 34 still hold the
        // copied input, so a stray write by the empty calls would be caught too.
        EXPECT_EQ(out, expected);
    }
}

TEST(Resampler, LagrangeHoldsAConstant)
{
    for (double ratio : { 0.3, 0.77, 1.0, 1.6, 2.5, 4.5 })
    {
        Resampler r;
        r.reset(1);
        const std::vector<float> input(200, 0.75f);
        std::vector<float> out(20);
        // The first block still mixes in the zeros of the reset history, so its output is not
        // checked and the second block overwrites it. The highest ratio needs about 90 inputs per
        // block, so two blocks fit in 200.
        const int used = r.process(ratio, input.data(), out.data(), 20);
        r.process(ratio, input.data() + used, out.data(), 20);
        for (float x : out)
            ASSERT_NEAR(x, 0.75f, 1e-6f) << ratio;
    }
}

TEST(Resampler, ProcessAddingAddsTheGainTimesTheOutput)
{
    for (int hq : { 0, 1 })
    {
        for (double ratio : { 0.6, 1.0, 1.7, 3.2 })
        {
            for (float gain : { 1.0f, 0.3f })
            {
                Resampler writing, adding;
                writing.reset(hq);
                adding.reset(hq);
                const auto input = noise(400, 1.0f, 7);
                // The sum starts at 2 rather than 0, so a version that overwrote the buffer
                // instead of adding to it would fail.
                std::vector<float> written(50), sum(50, 2.0f);
                for (int block = 0; block < 2; ++block)
                {
                    // Both instances jump to the same fixed offset, 200 per block, whatever they
                    // used. The stream is therefore not continuous, but it is the same for both,
                    // which is all the comparison needs. The highest ratio takes about 160 of
                    // those 200 samples.
                    const int a = writing.process(ratio, input.data() + 200 * block, written.data(), 50);
                    const int b = adding.processAdding(ratio, input.data() + 200 * block, sum.data(), 50, gain);
                    EXPECT_EQ(a, b);
                    for (size_t i = 0; i < 50; ++i)
                        ASSERT_NEAR(sum[i], 2.0f + gain * written[i], 1e-6f) << hq << " " << ratio << " " << gain;
                    std::fill(sum.begin(), sum.end(), 2.0f);
                }
            }
        }
    }
}

TEST(Resampler, BlocksJoinWithoutASeam)
{
    // (Ratios whose multiples never land on a half: there the nearest-input
    // rule may pick either neighbour depending on rounding.)
    const auto input = sine(700, 44100, 20000, 0.8);
    for (int hq : { 0, 1 })
        for (double ratio : { 0.37, 0.91875, 1.0, 4.0 / 3.0, 2.0, 11.0 / 3.0 })
        {
            Resampler whole, pieces;
            whole.reset(hq);
            pieces.reset(hq);
            const auto a = resampleStream(whole, ratio, input, 3000, 3000);
            // The same 3000 outputs, once in a single call and once in blocks of 37, must agree at
            // each index. Any fraction of position or history lost between calls would appear at a
            // block's edge.
            const auto b = resampleStream(pieces, ratio, input, 3000, 37);
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR(a[i], b[i], 1e-6f) << hq << " " << ratio << " " << i;
        }
}

TEST(Resampler, SwitchingRatiosStaysInsideTheInputAndOnTheStream)
{
    // A ramp is interpolated exactly by both modes, so each output tells the
    // stream time it was taken from. Every call gets exactly the input the
    // caller promises; AddressSanitizer catches any read outside it.
    const double ratios[] = { 0.3, 0.5, 0.91875, 1.0, 1.0, 1.1, 1.5, 2.0, 3.7, 5.0 };
    for (int hq : { 0, 1 })
    {
        // The seed is fixed for each mode, so a failing sequence of ratios and lengths comes back
        // the same on the next run.
        std::mt19937 gen(static_cast<unsigned>(hq + 1));
        Resampler r;
        r.reset(hq);
        double streamPos = 0;
        float previous = 0;
        double previousRatio = 1.0;
        bool first = true;
        for (int call = 0; call < 400; ++call)
        {
            const double ratio = ratios[gen() % (sizeof(ratios) / sizeof(ratios[0]))];
            const int n = 1 + static_cast<int>(gen() % 40);
            // Two samples beyond the rounded-up span is the whole allowance. The vector has
            // exactly this size, so reading one sample further leaves the allocation.
            const size_t need = static_cast<size_t>(std::ceil(n * ratio)) + 2;
            std::vector<float> chunk(need);
            // The value is the stream time times 0.01. A step between two outputs, divided by
            // 0.01, therefore gives the distance in input samples between the places they were
            // read from.
            for (size_t i = 0; i < need; ++i)
                chunk[i] = static_cast<float>(streamPos + static_cast<double>(i)) * 0.01f;
            std::vector<float> out(static_cast<size_t>(n));
            const int used = r.process(ratio, chunk.data(), out.data(), n);
            ASSERT_GE(used, 0);
            ASSERT_LE(static_cast<size_t>(used), need);
            streamPos += used;
            for (int i = 0; i < n; ++i)
            {
                const float x = out[static_cast<size_t>(i)];
                // The first output after a change of ratio may still be
                // spaced by the old one; a change of path may move the
                // stream by up to two samples.
                const double low = i == 0 ? std::min(ratio, previousRatio) : ratio;
                const double high = i == 0 ? std::max(ratio, previousRatio) : ratio;
                // Calls 0 to 2 are left out, while values from the reset history may still be
                // mixed into the output.
                if (!first && call > 2)
                {
                    // At a steady ratio of 1.1 a step may lie between (1.1 - 2.01) * 0.01 =
                    // -0.0091 and (1.1 + 2.01) * 0.01 = 0.0311. For the first output of a call the
                    // range is widened to cover the previous ratio as well.
                    ASSERT_GE(x - previous, (low - 2.01) * 0.01)
                        << "call " << call << " ratio " << ratio << " hq " << hq;
                    ASSERT_LE(x - previous, (high + 2.01) * 0.01)
                        << "call " << call << " ratio " << ratio << " hq " << hq;
                }
                previous = x;
                first = false;
            }
            previousRatio = ratio;
        }
    }
}

TEST(Resampler, SineKeepsItsPitchAndLevelFrom44100To48000)
{
    const double ratio = 44100.0 / 48000.0;
    const auto input = sine(1000, 44100, 44100);
    for (int hq : { 0, 1 })
    {
        Resampler r;
        r.reset(hq);
        const auto out = resampleStream(r, ratio, input, 40000, 512);
        // Skips the first 100 outputs, where the history is still filling. The limits below are
        // looser for linear interpolation, which dulls the sine and leaves more residue than the
        // polynomial does.
        const auto fit = fitSine(out.data() + 100, 32768, 1000, 48000);
        EXPECT_NEAR(fit.amplitude, 1.0, hq ? 1e-4 : 2e-3) << hq;
        EXPECT_LT(fit.residualRms, hq ? 1e-4 : 3e-3) << hq;
        EXPECT_NEAR(peakFrequency(out.data() + 100, 32768, 48000), 1000.0, 0.5) << hq;
        EXPECT_NEAR(rms(out.data() + 100, 32768), std::sqrt(0.5), 2e-3) << hq;
    }
}

TEST(Resampler, LagrangeInterpolatesAtLargeRatios)
{
    // Far above 1 the polynomial must still be evaluated between its
    // middle points, not extrapolated outside the five it holds.
    for (double ratio : { 1.5, 2.5, 3.5, 4.0, 5.5, 6.0 })
    {
        Resampler r;
        r.reset(1);
        // Outputs lie ratio input samples apart, so the sine is fitted at this lower rate. At
        // ratio 6 it is 7350 Hz, whose half, 3675 Hz, is still above the 1500 Hz tone.
        const double outRate = 44100.0 / ratio;
        const double frequency = 1500.0; // well inside every output band
        const auto input = sine(frequency, 44100, 120000, 0.9);
        const auto out = resampleStream(r, ratio, input, 16000, 256);
        const auto fit = fitSine(out.data() + 10, 15000, frequency, outRate);
        EXPECT_NEAR(fit.amplitude, 0.9, 1e-4) << ratio;
        EXPECT_LT(fit.residualRms, 2e-5) << ratio;
    }
}

TEST(Resampler, MeaninglessRatiosMakeSilenceAndUseNothing)
{
    for (double bad : { 0.0, -1.0, std::nan(""), HUGE_VAL, 1e9 })
    {
        Resampler r, twin;
        r.reset(0);
        twin.reset(0);
        const auto input = noise(100, 1.0f, 3);
        // The marker value 9 separates the two refusals: process must overwrite it with zeros,
        // while processAdding must leave it alone, since adding silence changes nothing.
        std::vector<float> out(10, 9.0f);
        EXPECT_EQ(r.process(bad, input.data(), out.data(), 10), 0) << bad;
        EXPECT_EQ(out, std::vector<float>(10, 0.0f));
        std::fill(out.begin(), out.end(), 9.0f);
        EXPECT_EQ(r.processAdding(bad, input.data(), out.data(), 10, 1.0f), 0);
        EXPECT_EQ(out, std::vector<float>(10, 9.0f));

        std::vector<float> expected(10);
        // After both refusals the instance must still match a twin that never saw the bad ratio,
        // so rejecting one may not touch position or history.
        EXPECT_EQ(r.process(1.5, input.data(), out.data(), 10), twin.process(1.5, input.data(), expected.data(), 10));
        EXPECT_EQ(out, expected);
    }
}

TEST(Resampler, ProcessingAllocatesNothing)
{
    Resampler r;
    r.reset(1);
    const auto input = noise(4096, 1.0f, 1);
    std::vector<float> out(256);
    // Made after the vectors, so only resampler calls lie between its construction and the check
    // at the end.
    testsupport::AllocationCounter counter;
    for (double ratio : { 0.5, 1.0, 1.5, 0.9, 3.0 })
    {
        r.process(ratio, input.data(), out.data(), 256);
        r.processAdding(ratio, input.data(), out.data(), 256, 0.5f);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
