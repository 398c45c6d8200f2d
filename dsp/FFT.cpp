#include "dsp/FFT.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
//==============================================================================
// Real transforms of 32 .. 2^(maxSplitLog2 + 1) points in split form: the
// complex half-size transform runs over split arrays on the stack, its first
// two stages read straight from the interleaved data (which also puts them in
// bit-reversed order), the rest go two stages per pass, and the real
// separation reads the split result and writes the packed layout, four bins
// at a time. The arithmetic of each butterfly is that of the radix-2 code.

constexpr int minVectorLog2 = 4;

BREVALUNE_ALWAYS_INLINE __m128 reversed4(__m128 v) noexcept { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

/** Four complex values from interleaved floats into real and imaginary vectors. */
BREVALUNE_ALWAYS_INLINE void loadComplex4(const float* p, __m128& re, __m128& im) noexcept
{
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
    re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

BREVALUNE_ALWAYS_INLINE void storeComplex4(float* p, __m128 re, __m128 im) noexcept
{
    _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re, im));
}

/** The first two stages over interleaved input: each group of four outputs in
    bit-reversed order takes the inputs j, j + M/2, j + M/4 and j + 3M/4, so
    four consecutive j load as vectors and their groups land by a transpose. */
template<bool inverseDirection>
BREVALUNE_ALWAYS_INLINE void firstStages(const float* data, float* __restrict re, float* __restrict im, int points,
                                         const unsigned short* reversedIndex, int shift) noexcept
{
    const int quarter = points / 4;
    for (int j = 0; j < quarter; j += 4)
    {
        __m128 r0, i0, r1, i1, r2, i2, r3, i3;
        loadComplex4(data + 2 * j, r0, i0);
        loadComplex4(data + 2 * (j + quarter), r2, i2);
        loadComplex4(data + 2 * (j + 2 * quarter), r1, i1);
        loadComplex4(data + 2 * (j + 3 * quarter), r3, i3);

        // a0 = x[j], a1 = x[j + M/2], a2 = x[j + M/4], a3 = x[j + 3M/4]
        const __m128 sr0 = _mm_add_ps(r0, r1), si0 = _mm_add_ps(i0, i1);
        const __m128 dr1 = _mm_sub_ps(r0, r1), di1 = _mm_sub_ps(i0, i1);
        const __m128 sr2 = _mm_add_ps(r2, r3), si2 = _mm_add_ps(i2, i3);
        const __m128 dr3 = _mm_sub_ps(r2, r3), di3 = _mm_sub_ps(i2, i3);
        // The second butterfly's twiddle is -i forward, +i inverse.
        const __m128 zero = _mm_setzero_ps();
        const __m128 tr = inverseDirection ? _mm_sub_ps(zero, di3) : di3;
        const __m128 ti = inverseDirection ? dr3 : _mm_sub_ps(zero, dr3);

        __m128 o0 = _mm_add_ps(sr0, sr2), o2 = _mm_sub_ps(sr0, sr2);
        __m128 o1 = _mm_add_ps(dr1, tr), o3 = _mm_sub_ps(dr1, tr);
        __m128 p0 = _mm_add_ps(si0, si2), p2 = _mm_sub_ps(si0, si2);
        __m128 p1 = _mm_add_ps(di1, ti), p3 = _mm_sub_ps(di1, ti);
        _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);

        const __m128 rows[4] = { o0, o1, o2, o3 };
        const __m128 imRows[4] = { p0, p1, p2, p3 };
        for (int l = 0; l < 4; ++l)
        {
            const int g = 4 * (reversedIndex[j + l] >> shift);
            _mm_store_ps(re + g, rows[l]);
            _mm_store_ps(im + g, imRows[l]);
        }
    }
}

/** One complex multiply of the butterflies, x times (c + i d). */
BREVALUNE_ALWAYS_INLINE void rotate(__m128 xr, __m128 xi, __m128 c, __m128 d, __m128& tr, __m128& ti) noexcept
{
    tr = _mm_sub_ps(_mm_mul_ps(xr, c), _mm_mul_ps(xi, d));
    ti = _mm_add_ps(_mm_mul_ps(xr, d), _mm_mul_ps(xi, c));
}

/** Stages h and 2h in one pass, four butterflies per step (any h >= 4). */
template<bool inverseDirection>
BREVALUNE_ALWAYS_INLINE void twoStagesSse(float* __restrict re, float* __restrict im, int points, int h,
                                          const float* __restrict twiddleRe, const float* __restrict twiddleIm) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    for (int s = 0; s < points; s += 4 * h)
        for (int j = 0; j < h; j += 4)
        {
            float* ar = re + s + j;
            float* ai = im + s + j;
            const __m128 c1 = _mm_loadu_ps(twiddleRe + h + j);
            const __m128 w1 = _mm_loadu_ps(twiddleIm + h + j);
            const __m128 d1 = inverseDirection ? _mm_sub_ps(zero, w1) : w1;
            const __m128 c2 = _mm_loadu_ps(twiddleRe + 2 * h + j);
            const __m128 w2 = _mm_loadu_ps(twiddleIm + 2 * h + j);
            const __m128 d2 = inverseDirection ? _mm_sub_ps(zero, w2) : w2;
            const __m128 c3 = _mm_loadu_ps(twiddleRe + 3 * h + j);
            const __m128 w3 = _mm_loadu_ps(twiddleIm + 3 * h + j);
            const __m128 d3 = inverseDirection ? _mm_sub_ps(zero, w3) : w3;

            const __m128 xr0 = _mm_load_ps(ar), xi0 = _mm_load_ps(ai);
            const __m128 xr1 = _mm_load_ps(ar + h), xi1 = _mm_load_ps(ai + h);
            const __m128 xr2 = _mm_load_ps(ar + 2 * h), xi2 = _mm_load_ps(ai + 2 * h);
            const __m128 xr3 = _mm_load_ps(ar + 3 * h), xi3 = _mm_load_ps(ai + 3 * h);

            __m128 tr, ti;
            rotate(xr1, xi1, c1, d1, tr, ti);
            const __m128 ar0 = _mm_add_ps(xr0, tr), ai0 = _mm_add_ps(xi0, ti);
            const __m128 ar1 = _mm_sub_ps(xr0, tr), ai1 = _mm_sub_ps(xi0, ti);
            rotate(xr3, xi3, c1, d1, tr, ti);
            const __m128 ar2 = _mm_add_ps(xr2, tr), ai2 = _mm_add_ps(xi2, ti);
            const __m128 ar3 = _mm_sub_ps(xr2, tr), ai3 = _mm_sub_ps(xi2, ti);

            rotate(ar2, ai2, c2, d2, tr, ti);
            _mm_store_ps(ar, _mm_add_ps(ar0, tr));
            _mm_store_ps(ai, _mm_add_ps(ai0, ti));
            _mm_store_ps(ar + 2 * h, _mm_sub_ps(ar0, tr));
            _mm_store_ps(ai + 2 * h, _mm_sub_ps(ai0, ti));
            rotate(ar3, ai3, c3, d3, tr, ti);
            _mm_store_ps(ar + h, _mm_add_ps(ar1, tr));
            _mm_store_ps(ai + h, _mm_add_ps(ai1, ti));
            _mm_store_ps(ar + 3 * h, _mm_sub_ps(ar1, tr));
            _mm_store_ps(ai + 3 * h, _mm_sub_ps(ai1, ti));
        }
}

// Eight floats as one value: AVX2 registers in that build, pairs of SSE2
// registers in the baseline. The helpers below are always inlined, so the
// calling convention GCC warns about for such values never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float Float8 __attribute__((vector_size(32)));

BREVALUNE_ALWAYS_INLINE Float8 load8(const float* p) noexcept
{
    Float8 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

BREVALUNE_ALWAYS_INLINE void store8(float* p, Float8 v) noexcept { std::memcpy(p, &v, sizeof(v)); }

/** The same two stages eight butterflies per step; for h of 8 and more. */
template<bool inverseDirection>
BREVALUNE_ALWAYS_INLINE void twoStagesWide(float* __restrict re, float* __restrict im, int points, int h,
                                           const float* __restrict twiddleRe,
                                           const float* __restrict twiddleIm) noexcept
{
    for (int s = 0; s < points; s += 4 * h)
        for (int j = 0; j < h; j += 8)
        {
            float* ar = re + s + j;
            float* ai = im + s + j;
            const Float8 c1 = load8(twiddleRe + h + j), w1 = load8(twiddleIm + h + j);
            const Float8 c2 = load8(twiddleRe + 2 * h + j), w2 = load8(twiddleIm + 2 * h + j);
            const Float8 c3 = load8(twiddleRe + 3 * h + j), w3 = load8(twiddleIm + 3 * h + j);
            const Float8 d1 = inverseDirection ? -w1 : w1;
            const Float8 d2 = inverseDirection ? -w2 : w2;
            const Float8 d3 = inverseDirection ? -w3 : w3;

            const Float8 xr0 = load8(ar), xi0 = load8(ai);
            const Float8 xr1 = load8(ar + h), xi1 = load8(ai + h);
            const Float8 xr2 = load8(ar + 2 * h), xi2 = load8(ai + 2 * h);
            const Float8 xr3 = load8(ar + 3 * h), xi3 = load8(ai + 3 * h);

            Float8 tr = xr1 * c1 - xi1 * d1, ti = xr1 * d1 + xi1 * c1;
            const Float8 ar0 = xr0 + tr, ai0 = xi0 + ti, ar1 = xr0 - tr, ai1 = xi0 - ti;
            tr = xr3 * c1 - xi3 * d1;
            ti = xr3 * d1 + xi3 * c1;
            const Float8 ar2 = xr2 + tr, ai2 = xi2 + ti, ar3 = xr2 - tr, ai3 = xi2 - ti;

            tr = ar2 * c2 - ai2 * d2;
            ti = ar2 * d2 + ai2 * c2;
            store8(ar, ar0 + tr);
            store8(ai, ai0 + ti);
            store8(ar + 2 * h, ar0 - tr);
            store8(ai + 2 * h, ai0 - ti);
            tr = ar3 * c3 - ai3 * d3;
            ti = ar3 * d3 + ai3 * c3;
            store8(ar + h, ar1 + tr);
            store8(ai + h, ai1 + ti);
            store8(ar + 3 * h, ar1 - tr);
            store8(ai + 3 * h, ai1 - ti);
        }
}

/** A last single radix-2 stage (h = points / 2, at least 8) when the count of
    stages after the first two is odd. */
template<bool inverseDirection>
BREVALUNE_ALWAYS_INLINE void lastStage(float* __restrict re, float* __restrict im, int h,
                                       const float* __restrict twiddleRe, const float* __restrict twiddleIm) noexcept
{
    for (int j = 0; j < h; j += 8)
    {
        const Float8 c = load8(twiddleRe + h + j);
        const Float8 w = load8(twiddleIm + h + j);
        const Float8 d = inverseDirection ? -w : w;
        const Float8 xr = load8(re + h + j), xi = load8(im + h + j);
        const Float8 tr = xr * c - xi * d;
        const Float8 ti = xr * d + xi * c;
        const Float8 yr = load8(re + j), yi = load8(im + j);
        store8(re + h + j, yr - tr);
        store8(im + h + j, yi - ti);
        store8(re + j, yr + tr);
        store8(im + j, yi + ti);
    }
}

/** The complex transform of interleaved data (16 points or more) into split
    arrays in natural order. */
template<bool inverseDirection>
BREVALUNE_ALWAYS_INLINE void complexToSplit(const float* data, float* __restrict re, float* __restrict im,
                                            int log2Points, const unsigned short* reversedIndex, const float* twiddleRe,
                                            const float* twiddleIm) noexcept
{
    const int points = 1 << log2Points;
    firstStages<inverseDirection>(data, re, im, points, reversedIndex, maxComplexLog2 - (log2Points - 2));

    int h = 4;
    for (; 4 * h <= points; h *= 4)
    {
        if (h == 4)
            twoStagesSse<inverseDirection>(re, im, points, h, twiddleRe, twiddleIm);
        else
            twoStagesWide<inverseDirection>(re, im, points, h, twiddleRe, twiddleIm);
    }
    if (h < points)
        lastStage<inverseDirection>(re, im, h, twiddleRe, twiddleIm);
}

/** The real forward transform of 2^(log2Points + 1) samples. */
BREVALUNE_ALWAYS_INLINE void realForwardBody(float* data, int log2Points, const unsigned short* reversedIndex,
                                             const float* twiddleRe, const float* twiddleIm) noexcept
{
    alignas(64) float re[1 << maxSplitLog2];
    alignas(64) float im[1 << maxSplitLog2];
    const int points = 1 << log2Points;
    // Every entry is written below; the compiler cannot follow the scattered
    // first pass, so the one it reads by a constant index starts defined.
    re[0] = im[0] = 0.0f;
    complexToSplit<false>(data, re, im, log2Points, reversedIndex, twiddleRe, twiddleIm);

    data[0] = re[0] + im[0];
    data[1] = re[0] - im[0];

    // Bins k and M - k from Z[k] and Z[M - k]: four k per step, the far ones
    // read and written in reverse.
    const float* wr = twiddleRe + points;
    const float* wi = twiddleIm + points;
    const __m128 half = _mm_set1_ps(0.5f), minusHalf = _mm_set1_ps(-0.5f), zero = _mm_setzero_ps();
    int k = 1;
    for (; k + 3 < points / 2; k += 4)
    {
        const int q = points - k - 3;
        const __m128 ar = _mm_loadu_ps(re + k), ai = _mm_loadu_ps(im + k);
        const __m128 br = reversed4(_mm_loadu_ps(re + q));
        const __m128 bi = _mm_sub_ps(zero, reversed4(_mm_loadu_ps(im + q)));
        const __m128 er = _mm_mul_ps(half, _mm_add_ps(ar, br)), ei = _mm_mul_ps(half, _mm_add_ps(ai, bi));
        const __m128 orr = _mm_mul_ps(half, _mm_sub_ps(ai, bi)), oi = _mm_mul_ps(minusHalf, _mm_sub_ps(ar, br));
        const __m128 c = _mm_loadu_ps(wr + k), sn = _mm_loadu_ps(wi + k);
        const __m128 tr = _mm_sub_ps(_mm_mul_ps(orr, c), _mm_mul_ps(oi, sn));
        const __m128 ti = _mm_add_ps(_mm_mul_ps(orr, sn), _mm_mul_ps(oi, c));
        storeComplex4(data + 2 * k, _mm_add_ps(er, tr), _mm_add_ps(ei, ti));
        storeComplex4(data + 2 * q, reversed4(_mm_sub_ps(er, tr)), reversed4(_mm_sub_ps(ti, ei)));
    }
    for (; 2 * k <= points; ++k)
    {
        const float ar = re[k], ai = im[k];
        const float br = re[points - k], bi = -im[points - k];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const float orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
        const float c = wr[k], sn = wi[k];
        const float tr = orr * c - oi * sn;
        const float ti = orr * sn + oi * c;
        data[2 * (points - k)] = er - tr;
        data[2 * (points - k) + 1] = ti - ei;
        data[2 * k] = er + tr;
        data[2 * k + 1] = ei + ti;
    }
}

/** The real inverse transform of 2^(log2Points + 1) samples, scaled by 1/N. */
BREVALUNE_ALWAYS_INLINE void realInverseBody(float* data, int log2Points, const unsigned short* reversedIndex,
                                             const float* twiddleRe, const float* twiddleIm) noexcept
{
    const int points = 1 << log2Points;
    // The 1/N of the inverse is folded into this step: each half carries 1/2
    // of its own and the complex inverse below is left unscaled (1/points).
    const float halfScale = 1.0f / static_cast<float>(2 * points);

    const float x0 = data[0], xm = data[1];
    data[0] = (x0 + xm) * halfScale;
    data[1] = (x0 - xm) * halfScale;

    const float* wr = twiddleRe + points;
    const float* wi = twiddleIm + points;
    const __m128 half = _mm_set1_ps(halfScale), zero = _mm_setzero_ps();
    int k = 1;
    for (; k + 3 < points / 2; k += 4)
    {
        const int q = points - k - 3;
        __m128 ar, ai, br, bi;
        loadComplex4(data + 2 * k, ar, ai);
        loadComplex4(data + 2 * q, br, bi);
        br = reversed4(br);
        bi = _mm_sub_ps(zero, reversed4(bi));
        const __m128 er = _mm_mul_ps(half, _mm_add_ps(ar, br)), ei = _mm_mul_ps(half, _mm_add_ps(ai, bi));
        const __m128 dr = _mm_mul_ps(half, _mm_sub_ps(ar, br)), di = _mm_mul_ps(half, _mm_sub_ps(ai, bi));
        // odd part = difference times the conjugate twiddle
        const __m128 c = _mm_loadu_ps(wr + k), sn = _mm_sub_ps(zero, _mm_loadu_ps(wi + k));
        const __m128 orr = _mm_sub_ps(_mm_mul_ps(dr, c), _mm_mul_ps(di, sn));
        const __m128 oi = _mm_add_ps(_mm_mul_ps(dr, sn), _mm_mul_ps(di, c));
        // Z[k] = even + i odd; Z[M-k] = conj(even - i odd)
        storeComplex4(data + 2 * k, _mm_sub_ps(er, oi), _mm_add_ps(ei, orr));
        storeComplex4(data + 2 * q, reversed4(_mm_add_ps(er, oi)), reversed4(_mm_sub_ps(orr, ei)));
    }
    for (; 2 * k <= points; ++k)
    {
        float* p = data + 2 * k;
        float* q = data + 2 * (points - k);
        const float ar = p[0], ai = p[1];
        const float br = q[0], bi = -q[1];
        const float er = halfScale * (ar + br), ei = halfScale * (ai + bi);
        const float dr = halfScale * (ar - br), di = halfScale * (ai - bi);
        const float c = wr[k], sn = -wi[k];
        const float orr = dr * c - di * sn;
        const float oi = dr * sn + di * c;
        p[0] = er - oi;
        p[1] = ei + orr;
        q[0] = er + oi;
        q[1] = orr - ei;
    }

    alignas(64) float re[1 << maxSplitLog2];
    alignas(64) float im[1 << maxSplitLog2];
    complexToSplit<true>(data, re, im, log2Points, reversedIndex, twiddleRe, twiddleIm);
    for (int i = 0; i < points; ++i)
    {
        data[2 * i] = re[i];
        data[2 * i + 1] = im[i];
    }
}

void realForwardBaseline(float* data, int log2Points, const unsigned short* reversedIndex, const float* twiddleRe,
                         const float* twiddleIm) noexcept
{
    realForwardBody(data, log2Points, reversedIndex, twiddleRe, twiddleIm);
}

void realInverseBaseline(float* data, int log2Points, const unsigned short* reversedIndex, const float* twiddleRe,
                         const float* twiddleIm) noexcept
{
    realInverseBody(data, log2Points, reversedIndex, twiddleRe, twiddleIm);
}

#if BREVALUNE_FFT_AVX2
__attribute__((target("avx2,fma"))) void realForwardAvx2(float* data, int log2Points,
                                                         const unsigned short* reversedIndex, const float* twiddleRe,
                                                         const float* twiddleIm) noexcept
{
    realForwardBody(data, log2Points, reversedIndex, twiddleRe, twiddleIm);
}

__attribute__((target("avx2,fma"))) void realInverseAvx2(float* data, int log2Points,
                                                         const unsigned short* reversedIndex, const float* twiddleRe,
                                                         const float* twiddleIm) noexcept
{
    realInverseBody(data, log2Points, reversedIndex, twiddleRe, twiddleIm);
}
#endif
#pragma GCC diagnostic pop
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

#if defined(__SSE2__)
    if (log2Points >= minVectorLog2 && log2Points <= maxSplitLog2)
    {
#if BREVALUNE_FFT_AVX2
        if (useAvx2)
        {
            realForwardAvx2(data, log2Points, reversed, twiddleRe, twiddleIm);
            return true;
        }
#endif
        realForwardBaseline(data, log2Points, reversed, twiddleRe, twiddleIm);
        return true;
    }
#endif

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

#if defined(__SSE2__)
    if (log2Points >= minVectorLog2 && log2Points <= maxSplitLog2)
    {
#if BREVALUNE_FFT_AVX2
        if (useAvx2)
        {
            realInverseAvx2(data, log2Points, reversed, twiddleRe, twiddleIm);
            return true;
        }
#endif
        realInverseBaseline(data, log2Points, reversed, twiddleRe, twiddleIm);
        return true;
    }
#endif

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
