/*
 * Draws small images into others through Image::drawSectionInto and compares the resulting pixels
 * with hand-worked values or with a slow reference. Unscaled drawing copies or composites pixel by
 * pixel, while a change of size first filters the source and then blends the result into the
 * destination. The fill flag replaces the source's colour with a given one in most of these paths.
 * The last two tests feed referenceChannel's filtered samples into the expected pixel, so that
 * function and the drawing code must agree on each truncation.
 */
#include "library/graphics/Image.h"
#include "library/graphics/PixelBlending.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VOKA;

namespace
{
// Goes through setPixelAt, so preparing an image does not depend on the drawing code under test.
// An image without alpha drops the top byte and reads back as opaque.
void fillWith(Image& image, uint32 argb)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt(x, y, Colour(argb));
}

// Sets the clip to the whole destination, so parts that run off its edges are simply cut. Tests
// that need a narrower clip call drawSectionInto themselves.
void draw(const Image& src, Image& dest, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
          uint8 alpha = 255, bool fill = false, uint8 r = 0, uint8 g = 0, uint8 b = 0)
{
    src.drawSectionInto(dest, dx, dy, dw, dh, sx, sy, sw, sh, 0, 0, dest.getWidth(), dest.getHeight(), alpha, fill,
                        nullptr, r, g, b);
}
} // namespace

TEST(DrawSection, UnscaledOpaqueCopiesExactly)
{
    Image src(10, 10, false);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            src.setPixelAt(x, y, Colour((uint8) (x * 20), (uint8) (y * 20), (uint8) (x + y)));

    Image dest(10, 10, false);
    fillWith(dest, 0xff000000u);
    draw(src, dest, 0, 0, 10, 10, 0, 0, 10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(dest.getPixelAt(x, y), src.getPixelAt(x, y));

    Image white(10, 10, false);
    fillWith(white, 0xffffffffu);
    fillWith(dest, 0xff000000u);
    draw(white, dest, 0, 0, 10, 10, 0, 0, 10, 10, 253);
    EXPECT_EQ(dest.getPixelAt(5, 5).getRed(), 253);

    // An image without alpha counts as fully opaque, so drawing it must set the destination's
    // alpha to 255 as well as its colour.
    Image argbDest(2, 2, true);
    draw(white, argbDest, 0, 0, 2, 2, 0, 0, 2, 2);
    EXPECT_EQ(argbDest.getPixelAt(1, 1).getARGB(), 0xffffffffu);
}

TEST(DrawSection, UnscaledArgbSourceThresholds)
{
    struct Case
    {
        uint32 source;
        uint8 alpha;
        bool fill;
        uint32 dest;
        int expectedRed;
    };
    // The product of the overall alpha and the pixel's alpha decides the path. 251 * 255 is 64005,
    // above 64000, so the pixel is written outright; 250 * 255 is 63750, which is composited at
    // 63750 >> 8 = 249. In the second row 255 * 1 >> 8 is 0, yet blending at 0 still takes white
    // down to 254, which is how the test tells drawn from skipped.
    const Case cases[] = {
        { 0x01ff0000u, 255, false, 0xffffffffu, 255 }, // alpha 1 is skipped without fill
        { 0x01ff0000u, 255, true, 0xffffffffu, 254 },  // ... but drawn with it, at sa 0
        { 0x00ff0000u, 255, true, 0xffffffffu, 255 },  // alpha 0 is always skipped
        { 0xffff0000u, 251, false, 0xff000000u, 255 }, // 251 * 255 > 64000: written
        { 0xffff0000u, 250, false, 0xff000000u, 249 }, // composited at sa 249
    };

    for (const auto& c : cases)
    {
        Image src(1, 1, true);
        fillWith(src, c.source);
        Image dest(1, 1, false);
        fillWith(dest, c.dest);
        draw(src, dest, 0, 0, 1, 1, 0, 0, 1, 1, c.alpha, c.fill, 0, 0, 0);
        const int red = c.fill ? dest.getPixelAt(0, 0).getGreen() : dest.getPixelAt(0, 0).getRed();
        EXPECT_EQ(red, c.expectedRed) << std::hex << c.source << std::dec << " " << (int) c.alpha << " " << c.fill;
    }

    Image src(1, 1, true);
    fillWith(src, 0xff123456u);
    Image argbDest(1, 1, true);
    fillWith(argbDest, 0x80000000u);
    draw(src, argbDest, 0, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(argbDest.getPixelAt(0, 0).getARGB(), 0xff123456u);
}

TEST(DrawSection, EnlargingTwoPixelsIntoFour)
{
    Image src(2, 1, false);
    src.setPixelAt(0, 0, Colour(0xff000000u));
    src.setPixelAt(1, 0, Colour(0xffffffffu));

    Image dest(4, 1, false);
    draw(src, dest, 0, 0, 4, 1, 0, 0, 2, 1);

    // Pixel x samples the source at x * 2 / 4, that is 0, 0.5, 1 and 1.5. Pixel 1 mixes both
    // columns equally, giving 127.5 cut to 127. From position 1 on there is no further column to
    // mix with, so the last one is repeated.
    const int expected[] = { 0, 127, 255, 255 };
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_EQ(dest.getPixelAt(x, 0).getRed(), expected[x]) << x;
        EXPECT_EQ(dest.getPixelAt(x, 0).getGreen(), expected[x]) << x;
        EXPECT_EQ(dest.getPixelAt(x, 0).getBlue(), expected[x]) << x;
    }
}

TEST(DrawSection, FlatColourKeepsItsValueWhenScaled)
{
    // Enlarging once lost a step of brightness per direction (weights summing to 255).
    struct Case
    {
        int dw, dh;
    };
    // The source is 5 x 3, so the sizes cover enlarging and shrinking in both directions, one
    // direction unchanged, and one enlarged while the other shrinks.
    const Case sizes[] = { { 13, 7 }, { 13, 3 }, { 5, 7 }, { 2, 2 }, { 3, 11 }, { 11, 2 } };
    // A flat colour comes through a filter unchanged only if the weights add up to exactly 256.
    // The third colour is translucent: its alpha of 0x80 lands on a clear pixel as (128 * 255) >>
    // 8 = 127.
    const uint32 colours[] = { 0xffffffffu, 0xff8040c1u, 0x80ff7f01u };

    for (const uint32 colour : colours)
    {
        Image rgb(5, 3, false), argb(5, 3, true);
        fillWith(rgb, colour | 0xff000000u);
        fillWith(argb, colour);

        for (const auto& c : sizes)
        {
            Image rgbDest(c.dw, c.dh, false), argbDest(c.dw, c.dh, true), fromArgb(c.dw, c.dh, true);
            fillWith(argbDest, 0u);
            fillWith(fromArgb, 0u);
            draw(rgb, rgbDest, 0, 0, c.dw, c.dh, 0, 0, 5, 3);
            draw(rgb, argbDest, 0, 0, c.dw, c.dh, 0, 0, 5, 3);
            draw(argb, fromArgb, 0, 0, c.dw, c.dh, 0, 0, 5, 3);

            // a scaled ARGB source is composited: a clear pixel takes (alpha * 255) >> 8
            const uint32 composited = (colour & 0x00ffffffu) | ((((colour >> 24) * 255) >> 8) << 24);

            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw; ++x)
                {
                    ASSERT_EQ(rgbDest.getPixelAt(x, y).getARGB(), colour | 0xff000000u)
                        << c.dw << "x" << c.dh << " at " << x << "," << y;
                    ASSERT_EQ(argbDest.getPixelAt(x, y).getARGB(), colour | 0xff000000u)
                        << c.dw << "x" << c.dh << " at " << x << "," << y;
                    ASSERT_EQ(fromArgb.getPixelAt(x, y).getARGB(), composited)
                        << c.dw << "x" << c.dh << " at " << x << "," << y;
                }
        }
    }
}

TEST(DrawSection, NegativeSourceXMovesTheDestinationAndScales)
{
    Image src(10, 1, false);
    for (int x = 0; x < 10; ++x)
        src.setPixelAt(x, 0, Colour((uint8) (x * 25), (uint8) 0, (uint8) 0));

    Image dest(10, 1, false);
    fillWith(dest, 0xff0000ffu);
    draw(src, dest, 0, 0, 10, 1, -3, 0, 10, 1);

    // destination starts 3 to the right; 10 source columns are squeezed into 7
    EXPECT_EQ(dest.getPixelAt(2, 0).getARGB(), 0xff0000ffu);
    EXPECT_EQ(dest.getPixelAt(3, 0).getRed(), 0);
    // Tells squeezing from cropping: a crop would put source column 6 here with red 150, while
    // squeezing mixes columns 8 and 9, whose reds are 200 and 225.
    EXPECT_GT(dest.getPixelAt(9, 0).getRed(), 200);
}

TEST(DrawSection, SourceRectanglePastTheImageIsStretched)
{
    Image src(15, 1, false);
    for (int x = 0; x < 15; ++x)
        src.setPixelAt(x, 0, Colour((uint8) (x * 17), (uint8) 0, (uint8) 0));

    Image dest(20, 1, false);
    // The request is 20 columns to 20, but the source has only 15. The source width is cut and the
    // destination width is kept, so this becomes an enlargement; the last pixel samples at 19 * 15
    // / 20 = 14.25 and gets column 14, red 238.
    draw(src, dest, 0, 0, 20, 1, 0, 0, 20, 1);
    EXPECT_EQ(dest.getPixelAt(0, 0).getRed(), 0);
    EXPECT_GE(dest.getPixelAt(19, 0).getRed(), 230); // the last column reaches the image's end
}

TEST(DrawSection, ClipAndEmptyRectangles)
{
    Image white(4, 4, false);
    fillWith(white, 0xffffffffu);
    Image dest(8, 8, false);
    fillWith(dest, 0xff000000u);

    // The clip is the single pixel (2, 2), so its diagonal neighbours must stay black although the
    // rectangle covers them.
    white.drawSectionInto(dest, 0, 0, 4, 4, 0, 0, 4, 4, 2, 2, 1, 1, 255, false, nullptr, 0, 0, 0);
    EXPECT_EQ(dest.getPixelAt(2, 2).getRed(), 255);
    EXPECT_EQ(dest.getPixelAt(1, 1).getRed(), 0);
    EXPECT_EQ(dest.getPixelAt(3, 3).getRed(), 0);

    fillWith(dest, 0xff000000u);
    // Three draws that must do nothing: no destination width, no source width, and a source
    // rectangle beginning past the last column.
    draw(white, dest, 0, 0, 0, 4, 0, 0, 4, 4);
    draw(white, dest, 0, 0, 4, 4, 0, 0, 0, 4);
    draw(white, dest, 0, 0, 4, 4, 4, 0, 4, 4);   // source entirely to the right
    draw(white, dest, 6, 6, 40, 40, 0, 0, 4, 4); // runs off the destination: clipped
    EXPECT_EQ(dest.getPixelAt(0, 0).getRed(), 0);
    EXPECT_EQ(dest.getPixelAt(7, 7).getRed(), 255);

    // far-off rectangles do not overflow
    draw(white, dest, 0x7ffffff0, 0, 0x7ffffff0, 4, 0, 0, 4, 4);
    // A negative source x moves the destination right and narrows it by the same amount, which
    // here leaves a width of 0. In the call before, x plus width exceeds a 32-bit int. Nothing is
    // asserted about either; they only have to return without going out of bounds.
    draw(white, dest, -0x7ffffff0, 0, 0x7ffffff0, 4, -0x7ffffff0, 0, 4, 4);
}

TEST(DrawSection, StencilForms)
{
    // an opaque source drawn unscaled with the flag fills the clip with the colour
    Image white(2, 2, false);
    fillWith(white, 0xffffffffu);
    Image dest(2, 2, false);
    fillWith(dest, 0xff000000u);
    draw(white, dest, 0, 0, 2, 2, 0, 0, 2, 2, 255, true, 0, 255, 0);
    EXPECT_EQ(dest.getPixelAt(1, 1).getARGB(), 0xff00ff00u);

    // ... scaled, it draws the image itself
    Image big(4, 4, false);
    fillWith(big, 0xff000000u);
    draw(white, big, 0, 0, 4, 4, 0, 0, 2, 2, 255, true, 0, 255, 0);
    EXPECT_EQ(big.getPixelAt(0, 0).getARGB(), 0xffffffffu);

    // an ARGB source paints the colour where it has alpha
    Image mask(2, 1, true);
    // Pixel 1 is left unset. The check that the target stays black there relies on a new ARGB
    // image starting out clear.
    mask.setPixelAt(0, 0, Colour(0xff000000u));
    Image target(2, 1, false);
    fillWith(target, 0xff000000u);
    draw(mask, target, 0, 0, 2, 1, 0, 0, 2, 1, 255, true, 0, 0, 255);
    EXPECT_EQ(target.getPixelAt(0, 0).getARGB(), 0xff0000ffu);
    EXPECT_EQ(target.getPixelAt(1, 0).getARGB(), 0xff000000u);

    Image scaledTarget(4, 2, true);
    fillWith(scaledTarget, 0x00000000u);
    draw(mask, scaledTarget, 0, 0, 4, 2, 0, 0, 2, 1, 255, true, 0, 0, 255);
    // The colour arrives at full strength although compositing reduces the alpha, because a clear
    // destination takes the source colour unmixed.
    EXPECT_EQ(scaledTarget.getPixelAt(0, 0).getBlue(), 255);
    EXPECT_EQ(scaledTarget.getPixelAt(0, 0).getRed(), 0);
}

TEST(DrawSection, ScaledArgbIsAlwaysComposited)
{
    Image opaque(2, 2, true);
    fillWith(opaque, 0xffffffffu);
    Image dest(1, 1, true);
    draw(opaque, dest, 0, 0, 1, 1, 0, 0, 2, 2);
    // Unscaled, the same product of 255 * 255 would pass the threshold and be written as 255;
    // after scaling there is no such shortcut, so alpha ends one lower.
    EXPECT_EQ(dest.getPixelAt(0, 0).getAlpha(), 254); // (255 * 255) >> 8
}

namespace
{
// The two-tap filter written out sample by sample, for one channel byte k of
// pixel (x, y) when the whole source is drawn into w x h at the origin.
int referenceChannel(const Image& src, int w, int h, int x, int y, int k)
{
    // Each direction picks two source positions and two weights that add up to 256. Results are
    // compared exactly, so reordering the floating-point steps could shift a truncated weight by
    // one and break the match.
    const int sw = src.getWidth(), sh = src.getHeight();
    int c0, c1, cw0, cw1;
    if (sw < w)
    {
        // Enlarging interpolates between the column at the sample position and the next one. The
        // product is taken in 64 bits before dividing, so it cannot overflow an int.
        double s = (double) ((int64) x * sw) / w;
        double fraction = s - std::trunc(s);
        // At or beyond the last column there is no right neighbour, so both taps use that column
        // and reading past the row is avoided.
        if (s >= sw - 1)
        {
            s = sw - 1;
            fraction = 0;
        }
        const int f = (int) (fraction * 256.0);
        c0 = (int) s;
        c1 = (int) s >= sw - 1 ? (int) s : (int) s + 1;
        cw0 = 256 - f;
        cw1 = f;
    }
    else
    {
        // Without enlarging, one tap sits at the left edge of the span the pixel covers and the
        // other at its middle. With 37 columns into 20, pixel 1 has a = 1.85 and b = 2.775. The
        // shares are fa = 0.15 and fb = 3.7 - 2 = 1.7, so cw0 = (int) (0.15 * 256 / 1.85) = 20 and
        // cw1 = 236.
        const double a = std::clamp(x * (double) sw / w, 0.0, (double) sw - 1);
        const double b = std::clamp((x + 0.5) * (double) sw / w, 0.0, (double) sw - 1);
        double fa = 0.5, fb = 0.5;
        if (w < 2 * sw)
        {
            fa = 1.0 - (a - std::floor(a));
            fb = (x + 1) * (double) sw / w - std::floor(b);
        }
        cw0 = std::clamp((int) (fa * 256.0 / (fa + fb)), 0, 256);
        // Taken as the remainder rather than computed by itself, so truncation cannot make the
        // pair add up to less than 256.
        cw1 = 256 - cw0;
        c0 = (int) a;
        c1 = (int) b;
    }
    int r0, r1, rw0, rw1;
    if (sh < h)
    {
        const double s = (double) ((int64) y * sh) / h;
        r0 = std::min((int) s, sh - 1);
        r1 = (int) s >= sh - 1 ? r0 : r0 + 1;
        // On the last source row the fraction may be non-zero, but r0 and r1 are then the same
        // row, so the split has no effect.
        const int fy = (int) ((s - (int) s) * 256.0);
        rw0 = 256 - fy;
        rw1 = fy;
    }
    else
    {
        // Rows are averaged half and half when not enlarging, unlike columns, whose weights follow
        // their coverage. The last output row uses its upper sample twice.
        r0 = std::min((int) ((double) ((int64) y * sh) / h), sh - 1);
        r1 = y == h - 1 ? r0 : std::min((int) ((y + 0.5) * sh / h), sh - 1);
        rw0 = rw1 = 128;
    }
    auto at = [&](int c, int r) { return (int) src.getPixelPointer(c, r)[k]; };
    // The four weight products add up to 256 * 256, which the shift by 16 divides out again. The
    // largest sum, 255 * 65536, fits an int.
    return (at(c0, r0) * rw0 * cw0 + at(c0, r1) * rw1 * cw0 + at(c1, r0) * rw0 * cw1 + at(c1, r1) * rw1 * cw1) >> 16;
}
} // namespace

TEST(DrawSection, ScaledPixelsFollowTheTwoTapFilter)
{
    Image rgb(37, 23, false), argb(37, 23, true);
    // A fixed seed with wrapping 32-bit arithmetic gives the same noise on each run, so a failure
    // can be repeated.
    uint32 seed = 7;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            rgb.setPixelAt(x, y, Colour(seed | 0xff000000u));
            // The shift leaves five bits of alpha and the OR sets the lowest, so source alphas run
            // from 1 to 31. With weights adding up to 256, the filtered alpha cannot fall to 0
            // either.
            argb.setPixelAt(x, y, Colour((seed >> 3) | 0x01000000u));
        }

    struct Case
    {
        int w, h;
    };
    const Case sizes[] = { { 91, 50 }, { 20, 11 }, { 37, 60 }, { 60, 23 }, { 11, 7 }, { 70, 12 } };
    for (const auto& c : sizes)
    {
        Image fromRgb(c.w, c.h, false), fromArgb(c.w, c.h, true);
        fillWith(fromArgb, 0u);
        draw(rgb, fromRgb, 0, 0, c.w, c.h, 0, 0, 37, 23);
        draw(argb, fromArgb, 0, 0, c.w, c.h, 0, 0, 37, 23);

        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                // Bytes 0 to 2 are blue, green and red; byte 3, used below, is the alpha of an
                // ARGB image.
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(fromRgb.getPixelPointer(x, y)[k], referenceChannel(rgb, c.w, c.h, x, y, k))
                        << c.w << "x" << c.h << " at " << x << "," << y << " byte " << k;

                // a clear destination takes the colour and (255 * alpha) >> 8
                const int a = referenceChannel(argb, c.w, c.h, x, y, 3);
                const Colour got = fromArgb.getPixelAt(x, y);
                ASSERT_EQ(got.getAlpha(), (255 * a) >> 8) << c.w << "x" << c.h << " at " << x << "," << y;
                ASSERT_EQ(got.getRed(), referenceChannel(argb, c.w, c.h, x, y, 2))
                    << c.w << "x" << c.h << " at " << x << "," << y;
                ASSERT_EQ(got.getBlue(), referenceChannel(argb, c.w, c.h, x, y, 0))
                    << c.w << "x" << c.h << " at " << x << "," << y;
            }
    }
}

// Every kind of destination pixel (clear, opaque, part-covered) in runs of all
// lengths, so the paths that composite several pixels at once meet each mix:
// each must equal the single-pixel rule applied to the filtered source.
TEST(DrawSection, ScaledOverMixedDestinationsFollowsThePixelRule)
{
    Image argb(37, 23, true);
    uint32 seed = 11;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            // Source alphas run from 0 to 63 here, so wholly transparent samples are included and
            // nothing is opaque.
            argb.setPixelAt(x, y, Colour(seed >> 2));
        }

    struct Case
    {
        int w, h;
        uint8 alpha;
        bool fill;
    };
    const Case cases[] = { { 91, 50, 255, false }, { 20, 11, 255, false }, { 60, 23, 200, false },
                           { 70, 12, 255, true },  { 45, 31, 90, true },   { 37, 60, 255, false } };
    for (const auto& c : cases)
    {
        Image dest(c.w, c.h, true);
        // Keeps the destination as it was before drawing, row by row, because the expected pixel
        // depends on what lay underneath. The lookup later uses y * w + x, so the filling loops
        // must keep y outside and x inside.
        std::vector<uint32> before;
        uint32 run = 3;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                run = run * 1664525u + 1013904223u;
                // long runs of clear or opaque pixels, with part-covered ones between
                const uint32 kind = (uint32) ((x / 5 + y) % 4);
                // The part-covered kind gets 1 + (0 to 253), so it never turns into clear or
                // opaque by chance. Clear pixels still carry random colour bits, which must not
                // leak into the result.
                const uint32 a = kind == 0 ? 0u : kind == 1 || kind == 2 ? 255u : 1u + (run >> 24) % 254u;
                before.push_back((a << 24) | ((run >> 4) & 0xffffffu));
                dest.setPixelAt(x, y, Colour(before.back()));
            }

        draw(argb, dest, 0, 0, c.w, c.h, 0, 0, 37, 23, c.alpha, c.fill, 10, 200, 90);

        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const int a = referenceChannel(argb, c.w, c.h, x, y, 3);
                // The overall alpha scales the filtered one: 90 with a filtered 63 gives 5670 >> 8
                // = 22. With fill set, the image still supplies this alpha and only its colour is
                // replaced.
                const int sa = (c.alpha * a) >> 8;
                const int r = c.fill ? 10 : referenceChannel(argb, c.w, c.h, x, y, 2);
                const int g = c.fill ? 200 : referenceChannel(argb, c.w, c.h, x, y, 1);
                const int b = c.fill ? 90 : referenceChannel(argb, c.w, c.h, x, y, 0);
                const uint32 expected = PixelBlending::blendARGBWord(before[(size_t) (y * c.w + x)], r, g, b, sa);
                ASSERT_EQ(dest.getPixelAt(x, y).getARGB(), expected)
                    << c.w << "x" << c.h << " at " << x << "," << y << " alpha " << (int) c.alpha;
            }
    }
}
