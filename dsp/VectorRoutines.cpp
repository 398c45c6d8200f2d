#include "dsp/VectorRoutines.h"

#include "dsp/FFT.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace
{
/** Four samples with AVX2: the same steps as the narrower paths below, so
    the same values. At or below -1 the lowest integer and a NaN silence are
    chosen before converting, as both are whole numbers a double holds. */
__attribute__((target("avx2"), always_inline)) inline __m128i convertFourAvx2(__m128 four, double gain) noexcept
{
    const __m256d v = _mm256_mul_pd(_mm256_set1_pd(gain), _mm256_cvtps_pd(four));
    __m256d y =
        _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(v, _mm256_set1_pd(2147483647.0)), _mm256_set1_pd(-2147483647.0)),
                      _mm256_set1_pd(2147483647.0));
    const __m256d rounding = _mm256_set1_pd(6755399441055744.0);
    y = _mm256_sub_pd(_mm256_add_pd(y, rounding), rounding);
    y = _mm256_blendv_pd(y, _mm256_set1_pd(-2147483648.0), _mm256_cmp_pd(v, _mm256_set1_pd(-1.0), _CMP_LE_OQ));
    y = _mm256_blendv_pd(y, _mm256_setzero_pd(), _mm256_cmp_pd(v, v, _CMP_UNORD_Q));
    return _mm256_cvttpd_epi32(y);
}

/** Eight samples a time where the processor has AVX2; answers how many it did. */
__attribute__((target("avx2"))) int convertFloatToIntAvx2(VOKA::int32* dest, const float* src, int num,
                                                          double gain) noexcept
{
    int i = 0;
    // every value is read before its place is written, as dest may be src itself
    for (; i + 8 <= num; i += 8)
    {
        const __m256 eight = _mm256_loadu_ps(src + i);
        const __m128i a = convertFourAvx2(_mm256_castps256_ps128(eight), gain);
        const __m128i b = convertFourAvx2(_mm256_extractf128_ps(eight, 1), gain);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i + 4), b);
    }
    return i;
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
} // namespace
#endif

void convertFloatToInt(VOKA::int32* dest, const float* src, int num, double gain) noexcept
{
    // The same values as rounding each sample with nearbyint (ties to even in
    // the default mode), without a branch or a call: adding and taking away
    // 1.5 * 2^52 rounds a double below 2^51 to an integer in that mode; full
    // scale and beyond are held to the ends, a NaN (which has no integer
    // value) becomes silence.
    constexpr double roundingConstant = 6755399441055744.0;
    constexpr double top = 2147483647.0;
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2)
        i = convertFloatToIntAvx2(dest, src, num, gain);
#endif
#if defined(__SSE2__)
    const __m128d g = _mm_set1_pd(gain), high = _mm_set1_pd(top), low = _mm_set1_pd(-top),
                  rounding = _mm_set1_pd(roundingConstant), minusOne = _mm_set1_pd(-1.0);
    const __m128i lowest = _mm_set1_epi32(std::numeric_limits<VOKA::int32>::min());
    // two samples, widened to doubles; their two ints in the low half
    auto convertPair = [&](__m128 pair) {
        const __m128d v = _mm_mul_pd(g, _mm_cvtps_pd(pair));
        __m128d y = _mm_min_pd(_mm_max_pd(_mm_mul_pd(v, high), low), high);
        y = _mm_sub_pd(_mm_add_pd(y, rounding), rounding);
        __m128i out = _mm_cvttpd_epi32(y);
        // each double lane's mask narrowed to its int lane
        const __m128i atOrBelowMinusOne =
            _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmple_pd(v, minusOne)), _MM_SHUFFLE(3, 3, 2, 0));
        const __m128i notANumber = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpunord_pd(v, v)), _MM_SHUFFLE(3, 3, 2, 0));
        out = _mm_or_si128(_mm_andnot_si128(atOrBelowMinusOne, out), _mm_and_si128(atOrBelowMinusOne, lowest));
        return _mm_andnot_si128(notANumber, out);
    };
    // Four at a time with whole-register loads and stores; every value is
    // read before its place is written, as dest may be src itself.
    for (; i + 4 <= num; i += 4)
    {
        const __m128 four = _mm_loadu_ps(src + i);
        const __m128i out = _mm_unpacklo_epi64(convertPair(four), convertPair(_mm_movehl_ps(four, four)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), out);
    }
    for (; i + 2 <= num; i += 2)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + i),
                         convertPair(_mm_setr_ps(src[i], src[i + 1], 0.0f, 0.0f)));
#endif
    for (; i < num; ++i)
    {
        const double v = gain * static_cast<double>(src[i]);
        VOKA::int32 out;
        if (v != v)
            out = 0;
        else if (v <= -1.0)
            out = std::numeric_limits<VOKA::int32>::min();
        else
        {
            const double y = v >= 1.0 ? top : v * top;
            out = static_cast<VOKA::int32>((y + roundingConstant) - roundingConstant);
        }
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
