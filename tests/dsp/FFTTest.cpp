/*
 * Checks the real FFT against a slow double-precision DFT, against signals with known spectra and
 * by round trips, then checks the vector routines on small hand-computed arrays. The transforms
 * work in place on a packed layout: pair 0 holds the DC and Nyquist values, and pair k holds the
 * real and imaginary parts of bin k. The last FFT test runs transforms of two sizes on three
 * threads at once and expects identical bits and no allocations.
 */
#include "dsp/FFT.h"
#include "dsp/VectorRoutines.h"
#include "tests/dsp/SignalHelpers.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <complex>
#include <thread>

using namespace dsptest;

namespace
{

// The packed layout of a plain DFT computed in double precision; with
// 'onlyBins' non-empty only those bins are computed (large sizes).
std::vector<double> plainDFT(const std::vector<float>& x, const std::vector<int>& onlyBins = {})
{
    const int n = static_cast<int>(x.size());
    std::vector<double> out(x.size(), 0.0);
    auto bin = [&](int k) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i)
        {
            // The product is formed in 64 bits and reduced modulo n, so the angle stays within one
            // turn and loses no precision at large k * i. With n = 8, k = 3 and i = 5, 15 % 8 = 7
            // gives -2 pi * 7 / 8.
            const double angle = -2.0 * pi * static_cast<double>(static_cast<long long>(k) * i % n) / n;
            sum += static_cast<double>(x[static_cast<size_t>(i)]) * std::polar(1.0, angle);
        }
        return sum;
    };
    // Listed bins must lie between 1 and n / 2 - 1, since bin n / 2 would write at index n, past
    // the end. With a list, pair 0 stays zero and the caller has to check DC and Nyquist itself.
    if (onlyBins.empty())
    {
        // For real input bins 0 and n / 2 have no imaginary part, so the two real values can share
        // one pair.
        out[0] = bin(0).real();
        out[1] = bin(n / 2).real();
        for (int k = 1; k < n / 2; ++k)
        {
            auto s = bin(k);
            out[static_cast<size_t>(2 * k)] = s.real();
            out[static_cast<size_t>(2 * k + 1)] = s.imag();
        }
    }
    else
        for (int k : onlyBins)
        {
            auto s = bin(k);
            out[static_cast<size_t>(2 * k)] = s.real();
            out[static_cast<size_t>(2 * k + 1)] = s.imag();
        }
    return out;
}

} // namespace

TEST(FFT, OnesGiveTheirSumInPairZeroAndComeBack)
{
    std::vector<float> data(1024, 1.0f);
    float* re = nullptr;
    float* im = nullptr;
    ASSERT_TRUE(forwardRealFFT(data.data(), 10, &re, &im));
    // The parts are interleaved in the caller's own buffer, so both pointers lead into data, one
    // float apart.
    EXPECT_EQ(re, data.data());
    EXPECT_EQ(im, data.data() + 1);
    EXPECT_FLOAT_EQ(data[0], 1024.0f);
    EXPECT_FLOAT_EQ(data[1], 0.0f);
    for (size_t i = 2; i < data.size(); ++i)
        ASSERT_NEAR(data[i], 0.0f, 1e-4f) << i;

    ASSERT_TRUE(inverseRealFFT(data.data(), 10));
    for (float x : data)
        ASSERT_NEAR(x, 1.0f, 1e-6f);
}

TEST(FFT, MatchesAPlainDFTAndRoundTripsAtEverySize)
{
    for (int log2 = FFTSetup::minLog2Size; log2 <= FFTSetup::maxLog2Size; ++log2)
    {
        SCOPED_TRACE(log2);
        const int n = 1 << log2;
        const auto input = noise(n, 1.0f, static_cast<unsigned>(log2));
        auto data = input;
        ASSERT_TRUE(forwardRealFFT(data.data(), log2));

        // Past 2048 points a sample of bins keeps the plain DFT quick.
        std::vector<int> bins;
        if (n > 2048)
        {
            // The smallest size that gets here is 4096, where n / 3 = 1365 and 7 * n / 17 = 1686;
            // both stay below n / 2 = 2048, as plainDFT needs.
            bins = { 1, 2, 3, n / 4, n / 4 + 1, n / 2 - 1, n / 3, 7 * n / 17 };
        }
        const auto expected = plainDFT(input, bins);
        // Bins of noise grow with the square root of n, and so does the allowed error: 0.0032 at
        // 1024 points.
        const double tolerance = 1e-4 * std::sqrt(static_cast<double>(n));
        if (bins.empty())
        {
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(data[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], tolerance) << i;
        }
        else
        {
            for (int k : bins)
            {
                ASSERT_NEAR(data[static_cast<size_t>(2 * k)], expected[static_cast<size_t>(2 * k)], tolerance) << k;
                ASSERT_NEAR(data[static_cast<size_t>(2 * k + 1)], expected[static_cast<size_t>(2 * k + 1)], tolerance)
                    << k;
            }
            // At bin 0 each factor is 1 and at bin n / 2 it is (-1)^i, so plain sums replace the
            // DFT for pair 0.
            double dc = 0, nyquist = 0;
            for (int i = 0; i < n; ++i)
            {
                dc += input[static_cast<size_t>(i)];
                nyquist += (i & 1) ? -input[static_cast<size_t>(i)] : input[static_cast<size_t>(i)];
            }
            EXPECT_NEAR(data[0], dc, tolerance);
            EXPECT_NEAR(data[1], nyquist, tolerance);
        }

        ASSERT_TRUE(inverseRealFFT(data.data(), log2));
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(data[static_cast<size_t>(i)], input[static_cast<size_t>(i)], 1e-5) << i;
    }
}

TEST(FFT, InverseOfOneBinIsACosine)
{
    // Bin 3 with real part N/2 is cos(2 pi 3 n / N); the Nyquist value in pair 0
    // alternates the sign.
    const int n = 64;
    std::vector<float> data(n, 0.0f);
    // The inverse divides by N and a bin counts twice, once for its mirror image: 2 * 32 / 64 = 1.
    // The Nyquist bin has no mirror, so it needs the full 64 for the same amplitude.
    data[6] = n / 2.0f;
    data[1] = static_cast<float>(n);
    ASSERT_TRUE(inverseRealFFT(data.data(), 6));
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(data[static_cast<size_t>(i)], std::cos(2 * pi * 3 * i / n) + ((i & 1) ? -1.0 : 1.0), 1e-5) << i;
}

TEST(FFT, UnsupportedSizesLeaveTheDataAlone)
{
    std::vector<float> data = { 1, 2, 3, 4 };
    // The buffer holds four floats, so a size must be refused before any sample is touched; 1 <<
    // 40 would not even fit an int.
    for (int log2 : { 0, -1, FFTSetup::maxLog2Size + 1, 40 })
    {
        EXPECT_FALSE(forwardRealFFT(data.data(), log2));
        EXPECT_FALSE(inverseRealFFT(data.data(), log2));
    }
    EXPECT_EQ(data, (std::vector<float> { 1, 2, 3, 4 }));
}

TEST(FFT, ConcurrentTransformsAgreeAndNeverAllocate)
{
    // Runs before the threads start and before any counter exists, so its setup is neither raced
    // for nor counted.
    initialiseSignalProcessing();
    const auto input = noise(1024, 1.0f, 7);
    auto reference = input;
    forwardRealFFT(reference.data(), 10);

    // The threads share input and reference for reading only; each has its own data and its own
    // result flag, which is read after the joins. The 512-point worker transforms just the first
    // half of its data and checks allocations alone.
    auto worker = [&](int log2, bool* ok) {
        auto data = input;
        bool good = true;
        testsupport::AllocationCounter counter;
        for (int round = 0; round < 50; ++round)
        {
            // Starting each round from the original input keeps round-trip rounding from building
            // up, which the exact comparison below could not tolerate.
            copyFloats(data.data(), input.data(), 1024);
            forwardRealFFT(data.data(), log2);
            if (log2 == 10)
                for (size_t i = 0; i < data.size(); ++i)
                    good = good && data[i] == reference[i];
            inverseRealFFT(data.data(), log2);
        }
        *ok = good && counter.allocations() == 0;
    };
    bool ok1 = false, ok2 = false, ok3 = false;
    std::thread a(worker, 10, &ok1), b(worker, 9, &ok2);
    worker(10, &ok3);
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    EXPECT_TRUE(ok3);
}

TEST(VectorRoutines, FindMaxAndMin)
{
    struct Case
    {
        std::vector<float> data;
        float max, min;
    };
    const Case cases[] = {
        { {}, 0.0f, 0.0f },
        { { -3.5f }, -3.5f, -3.5f },
        { { 2.0f, -1.0f, 7.0f, 0.5f }, 7.0f, -1.0f },
        { { -2.0f, -9.0f, -4.0f }, -2.0f, -9.0f },
    };
    for (const auto& c : cases)
    {
        // The preset 99 shows whether the outputs are written even when there is nothing to
        // search.
        float mx = 99, mn = 99;
        findMaxAndMin(c.data.data(), static_cast<int>(c.data.size()), &mx, &mn);
        EXPECT_EQ(mx, c.max);
        EXPECT_EQ(mn, c.min);
    }
    float mx = 99, mn = 99;
    const float one = 5.0f;
    // A negative count is treated like an empty range: the pointer is valid, but both results are
    // 0.
    findMaxAndMin(&one, -3, &mx, &mn);
    EXPECT_EQ(mx, 0.0f);
    EXPECT_EQ(mn, 0.0f);
}

TEST(VectorRoutines, ConvertIntToFloatMapsFullScale)
{
    // Values are scaled by 2^-31, so 2^30 becomes 0.5. The most negative int is written as a
    // difference because 2147483648 does not fit an int; the largest one rounds up to 2^31 as a
    // float, hence the tolerance below.
    const VOKA::int32 src[] = { 1073741824, -2147483647 - 1, 0, 2147483647 };
    float dest[4];
    convertIntToFloat(dest, src, 4);
    EXPECT_EQ(dest[0], 0.5f);
    EXPECT_EQ(dest[1], -1.0f);
    EXPECT_EQ(dest[2], 0.0f);
    EXPECT_NEAR(dest[3], 1.0f, 1e-6f);
}

TEST(VectorRoutines, BlackmanWindowShape)
{
    std::vector<float> w(1024);
    fillBlackmanWindow(w.data(), 1024);
    EXPECT_NEAR(w[0], 0.0f, 1e-6f);
    EXPECT_NEAR(w[1023], 0.0f, 1e-6f);
    // The window is symmetric over 1023 intervals, so its peak lies at 511.5, between two samples,
    // and neither reaches 1.
    EXPECT_LT(w[511], 1.0f);
    EXPECT_LT(w[512], 1.0f);
    EXPECT_NEAR(w[511], 1.0f, 1e-4f);
    EXPECT_NEAR(w[512], 1.0f, 1e-4f);
    EXPECT_NEAR(w[256], 0.42 - 0.5 * std::cos(2 * pi * 256 / 1023) + 0.08 * std::cos(4 * pi * 256 / 1023), 1e-6);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(w[static_cast<size_t>(i)], w[static_cast<size_t>(1023 - i)], 1e-6f);

    // With one point the divisor n - 1 would be 0, so this length needs a result of its own.
    float single = 0;
    fillBlackmanWindow(&single, 1);
    EXPECT_EQ(single, 1.0f);
}

TEST(VectorRoutines, BlockArithmeticAndPolarForm)
{
    std::vector<float> a = { 1, 2, 3, 4, 5 };
    const std::vector<float> b = { 10, 20, 30, 40, 50 };
    addFloats(a.data(), b.data(), 5);
    EXPECT_EQ(a, (std::vector<float> { 11, 22, 33, 44, 55 }));
    // A count of 4 must leave the fifth element at 55.
    multiplyFloats(a.data(), b.data(), 4);
    EXPECT_EQ(a, (std::vector<float> { 110, 440, 990, 1760, 55 }));
    scaleFloats(a.data(), 0.5f, 5);
    EXPECT_EQ(a, (std::vector<float> { 55, 220, 495, 880, 27.5f }));
    copyFloats(a.data(), b.data(), 2);
    clearFloats(a.data() + 4, 1);
    EXPECT_EQ(a, (std::vector<float> { 10, 20, 495, 880, 0 }));
    // Zero and negative counts must change nothing.
    addFloats(a.data(), b.data(), 0);
    scaleFloats(a.data(), 3.0f, -1);
    EXPECT_EQ(a, (std::vector<float> { 10, 20, 495, 880, 0 }));

    // Read as 3 + 4i, -1 + 0i and 0 - 2i, which covers a general angle, the branch at +pi and a
    // negative right angle.
    const float pairs[] = { 3, 4, -1, 0, 0, -2 };
    float mags[3], phases[3];
    toMagnitudeAndPhase(pairs, 3, mags, phases);
    EXPECT_FLOAT_EQ(mags[0], 5.0f);
    EXPECT_FLOAT_EQ(phases[0], std::atan2(4.0f, 3.0f));
    EXPECT_FLOAT_EQ(mags[1], 1.0f);
    EXPECT_FLOAT_EQ(phases[1], static_cast<float>(pi));
    EXPECT_FLOAT_EQ(mags[2], 2.0f);
    EXPECT_FLOAT_EQ(phases[2], static_cast<float>(-pi / 2));
}
