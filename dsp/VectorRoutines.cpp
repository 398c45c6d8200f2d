#include "dsp/VectorRoutines.h"

#include "dsp/FFT.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>

void clearFloats(float* dest, int num) noexcept
{
    for (int i = 0; i < num; ++i)
        dest[i] = 0.0f;
}

void copyFloats(float* dest, const float* src, int num) noexcept
{
    for (int i = 0; i < num; ++i)
        dest[i] = src[i];
}

void addFloats(float* dest, const float* src, int num) noexcept
{
    for (int i = 0; i < num; ++i)
        dest[i] = src[i] + dest[i];
}

void addFloatsWithGain(float* dest, const float* src, float gain, int num) noexcept
{
    for (int i = 0; i < num; ++i)
        dest[i] = src[i] * gain + dest[i];
}

void multiplyFloats(float* dest, const float* src, int num) noexcept
{
    for (int i = 0; i < num; ++i)
        dest[i] = src[i] * dest[i];
}

void scaleFloats(float* data, float gain, int num) noexcept
{
    for (int i = 0; i < num; ++i)
        data[i] *= gain;
}

void findMaxAndMin(const float* data, int num, float* maxOut, float* minOut) noexcept
{
    if (num <= 0)
    {
        *maxOut = 0.0f;
        *minOut = 0.0f;
        return;
    }
    float mx = data[0], mn = data[0];
    for (int i = 1; i < num; ++i)
    {
        mx = data[i] > mx ? data[i] : mx;
        mn = data[i] < mn ? data[i] : mn;
    }
    *maxOut = mx;
    *minOut = mn;
}

void convertIntToFloat(float* dest, const VOKA::int32* src, int num) noexcept
{
    const float scale = 4.656613e-10f;
    for (int i = 0; i < num; ++i)
        dest[i] = static_cast<float>(src[i]) * scale;
}

namespace
{
/** nearbyint in the current rounding mode (ties to even by default), for a
    value within int32's range. The SSE2 conversion rounds by that same mode
    in one instruction, where nearbyint is a library call per sample. */
inline VOKA::int32 roundToInt32(double v) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return static_cast<VOKA::int32>(std::nearbyint(v));
#endif
}
} // namespace

void convertFloatToInt(VOKA::int32* dest, const float* src, int num, double gain) noexcept
{
    for (int i = 0; i < num; ++i)
    {
        const double v = gain * static_cast<double>(src[i]);
        VOKA::int32 out;
        if (v != v)
            out = 0; // a NaN has no integer value; silence is the safe one
        else if (v <= -1.0)
            out = std::numeric_limits<VOKA::int32>::min();
        else if (v >= 1.0)
            out = std::numeric_limits<VOKA::int32>::max();
        else
            out = roundToInt32(v * 2147483647.0); // default mode: ties to even
        dest[i] = out;
    }
}

void fillBlackmanWindow(float* window, int size) noexcept
{
    if (size <= 0)
        return;
    if (size == 1)
    {
        window[0] = 1.0f;
        return;
    }
    const float step = 6.2831855f / static_cast<float>(size - 1);
    for (int n = 0; n < size; ++n)
    {
        const double angle = static_cast<double>(step * static_cast<float>(n));
        window[n] =
            0.42f - 0.5f * static_cast<float>(std::cos(angle)) + 0.08f * static_cast<float>(std::cos(2.0 * angle));
    }
}

void toMagnitudeAndPhase(const float* pairs, int num, float* magnitudes, float* phases) noexcept
{
    for (int i = 0; i < num; ++i)
    {
        const float re = pairs[2 * i];
        const float im = pairs[2 * i + 1];
        magnitudes[i] = std::sqrt(re * re + im * im);
        phases[i] = std::atan2(im, re);
    }
}

void initialiseSignalProcessing() { FFTSetup::getShared(); }
