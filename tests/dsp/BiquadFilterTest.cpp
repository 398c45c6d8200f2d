/*
 * Tests BiquadFilter against closed formulas, measured gains and freshly built filters. Designing
 * and running are separate steps: a make call or setCoefficients stores a design, or returns false
 * and keeps the old one, and processSamples then runs it on from the history of earlier blocks.
 * resetState clears that history and keeps the design. Comparisons with a fresh filter are exact,
 * as the same design and history must give the same samples.
 */
#include "dsp/BiquadFilter.h"
#include "tests/dsp/SignalHelpers.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace dsptest;

namespace
{
const double rate = 44100.0;

// Steady-state gain in dB of the filter at one frequency, measured by
// driving a sine through it and fitting a sine to the tail.
double measuredGainDb(BiquadFilter& f, double frequency)
{
    // The state is cleared below so that one filter can be measured at several frequencies. The
    // first 8192 samples let the start-up ringing die away; at 20 Hz the second half still holds
    // about 3.7 periods to fit.
    auto s = sine(frequency, rate, 16384);
    f.resetState();
    f.processSamples(s.data(), static_cast<int>(s.size()));
    const auto fit = fitSine(s.data() + 8192, 8192, frequency, rate);
    return 20.0 * std::log10(fit.amplitude);
}

std::vector<float> coefficientsOf(const BiquadFilter& f)
{
    return std::vector<float>(f.getCoefficients(), f.getCoefficients() + 6);
}
} // namespace

TEST(BiquadFilter, CoefficientsMatchTheClosedForms)
{
    const double w = 2 * pi * 1000.0 / rate, c = std::cos(w), s = std::sin(w);
    // The gain is split evenly between numerator and denominator: A is 10^0.15, about 1.4125, and
    // its square is about 1.995, which is 6 dB.
    const double A = std::pow(10.0, 6.0 / 40.0);
    const double beta = s * std::sqrt(A) / 0.7;
    const double alpha = s / 1.4;
    const double kl = 1 / std::tan(pi * 1000.0 / rate), nl = 1 / (1 + std::sqrt(2.0) * kl + kl * kl);
    const double kh = std::tan(pi * 1000.0 / rate), nh = 1 / (1 + std::sqrt(2.0) * kh + kh * kh);

    struct Case
    {
        const char* name;
        std::function<bool(BiquadFilter&)> design;
        // In the filter's order: three numerator terms, then three denominator terms. The passes
        // are scaled so that the fourth value is 1; the shelves and the peak are not.
        std::vector<double> expected;
    };
    const Case cases[] = {
        { "low shelf",
          [](BiquadFilter& f) { return f.makeLowShelf(1000, 6, 0.7f, rate); },
          { A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - beta),
            (A + 1) + (A - 1) * c + beta, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - beta } },
        { "high shelf",
          [](BiquadFilter& f) { return f.makeHighShelf(1000, 6, 0.7f, rate); },
          { A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - beta),
            (A + 1) - (A - 1) * c + beta, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - beta } },
        { "peak",
          [](BiquadFilter& f) { return f.makePeakFilter(1000, 6, 0.7f, rate); },
          { 1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A } },
        { "low pass",
          [](BiquadFilter& f) { return f.makeLowPass(1000, rate); },
          { nl, 2 * nl, nl, 1, nl * 2 * (1 - kl * kl), nl * (1 - std::sqrt(2.0) * kl + kl * kl) } },
        { "high pass",
          [](BiquadFilter& f) { return f.makeHighPass(1000, rate); },
          { nh, -2 * nh, nh, 1, nh * 2 * (kh * kh - 1), nh * (1 - std::sqrt(2.0) * kh + kh * kh) } },
    };
    for (const auto& k : cases)
    {
        BiquadFilter f;
        ASSERT_TRUE(k.design(f)) << k.name;
        EXPECT_TRUE(f.isActive());
        // The coefficients are floats, so the margin is relative, with 1e-9 added for values near
        // zero. For nl, about 0.0046, it comes to about 1.02e-8.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(f.getCoefficients()[i], k.expected[static_cast<size_t>(i)],
                        2e-6 * std::fabs(k.expected[static_cast<size_t>(i)]) + 1e-9)
                << k.name << " coefficient " << i;
    }
}

TEST(BiquadFilter, PassesAreThreeDecibelsDownAtTheCutOff)
{
    for (double cutoff : { 100.0, 1000.0, 8000.0 })
    {
        BiquadFilter low, high;
        low.makeLowPass(cutoff, rate);
        high.makeHighPass(cutoff, rate);
        EXPECT_NEAR(measuredGainDb(low, cutoff), -3.01, 0.05) << cutoff;
        EXPECT_NEAR(measuredGainDb(high, cutoff), -3.01, 0.05) << cutoff;
    }
    BiquadFilter low, high;
    low.makeLowPass(1000, rate);
    high.makeHighPass(1000, rate);
    EXPECT_NEAR(measuredGainDb(low, 100), 0.0, 0.05);
    // A second-order slope falls about 40 dB per decade, so a tenfold distance from the cut-off
    // clears 38 with some margin.
    EXPECT_LT(measuredGainDb(low, 10000), -38.0);
    EXPECT_NEAR(measuredGainDb(high, 10000), 0.0, 0.05);
    EXPECT_LT(measuredGainDb(high, 100), -38.0);
}

TEST(BiquadFilter, ShelvesAndPeakReachTheirGain)
{
    BiquadFilter peak, lowShelf, highShelf;
    peak.makePeakFilter(2000, 9, 1.0f, rate);
    lowShelf.makeLowShelf(500, -6, 0.707f, rate);
    highShelf.makeHighShelf(4000, 4, 0.707f, rate);
    // Each filter is measured where its gain is fully reached and again far away, where it must do
    // nothing. A shelf reaches its gain only well past its corner, hence 20 Hz for the 500 Hz low
    // shelf.
    EXPECT_NEAR(measuredGainDb(peak, 2000), 9.0, 0.05);
    EXPECT_NEAR(measuredGainDb(peak, 50), 0.0, 0.1);
    EXPECT_NEAR(measuredGainDb(lowShelf, 20), -6.0, 0.1);
    EXPECT_NEAR(measuredGainDb(lowShelf, 15000), 0.0, 0.1);
    EXPECT_NEAR(measuredGainDb(highShelf, 18000), 4.0, 0.15);
    EXPECT_NEAR(measuredGainDb(highShelf, 50), 0.0, 0.1);
}

TEST(BiquadFilter, ZeroGainIsAPassThrough)
{
    for (int kind = 0; kind < 3; ++kind)
    {
        BiquadFilter f;
        if (kind == 0)
            f.makeLowShelf(300, 0, 1, rate);
        else if (kind == 1)
            f.makeHighShelf(300, 0, 1, rate);
        else
            f.makePeakFilter(300, 0, 1, rate);
        const auto input = noise(1000, 1.0f, 3);
        auto out = input;
        // At 0 dB numerator and denominator are equal, so the filter cancels itself out. It may
        // still compute in floats, so the check allows a little rounding.
        f.processSamples(out.data(), 1000);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], input[i], 1e-4f) << kind << " " << i;
    }
}

TEST(BiquadFilter, ShelfAndPeakFrequenciesAreFlooredAtTwoHertz)
{
    BiquadFilter at2, at0, at1, negative;
    at2.makePeakFilter(2, 3, 1, rate);
    at0.makePeakFilter(0, 3, 1, rate);
    at1.makePeakFilter(1, 3, 1, rate);
    negative.makePeakFilter(-50, 3, 1, rate);
    // Exact equality: 0, 1 and -50 Hz must be raised to 2 before the formulas run, not merely come
    // out close.
    EXPECT_EQ(coefficientsOf(at0), coefficientsOf(at2));
    EXPECT_EQ(coefficientsOf(at1), coefficientsOf(at2));
    EXPECT_EQ(coefficientsOf(negative), coefficientsOf(at2));
}

TEST(BiquadFilter, ExtremeParametersStayFiniteAndStable)
{
    const auto input = noise(44100, 1.0f, 11);
    const double nan = std::nan("");
    struct Case
    {
        const char* name;
        std::function<bool(BiquadFilter&)> design;
    };
    // Extreme frequencies and q values are accepted and must still give a usable filter; the
    // refused designs further down have a NaN, a bad rate or an overflowing gain.
    const Case cases[] = {
        { "low pass 0 Hz", [](BiquadFilter& f) { return f.makeLowPass(0, rate); } },
        { "low pass -10 Hz", [](BiquadFilter& f) { return f.makeLowPass(-10, rate); } },
        { "low pass at Nyquist", [](BiquadFilter& f) { return f.makeLowPass(rate / 2, rate); } },
        { "low pass beyond Nyquist", [](BiquadFilter& f) { return f.makeLowPass(rate * 3, rate); } },
        { "high pass 0 Hz", [](BiquadFilter& f) { return f.makeHighPass(0, rate); } },
        { "high pass at Nyquist", [](BiquadFilter& f) { return f.makeHighPass(rate / 2, rate); } },
        { "high pass 1 Hz at 192k", [](BiquadFilter& f) { return f.makeHighPass(1, 192000); } },
        { "peak q 0", [](BiquadFilter& f) { return f.makePeakFilter(1000, 12, 0, rate); } },
        { "peak q -1", [](BiquadFilter& f) { return f.makePeakFilter(1000, 12, -1, rate); } },
        { "peak at Nyquist", [](BiquadFilter& f) { return f.makePeakFilter(22050, 12, 1, rate); } },
        { "low shelf q 0", [](BiquadFilter& f) { return f.makeLowShelf(100, 12, 0, rate); } },
        { "high shelf beyond Nyquist", [](BiquadFilter& f) { return f.makeHighShelf(40000, -12, 1, rate); } },
        { "peak -60 dB", [](BiquadFilter& f) { return f.makePeakFilter(1000, -60, 0.1f, rate); } },
    };
    for (const auto& c : cases)
    {
        BiquadFilter f;
        EXPECT_TRUE(c.design(f)) << c.name;
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(std::isfinite(f.getCoefficients()[i])) << c.name;
        auto out = input;
        f.processSamples(out.data(), static_cast<int>(out.size()));
        EXPECT_TRUE(allFinite(out)) << c.name;
        // Looks at the second half of the run, where a slowly growing instability has had time to
        // show.
        EXPECT_LT(rms(out.data() + 22050, 22050), 10.0) << c.name;
    }

    // Designs that cannot come out finite are refused and change nothing.
    BiquadFilter f;
    f.makeLowPass(1000, rate);
    const auto before = coefficientsOf(f);
    EXPECT_FALSE(f.makeLowPass(nan, rate));
    EXPECT_FALSE(f.makeLowPass(1000, 0));
    EXPECT_FALSE(f.makeHighPass(1000, -44100));
    EXPECT_FALSE(f.makePeakFilter(1000, 6, 1, nan));
    EXPECT_FALSE(f.makePeakFilter(static_cast<float>(nan), 6, 1, rate));
    EXPECT_FALSE(f.makeLowShelf(1000, 6, static_cast<float>(nan), rate));
    // 2000 dB makes A 10^50, beyond the largest float of about 3.4e38.
    EXPECT_FALSE(f.makeHighShelf(1000, 2000, 1, rate));
    EXPECT_EQ(coefficientsOf(f), before);
}

TEST(BiquadFilter, NonFiniteCoefficientsAreRefused)
{
    BiquadFilter f;
    // The fourth value divides the others, so 0 is refused, and so is 1e-45, whose reciprocal
    // overflows a float.
    const float bad[][6] = {
        { NAN, 0, 0, 1, 0, 0 }, { 1, 0, 0, 0, 0, 0 }, { 1, INFINITY, 0, 1, 0, 0 }, { 1, 0, 0, 1e-45f, 0, 0 }
    };
    for (const auto& c : bad)
        EXPECT_FALSE(f.setCoefficients(c));
    EXPECT_FALSE(f.isActive());

    const float good[6] = { 0.5f, 0, 0, 1, 0, 0 };
    EXPECT_TRUE(f.setCoefficients(good));
    // Refused again with a good design in place, which has to survive: the block below comes out
    // halved.
    for (const auto& c : bad)
        EXPECT_FALSE(f.setCoefficients(c));
    EXPECT_EQ(coefficientsOf(f), std::vector<float>(good, good + 6));
    std::vector<float> block = { 1, 2, 3 };
    f.processSamples(block.data(), 3);
    EXPECT_EQ(block, (std::vector<float> { 0.5f, 1, 1.5f }));
}

TEST(BiquadFilter, NonFiniteInputClearsTheHistory)
{
    BiquadFilter f;
    f.makeLowPass(1000, rate);
    std::vector<float> block = { 0.5f, NAN, 0.25f };
    f.processSamples(block.data(), 3);
    // The last sample, 0.25, is finite, yet x1 is 0: the history is cleared after the whole block,
    // not just at the NaN.
    EXPECT_EQ(f.getState().x1, 0.0f);
    EXPECT_EQ(f.getState().y1, 0.0f);

    BiquadFilter fresh;
    fresh.makeLowPass(1000, rate);
    auto a = sine(300, rate, 256), b = a;
    f.processSamples(a.data(), 256);
    fresh.processSamples(b.data(), 256);
    EXPECT_EQ(a, b);
}

TEST(BiquadFilter, RedesignKeepsTheHistoryAndResetClearsIt)
{
    BiquadFilter f;
    EXPECT_FALSE(f.hasState());
    f.makeLowPass(500, rate);
    auto s = sine(440, rate, 300);
    f.processSamples(s.data(), 300);
    const BiquadFilterState kept = f.getState();
    EXPECT_NE(kept.y1, 0.0f);

    f.makeHighPass(2000, rate);
    std::vector<float> next = { 0.1f, 0.2f };
    // A call with no samples makes the running state take up the new design without moving the
    // history, so the two can be checked apart.
    f.processSamples(next.data(), 0);
    EXPECT_EQ(f.getState().x1, kept.x1);
    EXPECT_EQ(f.getState().x2, kept.x2);
    EXPECT_EQ(f.getState().y1, kept.y1);
    EXPECT_EQ(f.getState().y2, kept.y2);
    EXPECT_NE(f.getState().b0a0, kept.b0a0);

    // The new coefficients run on from the kept history.
    BiquadFilterState reference = f.getState();
    std::vector<float> expected = next;
    reference.process(expected.data(), 2);
    f.processSamples(next.data(), 2);
    EXPECT_EQ(next, expected);

    f.resetState();
    std::vector<float> impulse = { 1, 0, 0, 0 };
    f.processSamples(impulse.data(), 4);
    BiquadFilter fresh;
    fresh.makeHighPass(2000, rate);
    std::vector<float> freshImpulse = { 1, 0, 0, 0 };
    fresh.processSamples(freshImpulse.data(), 4);
    EXPECT_EQ(impulse, freshImpulse);
}

TEST(BiquadFilter, BeforeAnyDesignSamplesPassAndImpulsesAreLeftAlone)
{
    BiquadFilter f;
    std::vector<float> block = { 1, -2, 3 };
    f.processSamples(block.data(), 3);
    EXPECT_EQ(block, (std::vector<float> { 1, -2, 3 }));
    f.resetState();
    std::vector<float> buffer(1024, 0.0f);
    buffer[0] = 1.0f;
    f.processImpulseOf(buffer.data(), 10);
    EXPECT_EQ(buffer[0], 1.0f);
    EXPECT_EQ(buffer[1], 0.0f);
    EXPECT_FALSE(f.hasState());
}

TEST(BiquadFilter, ImpulseResponseLeavesTheRunningStateAlone)
{
    BiquadFilter f;
    f.makePeakFilter(1000, 6, 1, rate);
    auto s = sine(440, rate, 100);
    f.processSamples(s.data(), 100);
    const BiquadFilterState before = f.getState();

    std::vector<float> buffer(1024, 0.0f);
    buffer[0] = 1.0f;
    // The 10 is a power of two: 2^10 is 1024 samples, the buffer's whole length.
    f.processImpulseOf(buffer.data(), 10);

    BiquadFilter fresh;
    fresh.makePeakFilter(1000, 6, 1, rate);
    std::vector<float> expected(1024, 0.0f);
    expected[0] = 1.0f;
    fresh.processSamples(expected.data(), 1024);
    // f still holds history from the sine, yet the response matches a filter with none, so it has
    // to start from a zero history apart from the running one.
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(f.getState().y1, before.y1);
    EXPECT_EQ(f.getState().x1, before.x1);
}

TEST(BiquadFilter, DesignsFromAnotherThreadNeverDisturbProcessing)
{
    BiquadFilter f;
    f.makeLowPass(1000, rate);
    std::atomic<bool> done { false };
    std::thread designer([&] {
        for (int i = 0; i < 2000; ++i)
        {
            // Gains run from -12 to 11 dB. The type switches twice per turn, so a mix of old and
            // new coefficients has a chance to show as a blow-up in the processing thread.
            f.makePeakFilter(static_cast<float>(100 + i), static_cast<float>(i % 24 - 12), 0.7f, rate);
            f.makeLowPass(200.0 + i, rate);
            if (i % 100 == 0)
                f.resetState();
        }
        done = true;
    });
    const auto source = noise(256, 1.0f, 1);
    auto block = source;
    bool finite = true;
    int blocks = 0;
    {
        // Counts this thread only and goes out of scope before the join, so the designer's own
        // work does not enter the zero.
        testsupport::AllocationCounter counter;
        // Runs at least ten blocks, even when the designer finishes first.
        while (!done || blocks < 10)
        {
            // The sizes are equal, so the copy reuses block's storage and allocates nothing.
            block = source;
            f.processSamples(block.data(), 256);
            for (float x : block)
                finite = finite && std::isfinite(x) && std::fabs(x) < 100.0f;
            ++blocks;
        }
        EXPECT_EQ(counter.allocations(), 0u);
    }
    designer.join();
    EXPECT_TRUE(finite);

    // The last design is the one that runs.
    BiquadFilter last;
    // The final turn has i = 1999, so the last design is a low-pass at 2199 Hz.
    last.makeLowPass(200.0 + 1999, rate);
    EXPECT_EQ(coefficientsOf(f), coefficientsOf(last));
    // One sample makes the state take up that design; a low-pass has 1 as its fourth coefficient,
    // so b0a0 equals the first one.
    f.processSamples(block.data(), 1);
    EXPECT_FLOAT_EQ(f.getState().b0a0, coefficientsOf(last)[0]);
}
