// Drawing one image into another, with two-tap rescaling.

#include "library/graphics/Image.h"

#include "library/graphics/PixelBlending.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define BREVALUNE_SCALE_AVX2 1
#define BREVALUNE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define BREVALUNE_SCALE_AVX2 0
#define BREVALUNE_ALWAYS_INLINE inline
#endif

namespace VOKA
{

using namespace PixelBlending;

namespace
{
/** One destination column of a scaled draw: two source pixels in row 0. */
struct Column
{
    const uint8* first;
    int32 firstWeight;
    const uint8* second;
    int32 secondWeight;
};

/** One destination column of the horizontal pass: where its two samples
        sit in the vertically blended row, and their weights. */
struct Tap
{
    int32 first, second;
    int32 firstWeight, secondWeight;
    /** firstWeight in the low 16 bits, secondWeight in the high. */
    int32 packedWeights;
};

/** What a scaled draw needs for one destination row besides the blended row. */
struct ScaledRow
{
    int alpha;
    bool fill;
    int red, green, blue;
};

/** Composites at strength sa over one ARGB word, with the two common
        destinations (clear and opaque) spared the division. Same results as
        blendARGBWord. */
inline uint32 blendOverARGB(uint32 d, int red, int green, int blue, int sa) noexcept
{
    const uint32 da = d >> 24;
    if (da == 0)
        return packARGB(sa, red, green, blue);
    if (da == 255)
    {
        const int k = 255 - sa;
        return packARGB(255, mix(red, (int) ((d >> 16) & 255), k), mix(green, (int) ((d >> 8) & 255), k),
                        mix(blue, (int) (d & 255), k));
    }
    return blendARGBWord(d, red, green, blue, sa);
}

/** Blends two source rows into one row of 16-bit sums: top * topWeight +
        bottom * bottomWeight, exact (the weights sum to at most 256). */
BREVALUNE_ALWAYS_INLINE void blendRows(uint16* __restrict out, const uint8* __restrict top,
                                       const uint8* __restrict bottom, int count, int topWeight,
                                       int bottomWeight) noexcept
{
    const uint16 wt = (uint16) topWeight, wb = (uint16) bottomWeight;
    for (int i = 0; i < count; ++i)
        out[i] = (uint16) (top[i] * wt + bottom[i] * wb);
}

/** (a * fw + b * sw) >> 16 for each of four 16-bit channels, packed into bytes. */
inline uint32 interpolateWord(const uint16* a, const uint16* b, uint32 fw, uint32 sw) noexcept
{
#if defined(__SSE2__)
    // 32-bit products from the low and high halves of 16-bit multiplies
    const __m128i samples =
        _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*) a), _mm_loadl_epi64((const __m128i*) b));
    const __m128i weights = _mm_unpacklo_epi64(_mm_set1_epi16((short) fw), _mm_set1_epi16((short) sw));
    const __m128i low = _mm_mullo_epi16(samples, weights);
    const __m128i high = _mm_mulhi_epu16(samples, weights);
    const __m128i sum = _mm_add_epi32(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high));
    const __m128i channels = _mm_srli_epi32(sum, 16);
    const __m128i words = _mm_packs_epi32(channels, channels);
    return (uint32) _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
#else
    uint32 word = 0;
    for (int k = 0; k < 4; ++k)
        word |= ((a[k] * fw + b[k] * sw) >> 16) << (8 * k);
    return word;
#endif
}

#if defined(__SSE2__)
/** Four ARGB destination columns interpolated at once: each channel comes out
        as (first * firstWeight + second * secondWeight) >> 16, exactly as
        interpolateWord. The 16-bit sums are made signed (minus 32768) so one
        multiply-add per pixel takes both taps; the bias comes back per pixel. */
BREVALUNE_ALWAYS_INLINE __m128i interpolateFour(const Tap* t, const uint16* v) noexcept
{
    const __m128i flip = _mm_set1_epi16((short) 0x8000);
    const __m128i bias = _mm_set1_epi32(256 << 15);
    auto one = [&](const Tap& tap) {
        const __m128i a = _mm_loadl_epi64((const __m128i*) (v + tap.first));
        const __m128i b = _mm_loadl_epi64((const __m128i*) (v + tap.second));
        const __m128i pairs = _mm_xor_si128(_mm_unpacklo_epi16(a, b), flip);
        const __m128i weights = _mm_set1_epi32(tap.packedWeights);
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), bias), 16);
    };
    const __m128i low = _mm_packs_epi32(one(t[0]), one(t[1]));
    const __m128i high = _mm_packs_epi32(one(t[2]), one(t[3]));
    return _mm_packus_epi16(low, high);
}

/** (s + ((d - s) * k) >> 8) for eight signed 16-bit lanes, the product taken
        to 32 bits so the floor of the shift is exact. */
BREVALUNE_ALWAYS_INLINE __m128i mixLanes(__m128i s, __m128i d, __m128i k) noexcept
{
    const __m128i diff = _mm_sub_epi16(d, s);
    const __m128i lo = _mm_mullo_epi16(diff, k);
    const __m128i hi = _mm_mulhi_epi16(diff, k);
    return _mm_add_epi16(s, _mm_or_si128(_mm_srli_epi16(lo, 8), _mm_slli_epi16(hi, 8)));
}

/** Composites four straight ARGB source words (alpha already scaled) over four
        destination words that are all clear or all opaque; false (nothing
        written) for any other mix, which the caller does pixel by pixel. */
BREVALUNE_ALWAYS_INLINE bool blendFourOverARGB(uint8* d, __m128i src, __m128i sa) noexcept
{
    const __m128i dest = _mm_loadu_si128((const __m128i*) d);
    const __m128i alphaMask = _mm_set1_epi32((int) 0xff000000u);
    const __m128i destAlpha = _mm_and_si128(dest, alphaMask);
    const __m128i colour = _mm_andnot_si128(alphaMask, src);

    if (_mm_movemask_epi8(_mm_cmpeq_epi32(destAlpha, _mm_setzero_si128())) == 0xffff)
    {
        _mm_storeu_si128((__m128i*) d, _mm_or_si128(colour, _mm_slli_epi32(sa, 24)));
        return true;
    }

    if (_mm_movemask_epi8(_mm_cmpeq_epi32(destAlpha, alphaMask)) == 0xffff)
    {
        // k = 255 - sa, spread over the four 16-bit lanes of each pixel
        const __m128i k32 = _mm_sub_epi32(_mm_set1_epi32(255), sa);
        const __m128i k16 = _mm_or_si128(k32, _mm_slli_epi32(k32, 16));
        const __m128i kLow = _mm_unpacklo_epi32(k16, k16);
        const __m128i kHigh = _mm_unpackhi_epi32(k16, k16);
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = mixLanes(_mm_unpacklo_epi8(colour, zero), _mm_unpacklo_epi8(dest, zero), kLow);
        const __m128i high = mixLanes(_mm_unpackhi_epi8(colour, zero), _mm_unpackhi_epi8(dest, zero), kHigh);
        const __m128i mixed = _mm_packus_epi16(low, high);
        _mm_storeu_si128((__m128i*) d, _mm_or_si128(_mm_andnot_si128(alphaMask, mixed), alphaMask));
        return true;
    }

    return false;
}
#endif

/** Interpolates one destination row from a blended row and composites it;
        the pairing is fixed at compile time. Each channel comes out as
        (first * firstWeight + second * secondWeight) >> 16, which equals the
        four-sample sum of the two-tap filter in each direction. */
template<bool srcArgb, bool destArgb>
BREVALUNE_ALWAYS_INLINE void scaleRow(const Tap* taps, int count, const uint16* __restrict v, uint8* d,
                                      const ScaledRow& r) noexcept
{
    constexpr int destStride = destArgb ? 4 : 3;
    int i = 0;

#if defined(__SSE2__)
    if constexpr (srcArgb && destArgb)
    {
        // Four columns per step; the clear and opaque destinations every
        // image starts as are composited across, any other mix by the pixel.
        const __m128i strength = _mm_set1_epi32(r.alpha);
        const __m128i fillColour = _mm_set1_epi32((int) packARGB(0, r.red, r.green, r.blue));

        for (; i + 4 <= count; i += 4, d += 16)
        {
            __m128i words = interpolateFour(taps + i, v);
            // (alpha * word alpha) >> 8, both under 256 so a 16-bit multiply holds it
            const __m128i sa = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(words, 24), strength), 8);
            if (r.fill)
                words = fillColour;

            if (blendFourOverARGB(d, words, sa))
                continue;

            alignas(16) uint32 w[4], s[4];
            _mm_store_si128((__m128i*) w, words);
            _mm_store_si128((__m128i*) s, sa);
            for (int k = 0; k < 4; ++k)
                writeWord(d + 4 * k, blendOverARGB(readWord(d + 4 * k), (int) ((w[k] >> 16) & 255),
                                                   (int) ((w[k] >> 8) & 255), (int) (w[k] & 255), (int) s[k]));
        }
    }
#endif

    for (; i < count; ++i, d += destStride)
    {
        const Tap& t = taps[i];
        const uint16* a = v + t.first;
        const uint16* b = v + t.second;
        const uint32 fw = (uint32) t.firstWeight, sw = (uint32) t.secondWeight;

        if constexpr (!srcArgb)
        {
            // bytes are blue, green, red
            const int bl = (int) ((a[0] * fw + b[0] * sw) >> 16);
            const int g = (int) ((a[1] * fw + b[1] * sw) >> 16);
            const int rd = (int) ((a[2] * fw + b[2] * sw) >> 16);

            if (r.alpha >= 254)
                writePixel(d, destArgb, 255, rd, g, bl);
            else
                blendPixel(d, destArgb, rd, g, bl, r.alpha);
        }
        else
        {
            // each byte of the host-order word on its own (straight, not premultiplied)
            const uint32 word = interpolateWord(a, b, fw, sw);

            const int sa = (r.alpha * (int) (word >> 24)) >> 8;
            int rd = r.red, g = r.green, bl = r.blue;

            if (!r.fill)
            {
                rd = (int) ((word >> 16) & 255);
                g = (int) ((word >> 8) & 255);
                bl = (int) (word & 255);
            }

            if constexpr (destArgb)
                writeWord(d, blendOverARGB(readWord(d), rd, g, bl, sa));
            else
                blendRGB(d, rd, g, bl, sa);
        }
    }
}
/** One destination row: its two source rows blended, then interpolated across
        and composited. */
struct RowJob
{
    const Tap* taps;
    int count;
    uint16* blended;
    const uint8* top;
    const uint8* bottom;
    int spanBytes;
    int topWeight, bottomWeight;
    uint8* dest;
};

template<bool srcArgb, bool destArgb>
BREVALUNE_ALWAYS_INLINE void scaledRowBody(const RowJob& job, const ScaledRow& r) noexcept
{
    blendRows(job.blended, job.top, job.bottom, job.spanBytes, job.topWeight, job.bottomWeight);
    scaleRow<srcArgb, destArgb>(job.taps, job.count, job.blended, job.dest, r);
}

// The same row code built twice: for the SSE2 every x86-64 processor has, and
// for AVX2, picked once when the processor has it (wider blends, and three-
// operand forms of the same instructions).
template<bool srcArgb, bool destArgb>
void scaledRowBaseline(const RowJob& job, const ScaledRow& r) noexcept
{
    scaledRowBody<srcArgb, destArgb>(job, r);
}

#if BREVALUNE_SCALE_AVX2
template<bool srcArgb, bool destArgb>
__attribute__((target("avx2"))) void scaledRowAvx2(const RowJob& job, const ScaledRow& r) noexcept
{
    scaledRowBody<srcArgb, destArgb>(job, r);
}
#endif

using ScaledRowFunction = void (*)(const RowJob&, const ScaledRow&);

template<bool srcArgb, bool destArgb>
ScaledRowFunction pickScaledRow() noexcept
{
#if BREVALUNE_SCALE_AVX2
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (avx2)
        return scaledRowAvx2<srcArgb, destArgb>;
#endif
    return scaledRowBaseline<srcArgb, destArgb>;
}
} // namespace

void Image::drawSectionInto(Image& dest, int destX, int destY, int destW, int destH, int srcX, int srcY, int srcW,
                            int srcH, int clipX, int clipY, int clipW, int clipH, uint8 alpha, bool fill, Brush* brush,
                            uint8 red, uint8 green, uint8 blue) const
{
    if (srcW <= 0 || destW <= 0 || pixels == nullptr || dest.pixels == nullptr)
        return;

    // 64-bit throughout: callers may pass far-off rectangles
    int64 dX = destX, dY = destY, dW = destW, dH = destH;
    int64 sX = srcX, sY = srcY, sW = srcW, sH = srcH;

    // a negative source origin moves the destination instead
    if (sX < 0)
    {
        dW += sX;
        dX -= sX;
        sX = 0;
    }
    if (sY < 0)
    {
        dH += sY;
        dY -= sY;
        sY = 0;
    }

    sW = std::min(sW, (int64) width - sX);
    sH = std::min(sH, (int64) height - sY);

    int64 cLeft = std::max({ (int64) clipX, dX, (int64) 0 });
    int64 cTop = std::max({ (int64) clipY, dY, (int64) 0 });
    int64 cRight = std::min({ (int64) clipX + clipW, dX + dW, (int64) dest.width });
    int64 cBottom = std::min({ (int64) clipY + clipH, dY + dH, (int64) dest.height });

    if (cRight <= cLeft || cBottom <= cTop || sW <= 0 || sH <= 0 || dW <= 0 || dH <= 0)
        return;

    // every value now fits an int: the clip lies inside dest and the source inside this image
    if (sW == dW && sH == dH)
        drawUnscaled(dest, (int) dX, (int) dY, (int) sX, (int) sY, (int) cLeft, (int) cTop, (int) (cRight - cLeft),
                     (int) (cBottom - cTop), alpha, fill, brush, red, green, blue);
    else if (dW <= 0x7fffffff && dH <= 0x7fffffff && dX >= -0x7fffffffLL && dY >= -0x7fffffffLL)
        drawScaled(dest, (int) dX, (int) dY, (int) dW, (int) dH, (int) sX, (int) sY, (int) sW, (int) sH, (int) cLeft,
                   (int) cTop, (int) (cRight - cLeft), (int) (cBottom - cTop), alpha, fill, red, green, blue);
}

//==============================================================================
void Image::drawUnscaled(Image& dest, int destX, int destY, int srcX, int srcY, int clipX, int clipY, int clipW,
                         int clipH, uint8 alpha, bool fill, Brush* brush, uint8 red, uint8 green, uint8 blue) const
{
    const bool srcArgb = hasAlpha != 0;
    const bool destArgb = dest.hasAlpha != 0;
    const int sx0 = srcX + clipX - destX;
    const int sy0 = srcY + clipY - destY;
    const int destStride = dest.getPixelStride();

    if (!srcArgb)
    {
        if (fill)
        {
            dest.fillRectangle(clipX, clipY, clipW, clipH, red, green, blue, brush, alpha);
            return;
        }

        for (int j = 0; j < clipH; ++j)
        {
            const uint8* s = getPixelPointer(sx0, sy0 + j);
            uint8* d = dest.getPixelPointer(clipX, clipY + j);

            if (alpha >= 254)
            {
                copyRGBRow(d, destArgb, s, clipW);
            }
            else
            {
                for (int i = 0; i < clipW; ++i, s += 3, d += destStride)
                    blendPixel(d, destArgb, s[2], s[1], s[0], alpha);
            }
        }

        return;
    }

    const uint32 skipBelow = fill ? 1u : 2u;

    for (int j = 0; j < clipH; ++j)
    {
        const uint8* s = getPixelPointer(sx0, sy0 + j);
        uint8* d = dest.getPixelPointer(clipX, clipY + j);

        for (int i = 0; i < clipW; ++i, s += 4, d += destStride)
        {
            const uint32 c = readWord(s);
            const uint32 a = c >> 24;

            if (a < skipBelow)
                continue;

            int r = red, g = green, b = blue;

            if (!fill)
            {
                r = (int) ((c >> 16) & 255);
                g = (int) ((c >> 8) & 255);
                b = (int) (c & 255);
            }

            const int v = (int) (alpha * a);

            if (v <= 64000)
                blendPixel(d, destArgb, r, g, b, v >> 8);
            else
                writePixel(d, destArgb, 255, r, g, b);
        }
    }
}

//==============================================================================
void Image::drawScaled(Image& dest, int destX, int destY, int destW, int destH, int srcX, int srcY, int srcW, int srcH,
                       int clipX, int clipY, int clipW, int clipH, uint8 alpha, bool fill, uint8 red, uint8 green,
                       uint8 blue) const
{
    // one record per visible column (the clip), not per destination column
    std::vector<Column> columns((size_t) clipW);

    const int bytesPerPixel = getPixelStride();
    const double inv = 1.0 / destW;
    const int lastColumn = width - 1;

    for (int i = 0; i < clipW; ++i)
    {
        const int x = clipX + i;
        Column& col = columns[(size_t) i];

        if (srcW < destW)
        {
            double s = (double) ((int64) (x - destX) * srcW) * inv + srcX;
            double fraction;
            bool atEnd = false;

            if (s >= lastColumn)
            {
                s = lastColumn;
                fraction = 0.0;
                atEnd = true;
            }
            else
            {
                fraction = s - std::trunc(s);
            }

            const int f = (int) (fraction * 256.0);
            const int c = (int) s;
            col.first = pixels + (int64) c * bytesPerPixel;
            // the pair sums to 256, so a flat colour keeps its exact value
            col.firstWeight = 256 - f;
            col.second = pixels + (int64) (atEnd ? c : c + 1) * bytesPerPixel;
            col.secondWeight = f;
        }
        else
        {
            const bool near = destW < 2 * (int64) srcW;
            const double a = std::clamp((x - destX) * (double) srcW * inv + srcX, 0.0, (double) lastColumn);
            const double b = std::clamp((x + 0.5 - destX) * (double) srcW * inv + srcX, 0.0, (double) lastColumn);
            double fa = 0.5, fb = 0.5;

            if (near)
            {
                fa = 1.0 - (a - std::floor(a));
                fb = ((x + 1 - destX) * (double) srcW * inv + srcX) - std::floor(b);
            }

            const double sum = fa + fb;
            const int w1 = sum > 0.0 ? std::clamp((int) (fa * 256.0 / sum), 0, 256) : 128;
            col.first = pixels + (int64) (int) a * bytesPerPixel;
            col.firstWeight = w1;
            col.second = pixels + (int64) (int) b * bytesPerPixel;
            col.secondWeight = 256 - w1;
        }
    }

    // Separable from here: each destination row blends its two source rows
    // once over the columns the table reaches, then interpolates across.
    int64 lowest = (int64) width, highest = 0;
    for (const Column& col : columns)
    {
        lowest = std::min({ lowest, (int64) (col.first - pixels), (int64) (col.second - pixels) });
        highest = std::max({ highest, (int64) (col.first - pixels), (int64) (col.second - pixels) });
    }
    const int channels = bytesPerPixel;
    const int spanBytes = (int) (highest - lowest) + channels;

    std::vector<Tap> taps((size_t) clipW);
    for (int i = 0; i < clipW; ++i)
    {
        const Column& col = columns[(size_t) i];
        taps[(size_t) i] = { (int32) (col.first - pixels - lowest), (int32) (col.second - pixels - lowest),
                             col.firstWeight, col.secondWeight,
                             (int32) ((uint32) col.firstWeight | ((uint32) col.secondWeight << 16)) };
    }
    std::vector<uint16> blended((size_t) spanBytes);

    const bool srcArgb = hasAlpha != 0;
    const bool destArgb = dest.hasAlpha != 0;
    const bool enlargeV = srcH < destH;
    const int lastRow = height - 1;
    const ScaledRow rowInfo { alpha, fill, red, green, blue };
    const ScaledRowFunction rowFunction =
        srcArgb ? (destArgb ? pickScaledRow<true, true>() : pickScaledRow<true, false>())
                : (destArgb ? pickScaledRow<false, true>() : pickScaledRow<false, false>());

    for (int j = 0; j < clipH; ++j)
    {
        const int64 t = (int64) (clipY - destY + j) * srcH;
        int row, next;
        int topWeight, bottomWeight;

        if (enlargeV)
        {
            const double s = srcY + (double) t / destH;
            const int whole = (int) s;
            row = std::min(whole, lastRow);
            next = whole >= lastRow ? row : row + 1;
            const int fy = (int) ((s - whole) * 256.0);
            topWeight = 256 - fy;
            bottomWeight = fy;
        }
        else
        {
            row = std::min((int) (srcY + (double) t / destH), lastRow);
            next = j == clipH - 1 ? row
                                  : std::min((int) (srcY + (clipY - destY + j + 0.5) * (double) srcH / destH), lastRow);
            topWeight = bottomWeight = 128;
        }

        const RowJob job { taps.data(),
                           clipW,
                           blended.data(),
                           pixels + (int64) row * lineStride + lowest,
                           pixels + (int64) next * lineStride + lowest,
                           spanBytes,
                           topWeight,
                           bottomWeight,
                           dest.getPixelPointer(clipX, clipY + j) };
        rowFunction(job, rowInfo);
    }
}

} // namespace VOKA
