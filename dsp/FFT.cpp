#include "dsp/FFT.h"

#include <cmath>

namespace
{
constexpr int maxComplexLog2 = FFTSetup::maxLog2Size - 1;
constexpr int maxComplexPoints = 1 << maxComplexLog2;
constexpr int twiddleCount = 2 * maxComplexPoints;

// Complex transforms up to this size run over split real and imaginary
// arrays on the stack (32 KB at most), where every stage is a plain loop the
// compiler turns into vector code. Larger ones stay in place.
constexpr int maxSplitLog2 = 12;

#if defined(__x86_64__) && defined(__GNUC__)
#define BREVALUNE_FFT_AVX2 1
#define BREVALUNE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define BREVALUNE_FFT_AVX2 0
#define BREVALUNE_ALWAYS_INLINE inline
#endif

/** The butterflies of a complex transform over split arrays already in
    bit-reversed order: the first two stages together without
    multiplications, then one radix-2 stage per remaining power of two, each
    reading its twiddles as one contiguous run. */
template<bool inverseDirection>
BREVALUNE_ALWAYS_INLINE void splitStages(float* __restrict re, float* __restrict im, int points,
                                         const float* __restrict twiddleRe, const float* __restrict twiddleIm) noexcept
{
    if (points == 2)
    {
        const float r0 = re[0], i0 = im[0], r1 = re[1], i1 = im[1];
        re[0] = r0 + r1;
        im[0] = i0 + i1;
        re[1] = r0 - r1;
        im[1] = i0 - i1;
        return;
    }

    for (int s = 0; s < points; s += 4)
    {
        float* a = re + s;
        float* b = im + s;
        const float r0 = a[0] + a[1], i0 = b[0] + b[1], r1 = a[0] - a[1], i1 = b[0] - b[1];
        const float r2 = a[2] + a[3], i2 = b[2] + b[3], r3 = a[2] - a[3], i3 = b[2] - b[3];
        // The second butterfly's twiddle is -i forward, +i inverse.
        const float tr = inverseDirection ? -i3 : i3;
        const float ti = inverseDirection ? r3 : -r3;
        a[0] = r0 + r2;
        b[0] = i0 + i2;
        a[2] = r0 - r2;
        b[2] = i0 - i2;
        a[1] = r1 + tr;
        b[1] = i1 + ti;
        a[3] = r1 - tr;
        b[3] = i1 - ti;
    }

    for (int h = 4; h < points; h <<= 1)
    {
        const float* __restrict wr = twiddleRe + h;
        const float* __restrict wi = twiddleIm + h;
        for (int s = 0; s < points; s += 2 * h)
        {
            float* __restrict ar = re + s;
            float* __restrict ai = im + s;
            float* __restrict br = ar + h;
            float* __restrict bi = ai + h;
            for (int j = 0; j < h; ++j)
            {
                const float c = wr[j];
                const float d = inverseDirection ? -wi[j] : wi[j];
                const float xr = br[j], xi = bi[j];
                const float tr = xr * c - xi * d;
                const float ti = xr * d + xi * c;
                const float yr = ar[j], yi = ai[j];
                br[j] = yr - tr;
                bi[j] = yi - ti;
                ar[j] = yr + tr;
                ai[j] = yi + ti;
            }
        }
    }
}

/** The whole complex transform of up to 2^maxSplitLog2 points: interleaved
    data in, split and bit-reversed on the stack, transformed, interleaved back. */
template<bool inverseDirection>
BREVALUNE_ALWAYS_INLINE void splitTransformBody(float* data, int log2Points, const unsigned short* reversed,
                                                const float* twiddleRe, const float* twiddleIm) noexcept
{
    alignas(64) float re[1 << maxSplitLog2];
    alignas(64) float im[1 << maxSplitLog2];
    const int points = 1 << log2Points;
    const int shift = maxComplexLog2 - log2Points;

    for (int i = 0; i < points; ++i)
    {
        const int j = reversed[i] >> shift;
        re[j] = data[2 * i];
        im[j] = data[2 * i + 1];
    }

    splitStages<inverseDirection>(re, im, points, twiddleRe, twiddleIm);

    for (int i = 0; i < points; ++i)
    {
        data[2 * i] = re[i];
        data[2 * i + 1] = im[i];
    }
}

// The same code built twice: for the SSE2 every x86-64 processor has, and for
// AVX2 with FMA, which FFTSetup picks once when the processor has both.
template<bool inverseDirection>
void splitTransformBaseline(float* data, int log2Points, const unsigned short* reversed, const float* twiddleRe,
                            const float* twiddleIm) noexcept
{
    splitTransformBody<inverseDirection>(data, log2Points, reversed, twiddleRe, twiddleIm);
}

#if BREVALUNE_FFT_AVX2
template<bool inverseDirection>
__attribute__((target("avx2,fma"))) void splitTransformAvx2(float* data, int log2Points, const unsigned short* reversed,
                                                            const float* twiddleRe, const float* twiddleIm) noexcept
{
    splitTransformBody<inverseDirection>(data, log2Points, reversed, twiddleRe, twiddleIm);
}
#endif
} // namespace

FFTSetup::FFTSetup()
{
    twiddleRe = new float[twiddleCount];
    twiddleIm = new float[twiddleCount];
    reversed = new unsigned short[maxComplexPoints];
#if BREVALUNE_FFT_AVX2
    __builtin_cpu_init();
    useAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif

    const double pi = 3.14159265358979323846;
    twiddleRe[0] = 1.0f;
    twiddleIm[0] = 0.0f;
    for (int h = 1; h < twiddleCount; h <<= 1)
        for (int j = 0; j < h; ++j)
        {
            const double angle = -pi * j / h;
            twiddleRe[h + j] = static_cast<float>(std::cos(angle));
            twiddleIm[h + j] = static_cast<float>(std::sin(angle));
        }

    for (int i = 0; i < maxComplexPoints; ++i)
    {
        unsigned r = 0;
        for (int b = 0; b < maxComplexLog2; ++b)
            r |= ((static_cast<unsigned>(i) >> b) & 1u) << (maxComplexLog2 - 1 - b);
        reversed[i] = static_cast<unsigned short>(r);
    }
}

FFTSetup::~FFTSetup()
{
    delete[] twiddleRe;
    delete[] twiddleIm;
    delete[] reversed;
}

const FFTSetup& FFTSetup::getShared()
{
    static const FFTSetup shared;
    return shared;
}

template<bool inverseDirection>
void FFTSetup::complexTransform(float* data, int log2Points) const noexcept
{
    const int points = 1 << log2Points;

    if (log2Points >= 1 && log2Points <= maxSplitLog2)
    {
#if BREVALUNE_FFT_AVX2
        if (useAvx2)
        {
            splitTransformAvx2<inverseDirection>(data, log2Points, reversed, twiddleRe, twiddleIm);
            return;
        }
#endif
        splitTransformBaseline<inverseDirection>(data, log2Points, reversed, twiddleRe, twiddleIm);
        return;
    }

    if (log2Points > 0)
    {
        const int shift = maxComplexLog2 - log2Points;
        for (int i = 0; i < points; ++i)
        {
            const int j = reversed[i] >> shift;
            if (i < j)
            {
                float* a = data + 2 * i;
                float* b = data + 2 * j;
                const float re = a[0], im = a[1];
                a[0] = b[0];
                a[1] = b[1];
                b[0] = re;
                b[1] = im;
            }
        }
    }

    // The first two stages need no multiplications: done together.
    if (points == 2)
    {
        const float r0 = data[0], i0 = data[1], r1 = data[2], i1 = data[3];
        data[0] = r0 + r1;
        data[1] = i0 + i1;
        data[2] = r0 - r1;
        data[3] = i0 - i1;
    }
    else if (points >= 4)
        for (int s = 0; s < points; s += 4)
        {
            float* a = data + 2 * s;
            const float r0 = a[0] + a[2], i0 = a[1] + a[3], r1 = a[0] - a[2], i1 = a[1] - a[3];
            const float r2 = a[4] + a[6], i2 = a[5] + a[7], r3 = a[4] - a[6], i3 = a[5] - a[7];
            // The second butterfly's twiddle is -i forward, +i inverse.
            const float tr = inverseDirection ? -i3 : i3;
            const float ti = inverseDirection ? r3 : -r3;
            a[0] = r0 + r2;
            a[1] = i0 + i2;
            a[4] = r0 - r2;
            a[5] = i0 - i2;
            a[2] = r1 + tr;
            a[3] = i1 + ti;
            a[6] = r1 - tr;
            a[7] = i1 - ti;
        }

    for (int h = 4; h < points; h <<= 1)
    {
        const float* wr = twiddleRe + h;
        const float* wi = twiddleIm + h;
        for (int s = 0; s < points; s += 2 * h)
        {
            float* a = data + 2 * s;
            float* b = a + 2 * h;
            for (int j = 0; j < h; ++j)
            {
                const float c = wr[j];
                const float d = inverseDirection ? -wi[j] : wi[j];
                const float br = b[2 * j], bi = b[2 * j + 1];
                const float tr = br * c - bi * d;
                const float ti = br * d + bi * c;
                const float ar = a[2 * j], ai = a[2 * j + 1];
                b[2 * j] = ar - tr;
                b[2 * j + 1] = ai - ti;
                a[2 * j] = ar + tr;
                a[2 * j + 1] = ai + ti;
            }
        }
    }
}

bool FFTSetup::forward(float* data, int log2Size) const noexcept
{
    if (log2Size < minLog2Size || log2Size > maxLog2Size)
        return false;

    // The N real samples, read as N/2 complex values, go through a complex
    // transform of half the size; the two interleaved halves are then
    // separated bin by bin.
    const int log2Points = log2Size - 1;
    const int points = 1 << log2Points;
    complexTransform<false>(data, log2Points);

    const float r0 = data[0], i0 = data[1];
    data[0] = r0 + i0;
    data[1] = r0 - i0;

    const float* wr = twiddleRe + points;
    const float* wi = twiddleIm + points;
    for (int k = 1; 2 * k <= points; ++k)
    {
        float* p = data + 2 * k;
        float* q = data + 2 * (points - k);
        const float ar = p[0], ai = p[1];
        const float br = q[0], bi = -q[1];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const float orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
        const float c = wr[k], s = wi[k];
        const float tr = orr * c - oi * s;
        const float ti = orr * s + oi * c;
        q[0] = er - tr;
        q[1] = ti - ei;
        p[0] = er + tr;
        p[1] = ei + ti;
    }
    return true;
}

bool FFTSetup::inverse(float* data, int log2Size) const noexcept
{
    if (log2Size < minLog2Size || log2Size > maxLog2Size)
        return false;

    const int log2Points = log2Size - 1;
    const int points = 1 << log2Points;
    // The 1/N of the inverse is folded into this step: each half carries 1/2
    // of its own and the complex inverse below is left unscaled (1/points).
    const float half = 1.0f / static_cast<float>(2 * points);

    const float x0 = data[0], xm = data[1];
    data[0] = (x0 + xm) * half;
    data[1] = (x0 - xm) * half;

    const float* wr = twiddleRe + points;
    const float* wi = twiddleIm + points;
    for (int k = 1; 2 * k <= points; ++k)
    {
        float* p = data + 2 * k;
        float* q = data + 2 * (points - k);
        const float ar = p[0], ai = p[1];
        const float br = q[0], bi = -q[1];
        const float er = half * (ar + br), ei = half * (ai + bi);
        const float dr = half * (ar - br), di = half * (ai - bi);
        // odd part = difference times the conjugate twiddle
        const float c = wr[k], s = -wi[k];
        const float orr = dr * c - di * s;
        const float oi = dr * s + di * c;
        // Z[k] = even + i odd; Z[M-k] = conj(even - i odd)
        p[0] = er - oi;
        p[1] = ei + orr;
        q[0] = er + oi;
        q[1] = orr - ei;
    }
    complexTransform<true>(data, log2Points);
    return true;
}

bool forwardRealFFT(float* data, int log2Size, float** realOut, float** imagOut) noexcept
{
    if (realOut != nullptr)
        *realOut = data;
    if (imagOut != nullptr)
        *imagOut = data + 1;
    return FFTSetup::getShared().forward(data, log2Size);
}

bool inverseRealFFT(float* data, int log2Size) noexcept { return FFTSetup::getShared().inverse(data, log2Size); }
