/*
 * Supplies the colours for filled shapes in two ways. The solid brush writes straight into the
 * image: it clips the box, picks a blender for the pixel format and lets the edge table drive it.
 * The gradient brush instead computes rows of pixels on request and keeps the last one in a buffer
 * it owns, so a pointer it hands out lasts until the next request. Its constructor settles pixel
 * size and row banding once, and the row code relies on both.
 */
#include "library/graphics/Brush.h"

#include "library/graphics/EdgeTable.h"
#include "library/graphics/FloatToInt.h"
#include "library/graphics/Image.h"
#include "library/graphics/PixelBlending.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace VOKA
{

// GradientBrush inherits this empty version, so its colours reach an image through rows and not
// through this call.
void Brush::paintPath(Image&, const EdgeTable&, int, int, int, int, int, int) {}

//==============================================================================
SolidColourBrush::SolidColourBrush(const Colour& c) : colour(c) {}

void SolidColourBrush::paintPath(Image& image, const EdgeTable& table, int clipLeft, int clipTop, int clipRight,
                                 int clipBottom, int originX, int originY)
{
    if (!image.isValid())
        return;

    // never let the writer leave the image, whatever box the caller passes
    clipLeft = std::max(clipLeft, -originX);
    clipTop = std::max(clipTop, -originY);
    // Image column 0 is local column -originX. With originX -5 and a width of 100 the box is held
    // to 5..105. The 64-bit subtraction keeps a far-off origin from overflowing.
    clipRight = (int) std::min((int64) clipRight, (int64) image.getWidth() - originX);
    clipBottom = (int) std::min((int64) clipBottom, (int64) image.getHeight() - originY);

    if (clipRight <= clipLeft || clipBottom <= clipTop)
        return;

    // the writer's base is the pixel of the drawing origin, which may lie
    // outside the image: only rows and columns inside the clip are touched
    uint8* const base = image.getPixelPointer(0, 0);
    const int stride = image.getLineStride();

    if (image.hasAlphaChannel())
    {
        ARGBSolidBlender writer { base + (intptr_t) originY * stride + (intptr_t) originX * 4,
                                  stride,
                                  colour.getRed(),
                                  colour.getGreen(),
                                  colour.getBlue(),
                                  colour.getAlpha() };
        table.iterate(writer, clipLeft, clipTop, clipRight, clipBottom, 0);
    }
    else
    {
        // This blender takes alpha as 1 to 256, where the ARGB one takes 0 to 255, so an opaque
        // colour arrives as 256.
        RGBSolidBlender writer { base + (intptr_t) originY * stride + (intptr_t) originX * 3,
                                 stride,
                                 colour.getRed(),
                                 colour.getGreen(),
                                 colour.getBlue(),
                                 colour.getAlpha() + 1 };
        table.iterate(writer, clipLeft, clipTop, clipRight, clipBottom, 0);
    }
}

//==============================================================================
GradientBrush::GradientBrush(int px1, int py1, const Colour& c1, int px2, int py2, const Colour& c2, bool radial)
    : x1(px1), y1(py1), x2(px2), y2(py2), colour1(c1), colour2(c2), isRadial(radial ? 1 : 0),
      numComponents(c1.isOpaque() && c2.isOpaque() ? 3 : 4), red1(c1.getRed()), green1(c1.getGreen()),
      blue1(c1.getBlue()), red2(c2.getRed()), green2(c2.getGreen()), blue2(c2.getBlue()), alpha1(c1.getAlpha()),
      alpha2(c2.getAlpha())
{
    // Doubles, because the squares of large co-ordinate differences would overflow an int.
    const double dx = (double) x1 - x2, dy = (double) y1 - y2;
    length = (float) std::sqrt((float) (dx * dx + dy * dy));

    const int maxDiff = std::max(
        { std::abs(alpha1 - alpha2), std::abs(red1 - red2), std::abs(green1 - green2), std::abs(blue1 - blue2) });

    if (length > 0.0f)
    {
        // Colour levels per pixel along the gradient. Opaque black to white over 100 pixels gives
        // 2.55 and bands of two rows; over 1000 pixels it gives 0.255 and bands of eight, where
        // the steps are small.
        const float ratio = (float) maxDiff / length;
        rowStepMask = ratio < 0.3f ? -8 : (ratio < 1.0f ? -4 : (ratio < 4.0f ? -2 : -1));
    }
    else
    {
        rowStepMask = -8; // painted as one colour
    }
}

GradientBrush::~GradientBrush() { std::free(rowBuffer); }

// Blends both end colours at t, which must lie in 0..1 or a channel could leave the byte range.
// Fractions are cut off: red 0 to 255 at t = 0.5 gives 127. Alpha is blended like the other
// channels and does not weight them.
template<typename Real>
void GradientBrush::writePixel(uint8* dest, Real t) const noexcept
{
    const Real u = (Real) 1 - t;
    const int r = (int) ((Real) red1 * u + (Real) red2 * t);
    const int g = (int) ((Real) green1 * u + (Real) green2 * t);
    const int b = (int) ((Real) blue1 * u + (Real) blue2 * t);

    if (numComponents == 4)
    {
        const int a = (int) ((Real) alpha1 * u + (Real) alpha2 * t);
        PixelBlending::writeWord(dest, PixelBlending::packARGB(a, r, g, b));
    }
    else
    {
        PixelBlending::writeRGB(dest, r, g, b);
    }
}

void GradientBrush::writeColour2(uint8* dest) const noexcept
{
    if (numComponents == 4)
        PixelBlending::writeWord(dest, colour2.getARGB());
    else
        PixelBlending::writeRGB(dest, red2, green2, blue2);
}

const uint8* GradientBrush::generateRow(int x, int width, int y, int, int)
{
    if (width < 1)
        width = 1;

    // Rounds down to the top of the band, for negative rows as well: with -8, row 13 becomes 8 and
    // row -3 becomes -8. It has to come before the cache test, so that all rows of a band find the
    // same buffer.
    y &= rowStepMask;

    if (rowBuffer != nullptr && y == rowBufferY && rowBufferX <= x
        && (int64) x + width + 1 <= (int64) rowBufferX + rowBufferCapacity)
        return rowBuffer + (int64) (x - rowBufferX) * numComponents;

    if (rowBufferCapacity < width + 1 || rowBuffer == nullptr)
    {
        std::free(rowBuffer);
        // Pointer and capacity are cleared before the allocation, so a throw leaves nothing stale
        // for the next call or the destructor.
        rowBuffer = nullptr;
        rowBufferCapacity = 0;

        const int capacity = std::max(width + 1, 1);
        // One pixel beyond the capacity, because the last pair may spill over: with n = 5, the
        // pair at 4 also writes 5.
        rowBuffer = static_cast<uint8*>(std::malloc((size_t) (capacity + 1) * (size_t) numComponents));

        if (rowBuffer == nullptr)
            throw std::bad_alloc();

        rowBufferCapacity = capacity;
    }

    rowBufferX = x;
    // The whole capacity is filled even for a narrower request, so later requests inside this span
    // can be served from the buffer.
    const int n = rowBufferCapacity;
    const int stride = numComponents;

    // pixels come in pairs: colour p is written to p and p + 1
    auto fillPairs = [&](auto colourAt) {
        for (int i = 0; i < n; i += 2)
        {
            uint8* dest = rowBuffer + (int64) i * stride;
            colourAt((int64) x + i, dest);
            std::copy(dest, dest + stride, dest + stride);
        }
    };

    // Handled first because both the radial and the linear cases below divide by a distance
    // between the points.
    if (length <= 0.0f)
    {
        fillPairs([this](int64, uint8* dest) { writeColour2(dest); });
    }
    else if (isRadial != 0)
    {
        // Point 1 is the centre and the distance to point 2 the radius: with a radius of 100, a
        // pixel 50 away gets an even mix.
        const double dy = (double) y - y1;
        const float invLength = 1.0f / length;

        fillPairs([&](int64 p, uint8* dest) {
            const double dx = (double) p - x1;
            const float d = (float) std::sqrt(dx * dx + dy * dy) * invLength;

            if (d <= 1.0f)
                writePixel(dest, d);
            else
                writeColour2(dest);
        });
    }
    else if (x1 == x2)
    {
        // The colour depends on the row alone, so it is computed once and copied along. The
        // divisor cannot be zero: the points differ, and not in x.
        double t = ((double) y - y1) / ((double) y2 - y1);
        t = std::clamp(t, 0.0, 1.0);

        uint8 colour[4];
        writePixel(colour, t);

        for (int i = 0; i <= n; ++i)
            std::copy(colour, colour + stride, rowBuffer + (int64) i * stride);
    }
    else
    {
        int64 xa, xb;

        if (y1 == y2)
        {
            xa = x1;
            xb = x2;
        }
        else
        {
            // Slope of the lines of equal colour, at right angles to the gradient. xa and xb are
            // where this row meets such lines through points 1 and 2. From (0, 0) to (100, 100), m
            // is -1 and row 16 gives -16 and 184, so pixel 84 gets t = 0.5.
            const double m = -((double) x2 - x1) / ((double) y2 - y1);
            xa = roundFloatToInt((y - (y1 - m * x1)) / m);
            xb = roundFloatToInt((y - (y2 - m * x2)) / m);
        }

        const int64 start = std::min(xa, xb), end = std::max(xa, xb);
        const bool reversed = !(xa < xb);

        fillPairs([&](int64 p, uint8* dest) {
            float t;

            // The division is reached only for start < p <= end, so its divisor is at least 1.
            if (p > end)
                t = 1.0f;
            else if (p > start)
                t = (float) (p - start) / (float) (end - start);
            else
                t = 0.0f;

            // t was measured from the left end, which here belongs to point 2. With x1 = 100 and
            // x2 = 0 on one row, pixel 25 goes from 0.25 to 0.75.
            if (reversed)
                t = 1.0f - t;

            writePixel(dest, t);
        });
    }

    rowBufferY = y;
    return rowBuffer;
}

} // namespace VOKA
