// Span fills of Image: weighted lines, rectangles and mask fills.

#include "library/graphics/Image.h"

#include "library/graphics/Brush.h"
#include "library/graphics/FloatToInt.h"
#include "library/graphics/PixelBlending.h"

#include <cstring>

namespace VOKA
{

using namespace PixelBlending;

namespace
{
int strengthRounded(float value) noexcept { return roundFloatToIntClamped(value, 0, 255); }
// Drops the fraction before clamping: 127.9 gives 127.
int strengthTruncated(float value) noexcept { return jlimit(0, 255, truncateFloatToInt(value)); }
} // namespace

//==============================================================================
void Image::blendVerticalLine(int x, float top, float bottom, uint8 red, uint8 green, uint8 blue,
                              float opacity) noexcept
{
    // A negative x becomes a huge unsigned value, so one comparison rejects both sides.
    if ((unsigned) x >= (unsigned) width)
        return;

    const bool argb = hasAlpha != 0;
    const int start = truncateFloatToInt(top);
    const int end = truncateFloatToInt(bottom);

    // The end rows are computed from unclipped coordinates, so each is checked against the image
    // here.
    auto blendRow = [&](int row, int sa) {
        if ((unsigned) row < (unsigned) height)
            blendPixel(getPixelPointer(x, row), argb, red, green, blue, sa);
    };

    // Both ends fall in one pixel, whose weight is the covered length: top 2.25 and bottom 2.75 at
    // opacity 1 give 0.5 * 255 = 127.5, cut to 127. Without this case the row would be blended
    // twice below.
    if (start == end)
    {
        blendRow(start, strengthTruncated(opacity * (bottom - top) * 255.0f));
        return;
    }

    // The first row is covered from top down to its lower edge: top 2.25 leaves 0.75, so 191.25 is
    // rounded to a strength of 191.
    blendRow(start, strengthRounded(opacity * (1.0f - (top - (float) start)) * 255.0f));

    // The last row is covered from its upper edge to bottom: 5.5 gives row 5 half strength, while
    // a whole 5.0 gives it strength 0.
    if (end < height)
        blendRow(end, strengthRounded(opacity * (bottom - (float) end) * 255.0f));

    const int sa = strengthRounded(opacity * 255.0f);
    // The rows strictly between the two ends are fully covered: start 2 and end 5 leave rows 3 and
    // 4. Clipping the range here saves a check for each row in the loop.
    const int first = start + 1 > 0 ? start + 1 : 0;
    const int last = end < height ? end : height;

    for (int row = first; row < last; ++row)
    {
        uint8* p = getPixelPointer(x, row);

        // Near full strength the pixel is overwritten without blending, and an ARGB pixel becomes
        // fully opaque.
        if (sa >= 253)
            writePixel(p, argb, 255, red, green, blue);
        else
            blendPixel(p, argb, red, green, blue, sa);
    }
}

// Works like the vertical line with the axes swapped: weighted end columns, then a clipped run of
// full ones. A line inside a single column is rounded here, not truncated.
void Image::blendHorizontalLine(int y, float left, float right, uint8 red, uint8 green, uint8 blue,
                                float opacity) noexcept
{
    if ((unsigned) y >= (unsigned) height)
        return;

    const bool argb = hasAlpha != 0;
    const int start = truncateFloatToInt(left);
    const int end = truncateFloatToInt(right);

    auto blendColumn = [&](int column, int sa) {
        if ((unsigned) column < (unsigned) width)
            blendPixel(getPixelPointer(column, y), argb, red, green, blue, sa);
    };

    if (start == end)
    {
        blendColumn(start, strengthRounded(opacity * (right - left) * 255.0f));
        return;
    }

    blendColumn(start, strengthRounded(opacity * (1.0f - (left - (float) start)) * 255.0f));

    if (end < width)
        blendColumn(end, strengthRounded(opacity * (right - (float) end) * 255.0f));

    const int sa = strengthRounded(opacity * 255.0f);
    const int first = start + 1 > 0 ? start + 1 : 0;
    const int last = end < width ? end : width;
    const int bytesPerPixel = getPixelStride();
    uint8* p = getPixelPointer(first, y);

    for (int column = first; column < last; ++column, p += bytesPerPixel)
    {
        // the ARGB overwrite keeps sa as the alpha, unlike the vertical line
        if (sa >= 253)
            writePixel(p, argb, sa, red, green, blue);
        else
            blendPixel(p, argb, red, green, blue, sa);
    }
}

//==============================================================================
void Image::fillRectangle(int x, int y, int w, int h, uint8 red, uint8 green, uint8 blue, Brush* brush, uint8 alpha)
{
    // Only empty sizes and missing pixels are refused. The rectangle is not clipped here, so it
    // must already lie inside the image.
    if (w < 1 || h < 1 || pixels == nullptr)
        return;

    const bool argb = hasAlpha != 0;
    const int bytesPerPixel = getPixelStride();

    if (brush != nullptr)
    {
        // Asked once for the whole fill, so the brush must keep one row format: 4 bytes per pixel
        // with alpha, 3 without.
        const bool rowsHaveAlpha = brush->usesAlpha();

        for (int j = 0; j < h; ++j)
        {
            // The brush is addressed by image position, not by offset within the rectangle, so
            // adjoining fills continue the same pattern. A null row leaves that image row
            // untouched.
            const uint8* row = brush->getRow(x, w, y + j);

            if (row == nullptr)
                continue;

            uint8* p = getPixelPointer(x, y + j);

            if (!rowsHaveAlpha)
            {
                copyRGBRow(p, argb, row, w);
            }
            else
            {
                for (int i = 0; i < w; ++i, p += bytesPerPixel, row += 4)
                {
                    // Alpha sits in the top byte, then red, green and blue. The pixel's alpha is
                    // scaled by the fill's: 128 with alpha 128 gives 16384 >> 8 = 64.
                    const uint32 c = readWord(row);
                    blendPixel(p, argb, (int) ((c >> 16) & 255), (int) ((c >> 8) & 255), (int) (c & 255),
                               (int) (((c >> 24) * alpha) >> 8));
                }
            }
        }

        return;
    }

    // An alpha of 252 or more counts as opaque, so pixels are written without reading what was
    // there.
    if (alpha > 251)
    {
        if (!argb)
        {
            const bool grey = red == green && green == blue;

            for (int j = 0; j < h; ++j)
            {
                uint8* p = getPixelPointer(x, y + j);

                if (grey)
                {
                    // With three equal channels every byte of the row is the same, so one memset
                    // of w * 3 bytes fills it.
                    std::memset(p, red, (size_t) w * 3);
                }
                else
                {
                    for (int i = 0; i < w; ++i, p += 3)
                        writeRGB(p, red, green, blue);
                }
            }
        }
        else
        {
            // The colour is packed once, so each ARGB pixel costs a single word write.
            const uint32 word = packARGB(255, red, green, blue);

            for (int j = 0; j < h; ++j)
            {
                uint8* p = getPixelPointer(x, y + j);

                for (int i = 0; i < w; ++i, p += 4)
                    writeWord(p, word);
            }
        }

        return;
    }

    for (int j = 0; j < h; ++j)
    {
        uint8* p = getPixelPointer(x, y + j);

        for (int i = 0; i < w; ++i, p += bytesPerPixel)
            blendPixel(p, argb, red, green, blue, alpha);
    }
}

//==============================================================================
void Image::fillThroughMask(int destX, int destY, int maskX, int maskY, int w, int h, const uint8* maskData,
                            int maskLineStride, int maskPixelStride, uint8 red, uint8 green, uint8 blue, Brush* brush,
                            uint8 alpha)
{
    // As in fillRectangle, nothing is clipped: the area must fit both the image and the mask.
    if (w < 1 || h < 1 || pixels == nullptr || maskData == nullptr)
        return;

    const bool argb = hasAlpha != 0;
    const int bytesPerPixel = getPixelStride();
    const bool rowsHaveAlpha = brush != nullptr && brush->usesAlpha();

    for (int j = 0; j < h; ++j)
    {
        // The offset is computed in 64 bits so that a large mask cannot overflow int. Coverage is
        // one byte every maskPixelStride bytes, so it can be read out of wider pixels.
        const uint8* mask = maskData + (int64) (maskY + j) * maskLineStride + (int64) maskX * maskPixelStride;
        uint8* p = getPixelPointer(destX, destY + j);
        const uint8* row = brush != nullptr ? brush->getRow(destX, w, destY + j) : nullptr;

        for (int i = 0; i < w; ++i, p += bytesPerPixel, mask += maskPixelStride)
        {
            const int m = *mask;

            if (m == 0)
                continue;

            if (row == nullptr)
            {
                // Coverage times alpha reaches at most 65025. Up to 64000 it is shifted down to a
                // strength of at most 250; above that the pixel is overwritten. Full coverage with
                // alpha 251 gives 64005 and is written, with alpha 250 it gives 63750 and blends
                // at 249.
                const int v = m * alpha;

                if (v <= 64000)
                    blendPixel(p, argb, red, green, blue, v >> 8);
                else
                    writePixel(p, argb, 255, red, green, blue);

                continue;
            }

            int r, g, b, v;

            if (rowsHaveAlpha)
            {
                const uint32 c = readWord(row + i * 4);
                r = (int) ((c >> 16) & 255);
                g = (int) ((c >> 8) & 255);
                b = (int) (c & 255);
                // Three factors of up to 255 make at most 16581375, which still fits an int.
                v = m * alpha * (int) (c >> 24);
            }
            else
            {
                // Rows without alpha store blue first, then green and red.
                const uint8* c = row + i * 3;
                b = c[0];
                g = c[1];
                r = c[2];
                // The factor 255 stands for an opaque brush pixel and keeps v on the same scale as
                // the branch above.
                v = m * alpha * 255;
            }

            // The same limit as for the plain colour, 64000, times 256 for the extra factor; the
            // shift by 16 again gives at most 250.
            if (v <= 16384000)
                blendPixel(p, argb, r, g, b, v >> 16);
            else
                writePixel(p, argb, 255, r, g, b);
        }
    }
}

} // namespace VOKA
