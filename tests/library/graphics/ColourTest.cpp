/*
 * Pins the arithmetic of Colour: packing into 0xAARRGGBB, alpha scaling, brightening, blending and
 * conversion to and from hue, saturation and brightness. Colour's with... methods return a new
 * value, so the cases chain calls on constants and compare the packed results. Many expected
 * numbers depend on whether a step truncates, rounds or clamps, so a change of rounding shows up
 * here as a difference of one.
 */
#include "library/graphics/Colour.h"
#include "library/graphics/Colours.h"

#include <gtest/gtest.h>

#include <limits>

using namespace VOKA;

namespace
{
// The explicit casts narrow to a byte, so arguments must stay within 0 to 255; anything larger
// would wrap without an error.
Colour rgb(int r, int g, int b) { return Colour((uint8) r, (uint8) g, (uint8) b); }
} // namespace

TEST(Colour, DefaultAndEquality)
{
    EXPECT_EQ(Colour(), Colours::transparentBlack);
    EXPECT_TRUE(Colour().isTransparent());
    // Both colours are fully transparent, yet they differ: equality takes in the red, green and
    // blue bits even when alpha is 0.
    EXPECT_NE(Colour(0x00ffffffu), Colours::transparentBlack);
    EXPECT_EQ(Colour((uint8) 1, (uint8) 2, (uint8) 3).getARGB(), 0xff010203u);
    EXPECT_EQ(Colour((uint8) 1, (uint8) 2, (uint8) 3, (uint8) 4).getARGB(), 0x04010203u);
}

TEST(Colour, AlphaRounding)
{
    const Colour c = rgb(10, 20, 30);

    EXPECT_EQ(c.withAlpha(0.5f).getAlpha(), 128); // 127.5 rounds to even
    EXPECT_EQ(c.withAlpha(1.5f).getAlpha(), 255);
    EXPECT_EQ(c.withAlpha(-1.0f).getAlpha(), 0);
    // Argument types select the constructor: three bytes and a float mean RGB with a fractional
    // alpha, while four floats mean hue, saturation, brightness and alpha.
    EXPECT_EQ(Colour((uint8) 1, (uint8) 2, (uint8) 3, 0.5f).getAlpha(), 128);
    EXPECT_EQ(c.withAlpha((uint8) 7).getARGB(), 0x070a141eu);
    EXPECT_EQ(c.withAlpha((uint8) 100).withMultipliedAlpha(0.5f).getAlpha(), 50);
    EXPECT_EQ(c.withMultipliedAlpha(3.0f).getAlpha(), 255);

    EXPECT_EQ(Colours::white.getFloatAlpha(), 1.0f);
    EXPECT_EQ(Colours::transparentBlack.getFloatAlpha(), 0.0f);
}

TEST(Colour, BrighterAndDarker)
{
    // Black has nothing to scale up, so it is lifted to a small grey. The figures fit a scale f =
    // 1 / (1 + amount) and a grey of 1 / (1 - f): amount 1 gives 2, 0.4 gives 3.5 rounded to 4,
    // and 0.1 gives 11.
    EXPECT_EQ(Colours::black.brighter(1.0f), rgb(2, 2, 2));
    // The 1 is first raised to the minimum of 2 and then doubled to 4. The 0 stays 0 because the
    // colour as a whole is not black, and 128 doubles to 256 and is clamped.
    EXPECT_EQ(rgb(1, 0, 128).brighter(1.0f), rgb(4, 0, 255));
    EXPECT_EQ(Colours::black.brighter(0.4f), rgb(4, 4, 4));
    EXPECT_EQ(Colours::black.brighter(0.1f), rgb(11, 11, 11));
    EXPECT_EQ(Colour(0x80000000u).brighter(1.0f).getARGB(), 0x80020202u); // alpha kept

    // Amount 1 halves each component and drops the fraction: 127.5 becomes 127 and 32.5 becomes
    // 32.
    EXPECT_EQ(rgb(255, 128, 65).darker(1.0f), rgb(127, 64, 32));
    EXPECT_EQ(Colour(0x40ffffffu).darker(1.0f).getAlpha(), 0x40);
}

TEST(Colour, BlackOrWhiteContrast)
{
    // The trailing figures are the sums of red, green and blue; black is chosen from 384 upwards.
    // Alpha plays no part, as the transparent grey below shows.
    EXPECT_EQ(rgb(128, 128, 127).blackOrWhiteContrast(), Colours::white); // 383
    EXPECT_EQ(rgb(128, 128, 128).blackOrWhiteContrast(), Colours::black); // 384
    EXPECT_EQ(Colour(0x00808080u).blackOrWhiteContrast(), Colours::black);
}

TEST(Colour, BlendedOver)
{
    const Colour source(0x80123456u);
    EXPECT_EQ(Colours::transparentWhite.blendedOver(source), source);
    // The argument is painted on top of the object the method is called on, so an opaque argument
    // hides it completely.
    EXPECT_EQ(Colours::red.blendedOver(Colours::blue), Colours::blue);

    const Colour background = rgb(200, 100, 50);
    const Colour onTop = background.blendedOver(Colour(0x00ffffffu));
    EXPECT_EQ(onTop.getAlpha(), 255);
    // A source with no alpha should leave the background alone, but the fixed-point blend may lose
    // one level per component, hence the tolerance.
    EXPECT_NEAR(onTop.getRed(), 200, 1);
    EXPECT_NEAR(onTop.getGreen(), 100, 1);
    EXPECT_NEAR(onTop.getBlue(), 50, 1);

    // half white over black: k = (127 * 255) / 255 = 127; 255 + floor (127 * -255 / 256) = 128
    EXPECT_EQ(Colours::black.blendedOver(Colours::white.withAlpha((uint8) 128)), rgb(128, 128, 128));
    // half-transparent background under half-transparent source
    EXPECT_EQ(Colour(0x80000000u).blendedOver(Colour(0x80ffffffu)).getAlpha(), 255 - ((127 * 127) >> 8));
}

TEST(Colour, HSBRoundTrip)
{
    // Hue is cyclic: 0, 1 and -1 all name the same red, so only the fractional part matters.
    EXPECT_EQ(Colour(0.0f, 1.0f, 1.0f, 1.0f), Colours::red);
    EXPECT_EQ(Colour(1.0f, 1.0f, 1.0f, 1.0f), Colours::red);
    EXPECT_EQ(Colour(-1.0f, 1.0f, 1.0f, 1.0f), Colours::red);
    EXPECT_EQ(Colour(1.0f / 3.0f, 1.0f, 1.0f, (uint8) 255), Colours::lime);
    EXPECT_EQ(Colour(2.0f / 3.0f, 1.0f, 1.0f, (uint8) 0x40).getARGB(), 0x400000ffu);

    float h, s, b;
    // A grey has no hue, and black would also mean dividing by a maximum of zero; both must report
    // exactly 0 rather than a NaN.
    rgb(77, 77, 77).getHSB(h, s, b);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(b, 77 * 0.003921569f);

    Colours::black.getHSB(h, s, b);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(b, 0.0f);

    Colours::blue.getHSB(h, s, b);
    EXPECT_NEAR(h, 2.0f / 3.0f, 1e-6);

    // every colour survives the round trip within one step per component
    const Colour samples[] = { Colours::coral, Colours::teal, Colours::orchid, Colours::peru, rgb(1, 254, 3) };
    for (auto c : samples)
    {
        // Setting a colour's own hue again forces a trip through HSB and back, which exposes
        // rounding loss in either direction.
        const Colour back = c.withHue(c.getHue());
        EXPECT_NEAR(back.getRed(), c.getRed(), 1);
        EXPECT_NEAR(back.getGreen(), c.getGreen(), 1);
        EXPECT_NEAR(back.getBlue(), c.getBlue(), 1);
        EXPECT_EQ(back.getAlpha(), c.getAlpha());
    }
}

TEST(Colour, DerivedHSB)
{
    const Colour halfSaturated(0.0f, 0.5f, 1.0f, 1.0f);
    // 0.5 * 10 is clamped to 1. Rotating the hue, by contrast, wraps, so a turn of 1 1/3 equals
    // one of 1/3.
    EXPECT_EQ(halfSaturated.withMultipliedSaturation(10.0f).getSaturation(), 1.0f);
    EXPECT_EQ(Colours::red.withRotatedHue(1.0f / 3.0f + 1.0f), Colours::lime);
    EXPECT_EQ(Colours::red.withBrightness(0.0f), Colours::black);
    EXPECT_EQ(Colours::grey.withMultipliedBrightness(100.0f), Colours::white);
    EXPECT_EQ(Colours::red.withSaturation(0.0f), Colours::white);
    EXPECT_EQ(Colour(0x80ff0000u).withHue(2.0f / 3.0f).getARGB(), 0x800000ffu);

    EXPECT_EQ(Colour::greyLevel(0.5f), rgb(128, 128, 128));
    EXPECT_EQ(Colour::greyLevel(2.0f), Colours::white);
    EXPECT_EQ(Colour::greyLevel(-1.0f), Colours::black);
}

TEST(Colour, OutOfRangeHSBSaturates)
{
    // not finite or outside 0..1: no undefined conversions, components stay bytes
    const Colour c(0.5f, 2.0f, 5.0f, 1.0f);
    EXPECT_TRUE(c.isOpaque());
    // Comparisons with NaN are false, so a clamp built on them can let it through; converting NaN
    // to an integer is undefined in C++.
    const Colour n(std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f, 1.0f);
    EXPECT_TRUE(n.isOpaque());
}

TEST(Colour, ContrastingWithBoth)
{
    EXPECT_EQ(Colour::contrastingWithBoth(Colours::black, Colours::white), rgb(128, 128, 128));
}

TEST(Colours, NamedValues)
{
    EXPECT_EQ(Colours::aliceblue.getARGB(), 0xffa0ce00u);
    EXPECT_EQ(Colours::darkgrey.getARGB(), 0xff555555u);
    // Guards the order of the greys: darkgrey is 0x55 per component and must stay below grey's
    // 0x80.
    EXPECT_LT(Colours::darkgrey.getBrightness(), Colours::grey.getBrightness());
    EXPECT_EQ(Colours::grey.getARGB(), 0xff808080u);
    EXPECT_EQ(Colours::lightgrey.getARGB(), 0xffd3d3d3u);
    EXPECT_EQ(Colours::transparentWhite.getARGB(), 0x00ffffffu);
    EXPECT_EQ(Colours::aqua, Colours::cyan);
    EXPECT_EQ(Colours::fuchsia, Colours::magenta);
    EXPECT_EQ(Colours::green.getARGB(), 0xff008000u);
    EXPECT_EQ(Colours::lime.getARGB(), 0xff00ff00u);
    EXPECT_EQ(Colours::yellowgreen.getARGB(), 0xff9acd32u);
    EXPECT_EQ(Colours::slategrey.getARGB(), 0xff708090u);
    EXPECT_TRUE(Colours::tomato.isOpaque());
}
