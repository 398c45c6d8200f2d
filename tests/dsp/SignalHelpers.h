/*
 * Makes repeatable test signals and measures what came out of the code under test. The sums run in
 * double although the samples are float, so the measurement adds little error of its own. fitSine
 * needs the frequency in advance and tells level and residue, while peakFrequency finds it from
 * the spectrum.
 */
#pragma once

#include "dsp/FFT.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace dsptest
{

inline const double pi = 3.14159265358979323846;

inline std::vector<float> sine(double frequency, double rate, int num, double amplitude = 1.0, double phase = 0.0)
{
    std::vector<float> v(static_cast<size_t>(num));
    for (int i = 0; i < num; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * pi * frequency * i / rate + phase));
    return v;
}

// A fresh generator is seeded on each call, so equal arguments give equal samples within one
// build.
inline std::vector<float> noise(int num, float amplitude, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(static_cast<size_t>(num));
    for (auto& x : v)
        x = dist(gen);
    return v;
}

inline double rms(const float* data, int num)
{
    double sum = 0;
    for (int i = 0; i < num; ++i)
        sum += static_cast<double>(data[i]) * data[i];
    // An empty block counts as 0 rather than dividing by zero.
    return num > 0 ? std::sqrt(sum / num) : 0.0;
}

inline bool allFinite(const std::vector<float>& v)
{
    for (float x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

/** Least-squares amplitude of the component at one frequency (a sine fitted
    with free phase) and what is left after removing it. */
struct SineFit
{
    double amplitude = 0;
    double residualRms = 0;
};

inline SineFit fitSine(const float* data, int num, double frequency, double rate)
{
    double ss = 0, sc = 0, cc = 0, sx = 0, cx = 0;
    for (int i = 0; i < num; ++i)
    {
        const double w = 2.0 * pi * frequency * i / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        sx += s * data[i];
        cx += c * data[i];
    }
    // Solves the two normal equations for a sine part a and a cosine part b. The determinant must
    // not be zero; a frequency of 0 would make it so, as each sine term vanishes.
    const double det = ss * cc - sc * sc;
    const double a = (sx * cc - cx * sc) / det;
    const double b = (cx * ss - sx * sc) / det;
    double res = 0;
    for (int i = 0; i < num; ++i)
    {
        const double w = 2.0 * pi * frequency * i / rate;
        const double e = data[i] - (a * std::sin(w) + b * std::cos(w));
        res += e * e;
    }
    return { std::sqrt(a * a + b * b), std::sqrt(res / num) };
}

/** Frequency of the strongest component, from a Hann-windowed power-of-two
    stretch of the signal (parabolic interpolation between bins). */
inline double peakFrequency(const float* data, int num, double rate)
{
    int log2 = 1;
    // Finds the largest power of two that fits, capped at 65536. For num = 32768 the loop stops at
    // log2 = 15, using the whole block.
    while ((2 << log2) <= num && log2 < 16)
        ++log2;
    const int n = 1 << log2;
    std::vector<float> buf(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        buf[static_cast<size_t>(i)] = data[i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * i / n));
    forwardRealFFT(buf.data(), log2);
    std::vector<double> mag(static_cast<size_t>(n / 2));
    // Starts at bin 1, so a constant offset in the signal cannot win as the peak.
    for (int k = 1; k < n / 2; ++k)
        mag[static_cast<size_t>(k)] = std::hypot(buf[static_cast<size_t>(2 * k)], buf[static_cast<size_t>(2 * k + 1)]);
    int best = 1;
    for (int k = 2; k < n / 2 - 1; ++k)
        if (mag[static_cast<size_t>(k)] > mag[static_cast<size_t>(best)])
            best = k;
    double offset = 0;
    if (best > 1 && best < n / 2 - 1)
    {
        // The tiny addend keeps the logarithm finite for an empty bin.
        const double a = std::log(mag[static_cast<size_t>(best - 1)] + 1e-30);
        const double b = std::log(mag[static_cast<size_t>(best)] + 1e-30);
        const double c = std::log(mag[static_cast<size_t>(best + 1)] + 1e-30);
        // Top of the parabola through the three points, measured from the best bin. With a = 1, b
        // = 3, c = 2 it is 0.5 * -1 / -3, about 0.17 of a bin towards the louder neighbour.
        offset = 0.5 * (a - c) / (a - 2 * b + c);
    }
    return (best + offset) * rate / n;
}

} // namespace dsptest
