// Drawing one image into another, with two-tap rescaling.

#include "library/graphics/Image.h"

#include "library/graphics/PixelBlending.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

    /** What a scaled draw needs for one destination row. */
    struct ScaledRow
    {
        int64 rowOffset, nextOffset;
        int w00, w01, w10, w11;   // vertical weights: first/second column in row/next
        int alpha;
        bool fill;
        int red, green, blue;
    };

    /** Interpolates and composites one row; the pairing is fixed at compile time. */
    template <bool srcArgb, bool destArgb>
    void scaleRow (const Column* columns, int count, uint8* d, const ScaledRow& r) noexcept
    {
        constexpr int channels = srcArgb ? 4 : 3;
        constexpr int destStride = destArgb ? 4 : 3;

        for (int i = 0; i < count; ++i, d += destStride)
        {
            const Column& col = columns[i];
            const uint8* p00 = col.first + r.rowOffset;
            const uint8* p01 = col.first + r.nextOffset;
            const uint8* p10 = col.second + r.rowOffset;
            const uint8* p11 = col.second + r.nextOffset;
            const int a00 = r.w00 * col.firstWeight, a01 = r.w01 * col.firstWeight;
            const int a10 = r.w10 * col.secondWeight, a11 = r.w11 * col.secondWeight;

            if constexpr (! srcArgb)
            {
                int channel[channels];

                for (int k = 0; k < channels; ++k)
                    channel[k] = (p00[k] * a00 + p01[k] * a01 + p10[k] * a10 + p11[k] * a11) >> 16;

                // bytes are blue, green, red
                const int b = channel[0], g = channel[1], rd = channel[2];

                if (r.alpha >= 254)
                    writePixel (d, destArgb, 255, rd, g, b);
                else
                    blendPixel (d, destArgb, rd, g, b, r.alpha);
            }
            else
            {
                // each byte of the host-order word on its own (straight, not premultiplied)
                uint8 bytes[4];
                for (int k = 0; k < 4; ++k)
                    bytes[k] = (uint8) ((p00[k] * a00 + p01[k] * a01 + p10[k] * a10 + p11[k] * a11) >> 16);

                uint32 word;
                std::memcpy (&word, bytes, 4);

                const int sa = (r.alpha * (int) (word >> 24)) >> 8;
                int rd = r.red, g = r.green, b = r.blue;

                if (! r.fill)
                {
                    rd = (int) ((word >> 16) & 255);
                    g = (int) ((word >> 8) & 255);
                    b = (int) (word & 255);
                }

                blendPixel (d, destArgb, rd, g, b, sa);
            }
        }
    }
}

void Image::drawSectionInto (Image& dest,
                             int destX, int destY, int destW, int destH,
                             int srcX, int srcY, int srcW, int srcH,
                             int clipX, int clipY, int clipW, int clipH,
                             uint8 alpha, bool fill, Brush* brush,
                             uint8 red, uint8 green, uint8 blue) const
{
    if (srcW <= 0 || destW <= 0 || pixels == nullptr || dest.pixels == nullptr)
        return;

    // 64-bit throughout: callers may pass far-off rectangles
    int64 dX = destX, dY = destY, dW = destW, dH = destH;
    int64 sX = srcX, sY = srcY, sW = srcW, sH = srcH;

    // a negative source origin moves the destination instead
    if (sX < 0) { dW += sX; dX -= sX; sX = 0; }
    if (sY < 0) { dH += sY; dY -= sY; sY = 0; }

    sW = std::min (sW, (int64) width - sX);
    sH = std::min (sH, (int64) height - sY);

    int64 cLeft = std::max ({ (int64) clipX, dX, (int64) 0 });
    int64 cTop = std::max ({ (int64) clipY, dY, (int64) 0 });
    int64 cRight = std::min ({ (int64) clipX + clipW, dX + dW, (int64) dest.width });
    int64 cBottom = std::min ({ (int64) clipY + clipH, dY + dH, (int64) dest.height });

    if (cRight <= cLeft || cBottom <= cTop || sW <= 0 || sH <= 0 || dW <= 0 || dH <= 0)
        return;

    // every value now fits an int: the clip lies inside dest and the source inside this image
    if (sW == dW && sH == dH)
        drawUnscaled (dest, (int) dX, (int) dY, (int) sX, (int) sY,
                      (int) cLeft, (int) cTop, (int) (cRight - cLeft), (int) (cBottom - cTop),
                      alpha, fill, brush, red, green, blue);
    else if (dW <= 0x7fffffff && dH <= 0x7fffffff && dX >= -0x7fffffffLL && dY >= -0x7fffffffLL)
        drawScaled (dest, (int) dX, (int) dY, (int) dW, (int) dH, (int) sX, (int) sY, (int) sW, (int) sH,
                    (int) cLeft, (int) cTop, (int) (cRight - cLeft), (int) (cBottom - cTop),
                    alpha, fill, red, green, blue);
}

//==============================================================================
void Image::drawUnscaled (Image& dest, int destX, int destY, int srcX, int srcY,
                          int clipX, int clipY, int clipW, int clipH,
                          uint8 alpha, bool fill, Brush* brush, uint8 red, uint8 green, uint8 blue) const
{
    const bool srcArgb = hasAlpha != 0;
    const bool destArgb = dest.hasAlpha != 0;
    const int sx0 = srcX + clipX - destX;
    const int sy0 = srcY + clipY - destY;
    const int destStride = dest.getPixelStride();

    if (! srcArgb)
    {
        if (fill)
        {
            dest.fillRectangle (clipX, clipY, clipW, clipH, red, green, blue, brush, alpha);
            return;
        }

        for (int j = 0; j < clipH; ++j)
        {
            const uint8* s = getPixelPointer (sx0, sy0 + j);
            uint8* d = dest.getPixelPointer (clipX, clipY + j);

            if (alpha >= 254)
            {
                copyRGBRow (d, destArgb, s, clipW);
            }
            else
            {
                for (int i = 0; i < clipW; ++i, s += 3, d += destStride)
                    blendPixel (d, destArgb, s[2], s[1], s[0], alpha);
            }
        }

        return;
    }

    const uint32 skipBelow = fill ? 1u : 2u;

    for (int j = 0; j < clipH; ++j)
    {
        const uint8* s = getPixelPointer (sx0, sy0 + j);
        uint8* d = dest.getPixelPointer (clipX, clipY + j);

        for (int i = 0; i < clipW; ++i, s += 4, d += destStride)
        {
            const uint32 c = readWord (s);
            const uint32 a = c >> 24;

            if (a < skipBelow)
                continue;

            int r = red, g = green, b = blue;

            if (! fill)
            {
                r = (int) ((c >> 16) & 255);
                g = (int) ((c >> 8) & 255);
                b = (int) (c & 255);
            }

            const int v = (int) (alpha * a);

            if (v <= 64000)
                blendPixel (d, destArgb, r, g, b, v >> 8);
            else
                writePixel (d, destArgb, 255, r, g, b);
        }
    }
}

//==============================================================================
void Image::drawScaled (Image& dest, int destX, int destY, int destW, int destH,
                        int srcX, int srcY, int srcW, int srcH,
                        int clipX, int clipY, int clipW, int clipH,
                        uint8 alpha, bool fill, uint8 red, uint8 green, uint8 blue) const
{
    // one record per visible column (the clip), not per destination column
    std::vector<Column> columns ((size_t) clipW);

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
                fraction = s - std::trunc (s);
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
            const double a = std::clamp ((x - destX) * (double) srcW * inv + srcX, 0.0, (double) lastColumn);
            const double b = std::clamp ((x + 0.5 - destX) * (double) srcW * inv + srcX, 0.0, (double) lastColumn);
            double fa = 0.5, fb = 0.5;

            if (near)
            {
                fa = 1.0 - (a - std::floor (a));
                fb = ((x + 1 - destX) * (double) srcW * inv + srcX) - std::floor (b);
            }

            const double sum = fa + fb;
            const int w1 = sum > 0.0 ? std::clamp ((int) (fa * 256.0 / sum), 0, 256) : 128;
            col.first = pixels + (int64) (int) a * bytesPerPixel;
            col.firstWeight = w1;
            col.second = pixels + (int64) (int) b * bytesPerPixel;
            col.secondWeight = 256 - w1;
        }
    }

    const bool srcArgb = hasAlpha != 0;
    const bool destArgb = dest.hasAlpha != 0;
    const bool enlargeV = srcH < destH;
    const int lastRow = height - 1;

    for (int j = 0; j < clipH; ++j)
    {
        const int64 t = (int64) (clipY - destY + j) * srcH;
        int row, next;
        int w00, w01, w10, w11; // first column row/next, second column row/next (per unit column weight)
        int fy = 0;

        if (enlargeV)
        {
            const double s = srcY + (double) t / destH;
            const int whole = (int) s;
            row = std::min (whole, lastRow);
            next = whole >= lastRow ? row : row + 1;
            fy = (int) ((s - whole) * 256.0);
            w00 = 256 - fy; w01 = fy;
            w10 = 256 - fy; w11 = fy;
        }
        else
        {
            row = std::min ((int) (srcY + (double) t / destH), lastRow);
            next = j == clipH - 1 ? row
                                  : std::min ((int) (srcY + (clipY - destY + j + 0.5) * (double) srcH / destH), lastRow);
            w00 = w01 = w10 = w11 = 128;
        }

        const ScaledRow rowInfo { (int64) row * lineStride, (int64) next * lineStride, w00, w01, w10, w11,
                                  alpha, fill, red, green, blue };
        uint8* d = dest.getPixelPointer (clipX, clipY + j);

        if (srcArgb)
        {
            if (destArgb)
                scaleRow<true, true> (columns.data(), clipW, d, rowInfo);
            else
                scaleRow<true, false> (columns.data(), clipW, d, rowInfo);
        }
        else
        {
            if (destArgb)
                scaleRow<false, true> (columns.data(), clipW, d, rowInfo);
            else
                scaleRow<false, false> (columns.data(), clipW, d, rowInfo);
        }
    }
}

} // namespace VOKA
