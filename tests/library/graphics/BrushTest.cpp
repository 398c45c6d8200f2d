/*
 * Builds gradient brushes from two points and two colours, asks them for rows with getRow(x,
 * width, y) and checks the bytes that come back. Two opaque colours give three bytes per pixel in
 * blue, green, red order; a translucent one gives four-byte ARGB words. The row pointer leads into
 * a buffer the brush keeps, so a pointer from an earlier call must not be relied on after a later
 * one.
 */
#include "library/graphics/Brush.h"
#include "library/graphics/Image.h"
#include "library/graphics/PixelBlending.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VOKA;

namespace
{
const Colour black(0xff000000u), white(0xffffffffu);

/** Red byte of pixel i of a three-byte row. */
int redAt(const uint8* row, int i) { return row[i * 3 + 2]; }
} // namespace

TEST(GradientBrush, RowFormatFollowsTheColours)
{
    GradientBrush opaque(0, 0, black, 10, 0, white, false);
    EXPECT_FALSE(opaque.usesAlpha());

    GradientBrush translucent(0, 0, Colour(0xfe000000u), 10, 0, white, false);
    EXPECT_TRUE(translucent.usesAlpha());
    const uint8* row = translucent.getRow(0, 2, 0);
    EXPECT_EQ(PixelBlending::readWord(row), 0xfe000000u);
}

TEST(GradientBrush, BandingFollowsTheRateOfChange)
{
    // The trailing figures are colour levels per pixel, 255 divided by the gradient's length. The
    // slower the change, the more rows share one result, and the mask rounds y down to the start
    // of its band.
    EXPECT_EQ(GradientBrush(0, 0, black, 0, 1000, white, false).getRowStepMask(), -8); // 0.255
    EXPECT_EQ(GradientBrush(0, 0, black, 0, 100, white, false).getRowStepMask(), -2);  // 2.55
    EXPECT_EQ(GradientBrush(0, 0, black, 0, 300, white, false).getRowStepMask(), -4);  // 0.85
    EXPECT_EQ(GradientBrush(0, 0, black, 0, 10, white, false).getRowStepMask(), -1);   // 25.5

    GradientBrush slow(0, 0, black, 0, 1000, white, false);
    const int row0 = redAt(slow.getRow(0, 4, 0), 0);
    // 7 & -8 is 0, so rows 0 to 7 are the same; row 8 opens a new band at 255 * 8 / 1000, about 2.
    EXPECT_EQ(redAt(slow.getRow(0, 4, 7), 0), row0);
    EXPECT_NE(redAt(slow.getRow(0, 4, 8), 0), row0);
    EXPECT_EQ(redAt(slow.getRow(0, 4, -1), 0), 0); // -1 rounds down to -8: clamped to colour1
}

TEST(GradientBrush, VerticalLinearValues)
{
    GradientBrush brush(0, 0, black, 0, 100, white, false);
    const uint8* row = brush.getRow(0, 5, 48);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(redAt(row, i), 122);                 // trunc (255 * 0.48)
    EXPECT_EQ(redAt(brush.getRow(0, 5, 49), 0), 122);  // same band
    EXPECT_EQ(redAt(brush.getRow(0, 5, 200), 0), 255); // clamped beyond the end
}

TEST(GradientBrush, HorizontalLinearEnds)
{
    GradientBrush brush(10, 0, black, 20, 0, white, false);
    const uint8* row = brush.getRow(0, 30, 0);

    for (int x = 0; x <= 10; ++x)
        EXPECT_EQ(redAt(row, x), 0) << x;
    for (int x = 21; x < 30; ++x)
        EXPECT_EQ(redAt(row, x), 255) << x;
    EXPECT_EQ(redAt(row, 15), redAt(row, 14)); // pixels come in pairs
    EXPECT_GT(redAt(row, 16), 0);
    EXPECT_LT(redAt(row, 16), 255);

    GradientBrush reversed(20, 0, black, 10, 0, white, false);
    const uint8* back = reversed.getRow(0, 30, 0);
    EXPECT_EQ(redAt(back, 5), 255);
    EXPECT_EQ(redAt(back, 25), 0);
}

TEST(GradientBrush, DiagonalLinearRunsAlongTheGradient)
{
    // Points (40, 0) and (0, 40) both project to 0.2 of the way along. The two end checks project
    // to -0.25 and 1.25, so both must clamp.
    GradientBrush brush(0, 0, black, 100, 100, white, false);
    // perpendicular to the gradient the colour is the same
    EXPECT_NEAR(redAt(brush.getRow(40, 2, 0), 0), redAt(brush.getRow(0, 2, 40), 0), 3);
    EXPECT_EQ(redAt(brush.getRow(-50, 2, 0), 0), 0);
    EXPECT_EQ(redAt(brush.getRow(150, 2, 100), 0), 255);
}

TEST(GradientBrush, RadialBeyondTheLengthIsColour2)
{
    const Colour c2(0xff336699u);
    // The distance between the points, 10, is the radius. Pixels 38 and 62 lie 12 from the centre
    // and already show plain colour2, while 54 lies 4 away and is still mixed.
    GradientBrush brush(50, 50, black, 60, 50, c2, true);
    const uint8* row = brush.getRow(0, 100, 50);

    EXPECT_EQ(redAt(row, 50), 0);
    for (int x : { 0, 20, 38, 62, 80, 98 })
    {
        EXPECT_EQ(row[x * 3], 0x99) << x;
        EXPECT_EQ(row[x * 3 + 1], 0x66) << x;
        EXPECT_EQ(redAt(row, x), 0x33) << x;
    }
    EXPECT_GT(redAt(row, 54), 0);
    EXPECT_LT(redAt(row, 54), 0x33);
}

TEST(GradientBrush, CoincidentPointsPaintColour2)
{
    const Colour c2(0x80102030u);
    for (bool radial : { false, true })
    {
        // The gradient has no length here, so a position along it cannot be found by dividing by
        // that length; both kinds must fall back to colour2. Its alpha of 0x80 makes the row four
        // bytes per pixel.
        GradientBrush brush(5, 5, black, 5, 5, c2, radial);
        const uint8* row = brush.getRow(0, 10, 5);
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(PixelBlending::readWord(row + x * 4), c2.getARGB()) << radial << " " << x;
    }
}

TEST(GradientBrush, RowCacheAndOrigin)
{
    GradientBrush brush(0, 0, black, 1000, 0, white, false);
    const uint8* first = brush.getRow(10, 20, 3);
    const uint8* again = brush.getRow(12, 10, 4); // same band, inside the cached span
    // Compares addresses, not colours: starting two pixels further on must give the same buffer, 2
    // * 3 bytes in.
    EXPECT_EQ(again, first + 2 * 3);

    brush.getRow(0, 500, 3); // wider: replaces the buffer
    const uint8* wide = brush.getRow(0, 500, 3);
    EXPECT_EQ(redAt(wide, 498), redAt(wide, 499));

    GradientBrush shifted(0, 0, black, 1000, 0, white, false);
    shifted.setOrigin(100, 0);
    EXPECT_EQ(redAt(shifted.getRow(100, 2, 0), 0), 0); // target 100 is brush 0
}

TEST(GradientBrush, FillsRectanglesWithItsRows)
{
    GradientBrush brush(0, 0, black, 3, 0, white, false);
    Image image(4, 1, false);
    image.fillRectangle(0, 0, 4, 1, 0, 0, 0, &brush, 255);
    EXPECT_EQ(image.getPixelAt(0, 0).getRed(), 0);
    EXPECT_EQ(image.getPixelAt(3, 0).getRed(), image.getPixelAt(2, 0).getRed()); // pair of 2
    // 255 * 2 / 3 is 170. Pixel 3 shares this value instead of reaching 255, because it is the
    // second of its pair.
    EXPECT_EQ(image.getPixelAt(2, 0).getRed(), 170);
}
